#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace kxtest {

// n bytes of a fixed pseudo-random sequence: the same seed gives the same bytes on every run.
inline std::vector<unsigned char> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

} // namespace kxtest
