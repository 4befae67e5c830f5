// Keyboard, mouse, wheel and line sizing of the grid window.
#include "components/grid/CDataGrid.h"

#include "components/grid/CDataGridSource.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

using namespace DataGrid;

int CDataGrid::VirtualKey(int qtKey) {
    // Letters and digits keep their Qt values. F1..F24 map to a run that starts at 0x70, so F3
    // gives 0x72. Each key listed in the switch gets a fixed number, and every other key gives 0,
    // which the source then receives as the key.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey; // the same codes
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    default:
        return 0;
    }
}

void CDataGrid::ReportKey(QKeyEvent* event, bool down) {
    if (!m_source)
        return;
    // Sends one key-down or key-up for the current cell, using the Alt variant of the message
    // while Alt is held.
    const bool alt = event->modifiers() & Qt::AltModifier;
    const int repeat = 1;
    // The repeat count is always 1, and the flags carry one bit that is set only for auto-repeated
    // presses.
    const int flags = event->isAutoRepeat() ? 0x40000000 : 0;
    const int key = VirtualKey(event->key());
    if (down) {
        m_source->OnCellKey(m_current.column, m_current.row, alt ? kSysKeyDown : kKeyDown, key,
                            repeat, flags);
        const QString text = event->text();
        // A press with text also sends its first character as a separate char message; control
        // characters below 0x20 and 0x7F are skipped.
        if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F)
            m_source->OnCellKey(m_current.column, m_current.row, alt ? kSysChar : kKeyChar,
                                text.at(0).unicode(), repeat, flags);
    } else {
        m_source->OnCellKey(m_current.column, m_current.row, alt ? kSysKeyUp : kKeyUp, key, repeat,
                            flags);
    }
}

