/*
 * Each reading adds the wall time since the previous reading, times the speed, unless the clock is
 * held. SetSpeed and Advance take a reading first, so time already passed counts at the old speed.
 */
#include "TestClock.h"

#include "platform/MonotonicClock.h"

namespace kxtest {

TestClock::TestClock(uint64_t startMs) : m_value(double(startMs)), m_last(WallClock::now()) {
    platform::SetMonotonicClock([this] { return Now(); });
}

TestClock::~TestClock() {
    platform::SetMonotonicClock({});
}

bool TestClock::Held(WallClock::time_point now) {
    if (!m_busy || !m_busy()) {
        m_held = false;
        return false;
    }
    if (!m_held) {
        m_held = true;
        m_heldSince = now;
    }
    // Held only until kMaxHold after the busy stretch began; a new stretch begins once busy has
    // turned false.
    return now - m_heldSince < kMaxHold;
}

uint64_t TestClock::Now() {
    const WallClock::time_point now = WallClock::now();
    const double real = std::chrono::duration<double, std::milli>(now - m_last).count();
    m_last = now;
    if (!Held(now))
        m_value += real * m_speed;
    return uint64_t(m_value);
}

void TestClock::Advance(uint64_t ms) {
    Now();
    m_value += double(ms);
}

void TestClock::SetSpeed(double factor) {
    Now();
    m_speed = factor;
}

} // namespace kxtest
