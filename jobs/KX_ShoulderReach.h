#pragma once

#include "jobs/KX_ImageRowStore.h"

#include <array>
#include <cstdint>
#include <vector>

// The shoulder of a 4-bit stamp picture kept as distances: for every row of the window, each
// pixel's distance to the nearest edge found so far (at most n), turned into levels only when the
// row leaves the window. Lowering a row for every edge row within reach costs 2n - 1 rows of
// pixel updates per line; a distance takes a byte-wide minimum instead, and the levels are looked
// up once per pixel.
//
// This holds for level tables that do not fall over the distances 1 to n - 1, whose unengraved
// level is 0 and whose levels within reach are not 0: then lowering never turns a set pixel into
// an unset one, the edges found later do not depend on when levels are applied, and the nearest
// edge gives the lowest level.
class KX_ShoulderReach {
public:
    static bool Suits(const uint8_t* table, int n, int bitsPerPixel);

    // The levels of the table (n + 1 entries) for distances 0 to n, for a window that holds
    // `rows` rows of `width` pixels with no edges near them yet.
    void Configure(const uint8_t* table, int n, int32_t width, int rows);
    // The window's newest row, at level count - 1, has no edges near it yet.
    void RowPushed(int count);
    // Finds the edges of window row `level` and spreads their distances over the rows within
    // reach (n - 1 rows up and down).
    void AddEdgesOf(const KX_ImageRowStore& window, int level);
    // Lowers the packed pixels of the oldest row to the levels of their distances; the row's
    // distances are dropped.
    void ApplyToOldest(uint8_t* packed);
    // Lowers every row of the window to the levels of its distances so far, so that another
    // table can take over.
    void ApplyToWindow(KX_ImageRowStore& window);

private:
    std::vector<uint8_t>& Slot(int level) {
        return m_slots[static_cast<size_t>((m_first + level) % KX_ImageRowStore::MaxRows)];
    }
    void Unpack(const KX_ImageRow& row, uint8_t* out) const;

    int m_steps = 0;
    int32_t m_width = 0;
    std::array<uint8_t, 32> m_cap{}; // the level of each distance; 15 lowers nothing
    std::array<std::vector<uint8_t>, KX_ImageRowStore::MaxRows> m_slots;
    int m_first = 0; // the slot of window level 0
    // Per pixel of the line being processed: set in the row above, the row itself (with a set
    // pixel beyond each end) and the row below, and its distance to the nearest edge (worked
    // out between two buffers).
    std::vector<uint8_t> m_above, m_here, m_below, m_distance, m_spare;
};
