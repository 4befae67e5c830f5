// Dragging of selected lines out of a grid, and the drop position of a grid's own block.
#include "components/grid/CDataGrid.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QtEndian>

using namespace DataGrid;

void CDataGrid::RegisterDropTarget(bool on) {
    // Both the scroll area and its viewport accept drops, because drops arrive over the viewport
    // child that covers the client area.
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
}

void CDataGrid::DragFeedback(const QPoint& cursor) {
    // m_dragMoved latches: once set, it stays set until BeginDrag or OnDragLeave clears it, so
    // coming back near the press point does not undo a drag that has begun.
    if (m_dragMoved)
        return;
    if (MovedBeyondClick(m_pressPoint, cursor))
        m_dragMoved = true;
}

void CDataGrid::ExecDrag(QDrag& drag) {
    // Blocks in Qt's drag loop until the drop or the cancel; this grid's drag event handlers run
    // inside this call whenever the cursor passes over a grid.
    drag.exec(Qt::CopyAction | Qt::MoveAction);
}

bool CDataGrid::BeginDrag(const QPoint&) {
    // The grid id goes out as 8 little-endian bytes under kDragFormat, and GetDragSourceWindow
    // reads it back with the same size and byte order. The start point that is tested comes from
    // m_dragCursor, which HandleMouseMove stores just before the call.
    m_dragMoved = false;
    auto* data = new QMimeData;
    QByteArray id(sizeof(quint64), '\0');
    qToLittleEndian<quint64>(m_gridId, id.data());
    data->setData(kDragFormat, id);
    QDrag drag(this);
    // QDrag takes ownership of the mime data it is given.
    drag.setMimeData(data);
    // The drag is only started once the mouse has left the press point.
    DragFeedback(m_dragCursor);
    ExecDrag(drag);
    // DrawTrackingLine toggles the line, so a line still shown from OnDragOver is erased once the
    // drag ends, and the flag is reset for the next press.
    const bool begun = m_dragMoved;
    if (begun) {
        if (m_trackShown)
            DrawTrackingLine();
        m_dragMoved = false;
    }
    // The release went to the drag: no click follows.
    m_pressPoint = {-1, -1};
    return begun;
}

bool CDataGrid::GetDragSourceWindow(const QMimeData* data, quint64& id) const {
    // Only data that carries kDragFormat and exactly 8 bytes passes; any other drag returns false
    // and leaves id untouched.
    if (!data || !data->hasFormat(kDragFormat))
        return false;
    const QByteArray bytes = data->data(kDragFormat);
    if (bytes.size() != static_cast<qsizetype>(sizeof(quint64)))
        return false;
    id = qFromLittleEndian<quint64>(bytes.constData());
    return true;
}

bool CDataGrid::IsDragFromSelf() const {
    return m_dragSourceId == m_gridId;
}

int CDataGrid::OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& point) {
    // Resets the tracking point to -1, so the first OnDragOver finds a different candidate and
    // draws the line. A drag from another grid counts as moved at once; a drag from this grid
    // relies on DragFeedback having set m_dragMoved.
    quint64 id = 0;
    if (!GetDragSourceWindow(data, id)) {
        m_dragSourceId = 0;
        return kDropEffectNone;
    }
    m_dragSourceId = id;
    if (id != m_gridId)
        m_dragMoved = true;
    m_trackingPoint = {-1, -1};
    m_trackingOffset = -1;
    m_dropPosition = kNoDropPosition;
    return OnDragOver(data, keys, point);
}

