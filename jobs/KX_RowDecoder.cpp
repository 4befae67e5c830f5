#include "jobs/KX_RowDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// One run of pixels: pixel first + k of the row goes to out[pos0 + k], or with mirror to
// out[pos0 - k], for 0 <= k < count. Every position and pixel of the run is valid.
struct Run {
    const uint8_t* bytes;
    int64_t first;
    int64_t count;
    uint8_t* out;
    int64_t pos0;
    bool mirror;
};

uint8_t* At(const Run& r, int64_t k) {
    return r.out + (r.mirror ? r.pos0 - k : r.pos0 + k);
}

// The lowest address of the `width` positions of pixels k to k + width - 1.
uint8_t* Block(const Run& r, int64_t k, int64_t width) {
    return r.mirror ? r.out + r.pos0 - k - (width - 1) : r.out + r.pos0 + k;
}

// For a source byte of a 1-bit row: its 8 output bytes (1 where a bit is 0), in pixel order
// and in reverse order.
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

#if defined(__x86_64__)
// 64 pixels of a 1-bit row per step, from a byte boundary on; returns the next k.
__attribute__((target("avx512f,avx512bw"))) int64_t BitsAvx512(const Run& r, int64_t k,
                                                               bool& fired) {
    // Each 128-bit lane spreads two of the eight source bytes over its 16 bytes.
    const __m512i forward = _mm512_set_epi64(
        0x0707070707070707, 0x0606060606060606, 0x0505050505050505, 0x0404040404040404,
        0x0303030303030303, 0x0202020202020202, 0x0101010101010101, 0x0000000000000000);
    const __m512i backward = _mm512_set_epi64(
        0x0000000000000000, 0x0101010101010101, 0x0202020202020202, 0x0303030303030303,
        0x0404040404040404, 0x0505050505050505, 0x0606060606060606, 0x0707070707070707);
    const __m512i index = r.mirror ? backward : forward;
    const __m512i bits = _mm512_set1_epi64(r.mirror ? static_cast<int64_t>(0x8040201008040201)
                                                    : static_cast<int64_t>(0x0102040810204080));
    const __m512i one = _mm512_set1_epi8(1);
    __mmask64 any = 0;
    for (; k + 64 <= r.count; k += 64) {
        int64_t word;
        std::memcpy(&word, r.bytes + (r.first + k) / 8, 8);
        __m512i v = _mm512_shuffle_epi8(_mm512_set1_epi64(word), index);
        __mmask64 fire = _mm512_testn_epi8_mask(v, bits);
        any |= fire;
        _mm512_storeu_si512(Block(r, k, 64), _mm512_maskz_mov_epi8(fire, one));
    }
    if (any != 0) {
        fired = true;
    }
    return k;
}

// 64 pixels of a 4-bit row per step, from a byte boundary on: only non-zero nibbles are
// stored. Returns the next k.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t
NibblesAvx512(const Run& r, int64_t k, bool& fired) {
    alignas(64) uint8_t spread[64];
    for (int i = 0; i < 64; ++i) {
        spread[i] = static_cast<uint8_t>(r.mirror ? (63 - i) / 2 : i / 2);
    }
    const __m512i index = _mm512_load_si512(spread);
    // Places that take a low nibble: odd pixels, which mirrored lie at even places.
    const __mmask64 lowPlaces = r.mirror ? 0x5555555555555555ull : 0xAAAAAAAAAAAAAAAAull;
    const __m512i low = _mm512_set1_epi8(0x0F);
    __mmask64 any = 0;
    for (; k + 64 <= r.count; k += 64) {
        // Masked: only the 32 bytes of this step are read.
        __m512i v = _mm512_maskz_loadu_epi8(0xFFFFFFFFull, r.bytes + (r.first + k) / 2);
        __m512i twice = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, v);
        __m512i pixels =
            _mm512_mask_blend_epi8(lowPlaces, _mm512_and_si512(_mm512_srli_epi16(twice, 4), low),
                                   _mm512_and_si512(twice, low));
        __mmask64 set = _mm512_test_epi8_mask(pixels, pixels);
        any |= set;
        _mm512_mask_storeu_epi8(Block(r, k, 64), set, pixels);
    }
    if (any != 0) {
        fired = true;
    }
    return k;
}

