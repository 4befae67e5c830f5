/*
 * Keeps the selected line indices of one direction, which SetMode sets to columns or rows, as a
 * vector of inclusive ranges. Toggle and SelectRange keep these sorted, disjoint and merged, and
 * IsCellSelected picks the row or the column of a cell by the mode. GetFirst and GetNext walk the
 * selected indices with a cursor that holds a range index and an offset into that range. The
 * counts from SetCounts bound Invert and SelectAll, and changing the mode clears the selection.
 */
#include "components/grid/CDataGridSelection.h"

#include <algorithm>

void CDataGridSelection::SetCounts(int32_t columns, int32_t rows) {
    m_counts = {columns, rows};
}

void CDataGridSelection::SetMode(int mode) {
    if (mode == m_mode)
        return;
    Clear();
    m_mode = mode;
}

// Sums the inclusive range lengths; for example, [2,4] counts 3.
int32_t CDataGridSelection::GetCount() const {
    int32_t n = 0;
    for (const Range& r : m_ranges)
        n += r.to - r.from + 1;
    return n;
}

void CDataGridSelection::GetFirst(CDataGridCell& cell) {
    if (m_ranges.empty()) {
        m_cursor = {-1, -1};
        cell = {-1, -1};
        return;
    }
    m_cursor = {0, 0};
    GetNext(cell);
}

// The cursor's column is the range index and its row is the offset inside that range. Each index
// is returned in both coordinates, and {-1, -1} marks the end. Example: for [2,3] and [7,7] it
// yields 2, 3, 7, then -1.
void CDataGridSelection::GetNext(CDataGridCell& cell) {
    const int index = m_cursor.column;
    if (index < 0 || index >= static_cast<int>(m_ranges.size())) {
        m_cursor = {-1, -1};
        cell = {-1, -1};
        return;
    }
    const Range& r = m_ranges[static_cast<size_t>(index)];
    const int32_t value = r.from + m_cursor.row;
    if (value >= r.to) {
        if (index + 1 < static_cast<int>(m_ranges.size()))
            m_cursor = {index + 1, 0};
        else
            m_cursor = {-1, -1};
    } else {
        ++m_cursor.row;
    }
    cell = {value, value};
}

bool CDataGridSelection::IsCellSelected(const CDataGridCell& cell) const {
    if (m_mode == kModeNone)
        return false;
    return IsSelected(m_mode == kModeRows ? cell.row : cell.column);
}

bool CDataGridSelection::IsSelected(int32_t index) const {
    // The ranges are sorted and disjoint: the only candidate is the last one starting at or
    // before the index.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), index,
                               [](int32_t i, const Range& r) { return i < r.from; });
    if (it == m_ranges.begin())
        return false;
    --it;
    return index <= it->to;
}

// Frees the vector's storage and ends any walk in progress.
void CDataGridSelection::Clear() {
    m_ranges.clear();
    m_ranges.shrink_to_fit();
    m_cursor = {-1, -1};
}

// Removes i when it is held, trimming or splitting its range, and adds it otherwise, joining it to
// any neighbour it touches. Example: toggling 3 in [1,5] gives [1,2] and [4,5].
void CDataGridSelection::Toggle(int32_t i) {
    if (m_ranges.empty()) {
        m_ranges.push_back({i, i});
        return;
    }
    size_t k = 0;
    for (; k < m_ranges.size() && m_ranges[k].from <= i; ++k) {
        Range& r = m_ranges[k];
        if (i > r.to)
            continue;
        if (r.from == r.to)
            m_ranges.erase(m_ranges.begin() + static_cast<long>(k));
        else if (r.from == i)
            r.from = i + 1;
        else if (r.to == i)
            r.to = i - 1;
        else {
            const Range tail{i + 1, r.to};
            r.to = i - 1;
            m_ranges.insert(m_ranges.begin() + static_cast<long>(k) + 1, tail);
        }
        return;
    }
    // Not held; k is the first range starting after i.
    if (k == 0) {
        if (m_ranges.front().from == i + 1)
            m_ranges.front().from = i;
        else
            m_ranges.insert(m_ranges.begin(), {i, i});
    } else if (k == m_ranges.size()) {
        if (m_ranges.back().to == i - 1)
            m_ranges.back().to = i;
        else
            m_ranges.push_back({i, i});
    } else {
        Range& before = m_ranges[k - 1];
        Range& after = m_ranges[k];
        // i fills the one-index gap, so the two neighbours become one range; for example, [1,2]
        // and [4,6] with 3 give [1,6].
        if (after.from == i + 1 && before.to == i - 1) {
            before.to = after.to;
            m_ranges.erase(m_ranges.begin() + static_cast<long>(k));
        } else if (after.from == i + 1) {
            after.from = i;
        } else if (before.to == i - 1) {
            before.to = i;
        } else {
            m_ranges.insert(m_ranges.begin() + static_cast<long>(k), {i, i});
        }
    }
}

// Appends without sorting or merging, so the caller must keep the ranges ordered and disjoint.
void CDataGridSelection::AppendRange(const Range& range) {
    m_ranges.push_back(range);
}

// Rebuilds the list with from..to joined to every range it overlaps or touches. Example: [1,2],
// [5,6] and [10,10] with 3..4 give [1,6] and [10,10].
void CDataGridSelection::SelectRange(int32_t from, int32_t to) {
    if (from > to)
        std::swap(from, to);
    std::vector<Range> out;
    out.reserve(m_ranges.size() + 1);
    Range merged{from, to};
    bool placed = false;
    for (const Range& r : m_ranges) {
        // Overlapping or touching ranges (widened by one to avoid overflow at the limits).
        const bool touches = static_cast<int64_t>(r.to) + 1 >= merged.from &&
                             static_cast<int64_t>(r.from) - 1 <= merged.to;
        if (touches) {
            merged.from = std::min(merged.from, r.from);
            merged.to = std::max(merged.to, r.to);
        } else if (r.to < merged.from) {
            out.push_back(r);
        } else {
            if (!placed) {
                out.push_back(merged);
                placed = true;
            }
            out.push_back(r);
        }
    }
    if (!placed)
        out.push_back(merged);
    m_ranges = std::move(out);
}

int32_t CDataGridSelection::DirectionCount() const {
    if (m_mode == kModeColumns)
        return m_counts.column;
    if (m_mode == kModeRows)
        return m_counts.row;
    return 0;
}

// Replaces the ranges with their complement within 0 to count - 1 and ends any walk in progress.
// Example: with 10 lines, [2,3] and [7,7] become [0,1], [4,6] and [8,9].
void CDataGridSelection::Invert() {
    std::vector<Range> out;
    const int32_t count = DirectionCount();
    if (m_ranges.empty()) {
        // Nothing to add in an empty direction.
        if (m_mode != kModeNone && count > 0)
            out.push_back({0, count - 1});
    } else {
        if (m_ranges.front().from > 0)
            out.push_back({0, m_ranges.front().from - 1});
        for (size_t k = 0; k + 1 < m_ranges.size(); ++k)
            out.push_back({m_ranges[k].to + 1, m_ranges[k + 1].from - 1});
        if (m_mode != kModeNone && m_ranges.back().to < count - 1)
            out.push_back({m_ranges.back().to + 1, count - 1});
    }
    m_ranges = std::move(out);
    m_cursor = {-1, -1};
}

// Selects 0 to count - 1 as a single range, or leaves the selection empty when there is no
// direction or the count is 0.
void CDataGridSelection::SelectAll() {
    Clear();
    const int32_t count = DirectionCount();
    if (m_mode != kModeNone && count > 0)
        m_ranges.push_back({0, count - 1});
}
