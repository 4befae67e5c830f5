#pragma once

#include "matlib/ZUI_GridCell.h"

#include <vector>

// A line of grid cells, numbered from 1. Lookups outside the line give its fallback cell, whose
// text is "#Error".
class ZUI_GridLine {
public:
    explicit ZUI_GridLine(int n = 0);

    int GetCount() const { return static_cast<int>(m_cells.size()); }
    // 1-based; the fallback cell outside 1 to the count.
    ZUI_GridCell& GetAt(int i);
    const ZUI_GridCell& GetAt(int i) const;
    // Appends n text cells, each numbered with the count after it.
    void Append(int n);
    void Reset(int n);
    // The first cell with exactly this key, else the fallback cell.
    ZUI_GridCell& FindByKey(const ZD_String& key);

private:
    std::vector<ZUI_GridCell> m_cells;
    ZUI_GridCell m_fallback;
};