int CDataGrid::OnDragOver(const QMimeData*, Qt::KeyboardModifiers, const QPoint& point) {
    // Only a moved drag from this grid gets a drop place. In the loop, e is the far edge of
    // visible line i. The position is the line a drop would go in front of, and candidate is that
    // edge in pixels. Edges that touch the block give no position, so the block is never dropped
    // where it already sits.
    if (!IsDragFromSelf() || !m_dragMoved)
        return kDropEffectNone;
    const int o = m_selectionOrientation;
    bool found = false;
    int candidate = -1;
    int position = kNoDropPosition;
    // Only one contiguous block of lines can move.
    if (m_selection.GetRangeCount() == 1) {
        const CDataGridSelection::Range block = m_selection.GetRange(0);
        const int rf = block.from - m_firstVisible[o];
        const int rl = block.to - m_firstVisible[o];
        const int at = PointCoord(point, o);
        int e = 0;
        // Example: one fixed row, rows of 20 px, first visible row 0, block rows 5..6. At y=110
        // (row 4) the last good edge is row 3's end, 100, so the position is 4. At y=130 (row 5,
        // inside the block) found is false at the break, so nothing shows. At y=190 (row 8) the
        // break branch takes row 8's end, 200, so the position is 9.
        for (int i = -m_fixed[o]; i <= m_lastSlot[o] - m_fixed[o] - 1; ++i) {
            e += GetVisibleLineSize(i, o);
            if (e > at && i >= 0) {
                if (i > rl) {
                    found = true;
                    candidate = e;
                    position = m_firstVisible[o] + i + 1;
                }
                break;
            }
            // The bottom edge of the last header always qualifies; a data line qualifies unless it
            // is the line just before the block or lies inside the block.
            if (i == -1 || (i >= 0 && i != rf - 1 && (i < rf || i > rl))) {
                found = true;
                candidate = e;
                position = m_firstVisible[o] + i + 1;
            } else {
                found = false;
            }
        }
    }
    if (!found) {
        position = kNoDropPosition;
        candidate = -1;
    }
    m_dropPosition = position;
    // The line is redrawn only when its pixel place changes; the old line is toggled off before
    // the new one is drawn.
    if (candidate != PointCoord(m_trackingPoint, o)) {
        if (m_trackShown)
            DrawTrackingLine();
        SetPointCoord(m_trackingPoint, o, candidate);
        DrawTrackingLine();
    }
    return found ? kDropEffectMove : kDropEffectNone;
}

void CDataGrid::OnDragLeave() {
    // Erases the line that OnDragOver left. For a drag from this grid, m_dragMoved stays set, so
    // entering this grid again shows the drop line without a fresh move.
    if (m_dragMoved && m_trackShown) {
        DrawTrackingLine();
        m_trackingPoint = {-1, -1};
    }
    if (!IsDragFromSelf())
        m_dragMoved = false;
}

bool CDataGrid::OnDrop(const QMimeData*, int, int) {
    // Returns false, so dropEvent ignores every drop unless a derived class replaces this virtual.
    return false;
}

void CDataGrid::dragEnterEvent(QDragEnterEvent* event) {
    const int effect =
        OnDragEnter(event->mimeData(), event->modifiers(), event->position().toPoint());
    // Entering is accepted for any grid drag so that the moves arrive.
    if (event->mimeData()->hasFormat(kDragFormat))
        event->accept();
    // The drop action follows OnDragEnter's verdict on the entry point.
    event->setDropAction(effect == kDropEffectMove ? Qt::MoveAction : Qt::IgnoreAction);
}

void CDataGrid::dragMoveEvent(QDragMoveEvent* event) {
    const int effect =
        OnDragOver(event->mimeData(), event->modifiers(), event->position().toPoint());
    if (effect == kDropEffectMove) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // An ignored move event marks the spot as no target for Qt, so a release there does not
        // reach dropEvent.
        event->ignore();
    }
}

void CDataGrid::dragLeaveEvent(QDragLeaveEvent*) {
    OnDragLeave();
}

void CDataGrid::dropEvent(QDropEvent* event) {
    const bool taken = OnDrop(event->mimeData(), kDropEffectMove, m_dropPosition);
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
    // Qt sends no leave event after a drop, so OnDragLeave runs here to erase the tracking line.
    OnDragLeave();
}
