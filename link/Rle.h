#pragma once

#include <cstdint>

// The 'Z' run-length code of packet payloads: 'Z' itself becomes 'Z' 'Z' 1, a run of 3 to 255
// equal bytes becomes 'Z' byte count, everything else stays.

// The coded length; source length + 1 when coding does not pay. The destination must hold
// source length + 5 bytes.
int32_t Rle_Encode(const unsigned char* source, unsigned char* destination, int32_t length);
// The number of bytes produced, never reaching `limit` through a run.
int32_t Rle_Decode(const unsigned char* source, unsigned char* destination, int32_t length,
                   int32_t limit);
