#pragma once

#include <cstdint>

// The two ways the module computes CRC-16/ARC, for the module itself, its tests and its
// benchmark; users call Crc16Update (Crc16.h). Both continue from a running value and give
// bit-identical results.

// The generator polynomial x^16 + x^15 + x^2 + 1 without its x^16 term.
inline constexpr uint16_t kCrc16Polynomial = 0x8005;

// The 256-entry table of one byte, fixed by the polynomial at compile time; the sliced path's
// first table.
const uint16_t* Crc16ByteTable();

// Eight bytes a step through lookup tables; any processor, any length.
uint16_t Crc16SlicedUpdate(uint16_t running, const uint8_t* bytes, uint32_t length);

// Whether this processor can run Crc16FoldedUpdate (x86-64 with PCLMULQDQ and SSE4.1).
bool Crc16FoldingSupported();

// Carry-less multiplication folding 64 bytes a step; inputs too short to gain from it take the
// sliced path. Call only where Crc16FoldingSupported() is true.
uint16_t Crc16FoldedUpdate(uint16_t running, const uint8_t* bytes, uint32_t length);

// Lets the registered state use folding where the processor supports it (the default after
// Crc16Init) or only the sliced path. Returns whether folding is now in use; false without a
// state.
bool Crc16UseFolding(bool on);
