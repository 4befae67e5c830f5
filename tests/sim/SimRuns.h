#pragma once

#include <cstddef>
#include <cstdint>

namespace kxsim {

// Raster line data are runs of one to four bytes: the top two bits of a run's first byte say how
// many bytes follow it.
inline size_t SimRunSize(unsigned char first) {
    return size_t(first >> 6) + 1;
}

// The bytes that `count` runs starting at `p` take; -1 while the `available` bytes do not hold
// them all yet.
inline long SimRunBytes(const unsigned char* p, size_t available, uint32_t count) {
    size_t at = 0;
    for (uint32_t n = 0; n < count; ++n) {
        if (at >= available)
            return -1;
        at += SimRunSize(p[at]);
    }
    return at > available ? -1 : long(at);
}

} // namespace kxsim