void CDataGrid::keyPressEvent(QKeyEvent* event) {
    // Alt combinations are only reported and then ignored, so they go on to the parent widgets.
    if (event->modifiers() & Qt::AltModifier) {
        ReportKey(event, true);
        event->ignore();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int o = m_selectionOrientation;
    CDataGridCell target = m_current;
    int d = -1;
    int code = 0;
    bool handled = true;
    int key = event->key();
    // A grid that moves row by row leaves the page keys to its source.
    if (MovesRowByRow() && (key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
                            key == Qt::Key_End || key == Qt::Key_Home))
        key = Qt::Key_unknown;
    // Each arrow key or page key sets d, the direction it moves in, and a target cell. code is the
    // scroll-bar action that is used instead when the move does not change the current cell.
    switch (key) {
    case Qt::Key_PageUp:
        d = m_pageKeyOrientation;
        // PageUp steps back by the number of visible data slots: with 1 fixed row and m_lastSlot
        // 11, row 30 becomes row 20.
        target[d] += m_fixed[d] - m_lastSlot[d];
        code = SB_PAGEUP;
        break;
    case Qt::Key_PageDown:
        d = m_pageKeyOrientation;
        target[d] += m_lastSlot[d] - m_fixed[d];
        code = SB_PAGEDOWN;
        break;
    case Qt::Key_End:
        d = m_pageKeyOrientation;
        // End aims at m_count, one past the last data line.
        target[d] = m_count[d];
        code = SB_BOTTOM;
        break;
    case Qt::Key_Home:
        d = m_pageKeyOrientation;
        target[d] = 0;
        code = SB_TOP;
        break;
    case Qt::Key_Left:
        d = kColumns;
        target[d] -= 1;
        code = SB_LINEUP;
        break;
    case Qt::Key_Up:
        d = kRows;
        target[d] -= 1;
        code = SB_LINEUP;
        break;
    case Qt::Key_Right:
        d = kColumns;
        target[d] += 1;
        code = SB_LINEDOWN;
        break;
    case Qt::Key_Down:
        d = kRows;
        // A row-by-row grid asks GetNextDownRow, which a derived grid may cap.
        target[d] = MovesRowByRow() ? GetNextDownRow(m_current.row) : target[d] + 1;
        code = SB_LINEDOWN;
        break;
    case Qt::Key_Escape:
        // Escape cancels a sizing in progress: the line is toggled off, and sizing and the press
        // point are cleared, so the release applies no size and counts as no click. Without a
        // sizing, Escape passes on.
        if (IsSizing()) {
            DrawTrackingLine();
            viewport()->setCursor(Qt::ArrowCursor);
            m_sizing = {0, 0};
            m_pressPoint = {-1, -1};
        } else {
            handled = false;
        }
        break;
    case Qt::Key_Space:
        // Space re-applies the current cell with force set, so Shift or Ctrl change the selection
        // without a move.
        SetCurrentCell(m_current, shift, ctrl, true, false);
        break;
    default:
        handled = false;
    }
    if (d >= 0) {
        // Moves along the selection's direction, and any move in cell mode, change the current
        // cell; other moves only scroll. For example, Left in a grid that selects rows scrolls by
        // one column and keeps the current row.
        if (d == o || (m_selectionMode & kModeCell))
            SetCurrentCell(target, shift, ctrl, false, false);
        else
            SendScrollMessage(d, code);
    }
    // Every press, handled or not, is reported to the source after the grid has acted on it.
    ReportKey(event, true);
    // Keys the grid has no use for go on to the dialog (Return, Escape, ...).
    if (handled)
        event->accept();
    else
        event->ignore();
}

void CDataGrid::keyReleaseEvent(QKeyEvent* event) {
    ReportKey(event, false);
    event->ignore();
}

void CDataGrid::mousePressEvent(QMouseEvent* event) {
    // Only the left button acts. An open edit must end first. Then a press on a sizing border
    // starts a sizing; otherwise the press may move the current cell, press a header, toggle a
    // mark or arm a drag, and it is finally reported to the source.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    m_autoScroll.stop();
    m_dragPending = false;
    // A text the source refuses keeps the edit, and the press goes nowhere.
    if (m_editing && m_source && !m_source->EndEdit(m_current.column, m_current.row, true))
        return;
    setFocus(Qt::MouseFocusReason);
    m_pressPoint = point;

    // Starting from INT32_MIN makes HitTestSizingBorder reject the cell if CellFromPoint leaves it
    // unchanged on a miss.
    CDataGridCell cell{INT32_MIN, INT32_MIN};
    QPoint offset;
    const bool hit = CellFromPoint(point, cell, offset);
    for (int d : {kColumns, kRows}) {
        const int index = HitTestSizingBorder(cell, offset, d);
        if (index == -1)
            continue;
        m_sizingLine = index;
        m_sizing[d] = 1;
        // The border index counts the fixed lines first, so subtracting them gives the line whose
        // far edge is dragged. m_trackingOffset is the distance from the press to that edge.
        cell[d] = index - m_fixed[d];
        QRect rect;
        m_trackingOffset =
            GetCellRect(cell, rect)
                ? (d == kColumns ? rect.right() : rect.bottom()) - PointCoord(point, d)
                : 0;
        m_sizingPressPoint = point;
        m_trackingPoint = point;
        DrawTrackingLine();
        break;
    }
    m_markDragState = -1;
    if (!hit || IsSizing() || !m_source)
        return;

    const int o = m_selectionOrientation;
    const int p = 1 - o;
    bool canDrag = m_source->CanStartDrag(cell.column, cell.row);
    // A draggable press on a selected cell arms the drag at once, even if a mark is also toggled
    // below. Otherwise a drag is armed only when no mark is toggled.
    if (canDrag && IsCellSelected(cell)) {
        // The drag starts once the mouse moves away; a release before that is a click.
        m_dragPending = true;
        canDrag = false;
    }
    // A press on a header (a negative index along the selection) leaves the current cell where it
    // is.
    if (cell[o] >= 0)
        SetCurrentCell(cell, shift, ctrl, true, false);
    if (!m_source->IsCellEditable(cell.column, cell.row)) {
        // A header cell that cannot be edited shows as pressed unless that header marks lines.
        // Without header buttons, m_headerPressed is still set, so the moves and the release treat
        // the press as a header press.
        bool header = false;
        if (cell[o] < 0)
            header = !CanMarkLines(p);
        else if (cell[p] < 0)
            header = !CanMarkLines(o);
        if (header) {
            m_pressedHeader = cell;
            m_headerPressed = m_source->HasHeaderButtons() ? DrawCell(cell, kStatePressed) : true;
            m_headerShownPressed = m_headerPressed;
        }
    }
    const int mo = m_markOrientation;
    // A press on a mark header (index -1 across the mark direction) toggles that line's mark. The
    // state the line ends in is what a following drag applies to every line it passes.
    if (cell[mo] >= 0 && CanMarkLines(mo) && cell[1 - mo] == -1) {
        ToggleMark(cell[mo]);
        m_markDragStart = cell[mo];
        m_markDragState = IsMarked(cell[mo]) ? 1 : 0;
    } else if (canDrag) {
        m_dragPending = true;
    }
    m_source->OnCellMouse(cell.column, cell.row, kMouseDown, offset);
}

void CDataGrid::mouseMoveEvent(QMouseEvent* event) {
    m_autoScroll.stop();
    HandleMouseMove(event->position().toPoint(), event->buttons(), event->modifiers());
}

void CDataGrid::OnAutoScroll() {
    HandleMouseMove(m_autoScrollPoint, m_autoScrollButtons, m_autoScrollModifiers);
}

void CDataGrid::HandleMouseMove(const QPoint& point, Qt::MouseButtons buttons,
                                Qt::KeyboardModifiers modifiers) {
    const bool leftDown = buttons & Qt::LeftButton;
    // While a drag is armed nothing else happens. Once the held button moves past the click
    // distance, the drag runs inside BeginDrag, which returns only after the drop.
    if (m_dragPending) {
        if (leftDown && m_pressPoint != QPoint(-1, -1) && MovedBeyondClick(m_pressPoint, point)) {
            m_dragPending = false;
            m_dragCursor = point;
            BeginDrag(m_pressPoint);
        }
        return;
    }
    CDataGridCell cell{INT32_MIN, INT32_MIN};
    QPoint offset;
    const bool hit = CellFromPoint(point, cell, offset);

    // The pressed header looks pressed only while the mouse is over it, and it is redrawn only
    // when that changes.
    if (m_headerPressed) {
        const bool same = hit && cell == m_pressedHeader;
        if (same && !m_headerShownPressed) {
            DrawCell(m_pressedHeader, kStatePressed);
            m_headerShownPressed = true;
        } else if (!same && m_headerShownPressed) {
            DrawCell(m_pressedHeader, 0);
            m_headerShownPressed = false;
        }
    }

    // Without a sizing, the cursor shows what lies under the mouse while no button is held: sizing
    // arrows on a header border, or the I-beam over an editable cell the source does not edit with
    // its own editor. During a sizing, the line is toggled off at the old point and on at the new
    // one.
    if (!IsSizing()) {
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (hit && !m_headerPressed && m_source) {
            m_source->OnCellMouse(cell.column, cell.row, kMouseMove, offset);
            if (!leftDown) {
                if (HitTestSizingBorder(cell, offset, kColumns) != -1)
                    shape = Qt::SizeHorCursor;
                else if (HitTestSizingBorder(cell, offset, kRows) != -1)
                    shape = Qt::SizeVerCursor;
                else if (!m_source->UsesOwnEditor(cell.column, cell.row) &&
                         m_source->IsCellEditable(cell.column, cell.row))
                    shape = Qt::IBeamCursor;
            }
        }
        viewport()->setCursor(shape);
    } else {
        DrawTrackingLine();
        m_trackingPoint = point;
        DrawTrackingLine();
    }

    bool moved = false;
    if (leftDown && m_pressPoint != QPoint(-1, -1) && m_source) {
        const int o = m_selectionOrientation;
        const bool shift = modifiers & Qt::ShiftModifier;
        const bool ctrl = modifiers & Qt::ControlModifier;
        if (!IsSizing() && !m_headerPressed) {
            CDataGridCell target = m_current;
            // Off the cells, a point before or past the client area along the selection direction
            // steps the current line by one. With the timer below, this scrolls repeatedly.
            if (!hit) {
                const int c = PointCoord(point, o);
                if (c < 0)
                    target[o] = m_current[o] - 1;
                else if (c >= ClientExtent(o))
                    target[o] = m_current[o] + 1;
            } else if (cell[o] < 0) {
                // Over a header the selection steps back one line, unless a mark drag runs over
                // headers that mark lines.
                if (!(CanMarkLines(1 - o) && m_markDragState != -1))
                    target[o] = m_current[o] - 1;
            } else {
                target[o] = cell[o];
            }
            moved = target[o] != m_current[o];
            SetCurrentCell(target, shift, ctrl, false, false);
            m_source->OnCellMouse(m_current.column, m_current.row, kMouseMove, offset);
        }
        if (m_markDragState != -1) {
            const int mo = m_markOrientation;
            CDataGridCell c = m_current;
            bool valid = true;
            // When marks run across the selection direction, the current cell does not follow
            // them, so the line under the mouse is used and a miss marks nothing.
            if (mo != o) {
                valid = hit;
                c = cell;
            }
            if (valid) {
                const int from = std::min(m_markDragStart, c[mo]);
                const int to = std::max(m_markDragStart, c[mo]);
                for (int line = from; line <= to; ++line)
                    SetMarked(line, m_markDragState == 1);
            }
        }
    }
    // Restarting on each move lets the timer replay this point; mouse moves and releases stop the
    // timer, and presses stop it as well.
    if (moved) {
        // Keep going while the mouse is held outside the window and nothing else happens.
        m_autoScrollPoint = point;
        m_autoScrollButtons = buttons;
        m_autoScrollModifiers = modifiers;
        m_autoScroll.start();
    }
}

void CDataGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    HandleButtonUp(event->position().toPoint());
}