// 64 pixels of an 8-bit row per step through the 256-entry mask. Returns the next k.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t
MaskedAvx512(const Run& r, const uint8_t* mask, int64_t k, uint8_t& any) {
    const __m512i t0 = _mm512_loadu_si512(mask);
    const __m512i t1 = _mm512_loadu_si512(mask + 64);
    const __m512i t2 = _mm512_loadu_si512(mask + 128);
    const __m512i t3 = _mm512_loadu_si512(mask + 192);
    alignas(64) uint8_t order[64];
    for (int i = 0; i < 64; ++i) {
        order[i] = static_cast<uint8_t>(63 - i);
    }
    const __m512i reverse = _mm512_load_si512(order);
    __m512i all = _mm512_setzero_si512();
    for (; k + 64 <= r.count; k += 64) {
        __m512i v = _mm512_loadu_si512(r.bytes + r.first + k);
        __m512i values =
            _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), _mm512_permutex2var_epi8(t0, v, t1),
                                   _mm512_permutex2var_epi8(t2, v, t3));
        if (r.mirror) {
            values = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, reverse, values);
        }
        all = _mm512_or_si512(all, values);
        _mm512_storeu_si512(Block(r, k, 64), values);
    }
    if (_mm512_test_epi8_mask(all, all) != 0) {
        any = 1;
    }
    return k;
}

// 32 pixels of a 1-bit row per step, from a byte boundary on; returns the next k.
__attribute__((target("avx2"))) int64_t BitsAvx2(const Run& r, int64_t k, bool& fired) {
    const __m256i index = r.mirror
                              ? _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 1,
                                                 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0)
                              : _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2,
                                                 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m128i order =
        r.mirror ? _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128)
                 : _mm_setr_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    const __m256i bits = _mm256_broadcastsi128_si256(order);
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i zero = _mm256_setzero_si256();
    __m256i any = zero;
    for (; k + 32 <= r.count; k += 32) {
        int32_t word;
        std::memcpy(&word, r.bytes + (r.first + k) / 8, 4);
        __m256i v = _mm256_shuffle_epi8(_mm256_set1_epi32(word), index);
        v = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_and_si256(v, bits), zero), one);
        any = _mm256_or_si256(any, v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Block(r, k, 32)), v);
    }
    if (!_mm256_testz_si256(any, any)) {
        fired = true;
    }
    return k;
}

// 16 pixels of a 4-bit row per step, from a byte boundary on; 0 nibbles keep what the line
// holds. Returns the next k.
__attribute__((target("ssse3"))) int64_t NibblesSsse3(const Run& r, int64_t k, bool& fired) {
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero;
    for (; k + 16 <= r.count; k += 16) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.bytes + (r.first + k) / 2));
        __m128i pixels =
            _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(v, 4), low), _mm_and_si128(v, low));
        if (r.mirror) {
            pixels = _mm_shuffle_epi8(pixels, reverse);
        }
        auto* place = reinterpret_cast<__m128i*>(Block(r, k, 16));
        __m128i keep = _mm_cmpeq_epi8(pixels, zero);
        __m128i old = _mm_loadu_si128(place);
        _mm_storeu_si128(place, _mm_or_si128(_mm_and_si128(keep, old), pixels));
        any = _mm_or_si128(any, pixels);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) != 0xFFFF) {
        fired = true;
    }
    return k;
}
#endif

bool Bits(const Run& r, KX_DecodeLevel level) {
    bool fired = false;
    int64_t k = 0;
    auto single = [&](int64_t i) {
        int64_t p = r.first + i;
        uint8_t v = ((r.bytes[p / 8] >> (7 - p % 8)) & 1) ? 0 : 1;
        *At(r, i) = v;
        fired |= v != 0;
    };
    for (; k < r.count && (r.first + k) % 8 != 0; ++k) {
        single(k);
    }
#if defined(__x86_64__)
    if (level == KX_DecodeLevel::Avx512) {
        k = BitsAvx512(r, k, fired);
    }
    if (level >= KX_DecodeLevel::Avx2) {
        k = BitsAvx2(r, k, fired);
    }
#endif
    static const BitSpread spread;
    for (; k + 8 <= r.count; k += 8) {
        uint8_t b = r.bytes[(r.first + k) / 8];
        fired |= b != 0xFF;
        std::memcpy(Block(r, k, 8), r.mirror ? &spread.backward[b] : &spread.forward[b], 8);
    }
    for (; k < r.count; ++k) {
        single(k);
    }
    return fired;
}

