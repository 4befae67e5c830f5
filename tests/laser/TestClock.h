#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace kxtest {

// The process clock of a test, put in place of the system's for the object's life: it runs
// at the wall clock's pace until told to run faster, so that time-outs of seconds in the code
// under test pass in a fraction of that. It may be held while a peer on a thread of its own
// is still busy, so that a loaded machine cannot make the peer's answers late in process
// time. Read from the test's thread only.
class TestClock {
public:
    // The longest the clock stays held at a stretch: a peer that never finishes cannot stop
    // the code under test from timing out.
    static constexpr std::chrono::seconds kMaxHold{5};

    explicit TestClock(uint64_t startMs = 5000000);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // From now on the clock runs `factor` times as fast as the wall clock.
    void SetSpeed(double factor);
    // Moves the clock on by `ms` at once.
    void Advance(uint64_t ms);
    // The clock stands still while `busy` says so (an empty function: never).
    void HoldWhile(std::function<bool()> busy) { m_busy = std::move(busy); }
    // The clock's reading; the wall time since the last reading counts only when the clock
    // is not held now.
    uint64_t Now();

private:
    using WallClock = std::chrono::steady_clock;

    bool Held(WallClock::time_point now);

    double m_value;
    double m_speed = 1;
    WallClock::time_point m_last;
    std::function<bool()> m_busy;
    bool m_held = false;
    WallClock::time_point m_heldSince;
};

} // namespace kxtest
