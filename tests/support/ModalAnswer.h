#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {

// The longest a modal window may wait for its answer; past it the test fails and the window is
// closed, so that a question nobody expected ends the test instead of stalling the run.
constexpr int kModalDeadlineMs = 60000;

// The modal window (or pop-up menu) that waits for the user's input now, if any. The progress
// dialog is modal while work goes on, but asks nothing.
inline QWidget* TopModalWindow() {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        return menu;
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && !modal->inherits("CProgressDlg") ? modal : nullptr;
}

// A modal window as a failure names it: its class, title and, for a message box, its text.
inline std::string DescribeWindow(const QWidget& window) {
    std::string text = std::string(window.metaObject()->className()) + " \"" +
                       window.windowTitle().toStdString() + "\"";
    if (const auto* box = qobject_cast<const QMessageBox*>(&window))
        text += " saying \"" + box->text().toStdString() + "\"";
    return text;
}

// Closes a modal window unanswered, as Escape does.
inline void CloseWindow(QWidget& window) {
    if (auto* dialog = qobject_cast<QDialog*>(&window))
        dialog->reject();
    else
        window.close();
}

// Answers the modal windows that show while it lives, in the order they show, each with the next
// step that takes it: as a user answers them, from within their own event loops. A step runs
// queued, not inside the timer that found its window, so a question that its answer raises
// (a file dialog's "already exists", a box behind OK) is found and answered by the next step.
// A window that no step takes within kModalDeadlineMs, or that shows after the last step, fails
// the test and is closed (and every window after it at once), so the command always returns.
// Of several that live at once, the one made last answers.
class ModalAnswers : public QObject {
public:
    struct Step {
        std::string what;                    // what the step expects, for failures
        std::function<bool(QWidget&)> takes; // null: any window
        std::function<void(QWidget&)> act;
    };

    explicit ModalAnswers(std::vector<Step> steps, int deadlineMs = kModalDeadlineMs)
        : m_steps(std::move(steps)), m_deadlineMs(deadlineMs) {
        Living().push_back(this);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(10);
    }
    ~ModalAnswers() override { Living().erase(std::find(Living().begin(), Living().end(), this)); }
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;
    // How many steps have taken their window.
    size_t Answered() const { return m_next; }
    bool Done() const { return m_next == m_steps.size(); }

private:
    bool Busy(const QWidget* window) const {
        return std::any_of(m_busy.begin(), m_busy.end(), [window](const QPointer<QWidget>& busy) {
            return busy.data() == window;
        });
    }

    static std::vector<ModalAnswers*>& Living() {
        static std::vector<ModalAnswers*> living;
        return living;
    }

    void Tick() {
        if (Living().back() != this)
            return;
        QWidget* top = TopModalWindow();
        // A window whose answer is still running (typing, waiting inside it) is left to it.
        if (top == nullptr || Busy(top)) {
            m_waiting = nullptr;
            return;
        }
        if (top != m_waiting) {
            m_waiting = top;
            m_waitingFor.start();
        }
        if (!m_expired && m_next < m_steps.size() &&
            (!m_steps[m_next].takes || m_steps[m_next].takes(*top))) {
            const size_t step = m_next++;
            m_waiting = nullptr;
            m_busy.emplace_back(top);
            QPointer<QWidget> window(top);
            QMetaObject::invokeMethod(
                this, [this, window, step] { Run(window, step); }, Qt::QueuedConnection);
            return;
        }
        if (!m_expired && m_next < m_steps.size() && m_waitingFor.elapsed() < m_deadlineMs)
            return;
        if (top != m_closed) {
            if (m_expired)
                ADD_FAILURE() << DescribeWindow(*top) << " is closed as well";
            else if (m_next < m_steps.size())
                ADD_FAILURE() << DescribeWindow(*top) << " waited " << m_waitingFor.elapsed()
                              << " ms while step " << m_next + 1 << " of " << m_steps.size()
                              << " waits for " << m_steps[m_next].what << "; it is closed";
            else
                ADD_FAILURE() << DescribeWindow(*top) << " showed after the last of "
                              << m_steps.size() << " answers; it is closed";
        }
        m_expired = true;
        m_closed = top;
        CloseWindow(*top);
    }

    void Run(const QPointer<QWidget>& window, size_t step) {
        if (window)
            m_steps[step].act(*window);
        // Done with this window: gone ones go as well.
        m_busy.erase(std::remove_if(m_busy.begin(), m_busy.end(),
                                    [&window](const QPointer<QWidget>& busy) {
                                        return busy.isNull() || busy.data() == window.data();
                                    }),
                     m_busy.end());
    }

