#pragma once

#include <cstdint>

// Dynamic Markov coding (Cormack and Horspool) with a 24-bit arithmetic coder: each record is
// coded from a fresh model. The model (1.5 MB) is made on first use only.

// Encoded length (the 3-byte end mark included), or -1 when the destination is too small or
// memory runs out.
int32_t QardoDmcEncode(unsigned char* destination, uint32_t capacity, const unsigned char* source,
                       uint32_t length);
// Bytes decoded: stops at the end mark, never writes more than `length` bytes and never reads
// past `sourceLength`; -1 when the input runs out before the end or memory runs out.
int32_t QardoDmcDecode(unsigned char* destination, uint32_t length, const unsigned char* source,
                       uint32_t sourceLength);
// Frees the model.
void QardoDmcFreeModel();
bool QardoDmcModelBuilt();
