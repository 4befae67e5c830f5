#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace kxtest {

// Answers the first modal dialog (or pop-up menu) of type W that shows before the deadline,
// from the dialog's own event loop, as an operator would; Answered() is false when none showed.
template <class W> class Answer {
public:
    explicit Answer(std::function<void(W&)> answer) : m_answer(std::move(answer)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* shown = QApplication::activePopupWidget();
            if (shown == nullptr)
                shown = QApplication::activeModalWidget();
            if (auto* w = qobject_cast<W*>(shown)) {
                m_timer.stop();
                m_answered = true;
                m_answer(*w);
            } else if (m_deadline.hasExpired()) {
                m_timer.stop();
            }
        });
        m_timer.start();
    }
    bool Answered() const { return m_answered; }

private:
    std::function<void(W&)> m_answer;
    QTimer m_timer;
    QDeadlineTimer m_deadline{10000};
    bool m_answered = false;
};

} // namespace kxtest
