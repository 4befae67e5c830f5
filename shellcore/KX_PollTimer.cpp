/*
 * Wraps a single-shot QTimer that Tick re-arms itself; m_set gates ticks, so a timeout arriving
 * after Kill does nothing.
 */
#include "shellcore/KX_PollTimer.h"

#include <algorithm>

KX_PollTimer::KX_PollTimer(std::function<void()> onTick, QObject* parent)
    : QObject(parent), m_onTick(std::move(onTick)) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &KX_PollTimer::Tick);
}

int KX_PollTimer::Set(int ms) {
    Kill();
    // Set(0) arms a 10 ms interval.
    m_timer.setInterval(std::max(ms, kMinimumMs));
    m_set = true;
    m_timer.start();
    return m_timer.interval();
}

void KX_PollTimer::Kill() {
    m_timer.stop();
    m_set = false;
}

void KX_PollTimer::Tick() {
    if (!m_set)
        return;
    ++m_ticks;
    // Restarted before the handler runs.
    m_timer.start();
    if (m_onTick)
        m_onTick();
}