void CDataGrid::HandleButtonUp(const QPoint& point) {
    m_autoScroll.stop();
    m_dragPending = false;
    // A release within the click distance of the press counts as a click, unless a sizing was
    // running.
    bool click = m_pressPoint != QPoint(-1, -1) && !MovedBeyondClick(m_pressPoint, point);
    for (int d : {kColumns, kRows}) {
        if (!m_sizing[d])
            continue;
        DrawTrackingLine();
        click = false;
        m_sizing[d] = 0;
        // The new size is the old size plus the mouse travel: a 100-pixel column released 25
        // pixels right of the press becomes 125. A result below 0 is dropped.
        const int delta = PointCoord(point, d) - PointCoord(m_sizingPressPoint, d);
        if (delta == 0)
            continue;
        const int line = m_sizingLine - m_fixed[d];
        const int size = GetLineSize(line, d) + delta;
        if (size >= 0) {
            GetLineSizeEntry(m_sizingLine, d) = size;
            SetCount(d, m_count[d], m_fixed[d]);
            Refresh(true);
            if (d == kColumns)
                OnColumnSized(line);
            else
                OnRowSized(line);
        }
        // Only one direction is sized per press, matching the single break in mousePressEvent.
        break;
    }
    if (m_headerPressed) {
        m_headerPressed = false;
        m_headerShownPressed = false;
        if (m_source && m_source->HasHeaderButtons())
            DrawCell(m_pressedHeader, 0);
    }
    CDataGridCell cell;
    QPoint offset;
    // A click on an editable cell opens the editor there, after the click has been reported.
    if (click && m_source && CellFromPoint(point, cell, offset)) {
        m_source->OnCellMouse(cell.column, cell.row, kMouseClick, offset);
        if (m_source->IsCellEditable(cell.column, cell.row))
            m_source->BeginEdit(cell.column, cell.row, offset);
    }
    // Clearing the press point ends the press for HandleMouseMove, which checks it before it moves
    // the selection or marks.
    m_pressPoint = {-1, -1};
}

void CDataGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click stands in for the second press; it is no press of its own.
    if (event->button() != Qt::LeftButton || !m_source)
        return;
    CDataGridCell cell;
    QPoint offset;
    if (CellFromPoint(event->position().toPoint(), cell, offset))
        m_source->OnCellMouse(cell.column, cell.row, kMouseDoubleClick, offset);
}

void CDataGrid::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    event->accept();
    if (MovesRowByRow()) {
        // One row per wheel message.
        if (delta == 0)
            return;
        if (m_editing && m_source && !m_source->EndEdit(m_current.column, m_current.row, true))
            return;
        CDataGridCell target = m_current;
        target.row = delta < 0 ? GetNextDownRow(m_current.row) : m_current.row - 1;
        SetCurrentCell(target, false, false, false, false);
        return;
    }
    // Three lines a notch. Parts of a notch (touchpads, smooth wheels) add up until they make a
    // line; the rest waits for the next event, and turning the other way starts afresh.
    constexpr int kNotch = 120;
    constexpr int kLinesPerNotch = 3;
    // Example: one 120-unit notch gives n = 3 and leaves 0. A 50-unit touchpad step gives n =
    // 150/120 = 1 and leaves 10 toward the next event. A positive n scrolls up.
    if (delta != 0 && (m_wheelRest < 0) != (delta < 0))
        m_wheelRest = 0;
    m_wheelRest += delta;
    const int n = m_wheelRest * kLinesPerNotch / kNotch;
    m_wheelRest -= n * kNotch / kLinesPerNotch;
    for (int i = 0; i < std::abs(n); ++i)
        SendScrollMessage(m_pageKeyOrientation, n > 0 ? SB_LINEUP : SB_LINEDOWN);
}

int CDataGrid::HitTestSizingBorder(const CDataGridCell& cell, const QPoint& offset, int d) const {
    // A border can be dragged only on header cells, where the index is negative across the
    // direction and not negative along it. The direction must also be resizable and not uniform,
    // have a fixed line across it, and have fewer lines than the size table holds.
    if (m_count[d] >= kSizeTable || m_fixed[1 - d] == 0 || !m_resizable[d] || m_uniform[d] ||
        cell[1 - d] >= 0 || cell[d] < 0)
        return -1;
    const int size = GetLineSize(cell[d], d);
    const int at = PointCoord(offset, d);
    if (at >= size - 3)
        return m_fixed[d] + cell[d];
    if (at <= 3 && cell[d] != 0)
        return m_fixed[d] + cell[d] - 1;
    return -1;
}
