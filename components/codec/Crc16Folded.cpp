#include "components/codec/Crc16Paths.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The 16-bit CRC of a message M is M(x)·x^16 mod P(x). Taken as a 32-bit reflected CRC over
// P'(x) = P(x)·x^16 the same message gives x^16 times that value: in the reflected register its
// low 16 bits, with the running value as the 32-bit initial value. So the usual folding of
// reflected 32-bit CRCs applies unchanged with constants derived from P'.
//
// Reflected layout: in a 128-bit block loaded from memory, bit j stands for x^(127-j) (the first
// byte holds the highest powers, each byte's bit 0 first). A constant ReflectedXPowMod(n) holds x^n
// mod P' in 33 bits, bit j for x^(32-j). The carry-less product of a 64-bit half h (bit i for
// x^(63-i)) with it then has bit k for x^(95-k) of h·(x^n mod P'); read as the low bits of a
// 128-bit block it stands for h·x^(n+32). Hence the x^(d±32) in the fold constants for a distance
// d.

namespace {

// P'(x), all 33 bits: x^32 + x^31 + x^18 + x^16.
constexpr uint64_t kWidePolynomial = ((uint64_t(1) << 16) | kCrc16Polynomial) << 16;
constexpr uint64_t kX32 = uint64_t(1) << 32;

// x^n mod P'(x), bit d the coefficient of x^d.
constexpr uint64_t XPowMod(int n) {
    uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & kX32)
            r ^= kWidePolynomial;
    }
    return r;
}

// The quotient of x^64 by P'(x) (33 bits), for the final reduction.
constexpr uint64_t X64DivP() {
    // The first step of the long division takes x^64 down to (P' - x^32)·x^32, which fits.
    uint64_t quotient = kX32;
    uint64_t remainder = (kWidePolynomial ^ kX32) << 32;
    for (int d = 63; d >= 32; --d) {
        if (remainder & (uint64_t(1) << d)) {
            quotient |= uint64_t(1) << (d - 32);
            remainder ^= kWidePolynomial << (d - 32);
        }
    }
    return quotient;
}

// A polynomial of degree at most 32 in the reflected layout: bit j for x^(32-j).
constexpr uint64_t Reflect33(uint64_t poly) {
    uint64_t r = 0;
    for (int d = 0; d <= 32; ++d)
        if (poly & (uint64_t(1) << d))
            r |= uint64_t(1) << (32 - d);
    return r;
}

constexpr uint64_t ReflectedXPowMod(int n) {
    return Reflect33(XPowMod(n));
}

constexpr int kBlockBits = 128;
constexpr int kLanes = 4;
constexpr uint32_t kBlockBytes = kBlockBits / 8;
constexpr int kStrideBits = kLanes * kBlockBits;
constexpr uint32_t kStrideBytes = kStrideBits / 8;

// Moving a block forward by d bits: its high-power half times x^(d+32), its low half times
// x^(d-32) (low and high 64 bits of the constant pair).
constexpr uint64_t kFoldStride[2] = {ReflectedXPowMod(kStrideBits + 32),
                                     ReflectedXPowMod(kStrideBits - 32)};
constexpr uint64_t kFoldBlock[2] = {ReflectedXPowMod(kBlockBits + 32),
                                    ReflectedXPowMod(kBlockBits - 32)};
// 128 bits to 96 (the high half times x^96), 96 to 64 (the top 32 bits times x^64).
constexpr uint64_t kReduce[2] = {ReflectedXPowMod(96), ReflectedXPowMod(64)};
// Barrett reduction of 64 bits to 32: the quotient x^64 / P' and P' itself.
constexpr uint64_t kBarrett[2] = {Reflect33(X64DivP()), Reflect33(kWidePolynomial)};

// Folding starts with one block in each lane; shorter inputs take the sliced path.
constexpr uint32_t kFoldMinimum = kStrideBytes;

#if defined(__x86_64__)

#define KX_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

KX_FOLD_TARGET inline __m128i Pair(const uint64_t (&k)[2]) {
    return _mm_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]));
}

KX_FOLD_TARGET inline __m128i Load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The block moved forward onto `next` (the distance given by k) and combined with it.
KX_FOLD_TARGET inline __m128i Fold(__m128i block, __m128i k, __m128i next) {
    __m128i highPowers = _mm_clmulepi64_si128(block, k, 0x00);
    __m128i lowPowers = _mm_clmulepi64_si128(block, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(highPowers, lowPowers), next);
}

// The 16-bit CRC register of the message that ends with this block.
KX_FOLD_TARGET uint16_t Reduce(__m128i block) {
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i reduce = Pair(kReduce);
    const __m128i barrett = Pair(kBarrett);
    // The block times x^32: high half times x^96 plus low half times x^32 (96 bits).
    __m128i t = _mm_xor_si128(_mm_clmulepi64_si128(block, reduce, 0x00), _mm_srli_si128(block, 8));
    // Its top 32 bits times x^64 onto the other 64 bits.
    __m128i u = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(t, mask32), reduce, 0x10),
                              _mm_srli_si128(t, 4));
    // Barrett: q = (top 32 bits of u · x^64/P') / x^32, remainder u + q·P' in bits 32..63.
    __m128i q =
        _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(u, mask32), barrett, 0x00), mask32);
    __m128i r = _mm_xor_si128(u, _mm_clmulepi64_si128(q, barrett, 0x10));
    return static_cast<uint16_t>(_mm_extract_epi32(r, 1));
}

KX_FOLD_TARGET uint16_t FoldedUpdate(uint16_t running, const uint8_t* bytes, uint32_t length) {
    const __m128i stride = Pair(kFoldStride);
    const __m128i one = Pair(kFoldBlock);
    // The running value is the initial register: it adds onto the first bytes.
    __m128i x0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(running));
    __m128i x1 = Load(bytes + kBlockBytes);
    __m128i x2 = Load(bytes + 2 * kBlockBytes);
    __m128i x3 = Load(bytes + 3 * kBlockBytes);
    bytes += kStrideBytes;
    length -= kStrideBytes;
    while (length >= kStrideBytes) {
        x0 = Fold(x0, stride, Load(bytes));
        x1 = Fold(x1, stride, Load(bytes + kBlockBytes));
        x2 = Fold(x2, stride, Load(bytes + 2 * kBlockBytes));
        x3 = Fold(x3, stride, Load(bytes + 3 * kBlockBytes));
        bytes += kStrideBytes;
        length -= kStrideBytes;
    }
    __m128i x = Fold(Fold(Fold(x0, one, x1), one, x2), one, x3);
    while (length >= kBlockBytes) {
        x = Fold(x, one, Load(bytes));
        bytes += kBlockBytes;
        length -= kBlockBytes;
    }
    return Crc16SlicedUpdate(Reduce(x), bytes, length);
}

#endif

} // namespace

bool Crc16FoldingSupported() {
#if defined(__x86_64__)
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return supported;
#else
    return false;
#endif
}

uint16_t Crc16FoldedUpdate(uint16_t running, const uint8_t* bytes, uint32_t length) {
#if defined(__x86_64__)
    if (length >= kFoldMinimum)
        return FoldedUpdate(running, bytes, length);
#endif
    return Crc16SlicedUpdate(running, bytes, length);
}
