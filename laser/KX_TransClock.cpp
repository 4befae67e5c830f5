#include "laser/KX_TransClock.h"

#include "platform/MonotonicClock.h"

#include <unistd.h>

// The pauses the engraver needs between steps of the link (a flush to drain, the settling after
// a connect, a download's turn-around) are real time on its side, so the controller really waits;
// the steps are short, so that a test clock that runs faster ends the wait early.
void KX_TransSleepMs(uint32_t ms) {
    uint64_t end = platform::MonotonicMs() + ms;
    while (platform::MonotonicMs() < end)
        usleep(1000);
}

void KX_TransBusyWaitMs(uint32_t ms) {
    platform::BusyWaitMs(ms);
}
