// Painting, the focus rectangle, overlays and the current cell of the grid window.
#include "components/grid/CDataGrid.h"

#include "components/grid/CDataGridSource.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <optional>

using namespace DataGrid;

// Applies the grid font, then the source's text colour (passed through MapColor) as the pen and
// its back colour as the background; without a source the pen and background are left as the
// painter had them. A back mode of 2 makes text backgrounds opaque and any other value
// transparent. The caller's brush is applied last.
void CDataGrid::PrepareDc(QPainter& dc, const QBrush& brush) const {
    dc.setFont(m_font);
    if (m_source) {
        dc.setPen(m_source->ToColor(m_source->MapColor(m_textColor)));
        dc.setBackground(m_source->ToColor(m_textBackColor));
    }
    dc.setBackgroundMode(m_textBackMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
    dc.setBrush(brush);
}

// Puts outerLine into the coordinate that outer indexes and innerLine into the other one; for
// example, with outer == kRows, the row is outerLine and the column is innerLine.
CDataGridCell CDataGrid::OrientedCell(int outer, int outerLine, int innerLine) {
    CDataGridCell cell;
    cell[outer] = outerLine;
    cell[1 - outer] = innerLine;
    return cell;
}

// When rows are the outer direction, the outer axis is vertical, so outerPos and outerSize become
// y and height; otherwise they become x and width.
QRect CDataGrid::OrientedRect(int outer, int outerPos, int outerSize, int innerPos, int innerSize) {
    return outer == kRows ? QRect(innerPos, outerPos, innerSize, outerSize)
                          : QRect(outerPos, innerPos, outerSize, innerSize);
}

// Yields the viewport rectangle of the current cell in cell mode, or of the current line across
// the visible lines otherwise, and returns false when the grid is not created or that cell or line
// is out of view. Without cell mode, visibility is tested with the other coordinate set to the
// first visible line, so only the current line's position counts.
bool CDataGrid::CalcFocusRect(QRect& rect) const {
    const int o = m_selectionOrientation;
    const int p = 1 - o;
    CDataGridCell test = m_current;
    if (!(m_selectionMode & kModeCell))
        test[p] = m_firstVisible[p];
    if (!m_created || !IsCellVisible(test))
        return false;
    const int position = m_current[o] - m_firstVisible[o];
    CDataGridCell start{0, 0};
    if (!CanMarkLines(o))
        start[p] = VisibleLineStart(0, p);
    start[o] = VisibleLineStart(position, o);
    CDataGridCell end;
    // Example: with first visible 0, last slot 5, 1 fixed line and 10 lines, k starts at 4 and
    // becomes 5 because 0 + 4 < 9. The end then sits at the start of slot 5, capped at the client
    // extent.
    int k = m_lastSlot[p] - m_fixed[p];
    if (m_firstVisible[p] + k < m_count[p] - m_fixed[p])
        ++k;
    end[p] = std::min(VisibleLineStart(k, p), ClientExtent(p));
    end[o] = start[o] + GetVisibleLineSize(position, o);
    // Cell coordinates map to pixels with the column as x and the row as y.
    rect = QRect(start.column, start.row, end.column - start.column, end.row - start.row);
    return true;
}

// Drawing false does nothing, because the frame only leaves the screen when its area is painted
// again. Only the repaint request is made here; the frame itself comes from DrawOverlays.
void CDataGrid::DrawFocus(bool draw) {
    if (!draw)
        return;
    QRect rect;
    if (!CalcFocusRect(rect))
        return;
    // The cells under the rectangle are painted again; the paint adds the frame while the
    // grid has the keyboard focus.
    viewport()->update(rect);
    if (hasFocus() && m_showFocus)
        m_focusDrawn = true;
}

// Records a state that the next paint uses for this one cell in place of its computed selection,
// mark and editing bits. A state of 0 turns the override off, and the cell goes back to its
// computed state.
bool CDataGrid::DrawCell(const CDataGridCell& cell, int state) {
    QRect rect;
    if (!m_created || !GetCellRect(cell, rect))
        return false;
    // Outside a paint the cell is painted by the next paint with these state bits.
    m_cellStateOverride = state != 0;
    m_overrideCell = cell;
    m_overrideState = state;
    viewport()->update(rect);
    return true;
}

// Lays out both directions from the first visible lines before painting; PaintLaidOutCells expects
// that layout to exist already.
CDataGridCell CDataGrid::PaintCells(QPainter& target, const QRect& rect, bool buffered) {
    LayoutLines(kRows, m_firstVisible.row);
    LayoutLines(kColumns, m_firstVisible.column);
    return PaintLaidOutCells(target, rect, buffered);
}

// Walks the outer slots and, inside each one, the inner slots, adding up pixel positions from 0.
// It paints each cell that meets rect and returns the number of outer lines painted and the
// largest count of cells painted in any one of them. With double buffering the cells go to a
// transparent image the size of the viewport, and only rect is copied back. If the image cannot be
// allocated, painting goes straight to the target.
CDataGridCell CDataGrid::PaintLaidOutCells(QPainter& target, const QRect& rect, bool buffered) {
    QImage buffer;
    std::optional<QPainter> bufferPainter;
    QPainter* dc = &target;
    if (m_doubleBuffer && buffered) {
        buffer = QImage(viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        if (!buffer.isNull()) {
            buffer.fill(Qt::transparent);
            bufferPainter.emplace(&buffer);
            dc = &*bufferPainter;
        }
    }
    const QColor back = CDataGridSource::ColorFromRef(m_backColor, nullptr);
    dc->save();
    // With a solid back style (or an empty rect), the brush and the fill of positions past the
    // data use the background colour.
    const bool solid = m_backStyle == 2 || rect.isEmpty();
    PrepareDc(*dc, solid ? QBrush(back) : QBrush(Qt::NoBrush));

    const int outer = m_paintByRows ? kRows : kColumns;
    const int inner = 1 - outer;
    const int dataCount[2] = {m_count.column - m_fixed.column, m_count.row - m_fixed.row};
    CDataGridCell painted{0, 0};
    int outerPos = 0;
    for (int s = 0; s <= m_lastSlot[outer]; ++s) {
        const int outerSize = SlotSize(s, outer);
        const int outerLine = SlotToLine(s, outer);
        int innerPos = 0;
        int paintedInLine = 0;
        for (int t = 0; t <= m_lastSlot[inner]; ++t) {
            const int innerSize = SlotSize(t, inner);
            const CDataGridCell cell = OrientedCell(outer, outerLine, SlotToLine(t, inner));
            const QRect cellRect = OrientedRect(outer, outerPos, outerSize, innerPos, innerSize);
            // The position advances before the intersection test, so skipped cells still push the
            // later cells along.
            innerPos += innerSize;
            if (!cellRect.intersects(rect))
                continue;
            // Slots past the data lines (count minus fixed lines) get only the background fill,
            // and only when the style is solid.
            if (cell.column >= dataCount[kColumns] || cell.row >= dataCount[kRows]) {
                if (solid)
                    dc->fillRect(cellRect, back);
                continue;
            }
            int state = 0;
            // The override replaces all computed bits for its cell; it does not add to them.
            if (m_cellStateOverride && cell == m_overrideCell) {
                state = m_overrideState;
            } else {
                if (m_selection.IsCellSelected(cell))
                    state |= kStateSelected;
                if (m_marks.IsCellSelected(cell))
                    state |= kStateMarked;
                if (m_editing && cell == m_current)
                    state |= kStateEditing;
            }
            // The first slot after the fixed lines of the outer direction goes through DrawCellEx
            // with the grid's pixel offsets; every other cell uses plain DrawCell.
            if (!m_source)
                dc->fillRect(cellRect, back);
            else if (s == m_fixed[outer])
                m_source->DrawCellEx(*dc, cellRect, cell.column, cell.row, state,
                                     m_pixelOffset.column, m_pixelOffset.row);
            else
                m_source->DrawCell(*dc, cellRect, cell.column, cell.row, state);
            ++paintedInLine;
        }
        if (paintedInLine > 0) {
            ++painted[outer];
            painted[inner] = std::max(painted[inner], paintedInLine);
        }
        outerPos += outerSize;
    }
    dc->restore();
    // paintEvent resets this to 0 at its start, so the value is 1 only after a cell pass has run.
    m_paintState = 1;
    if (bufferPainter) {
        bufferPainter->end();
        // Copies the updated area from the buffer to the same place in the target.
        target.drawImage(rect, buffer, rect);
    }
    return painted;
}

// Empty update rectangles are ignored. The wait cursor is pushed for the length of the paint and
// popped at its end. The cells come first, then the overlays, so the focus frame and tracking line
// lie on top.
void CDataGrid::paintEvent(QPaintEvent* event) {
    const QRect update = event->rect();
    if (update.isEmpty())
        return;
    if (m_paintState == 1)
        m_paintState = 0;
    if (m_waitCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    QPainter painter(viewport());
    // An opaque grid owns every pixel of its window; outside the cells it shows its
    // background colour.
    if (m_backStyle == 2)
        painter.fillRect(update, CDataGridSource::ColorFromRef(m_backColor, nullptr));
    // Laid out once per paint, before finding the first cell of the update.
    LayoutLines(kRows, m_firstVisible.row);
    LayoutLines(kColumns, m_firstVisible.column);
    CDataGridCell cell;
    QPoint offset;
    if (CellFromPoint(update.topLeft(), cell, offset)) {
        // Whole lines of the paint orientation.
        QRect paint = update;
        // Moves the paint rectangle back by the offset of the top-left point inside its cell, so
        // that it starts at the edge of that line, and widens it to 0 on the other axis.
        if (m_paintByRows)
            paint.setTopLeft(QPoint(0, update.top() - offset.y()));
        else
            paint.setTopLeft(QPoint(update.left() - offset.x(), 0));
        PaintLaidOutCells(painter, paint, true);
    } else if (m_backStyle != 1 && m_backStyle != 2) {
        painter.fillRect(update, CDataGridSource::ColorFromRef(m_backColor, nullptr));
    }
    DrawOverlays(painter);
    painter.end();
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
}

void CDataGrid::DrawOverlays(QPainter& painter) {
    QRect focus;
    if (hasFocus() && m_showFocus && CalcFocusRect(focus)) {
        // A dotted frame on the outermost pixels of the rectangle.
        QPen pen(Qt::black, 0, Qt::CustomDashLine);
        pen.setDashPattern({1, 1});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A cosmetic pen's drawRect covers one pixel more than the width and height, so the
        // rectangle shrinks by one to keep the frame inside the focus area.
        painter.drawRect(focus.adjusted(0, 0, -1, -1));
        m_focusDrawn = true;
    }
    if (m_trackShown) {
        // Inverting, like the line that a sizing or drag drew on the screen.
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        if (m_trackDirection == kColumns)
            painter.fillRect(QRect(m_trackPosition, 0, 1, viewport()->height()), Qt::black);
        else
            painter.fillRect(QRect(0, m_trackPosition, viewport()->width(), 1), Qt::black);
        // Composition goes back to normal so that later painting on this painter is not inverted.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// Asks for a repaint of the one-pixel strip at the tracking position, spanning the whole viewport
// height for columns or its width for rows.
void CDataGrid::UpdateTrackingLineArea() {
    if (m_trackDirection == kColumns)
        viewport()->update(QRect(m_trackPosition, 0, 1, viewport()->height()));
    else
        viewport()->update(QRect(0, m_trackPosition, viewport()->width(), 1));
}

void CDataGrid::DrawTrackingLine() {
    // Drawing twice removes the line, as with an inverting pen.
    if (m_trackShown) {
        m_trackShown = false;
        UpdateTrackingLineArea();
        return;
    }
    // Column sizing wins over row sizing, and both win over a drag; a drag shows a line only when
    // it has moved and the tracking coordinate is not negative.
    int direction = -1;
    if (m_sizing.column)
        direction = kColumns;
    else if (m_sizing.row)
        direction = kRows;
    else if (m_dragMoved && PointCoord(m_trackingPoint, m_selectionOrientation) >= 0)
        direction = m_selectionOrientation;
    if (direction < 0)
        return;
    m_trackShown = true;
    m_trackDirection = direction;
    // The line is placed at the tracking point's coordinate plus the tracking offset, and the next
    // paint draws it through DrawOverlays.
    m_trackPosition = PointCoord(m_trackingPoint, direction) + m_trackingOffset;
    UpdateTrackingLineArea();
}

void CDataGrid::focusInEvent(QFocusEvent*) {
    DrawFocus(true);
}

void CDataGrid::focusOutEvent(QFocusEvent*) {
    // The frame stays on the screen until its line is painted again.
    DrawFocus(false);
}

void CDataGrid::SetCurrentCell(CDataGridCell cell, bool shift, bool ctrl, bool force,
                               bool scrollToTop) {
    const int o = m_selectionOrientation;
    // Without cell mode only the coordinate of the selection orientation is clamped and selected;
    // the other one is copied as given and causes no repaint.
    const bool cellMode = m_selectionMode & kModeCell;
    const bool extended = m_selectionMode & kModeExtended;
    // Shift keeps an anchor that is already set, or sets it to the cell that is current before the
    // move; any move without shift drops the anchor.
    if (shift) {
        if (m_anchor == CDataGridCell{-1, -1})
            m_anchor = m_current;
    } else {
        m_anchor = {-1, -1};
    }
    bool changed = false;
    for (int d : {kColumns, kRows}) {
        if (d != o && !cellMode) {
            if (cell[d] != m_current[d])
                changed = true;
            m_current[d] = cell[d];
            continue;
        }
        // Clamps to the data lines; std::max keeps the upper bound at 0 when there are none.
        // Example: with 10 lines and 1 fixed line, the range is 0 to 8, and -3 becomes 0.
        const int value = std::clamp(cell[d], 0, std::max(0, m_count[d] - m_fixed[d] - 1));
        if (value == m_current[d] && !force)
            continue;
        QRect oldFocus;
        // The old focus rectangle is captured before m_current changes, so that the old frame can
        // be repainted away.
        const bool hadFocus = CalcFocusRect(oldFocus);
        const int oldCurrent = m_current[o];
        m_current[d] = value;
        changed = true;
        if (!m_selectCurrent) {
            if (hadFocus)
                viewport()->update(oldFocus);
            DrawFocus(true);
            continue;
        }
        bool several = false;
        // Ctrl in extended mode keeps the existing selection; otherwise it is cleared, and several
        // records whether more than the old current line had to be repainted.
        if (!(ctrl && extended)) {
            several = m_selection.GetCount() > 1;
            // A single selected line away from the current one is repainted as well.
            if (!several && m_selection.GetCount() == 1 &&
                m_selection.GetRange(0).from != oldCurrent)
                several = true;
            m_selection.Clear();
        }
        // Shift in extended mode selects every line between the anchor and the new line; a plain
        // move toggles the new line, while Ctrl in extended mode leaves the selection as it is
        // unless force is set.
        if (extended && shift) {
            const int a = m_anchor[o];
            m_selection.SelectRange(std::min(a, value), std::max(a, value));
            several = true;
        } else if (!(ctrl && extended && !force)) {
            m_selection.Toggle(value);
        }
        if (m_created) {
            if (several)
                viewport()->update();
            else if (hadFocus)
                viewport()->update(oldFocus);
        }
        DrawFocus(true);
    }

    // Scrolling tests the same line-mode cell as CalcFocusRect. A line just above the first
    // visible one scrolls up by one line, other hidden lines are scrolled to, and a partly shown
    // line scrolls down by one.
    CDataGridCell test = m_current;
    if (!cellMode)
        test[1 - o] = m_firstVisible[1 - o];
    if (scrollToTop) {
        ScrollTo(test.row, test.column, true);
    } else if (!IsCellVisible(test)) {
        if (test[o] == m_firstVisible[o] - 1)
            SendScrollMessage(o, SB_LINEUP);
        else
            ScrollTo(test.row, test.column, true);
    } else if (!IsCellFullyVisible(test, o)) {
        SendScrollMessage(o, SB_LINEDOWN);
    }
    OnCurrentCellChanged(changed);
}
