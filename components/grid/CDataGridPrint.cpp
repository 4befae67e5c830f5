// Page printing of the grid: cells from a start cell into a page rectangle of any painter.
#include "components/grid/CDataGrid.h"

#include "components/grid/CDataGridSource.h"

#include <QPainter>

using namespace DataGrid;

// Lays cells out from start into page, row after row or column after column, and returns the
// number of outer lines printed and the number of cells in the first of them. A limit of 0 means
// no limit in that direction. With draw false it only measures. used receives the rectangle
// covering the printed cells, or an empty one at the page's top-left corner when nothing fits.
CDataGridCell CDataGrid::PrintPage(QPainter& dc, const QRect& page, CDataGridCell start,
                                   CDataGridCell limits, bool includeHeaders, bool draw,
                                   QRect* used, bool markedOnly) {
    if (used)
        *used = QRect(page.topLeft(), QSize(0, 0));
    const int outer = m_paintByRows ? kRows : kColumns;
    const int inner = 1 - outer;
    int marked = -1;
    if (markedOnly) {
        const int total = m_marks.GetCount();
        // Marked-only printing needs marks, a start within their count, and an outer direction
        // equal to the selection orientation; otherwise nothing is printed.
        if (total == 0 || total <= start[m_markOrientation] || outer != m_selectionOrientation)
            return {0, 0};
        marked = GetFirstMarked();
        // Steps the mark iterator past the start[outer] marked lines that earlier pages already
        // printed.
        for (int k = 0; k < start[outer]; ++k)
            marked = GetNextMarked();
    }
    const bool markKind = m_source && m_source->GetMarkKind() != 0;
    CDataGridCell firstRelative{0, 0};
    // Negative relative indices address the fixed header lines; when the source reports a non-zero
    // mark kind, the header columns are left out.
    if (includeHeaders) {
        firstRelative.row = -m_fixed.row;
        firstRelative.column = markKind ? 0 : -m_fixed.column;
    }

    dc.save();
    PrepareDc(dc, CDataGridSource::ColorFromRef(m_backColor, nullptr));

    // Cells land inside the page rectangle itself, so a line counted as printed is never
    // cut off at the page's margins.
    const int pageStart[2] = {page.left(), page.top()};
    const int pageEnd[2] = {page.right(), page.bottom()};
    CDataGridCell result{0, 0};
    int outerPos = pageStart[outer];
    bool firstMarkedUsed = false;
    int right = page.left() - 1;
    int bottom = page.top() - 1;
    for (int r = firstRelative[outer];; ++r) {
        if (limits[outer] > 0 && result[outer] >= limits[outer])
            break;
        int outerLine;
        if (r < 0) {
            outerLine = r;
        } else if (markedOnly) {
            if (firstMarkedUsed)
                marked = GetNextMarked();
            firstMarkedUsed = true;
            if (marked < 0)
                break;
            outerLine = marked;
        } else {
            outerLine = start[outer] + r;
        }
        if (outerLine >= m_count[outer] - m_fixed[outer])
            break;
        const int outerSize = GetLineSize(outerLine, outer);
        // A line must end on or before the page's last pixel. Example: with the page bottom at 99,
        // a 30-pixel line at 80 ends at 109, so the page stops before it.
        if (outerPos + outerSize - 1 > pageEnd[outer])
            break;
        int innerPos = pageStart[inner];
        int printed = 0;
        for (int c = firstRelative[inner];; ++c) {
            if (limits[inner] > 0 && printed >= limits[inner])
                break;
            const int innerLine = c < 0 ? c : start[inner] + c;
            if (innerLine >= m_count[inner] - m_fixed[inner])
                break;
            const int innerSize = GetLineSize(innerLine, inner);
            if (innerPos + innerSize - 1 > pageEnd[inner])
                break;
            const CDataGridCell cell = OrientedCell(outer, outerLine, innerLine);
            const QRect rect = OrientedRect(outer, outerPos, outerSize, innerPos, innerSize);
            if (draw && m_source)
                m_source->DrawCellEx(dc, rect, cell.column, cell.row, 0, m_pixelOffset.column,
                                     m_pixelOffset.row);
            ++printed;
            innerPos += innerSize;
            // The extent on the inner axis is taken from the first outer line only.
            if (result[outer] == 0) {
                if (inner == kColumns)
                    right = rect.right();
                else
                    bottom = rect.bottom();
            }
        }
        // An outer line in which not even one cell fits ends the page.
        if (printed == 0)
            break;
        if (result[outer] == 0)
            result[inner] = printed;
        ++result[outer];
        if (outer == kRows)
            bottom = outerPos + outerSize - 1;
        else
            right = outerPos + outerSize - 1;
        outerPos += outerSize;
    }
    dc.restore();
    if (used && result[outer] > 0)
        *used = QRect(page.topLeft(), QPoint(right, bottom));
    return result;
}
