/*
 * Reads milliseconds from a replaceable clock, using a function-local override when one is set and
 * steady_clock otherwise. BusyWaitMs polls the same reading, so a test clock also drives its
 * waits.
 */
#include "platform/MonotonicClock.h"

#include <chrono>

#include <sched.h>

namespace platform {

namespace {
std::function<uint64_t()>& Override() {
    static std::function<uint64_t()> clock;
    return clock;
}
} // namespace

uint64_t MonotonicMs() {
    if (const auto& clock = Override())
        return clock();
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void BusyWaitMs(uint64_t ms) {
    // The end is fixed once before the loop; an ms of 0 returns after a single reading.
    const uint64_t end = MonotonicMs() + ms;
    while (MonotonicMs() < end)
        sched_yield();
}

void SetMonotonicClock(std::function<uint64_t()> clock) {
    Override() = std::move(clock);
}

} // namespace platform
