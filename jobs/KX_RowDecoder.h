#pragma once

#include <cstdint>

// Writes n pixels of a packed row, from pixel `offset` on, into an output line of one byte per
// position, from position `start` upwards (with mirror from start + n - 1 downwards). The last
// byte of the line (width - 1) is never written, nor any position below 0; pixels outside the
// row's bytes take their position without writing it.
//  depth 1: a 0 bit writes 1 (fires), a 1 bit writes 0;
//  depth 4: non-zero nibbles are written as they are; 0 nibbles leave their position alone,
//           except a first pixel that is a low nibble, which is always written;
//  depth 8: pixel value v writes mask[v].
// True when a pixel fired (1 written for depth 1, a non-zero nibble, a non-zero mask value).
bool KX_DecodeRow(const uint8_t* bytes, int32_t byteCount, int depth, int32_t offset, int32_t n,
                  uint8_t* out, int32_t width, int32_t start, bool mirror, const uint8_t* mask);

// The instruction sets the decoder may use; KX_DecodeRow takes the best the processor has.
enum class KX_DecodeLevel { Portable, Avx2, Avx512 };
KX_DecodeLevel KX_BestDecodeLevel();
// KX_DecodeRow at a given level (at most the processor's best), for comparing the levels.
bool KX_DecodeRowAt(KX_DecodeLevel level, const uint8_t* bytes, int32_t byteCount, int depth,
                    int32_t offset, int32_t n, uint8_t* out, int32_t width, int32_t start,
                    bool mirror, const uint8_t* mask);