    std::vector<Step> m_steps;
    int m_deadlineMs;
    size_t m_next = 0;
    bool m_expired = false;
    std::vector<QPointer<QWidget>> m_busy;
    QPointer<QWidget> m_waiting;
    QPointer<QWidget> m_closed; // the window closed last, reported once
    QElapsedTimer m_waitingFor;
    QTimer m_timer;
};

// For tests that answer their windows themselves: a modal window that stays open longer than
// kModalDeadlineMs fails the test and is closed, so that nothing waits without end.
class ModalWatchdog : public QObject {
public:
    ModalWatchdog() {
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
        m_timer.start(100);
    }

private:
    void Tick() {
        QWidget* top = TopModalWindow();
        if (top != m_watched) {
            m_watched = top;
            m_since.start();
            return;
        }
        if (top == nullptr || m_since.elapsed() < kModalDeadlineMs)
            return;
        ADD_FAILURE() << DescribeWindow(*top) << " stayed open " << m_since.elapsed()
                      << " ms unanswered; it is closed";
        m_watched = nullptr;
        CloseWindow(*top);
    }

    QPointer<QWidget> m_watched;
    QElapsedTimer m_since;
    QTimer m_timer;
};

// A step for a window of type W.
template <class W>
ModalAnswers::Step Take(std::function<void(W&)> act,
                        std::string what = W::staticMetaObject.className()) {
    return {std::move(what), [](QWidget& w) { return qobject_cast<W*>(&w) != nullptr; },
            [act = std::move(act)](QWidget& w) { act(*qobject_cast<W*>(&w)); }};
}

// A step for whatever window comes next.
inline ModalAnswers::Step TakeAny(std::function<void(QWidget&)> act, std::string what) {
    return {std::move(what), nullptr, std::move(act)};
}

// The focused line edit inside `window`, once the window has given it the focus (null when it
// did not before the deadline).
inline QLineEdit* FocusedField(QWidget& window) {
    QLineEdit* field = nullptr;
    const bool focused = QTest::qWaitFor(
        [&] {
            field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return field != nullptr && window.isAncestorOf(field);
        },
        kModalDeadlineMs);
    return focused ? field : nullptr;
}

// A file dialog: `name` typed into its name field, as a user types it there (over what the field
// shows), then Return. What the dialog asks then is the next step's.
inline ModalAnswers::Step TypeFileName(std::string name) {
    return Take<QFileDialog>(
        [name](QFileDialog& dialog) {
            QLineEdit* field = FocusedField(dialog);
            if (field == nullptr) {
                ADD_FAILURE() << "the file dialog's name field never had the focus";
                dialog.reject();
                return;
            }
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, QString::fromStdString(name));
            QCoreApplication::processEvents();
            // The list of completions that typing may have opened goes first, as Escape does.
            if (QWidget* popup = QApplication::activePopupWidget())
                QTest::keyClick(popup, Qt::Key_Escape);
            QTest::keyClick(field, Qt::Key_Return);
        },
        "a file dialog to type " + name + " into");
}

// A message box saying `text` (a part of it): its `button` clicked.
inline ModalAnswers::Step PressButton(const std::string& text, QMessageBox::StandardButton button) {
    return {"a message box saying " + text,
            [text](QWidget& w) {
                auto* box = qobject_cast<QMessageBox*>(&w);
                return box != nullptr && box->text().toStdString().find(text) != std::string::npos;
            },
            [button](QWidget& w) {
                QAbstractButton* b = qobject_cast<QMessageBox*>(&w)->button(button);
                ASSERT_NE(b, nullptr) << DescribeWindow(w) << " has no such button";
                QTest::mouseClick(b, Qt::LeftButton);
            }};
}

// The dialog W left with Escape.
template <class W> ModalAnswers::Step Escape() {
    return Take<W>([](W& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
                   std::string(W::staticMetaObject.className()) + " to leave with Escape");
}

// Answers the first modal dialog (or pop-up menu) of type W that shows, as an operator would;
// Answered() is false when none showed. Anything else that shows fails the test (see
// ModalAnswers).
template <class W> class Answer {
public:
    explicit Answer(std::function<void(W&)> answer) : m_answers({Take<W>(std::move(answer))}) {}
    bool Answered() const { return m_answers.Done(); }

private:
    ModalAnswers m_answers;
};

} // namespace kxtest
