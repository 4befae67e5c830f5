/*
 * Keeps pushed rows in arrival order in a deque and recycles popped rows through a spare list
 * instead of freeing them. Init resets both lists to the new depth and width.
 */
#include "jobs/KX_ImageRowStore.h"

void KX_ImageRowStore::Init(int bitsPerPixel, int32_t width) {
    m_bitsPerPixel = bitsPerPixel;
    m_width = width;
    m_rows.clear();
    m_spares.clear();
    auto row = std::make_unique<KX_ImageRow>();
    row->Init(bitsPerPixel, width);
    m_spares.push_back(std::move(row));
}

int KX_ImageRowStore::PushRow(const uint8_t* bits, int32_t count, int32_t rowNumber) {
    if (GetCount() >= MaxRows) {
        return 1;
    }
    std::unique_ptr<KX_ImageRow> row;
    if (!m_spares.empty()) {
        row = std::move(m_spares.back());
        m_spares.pop_back();
    } else {
        row = std::make_unique<KX_ImageRow>();
        row->Init(m_bitsPerPixel, m_width);
    }
    // A row that fails to fill goes back to the spares.
    if (row->SetFromBits(bits, count, rowNumber) != 0) {
        Retire(std::move(row));
        return 1;
    }
    m_rows.push_back(std::move(row));
    return 0;
}

void KX_ImageRowStore::PopRow(const uint8_t*& data, int32_t& byteSize) {
    data = nullptr;
    byteSize = 0;
    if (m_rows.empty()) {
        return;
    }
    // The data points into a row that becomes a spare, so it is valid until PushRow reuses that
    // row.
    m_rows.front()->GetData(data, byteSize);
    Retire(std::move(m_rows.front()));
    m_rows.pop_front();
}

void KX_ImageRowStore::PopRowInto(uint8_t* destination) {
    if (m_rows.empty()) {
        return;
    }
    m_rows.front()->CopyTo(destination);
    Retire(std::move(m_rows.front()));
    m_rows.pop_front();
}

void KX_ImageRowStore::Clear() {
    while (!m_rows.empty()) {
        Retire(std::move(m_rows.front()));
        m_rows.pop_front();
    }
}

void KX_ImageRowStore::Retire(std::unique_ptr<KX_ImageRow> row) {
    // Spares are capped at MaxRows. A row beyond the cap is freed when the unique_ptr leaves
    // scope.
    if (static_cast<int>(m_spares.size()) < MaxRows) {
        m_spares.push_back(std::move(row));
    }
}
