#include "laser/KX_TransClock.h"

#include "platform/MonotonicClock.h"

#include <unistd.h>

void KX_TransSleepMs(uint32_t ms) {
    uint64_t end = platform::MonotonicMs() + ms;
    while (platform::MonotonicMs() < end)
        usleep(1000);
}

void KX_TransBusyWaitMs(uint32_t ms) {
    platform::BusyWaitMs(ms);
}
