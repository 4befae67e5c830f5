#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Byte accessors: every multi-byte value on the engraver wire, in engraver replies and in volume
// files (big-endian), and in archives, the material database and bitmap headers (little-endian),
// is read and written through these, never through a struct cast.
inline uint16_t GetBE16(const unsigned char* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t GetBE32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void PutBE16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutBE32(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Little-endian byte accessors, for the record archive (Archive.h), the material database, bitmap
// headers and registry DWORDs. T is an integer or floating type of 1, 2, 4 or 8 bytes; a floating
// value travels as the bits of its IEEE form.
namespace byteorder_detail {
template <class T>
using Bits =
    std::conditional_t<sizeof(T) == 1, uint8_t,
                       std::conditional_t<sizeof(T) == 2, uint16_t,
                                          std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
template <class T>
concept Scalar = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> &&
                 (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
} // namespace byteorder_detail

template <byteorder_detail::Scalar T> T GetLE(const unsigned char* p) {
    using U = byteorder_detail::Bits<T>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v = U(v | U(U(p[i]) << (8 * i)));
    return std::bit_cast<T>(v);
}

template <byteorder_detail::Scalar T> void PutLE(unsigned char* p, T value) {
    auto v = std::bit_cast<byteorder_detail::Bits<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = uint8_t(v >> (8 * i));
}
