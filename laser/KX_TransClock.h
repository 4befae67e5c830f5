#pragma once

#include <cstdint>

// Waits of the controller on the process clock (platform::MonotonicMs), so that a test clock
// governs them as it governs the transport's time-outs. Neither pumps messages.

// Sleeps in short steps until the clock has moved on by `ms`.
void KX_TransSleepMs(uint32_t ms);
// Reads the clock until it has moved on by `ms`, yielding the processor between reads.
void KX_TransBusyWaitMs(uint32_t ms);
