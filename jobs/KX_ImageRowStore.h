#pragma once

#include "jobs/KX_ImageRow.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// A first-in first-out window of at most 51 rows of one depth and width; rows that leave it
// are kept as spares and reused.
class KX_ImageRowStore {
public:
    static constexpr int MaxRows = 51;

    KX_ImageRowStore() = default;
    virtual ~KX_ImageRowStore() = default;

    // Empties the window and keeps one spare row of the new depth and width.
    void Init(int bitsPerPixel, int32_t width);
    // Appends a row filled from 1-bit source bits; 0, or 1 when the window is full or a row
    // cannot be made.
    int PushRow(const uint8_t* bits, int32_t count, int32_t rowNumber);
    // The oldest row leaves the window: its bytes (valid until the next PushRow) or a copy.
    void PopRow(const uint8_t*& data, int32_t& byteSize);
    void PopRowInto(uint8_t* destination);
    int GetCount() const { return static_cast<int>(m_rows.size()); }
    // -1 when empty.
    int32_t GetFirstRowNumber() const {
        return m_rows.empty() ? -1 : m_rows.front()->GetRowNumber();
    }
    int32_t GetRowByteSize() const { return (m_bitsPerPixel * m_width + 7) / 8; }
    // Pixel x of window row k (0 = the oldest); 0 outside.
    uint8_t GetPixel(int32_t x, int k) const {
        return k >= 0 && k < GetCount() ? m_rows[static_cast<size_t>(k)]->GetPixel(x) : 0;
    }
    void LowerPixel(int32_t x, int k, uint8_t value) {
        if (k >= 0 && k < GetCount()) {
            m_rows[static_cast<size_t>(k)]->LowerPixel(x, value);
        }
    }
    // One of the four neighbours of pixel x in row k is set: left and right (beyond the row's
    // ends they count as set), and x in the rows above and below (outside the window not set).
    bool HasSetNeighbour(int32_t x, int k) const {
        if (k < 0 || k >= GetCount()) {
            return false;
        }
        const KX_ImageRow& row = *m_rows[static_cast<size_t>(k)];
        return row.IsSet(x - 1) || row.IsSet(x + 1) ||
               (k > 0 && m_rows[static_cast<size_t>(k - 1)]->GetPixel(x) != 0) ||
               (k + 1 < GetCount() && m_rows[static_cast<size_t>(k + 1)]->GetPixel(x) != 0);
    }
    KX_ImageRow& Row(int k) { return *m_rows[static_cast<size_t>(k)]; }
    const KX_ImageRow& Row(int k) const { return *m_rows[static_cast<size_t>(k)]; }
    void Clear();

private:
    void Retire(std::unique_ptr<KX_ImageRow> row);

    std::deque<std::unique_ptr<KX_ImageRow>> m_rows;
    std::vector<std::unique_ptr<KX_ImageRow>> m_spares;
    int m_bitsPerPixel = 4;
    int32_t m_width = 0;
};
