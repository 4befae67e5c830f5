#include "jobs/KX_ImageRow.h"

#include "jobs/KX_JobError.h"

#include <algorithm>
#include <cstring>

void KX_ImageRow::Init(int bitsPerPixel, int32_t width) {
    if (width < MinWidth || width > MaxWidth) {
        return;
    }
    if (bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8) {
        throw KX_JobError(kxjoberr::BadDepth, "color depth not valid");
    }
    m_bitsPerPixel = bitsPerPixel;
    m_pixelsPerByte = 8 / bitsPerPixel;
    m_mask = static_cast<uint8_t>((1u << bitsPerPixel) - 1);
    m_width = width;
    m_byteSize = (bitsPerPixel * width + 7) / 8;
    m_data.assign(static_cast<size_t>(m_byteSize), 0);
    m_rowNumber = -1;
}

int KX_ImageRow::SetFromBits(const uint8_t* bits, int32_t count, int32_t rowNumber) {
    if (m_data.empty()) {
        return 1;
    }
    std::fill(m_data.begin(), m_data.end(), uint8_t{0});
    // Never beyond the row, however many bits the source has.
    count = std::min(count, m_width);
    for (int32_t i = 0; i < count; ++i) {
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
