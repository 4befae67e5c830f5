/*
 * Holds the cells of one line in a vector reached from 1, with one spare cell returned for every
 * lookup that misses, so callers always get a reference; a write through a miss lands on that
 * spare.
 */
#include "matlib/ZUI_GridLine.h"

ZUI_GridLine::ZUI_GridLine(int n) {
    m_fallback.SetText("#Error");
    Append(n);
}

ZUI_GridCell& ZUI_GridLine::GetAt(int i) {
    return i >= 1 && i <= GetCount() ? m_cells[i - 1] : m_fallback;
}

const ZUI_GridCell& ZUI_GridLine::GetAt(int i) const {
    return i >= 1 && i <= GetCount() ? m_cells[i - 1] : m_fallback;
}

void ZUI_GridLine::Append(int n) {
    for (int i = 0; i < n; ++i) {
        ZUI_GridCell cell;
        cell.SetKind(ZUI_GridCell::Text);
        // The number is the count before the push plus one, so cells run 1, 2, 3 and a later
        // Append continues after the existing ones.
        cell.SetIndex(GetCount() + 1);
        m_cells.push_back(cell);
    }
}

void ZUI_GridLine::Reset(int n) {
    m_cells.clear();
    Append(n);
}

ZUI_GridCell& ZUI_GridLine::FindByKey(const ZD_String& key) {
    for (ZUI_GridCell& cell : m_cells) {
        if (cell.GetKey() == key)
            return cell;
    }
    return m_fallback;
}
