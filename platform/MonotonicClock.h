#pragma once

#include <cstdint>
#include <functional>

// The process clock behind tick counts and clock() stamps: milliseconds of a monotonic clock,
// counted from an arbitrary start. Tests may put their own clock in its place.
namespace platform {

uint64_t MonotonicMs();

// Reads the clock until it has moved on by `ms`, yielding the processor between readings;
// runs no events.
void BusyWaitMs(uint64_t ms);

// Replaces the clock; an empty function restores the system's monotonic clock.
void SetMonotonicClock(std::function<uint64_t()> clock);

} // namespace platform
