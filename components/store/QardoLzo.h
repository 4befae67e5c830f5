#pragma once

#include <cstdint>

// Decompresses an LZO1X block: `source` holds a 4-byte big-endian compressed length followed by
// that many bytes. At most *destinationLength bytes are written; on return *destinationLength is
// the number produced. Returns the LZO status (0 success, negative on failure). Callers check
// the stated length against the bytes they hold before calling.
int QardoLzoDecompress(unsigned char* destination, const unsigned char* source,
                       uint32_t* destinationLength);
