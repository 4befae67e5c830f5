#pragma once

#include "components/grid/CDataGridTypes.h"

#include <vector>

// A set of grid line indices (rows or columns) kept as sorted, disjoint, closed ranges. A grid
// holds two: the selection and the marks.
class CDataGridSelection {
public:
    struct Range {
        int32_t from;
        int32_t to;
        bool operator==(const Range&) const = default;
    };

    // 1 = row indices, 0 = column indices, 2 = nothing is selectable.
    static constexpr int kModeColumns = 0;
    static constexpr int kModeRows = 1;
    static constexpr int kModeNone = 2;

    CDataGridSelection() = default;

    // Data-line counts of each direction.
    void SetCounts(int32_t columns, int32_t rows);
    // A different mode empties the set.
    void SetMode(int mode);
    int GetMode() const { return m_mode; }

    int32_t GetCount() const;
    int GetRangeCount() const { return static_cast<int>(m_ranges.size()); }
    Range GetRange(int index) const { return m_ranges.at(static_cast<size_t>(index)); }
    const std::vector<Range>& Ranges() const { return m_ranges; }

    // Iteration: both coordinates of the cell out carry the index, {-1, -1} at the end.
    void GetFirst(CDataGridCell& cell);
    void GetNext(CDataGridCell& cell);

    bool IsCellSelected(const CDataGridCell& cell) const;
    bool IsSelected(int32_t index) const;

    void Clear();
    void Toggle(int32_t index);
    // Appends a range that lies after every held one.
    void AppendRange(const Range& range);
    void SelectRange(int32_t from, int32_t to);
    // The complement within 0 .. count - 1 of the mode's direction.
    void Invert();
    void SelectAll();

private:
    int32_t DirectionCount() const;

    std::vector<Range> m_ranges;
    int m_mode = kModeRows;
    CDataGridCell m_counts{-1, -1};
    CDataGridCell m_cursor{-1, -1}; // {range index, position in range}
};
