#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One line of pixels of 2, 4 or 8 bits, packed from the most significant bits.
class KX_ImageRow {
public:
    static constexpr int32_t MinWidth = 8;
    static constexpr int32_t MaxWidth = 60000;

    KX_ImageRow() = default;
    virtual ~KX_ImageRow() = default;

    // A width outside MinWidth..MaxWidth leaves the row unchanged; a depth other than 2, 4 or
    // 8 throws KX_Exception kx_code::kImageDepth.
    void Init(int bitsPerPixel, int32_t width);
    // Clears the row, then sets every pixel whose bit is set in the 1-bit source (most
    // significant bit first) to all ones. 0, or 1 when the row has no data.
    int SetFromBits(const uint8_t* bits, int32_t count, int32_t rowNumber);

    void SetPixel(int32_t x, uint8_t value);
    // 0 outside the row.
    uint8_t GetPixel(int32_t x) const {
        if (x < 0 || x >= m_width) {
            return 0;
        }
        return Get(x);
    }
    // Lowers the pixel to value when it is above it.
    void LowerPixel(int32_t x, uint8_t value) {
        if (x >= 0 && x < m_width && Get(x) > value) {
            Put(x, value);
        }
    }
    // True when the pixel is not 0, and for every x outside the row.
    bool IsSet(int32_t x) const { return x < 0 || x >= m_width || Get(x) != 0; }

    void CopyTo(uint8_t* destination) const;
    void GetData(const uint8_t*& data, int32_t& byteSize) const {
        data = m_data.data();
        byteSize = m_byteSize;
    }
    bool HasData() const { return !m_data.empty(); }
    int32_t GetRowNumber() const { return m_rowNumber; }
    int32_t GetByteSize() const { return m_byteSize; }
    int32_t GetWidth() const { return m_width; }
    int GetBitsPerPixel() const { return m_bitsPerPixel; }

private:
    uint8_t Get(int32_t x) const {
        if (m_bitsPerPixel == 8) {
            return m_data[static_cast<size_t>(x)];
        }
        int shift = Shift(x);
        return static_cast<uint8_t>((m_data[static_cast<size_t>(x >> m_byteShift)] >> shift) &
                                    m_mask);
    }
    void Put(int32_t x, uint8_t value) {
        if (m_bitsPerPixel == 8) {
            m_data[static_cast<size_t>(x)] = value;
            return;
        }
        int shift = Shift(x);
        uint8_t& byte = m_data[static_cast<size_t>(x >> m_byteShift)];
        byte = static_cast<uint8_t>((byte & ~(m_mask << shift)) | ((value & m_mask) << shift));
    }
    int Shift(int32_t x) const {
        return (m_pixelsPerByte - 1 - (x & (m_pixelsPerByte - 1))) * m_bitsPerPixel;
    }

    int m_bitsPerPixel = 0;
    int m_pixelsPerByte = 0;
    int m_byteShift = 0; // x >> m_byteShift is the byte of pixel x
    uint8_t m_mask = 0;
    int32_t m_width = 0;
    int32_t m_byteSize = 0;
    int32_t m_rowNumber = -1;
    std::vector<uint8_t> m_data;
};
