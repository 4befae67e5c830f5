#pragma once

#include <cstdint>

// Big-endian accessors for block images and stored objects: every multi-byte number in a volume
// file is big-endian and is read and written through these, never through a struct cast.

inline uint16_t QardoGet16(const unsigned char* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t QardoGet32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void QardoPut16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

inline void QardoPut32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// A value converted between host order and big-endian (the same operation both ways).
inline uint16_t QardoSwap16(uint16_t v) {
    unsigned char b[2];
    QardoPut16(b, v);
    uint16_t out;
    __builtin_memcpy(&out, b, 2);
    return out;
}

inline uint32_t QardoSwap32(uint32_t v) {
    unsigned char b[4];
    QardoPut32(b, v);
    uint32_t out;
    __builtin_memcpy(&out, b, 4);
    return out;
}