bool Nibbles(const Run& r, bool atRunStart, KX_DecodeLevel level) {
    bool fired = false;
    int64_t k = 0;
    if (r.first % 2 == 1 && r.count > 0) {
        uint8_t v = r.bytes[r.first / 2] & 0x0F;
        // The run's first pixel as a low nibble is written even when it is 0.
        if (v != 0 || atRunStart) {
            *At(r, 0) = v;
        }
        fired = v != 0;
        k = 1;
    }
#if defined(__x86_64__)
    if (level == KX_DecodeLevel::Avx512) {
        k = NibblesAvx512(r, k, fired);
    }
    if (level >= KX_DecodeLevel::Avx2) {
        k = NibblesSsse3(r, k, fired);
    }
#endif
    uint8_t any = 0;
    for (; k < r.count; ++k) {
        int64_t p = r.first + k;
        uint8_t byte = r.bytes[p / 2];
        uint8_t v = (p % 2 == 0) ? byte >> 4 : byte & 0x0F;
        uint8_t* place = At(r, k);
        *place = v != 0 ? v : *place;
        any |= v;
    }
    return fired || any != 0;
}

bool Masked(const Run& r, const uint8_t* mask, KX_DecodeLevel level) {
    uint8_t any = 0;
    int64_t start = 0;
#if defined(__x86_64__)
    if (level == KX_DecodeLevel::Avx512) {
        start = MaskedAvx512(r, mask, 0, any);
    }
#else
    (void)level;
#endif
    const uint8_t* source = r.bytes + r.first;
    if (r.mirror) {
        for (int64_t k = start; k < r.count; ++k) {
            uint8_t v = mask[source[k]];
            r.out[r.pos0 - k] = v;
            any |= v;
        }
    } else {
        uint8_t* out = r.out + r.pos0;
        for (int64_t k = start; k < r.count; ++k) {
            uint8_t v = mask[source[k]];
            out[k] = v;
            any |= v;
        }
    }
    return any != 0;
}

bool Decode(const uint8_t* bytes, int32_t byteCount, int depth, int32_t offset, int32_t n,
            uint8_t* out, int32_t width, int32_t start, bool mirror, const uint8_t* mask,
            KX_DecodeLevel level) {
    if ((depth != 1 && depth != 4 && depth != 8) || bytes == nullptr || out == nullptr || n <= 0 ||
        width <= 0 || byteCount <= 0 || (depth == 8 && mask == nullptr)) {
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
    const Run run{bytes, int64_t{offset} + lo, hi - lo, out, mirror ? end - 1 - lo : start + lo,
                  mirror};
    switch (depth) {
    case 1:
        return Bits(run, level);
    case 4:
        return Nibbles(run, lo == 0, level);
    default:
        return Masked(run, mask, level);
    }
}

} // namespace

KX_DecodeLevel KX_BestDecodeLevel() {
#if defined(__x86_64__)
    static const KX_DecodeLevel best = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
            return KX_DecodeLevel::Avx512;
        }
        if (__builtin_cpu_supports("avx2")) {
            return KX_DecodeLevel::Avx2;
        }
        return KX_DecodeLevel::Portable;
    }();
    return best;
#else
    return KX_DecodeLevel::Portable;
#endif
}

bool KX_DecodeRow(const uint8_t* bytes, int32_t byteCount, int depth, int32_t offset, int32_t n,
                  uint8_t* out, int32_t width, int32_t start, bool mirror, const uint8_t* mask) {
    return Decode(bytes, byteCount, depth, offset, n, out, width, start, mirror, mask,
                  KX_BestDecodeLevel());
}

bool KX_DecodeRowAt(KX_DecodeLevel level, const uint8_t* bytes, int32_t byteCount, int depth,
                    int32_t offset, int32_t n, uint8_t* out, int32_t width, int32_t start,
                    bool mirror, const uint8_t* mask) {
    // A level the processor lacks falls back to the best it has.
    level = std::min(level, KX_BestDecodeLevel());
    return Decode(bytes, byteCount, depth, offset, n, out, width, start, mirror, mask, level);
}
