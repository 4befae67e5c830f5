/*
 * Packs a row of 2, 4 or 8-bit pixels, most significant bits first. Init derives the pixels per
 * byte, the shift and the mask from the depth, and zero-fills the bytes. SetFromBits expands a
 * 1-bit source so that each set bit becomes an all-ones pixel.
 */
#include "jobs/KX_ImageRow.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_JobErrors.h"

#include <algorithm>
#include <array>
#include <cstring>

void KX_ImageRow::Init(int bitsPerPixel, int32_t width) {
    if (width < MinWidth || width > MaxWidth) {
        return;
    }
    if (bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8) {
        throw KX_Exception(kx_code::kImageDepth, "color depth not valid");
    }
    m_bitsPerPixel = bitsPerPixel;
    m_pixelsPerByte = 8 / bitsPerPixel;
    // Example: with 2 bits there are four pixels per byte, so a shift of 2 puts x=9 in byte 2.
    m_byteShift = bitsPerPixel == 2 ? 2 : bitsPerPixel == 4 ? 1 : 0;
    m_mask = static_cast<uint8_t>((1u << bitsPerPixel) - 1);
    m_width = width;
    // Example: 4 bits with width 9 gives (36+7)/8 = 5 bytes.
    m_byteSize = (bitsPerPixel * width + 7) / 8;
    m_data.assign(static_cast<size_t>(m_byteSize), 0);
    m_rowNumber = -1;
}

int KX_ImageRow::SetFromBits(const uint8_t* bits, int32_t count, int32_t rowNumber) {
    if (m_data.empty()) {
        // Returns 1 when Init never succeeded.
        return 1;
    }
    std::fill(m_data.begin(), m_data.end(), uint8_t{0});
    // Never beyond the row, however many bits the source has.
    count = std::min(count, m_width);
    int32_t i = 0;
    if (m_bitsPerPixel == 4) {
        // Whole source bytes become four bytes of two pixels each.
        static const auto spread = [] {
            std::array<uint32_t, 256> table{};
            for (uint32_t b = 0; b < 256; ++b) {
                uint8_t out[4];
                for (int k = 0; k < 4; ++k) {
                    // Source bits 7-2k and 6-2k fill the high and low nibbles of output byte k.
                    // For example, 0xC0 gives FF,00,00,00.
                    out[k] = static_cast<uint8_t>(((b >> (7 - 2 * k)) & 1 ? 0xF0 : 0) |
                                                  ((b >> (6 - 2 * k)) & 1 ? 0x0F : 0));
                }
                std::memcpy(&table[b], out, 4);
            }
            return table;
        }();
        // Whole source bytes cover eight pixels, which is four output bytes starting at i/2. The
        // loop below handles the remaining bits one at a time.
        for (; i + 8 <= count; i += 8) {
            std::memcpy(&m_data[static_cast<size_t>(i / 2)], &spread[bits[i / 8]], 4);
        }
    }
    for (; i < count; ++i) {
        if ((bits[i / 8] >> (7 - i % 8)) & 1) {
            Put(i, m_mask);
        }
    }
    m_rowNumber = rowNumber;
    return 0;
}

void KX_ImageRow::SetPixel(int32_t x, uint8_t value) {
    if (x >= 0 && x < m_width) {
        Put(x, value);
    }
}

void KX_ImageRow::CopyTo(uint8_t* destination) const {
    if (!m_data.empty()) {
        std::memcpy(destination, m_data.data(), m_data.size());
    }
}
