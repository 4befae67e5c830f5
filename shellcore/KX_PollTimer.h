#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Timer 42 of the main frame. Each tick re-arms it as a single shot before the handler runs, so
// that ticks keep coming while the handler (or anything it calls) runs a modal loop, as the
// engraver's status needs; Qt does not re-enter a repeating timer's handler from such a loop.
// The interval is at least 10 ms: 0 would spin the processor.
class KX_PollTimer : public QObject {
    Q_OBJECT
public:
    static constexpr int kId = 42;
    static constexpr int kMinimumMs = 10;

    explicit KX_PollTimer(std::function<void()> onTick, QObject* parent = nullptr);

    // Kills a running timer and sets it again with max(ms, 10); returns the interval set.
    int Set(int ms);
    void Kill();
    bool IsSet() const { return m_set; }
    int Interval() const { return m_timer.interval(); }
    // Ticks so far.
    long Ticks() const { return m_ticks; }

private:
    void Tick();

    QTimer m_timer;
    std::function<void()> m_onTick;
    bool m_set = false;
    long m_ticks = 0;
};
