#pragma once

#include <cstdint>

// LZO1X blocks as the record store and the engraver link carry them: a 4-byte big-endian
// compressed length followed by that many bytes.

// LZO1X-1 into destination + 4 with its length big-endian first: length + 4, or -1. The
// destination holds at least length + length / 16 + 64 + 7 bytes.
int32_t QardoLzoCompress(unsigned char* destination, const unsigned char* source, uint32_t length);

// Decompresses an LZO1X block: `source` holds a 4-byte big-endian compressed length followed by
// that many bytes. At most *destinationLength bytes are written; on return *destinationLength is
// the number produced. Returns the LZO status (0 success, negative on failure). Callers check
// the stated length against the bytes they hold before calling.
int QardoLzoDecompress(unsigned char* destination, const unsigned char* source,
                       uint32_t* destinationLength);
