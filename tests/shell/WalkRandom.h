#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace kxwalk {

// The walk's draws from its seed. The standard library's distributions may differ from one
// library to the next; these take raw draws of the 32-bit Mersenne Twister (whose sequence the
// standard fixes), so that a seed walks the same day wherever it runs.
class WalkRandom {
public:
    explicit WalkRandom(uint32_t seed) : m_engine(seed) {}

    // Uniform in [0, n), n > 0: draws above the largest multiple of n are drawn again.
    uint32_t Below(uint32_t n) {
        const uint64_t range = uint64_t(1) << 32;
        const uint64_t limit = range - range % n;
        for (;;) {
            const uint64_t draw = m_engine();
            if (draw < limit)
                return uint32_t(draw % n);
        }
    }
    // True `in` times out of `of`.
    bool Chance(uint32_t in, uint32_t of) { return Below(of) < in; }
    template <class T> const T& Pick(const std::vector<T>& values) {
        return values[Below(uint32_t(values.size()))];
    }

private:
    std::mt19937 m_engine;
};

} // namespace kxwalk
