#include "jobs/KX_RowDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// For a source byte of a 1-bit row: the 8 output bytes (1 where a bit is 0), in pixel order and
// in reverse order.
struct BitSpread {
    std::array<uint64_t, 256> forward{};
    std::array<uint64_t, 256> backward{};
    BitSpread() {
        for (int b = 0; b < 256; ++b) {
            uint8_t f[8];
            uint8_t r[8];
            for (int k = 0; k < 8; ++k) {
                f[k] = ((b >> (7 - k)) & 1) ? 0 : 1;
                r[7 - k] = f[k];
            }
            std::memcpy(&forward[static_cast<size_t>(b)], f, 8);
            std::memcpy(&backward[static_cast<size_t>(b)], r, 8);
        }
    }
};

const BitSpread& Spread() {
    static const BitSpread spread;
    return spread;
}

bool DecodeBits(const uint8_t* bytes, int64_t first, int64_t count, uint8_t* out, int64_t pos0,
                bool mirror) {
    // Pixel first + i goes to position pos0 + i, or with mirror to pos0 - i.
    bool fired = false;
    int64_t i = 0;
    auto single = [&](int64_t k) {
        int64_t p = first + k;
        uint8_t v = ((bytes[p / 8] >> (7 - p % 8)) & 1) ? 0 : 1;
        out[mirror ? pos0 - k : pos0 + k] = v;
        fired |= v != 0;
    };
    for (; i < count && (first + i) % 8 != 0; ++i) {
        single(i);
    }
    const BitSpread& spread = Spread();
    for (; i + 8 <= count; i += 8) {
        uint8_t b = bytes[(first + i) / 8];
        fired |= b != 0xFF;
        if (mirror) {
            std::memcpy(out + pos0 - i - 7, &spread.backward[b], 8);
        } else {
            std::memcpy(out + pos0 + i, &spread.forward[b], 8);
        }
    }
    for (; i < count; ++i) {
        single(i);
    }
    return fired;
}

} // namespace

bool KX_DecodeRow(const uint8_t* bytes, int32_t byteCount, int depth, int32_t offset, int32_t n,
                  uint8_t* out, int32_t width, int32_t start, bool mirror, const uint8_t* mask) {
    if ((depth != 1 && depth != 4 && depth != 8) || bytes == nullptr || out == nullptr || n <= 0 ||
        width <= 0 || byteCount <= 0) {
        return false;
    }
    const int64_t end = std::min<int64_t>(int64_t{start} + n, width - 1);
    const int64_t count = end - start;
    if (count <= 0) {
        return false;
    }
    const int64_t pixels = int64_t{byteCount} * 8 / depth;
    // Pixel i of the run (source pixel offset + i) goes to position start + i, or with mirror
    // to end - 1 - i. Only i with a source pixel and a position inside the line are written.
    int64_t lo = std::max<int64_t>(0, -int64_t{offset});
    int64_t hi = std::min<int64_t>(count, pixels - offset);
    if (mirror) {
        hi = std::min(hi, end); // position end - 1 - i >= 0
    } else {
        lo = std::max<int64_t>(lo, -int64_t{start}); // position start + i >= 0
    }
    if (lo >= hi) {
        return false;
    }
    const int64_t first = int64_t{offset} + lo;
    const int64_t runs = hi - lo;
    const int64_t pos0 = mirror ? end - 1 - lo : start + lo;
    const int64_t step = mirror ? -1 : 1;

    if (depth == 1) {
        return DecodeBits(bytes, first, runs, out, pos0, mirror);
    }
    bool fired = false;
    if (depth == 8) {
        if (mask == nullptr) {
            return false;
        }
        for (int64_t k = 0; k < runs; ++k) {
            uint8_t v = mask[bytes[first + k]];
            out[pos0 + step * k] = v;
            fired |= v != 0;
        }
        return fired;
    }
    for (int64_t k = 0; k < runs; ++k) {
        int64_t p = first + k;
        uint8_t byte = bytes[p / 2];
        uint8_t v = (p % 2 == 0) ? byte >> 4 : byte & 0x0F;
        if (v != 0) {
            out[pos0 + step * k] = v;
            fired = true;
        } else if (k == 0 && lo == 0 && p % 2 == 1) {
            // The run's first pixel as a low nibble is written even when it is 0.
            out[pos0] = v;
        }
    }
    return fired;
}
