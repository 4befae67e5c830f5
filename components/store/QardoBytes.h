#pragma once

#include "platform/ByteOrder.h"

#include <cstdint>

// Block images and stored objects are big-endian throughout (platform/ByteOrder.h).

// A value converted between host order and big-endian (the same operation both ways).
inline uint16_t QardoSwap16(uint16_t v) {
    unsigned char b[2];
    PutBE16(b, v);
    uint16_t out;
    __builtin_memcpy(&out, b, 2);
    return out;
}

inline uint32_t QardoSwap32(uint32_t v) {
    unsigned char b[4];
    PutBE32(b, v);
    uint32_t out;
    __builtin_memcpy(&out, b, 4);
    return out;
}
