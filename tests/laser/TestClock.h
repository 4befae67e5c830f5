#pragma once

#include <chrono>
#include <cstdint>

namespace kxtest {

// The process clock of a test, put in place of the system's for the object's life: it runs
// at the wall clock's pace until told to run faster, so that time-outs of seconds in the code
// under test pass in a fraction of that.
class TestClock {
public:
    explicit TestClock(uint64_t startMs = 5000000);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // From now on the clock runs `factor` times as fast as the wall clock.
    void SetSpeed(double factor);
    uint64_t Now() const;

private:
    uint64_t m_base;
    double m_speed = 1;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace kxtest
