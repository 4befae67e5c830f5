#include "TestClock.h"

#include "platform/MonotonicClock.h"

namespace kxtest {

TestClock::TestClock(uint64_t startMs)
    : m_base(startMs), m_start(std::chrono::steady_clock::now()) {
    platform::SetMonotonicClock([this] { return Now(); });
}

TestClock::~TestClock() {
    platform::SetMonotonicClock({});
}

uint64_t TestClock::Now() const {
    double real =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start)
            .count();
    return m_base + uint64_t(real * m_speed);
}

void TestClock::SetSpeed(double factor) {
    m_base = Now();
    m_start = std::chrono::steady_clock::now();
    m_speed = factor;
}

} // namespace kxtest
