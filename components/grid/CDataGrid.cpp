// Construction, settings, line sets, layout and scrolling of the grid window.
#include "components/grid/CDataGrid.h"

#include "components/grid/CDataGridEdit.h"
#include "components/grid/CDataGridSource.h"

#include <QApplication>
#include <QFontInfo>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

using namespace DataGrid;

namespace {

// Starts from the application font, so an empty face name or a zero height keeps its family or
// size. A height of either sign becomes a pixel size by magnitude, which suits the negative height
// the constructor stores. A weight of zero or less becomes 400, and others are clamped to 1..1000,
// e.g. 1500 gives 1000.
QFont MakeFont(const CDataGridFontDesc& desc) {
    QFont font = QApplication::font();
    if (!desc.faceName.empty())
        font.setFamily(QString::fromStdString(desc.faceName));
    if (desc.height != 0)
        font.setPixelSize(std::abs(desc.height));
    const int weight = desc.weight <= 0 ? 400 : std::clamp(desc.weight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(desc.italic);
    return font;
}

// One counter shared by every grid: the first call gives 1, then 2, and so on.
quint64 NextGridId() {
    static quint64 next = 0;
    return ++next;
}

} // namespace

// Fills the slots with the default size and sets both size tables to -1, which GetLineSize reads
// as no size given. Scroll bars stay off until Create. The SetCount calls at the end only store
// counts, ranges and selection sizes, because nothing is laid out before Create.
CDataGrid::CDataGrid(CDataGridSource* source, int rows, int columns, int fixedRows,
                     int fixedColumns, CDataGridNavigation navigation)
    : QAbstractScrollArea(nullptr), m_navigation(navigation), m_source(source),
      m_gridId(NextGridId()) {
    m_slots.fill(m_defaultSize);
    m_columnWidths.fill(-1);
    m_rowHeights.fill(-1);

    const QFont appFont = QApplication::font();
    m_fontDesc.faceName = appFont.family().toStdString().substr(0, CDataGridFontDesc::kMaxFaceName);
    m_fontDesc.height = -QFontInfo(appFont).pixelSize();
    m_fontDesc.weight = appFont.weight();
    m_fontDesc.italic = appFont.italic();
    m_font = MakeFont(m_fontDesc);

    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, m_backStyle == 2);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Bar clicks and page steps go through OnScrollBarAction, and releasing a dragged thumb
    // commits its final position as a thumb-position scroll.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollBarAction(kRows, action); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnScrollBarAction(kColumns, action); });
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this,
            [this] { SendScrollMessage(kRows, SB_THUMBPOSITION); });
    connect(horizontalScrollBar(), &QAbstractSlider::sliderReleased, this,
            [this] { SendScrollMessage(kColumns, SB_THUMBPOSITION); });
    m_autoScroll.setSingleShot(true);
    m_autoScroll.setInterval(100);
    connect(&m_autoScroll, &QTimer::timeout, this, [this] { OnAutoScroll(); });

    // With the second argument true, the same mode bits also set the mark mode and the page-key
    // orientation.
    SetSelectionMode(9, true);
    SetCount(kRows, rows, fixedRows);
    SetCount(kColumns, columns, fixedColumns);
}

CDataGrid::~CDataGrid() = default;

// Fails without a parent or when already created. Id 0 asks for the lowest number from 0 to 9999
// that is not already a sibling widget's name, e.g. siblings named 0, 1 and 3 give 2, and it fails
// if all are taken. The id is kept only as the object name, which GetId reads back.
bool CDataGrid::Create(QWidget* parent, const QRect& rect, bool horizontalScrollBar,
                       bool verticalScrollBar, int id) {
    if (!parent || m_created)
        return false;
    if (id == 0) {
        QSet<QString> used;
        for (QObject* child : parent->children())
            if (child != this && child->isWidgetType())
                used.insert(child->objectName());
        id = 0;
        while (id < 10000 && used.contains(QString::number(id)))
            ++id;
        if (id == 10000)
            return false;
    }
    setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    m_scrollBars = {horizontalScrollBar ? 1 : 0, verticalScrollBar ? 1 : 0};
    setHorizontalScrollBarPolicy(horizontalScrollBar ? Qt::ScrollBarAlwaysOn
                                                     : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(verticalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Set before the SetCount calls so that they lay out lines against the viewport and configure
    // the bars.
    m_created = true;
    show();
    SetCount(kRows, m_count.row, m_fixed.row);
    SetCount(kColumns, m_count.column, m_fixed.column);
    return true;
}

// Gives -1 when the object name is not a number, e.g. an empty name before Create.
int CDataGrid::GetId() const {
    bool ok = false;
    const int id = objectName().toInt(&ok);
    return ok ? id : -1;
}

// Only swaps the pointer and returns the old one, so sizes from the new source take effect at the
// next layout.
CDataGridSource* CDataGrid::SetDataSource(CDataGridSource* source) {
    CDataGridSource* previous = m_source;
    m_source = source;
    return previous;
}

// Once created, both SetCount calls redo the layout and scroll ranges, and ScrollTo then moves
// only a direction whose first visible line falls outside its new clamp range.
void CDataGrid::SetDefaultCellSize(int width, int height) {
    m_defaultSize = {width, height};
    m_slots.fill(m_defaultSize);
    if (!m_created)
        return;
    SetCount(kRows, m_count.row, m_fixed.row);
    SetCount(kColumns, m_count.column, m_fixed.column);
    ScrollTo(m_firstVisible.row, m_firstVisible.column, true);
}

// Counts include the fixed lines. Negative inputs become 0, and when there are fixed lines at
// least one data line is kept, e.g. count 3 with 3 fixed becomes 4. The scroll range is the count,
// capped at kMaxScrollRange, less the last laid slot, e.g. 100 lines with slots up to 20 give 80.
// Selection and marks are sized in data lines only.
void CDataGrid::SetCount(int o, int count, int fixed) {
    count = std::max(count, 0);
    fixed = std::max(fixed, 0);
    if (fixed != 0 && count <= fixed)
        count = fixed + 1;
    m_count[o] = count;
    m_fixed[o] = fixed;
    if (m_created) {
        // A count that shrank below the first visible line would leave an empty window.
        const int lastData = std::max(0, count - fixed - 1);
        if (m_firstVisible[o] > lastData) {
            m_firstVisible[o] = lastData;
            AdjustFirstVisible(o);
        }
        LayoutLines(o, m_firstVisible[o]);
    }
    m_scrollRange[o] = std::min(count, kMaxScrollRange) - m_lastSlot[o];
    ApplyScrollBar(o);
    const int columns = m_count.column - m_fixed.column;
    const int rows = m_count.row - m_fixed.row;
    m_selection.SetCounts(columns, rows);
    m_marks.SetCounts(columns, rows);
}

// Signals are blocked so that setting the range and value here does not fire actions back into
// OnScrollBarAction. The page step is the number of laid data slots, at least 1, and a range below
// 1 disables the bar instead.
void CDataGrid::ApplyScrollBar(int o) {
    if (!m_created || !m_scrollBars[o])
        return;
    QScrollBar* bar = o == kRows ? verticalScrollBar() : horizontalScrollBar();
    const QSignalBlocker block(bar);
    if (m_scrollRange[o] >= 1) {
        bar->setEnabled(true);
        bar->setRange(0, m_scrollRange[o]);
        bar->setPageStep(std::max(1, m_lastSlot[o] - m_fixed[o]));
        bar->setValue(LineToScrollPos(o, m_firstVisible[o]));
    } else {
        bar->setEnabled(false);
    }
}

void CDataGrid::SetScrollPos(int o, int position) {
    if (!m_created || !m_scrollBars[o])
        return;
    QScrollBar* bar = o == kRows ? verticalScrollBar() : horizontalScrollBar();
    // A thumb held by the user stays where the user holds it.
    if (bar->isSliderDown())
        return;
    const QSignalBlocker block(bar);
    bar->setSliderPosition(position);
    bar->setValue(position);
}

// Turns slider actions into scroll codes for OnScroll. A drag scrolls live only with thumb
// tracking and leaves the thumb where it is held. A SliderMove without a held thumb scrolls
// nothing, and like every handled action it ends with the thumb put back at the grid's own
// position.
void CDataGrid::OnScrollBarAction(int o, int action) {
    QScrollBar* bar = o == kRows ? verticalScrollBar() : horizontalScrollBar();
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        SendScrollMessage(o, SB_LINEUP);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        SendScrollMessage(o, SB_LINEDOWN);
        break;
    case QAbstractSlider::SliderPageStepSub:
        SendScrollMessage(o, SB_PAGEUP);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        SendScrollMessage(o, SB_PAGEDOWN);
        break;
    case QAbstractSlider::SliderToMinimum:
        SendScrollMessage(o, SB_TOP);
        break;
    case QAbstractSlider::SliderToMaximum:
        SendScrollMessage(o, SB_BOTTOM);
        break;
    case QAbstractSlider::SliderMove:
        if (bar->isSliderDown()) {
            if (m_thumbTracking)
                OnScroll(o, SB_THUMBTRACK, bar->sliderPosition(), true);
            return;
        }
        break;
    default:
        return;
    }
    // The bar shows the grid's position, not the one the slider computed for itself.
    bar->setSliderPosition(LineToScrollPos(o, m_firstVisible[o]));
}

// The slider position matters only for the thumb codes, and OnScroll ignores it for the line,
// page, top and bottom codes.
void CDataGrid::SendScrollMessage(int o, int code) {
    // A grid that moves row by row never scrolls sideways.
    if (MovesRowByRow() && o == kColumns)
        return;
    const QScrollBar* bar = o == kRows ? verticalScrollBar() : horizontalScrollBar();
    OnScroll(o, code, bar->sliderPosition(), true);
}

// Each colour and style setter here stores its value and asks Refresh for a whole repaint, and
// none of them changes the layout.
void CDataGrid::SetBackgroundColor(uint32_t color) {
    m_backColor = color;
    Refresh(true);
}

void CDataGrid::SetBackgroundStyle(int style) {
    m_backStyle = style;
    // An opaque grid paints every pixel itself, which also lets scrolling move pixels.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, style == 2);
    Refresh(true);
}

void CDataGrid::SetTextColor(uint32_t color) {
    m_textColor = color;
    Refresh(true);
}

void CDataGrid::SetTextShadowColor(uint32_t color) {
    m_shadowColor = color;
    Refresh(true);
}

void CDataGrid::SetTextBackColor(uint32_t color) {
    m_textBackColor = color;
    Refresh(true);
}

void CDataGrid::SetTextBackMode(int mode) {
    m_textBackMode = mode;
    Refresh(true);
}

// Unlike the colour setters, this rebuilds the font without asking for a repaint or a relayout.
void CDataGrid::SetFont(int height, int weight, bool italic, const std::string& faceName) {
    m_fontDesc.height = height;
    m_fontDesc.weight = weight;
    m_fontDesc.italic = italic;
    // The description holds a fixed-size typeface field; longer names are cut.
    m_fontDesc.faceName = faceName.substr(0, CDataGridFontDesc::kMaxFaceName);
    m_font = MakeFont(m_fontDesc);
}

// Returns the face name's length plus one, e.g. 6 for a five-letter name.
int CDataGrid::GetFont(int& height, int& weight, bool& italic, std::string& faceName) const {
    height = m_fontDesc.height;
    weight = m_fontDesc.weight;
    italic = m_fontDesc.italic;
    faceName = m_fontDesc.faceName;
    return static_cast<int>(faceName.size()) + 1;
}

// When both flags already match, nothing happens. Otherwise both directions are recounted, since
// uniform sizes change how many lines fit and with that the last slot and the scroll ranges.
void CDataGrid::SetUniformSize(bool columns, bool rows) {
    if ((m_uniform.column != 0) == columns && (m_uniform.row != 0) == rows)
        return;
    m_uniform = {columns ? 1 : 0, rows ? 1 : 0};
    SetCount(kRows, m_count.row, m_fixed.row);
    SetCount(kColumns, m_count.column, m_fixed.column);
    ScrollTo(m_firstVisible.row, m_firstVisible.column, true);
    Refresh(true);
}

void CDataGrid::GetUniformSize(bool& columns, bool& rows) const {
    columns = m_uniform.column != 0;
    rows = m_uniform.row != 0;
}

void CDataGrid::GoToRow(int row, bool scrollToTop) {
    SetCurrentCell({m_current.column, row}, false, false, true, scrollToTop);
}

void CDataGrid::GoToColumn(int column, bool scrollToTop) {
    SetCurrentCell({column, m_current.row}, false, false, true, scrollToTop);
}

// The selection runs along rows when the kModeRows bit is set and along columns otherwise. With
// select-current on, the current line in that orientation is toggled, so it is removed if it was
// already selected.
void CDataGrid::SetSelectionMode(int mode, bool alsoMarksAndPageKeys) {
    m_selectionMode = mode;
    m_selectionOrientation = (mode & kModeRows) ? kRows : kColumns;
    m_selection.SetMode(m_selectionOrientation);
    if (m_selectCurrent)
        m_selection.Toggle(m_current[m_selectionOrientation]);
    if (alsoMarksAndPageKeys) {
        SetMarkMode(mode);
        SetPageKeyOrientation(mode);
    }
    if (m_created)
        Refresh(true);
}

void CDataGrid::SetMarkMode(int mode) {
    m_markMode = mode;
    m_markOrientation = (mode & kModeRows) ? kRows : kColumns;
    m_marks.SetMode(m_markOrientation);
}

// Bit 1 wins over bit 2, e.g. 3 gives rows. With neither bit set the previous orientation stays.
void CDataGrid::SetPageKeyOrientation(int bits) {
    if (bits & 1) {
        m_pageKeyValue = 1;
        m_pageKeyOrientation = kRows;
    } else if (bits & 2) {
        m_pageKeyValue = 2;
        m_pageKeyOrientation = kColumns;
    }
}

void CDataGrid::SelectAll() {
    m_selection.SelectAll();
    Refresh(true);
}

void CDataGrid::ClearSelection() {
    m_selection.Clear();
    Refresh(true);
}

// Changes the selection without a repaint, whereas SelectAll and ClearSelection repaint.
void CDataGrid::ToggleSelected(int line) {
    m_selection.Toggle(line);
}

void CDataGrid::SetSelected(int line, bool on) {
    if (on)
        Select(line);
    else
        Deselect(line);
}

void CDataGrid::Select(int line) {
    if (!m_selection.IsSelected(line))
        ToggleSelected(line);
}

void CDataGrid::Deselect(int line) {
    if (m_selection.IsSelected(line))
        ToggleSelected(line);
}

int CDataGrid::GetSelectedCount() const {
    return m_selection.GetCount();
}

// Only the row of the cell the selection reports is returned, whatever the selection orientation.
int CDataGrid::GetFirstSelected() {
    CDataGridCell cell;
    m_selection.GetFirst(cell);
    return cell.row;
}

int CDataGrid::GetNextSelected() {
    CDataGridCell cell;
    m_selection.GetNext(cell);
    return cell.row;
}

void CDataGrid::MarkAll() {
    m_marks.SelectAll();
    Refresh(true);
}

void CDataGrid::ClearMarks() {
    m_marks.Clear();
    Refresh(true);
}

// MarkAll, ClearMarks and InvertMarks repaint everything, but a single toggle redraws only through
// RedrawLine.
void CDataGrid::ToggleMark(int line) {
    m_marks.Toggle(line);
    RedrawLine(line);
}

void CDataGrid::SetMarked(int line, bool on) {
    if (on)
        Mark(line);
    else
        Unmark(line);
}

void CDataGrid::Mark(int line) {
    if (!m_marks.IsSelected(line))
        ToggleMark(line);
}

void CDataGrid::Unmark(int line) {
    if (m_marks.IsSelected(line))
        ToggleMark(line);
}

// The cell has the line in the mark orientation and -1 across it, which is the last fixed line of
// the other direction, so only that one cell is invalidated. With no fixed lines across,
// GetCellRect fails and only the focus is redrawn.
void CDataGrid::RedrawLine(int line) {
    CDataGridCell cell;
    cell[m_markOrientation] = line;
    cell[1 - m_markOrientation] = -1;
    QRect rect;
    if (m_created && GetCellRect(cell, rect))
        viewport()->update(rect);
    DrawFocus(true);
}

void CDataGrid::InvertMarks() {
    m_marks.Invert();
    Refresh(true);
}

int CDataGrid::GetMarkedCount() const {
    return m_marks.GetCount();
}

int CDataGrid::GetFirstMarked() {
    CDataGridCell cell;
    m_marks.GetFirst(cell);
    return cell.row;
}

int CDataGrid::GetNextMarked() {
    CDataGridCell cell;
    m_marks.GetNext(cell);
    return cell.row;
}

void CDataGrid::SetOwnColumnWidths(bool on) {
    m_ownSizes.column = on ? 1 : 0;
    Refresh(true);
}

void CDataGrid::SetOwnRowHeights(bool on) {
    m_ownSizes.row = on ? 1 : 0;
    Refresh(true);
}

// Any change of this flag clears the selection, whether it turns on or off.
void CDataGrid::SetSelectCurrent(bool on) {
    m_selectCurrent = on;
    m_selection.Clear();
    Refresh(true);
}

// The argument is ignored: every call sets the paint state to 2 and, once the grid is created,
// schedules a repaint of the whole viewport.
void CDataGrid::Refresh(bool) {
    m_paintState = 2;
    if (m_created)
        viewport()->update();
}

bool CDataGrid::IsMarked(int line) const {
    return m_marks.IsSelected(line);
}

bool CDataGrid::IsCellSelected(const CDataGridCell& cell) const {
    return m_selection.IsCellSelected(cell);
}

// An index outside the table yields a shared scratch int reset to -1, so a read sees no size given
// and a write changes no table entry.
int& CDataGrid::SizeTableEntry(std::array<int, kSizeTable>& table, int index) {
    if (index < 0 || index >= kSizeTable) {
        m_scratchEntry = -1;
        return m_scratchEntry;
    }
    return table[static_cast<size_t>(index)];
}

int& CDataGrid::GetColumnWidthEntry(int index) {
    return SizeTableEntry(m_columnWidths, index);
}

int& CDataGrid::GetRowHeightEntry(int index) {
    return SizeTableEntry(m_rowHeights, index);
}

int& CDataGrid::GetLineSizeEntry(int index, int o) {
    return o == kRows ? GetRowHeightEntry(index) : GetColumnWidthEntry(index);
}

int CDataGrid::ScrollPosToLine(int o, int position) const {
    const int n = m_count[o] - m_lastSlot[o];
    const int range = m_scrollRange[o];
    if (n == range)
        return position;
    if (range <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(n) / range * position);
}

int CDataGrid::LineToScrollPos(int o, int line) const {
    const int n = m_count[o] - m_lastSlot[o];
    const int range = m_scrollRange[o];
    if (n == range)
        return line;
    if (n <= 0 || range <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(range) / n * line);
}

int CDataGrid::ClientExtent(int o) const {
    return o == kRows ? viewport()->height() : viewport()->width();
}

int CDataGrid::GetLineSize(int line, int o) const {
    if (m_uniform[o])
        return m_defaultSize[o];
    int size = -1;
    if (m_ownSizes[o] && m_count[o] <= kSizeTable) {
        const int index = m_fixed[o] + line;
        if (index >= 0 && index < kSizeTable)
            size = o == kRows ? m_rowHeights[static_cast<size_t>(index)]
                              : m_columnWidths[static_cast<size_t>(index)];
    } else if (m_source) {
        CDataGridCell cellSize{-1, -1};
        if (o == kRows)
            m_source->GetCellSize(cellSize, 0, line);
        else
            m_source->GetCellSize(cellSize, line, 0);
        size = cellSize[o];
    }
    return size == -1 ? m_defaultSize[o] : size;
}

int CDataGrid::GetVisibleLineSize(int relativeLine, int o) const {
    return SlotSize(m_fixed[o] + relativeLine, o);
}

int CDataGrid::VisibleLineStart(int relativeLine, int o) const {
    int pos = 0;
    for (int k = -m_fixed[o]; k < relativeLine; ++k)
        pos += GetVisibleLineSize(k, o);
    return pos;
}

// A slot outside the array, any slot under uniform sizing, and a slot still holding -1 all count
// as the default size.
int CDataGrid::SlotSize(int slot, int o) const {
    if (m_uniform[o] || slot < 0 || slot >= kSlots)
        return m_defaultSize[o];
    const int size = m_slots[static_cast<size_t>(slot)][o];
    return size == -1 ? m_defaultSize[o] : size;
}

int CDataGrid::SlotToLine(int slot, int o) const {
    return slot < m_fixed[o] ? slot - m_fixed[o] : m_firstVisible[o] + slot - m_fixed[o];
}

// Fills slots from the first fixed line, stores each line's size and leaves m_lastSlot at the last
// slot filled. The total starts at -1 so that it holds the last pixel covered, and layout stops
// once that reaches the extent: with an extent of 100 and lines of 10, slots 0 to 10 are filled
// and the last begins just past the window. A negative extent leaves the layout as it was.
void CDataGrid::LayoutLines(int o, int first) {
    const int extent = ClientExtent(o);
    if (extent < 0)
        return;
    const int fixed = m_fixed[o];
    m_lastSlot[o] = -1;
    int total = -1;
    for (int i = -fixed;; ++i) {
        if (fixed + i + first > m_count[o])
            break;
        // More lines than slots fit: the rest of the window stays unlaid.
        if (fixed + i >= kSlots)
            break;
        const int line = i < 0 ? i : first + i;
        const int size = GetLineSize(line, o);
        m_slots[static_cast<size_t>(fixed + i)][o] = size;
        ++m_lastSlot[o];
        total += size;
        if (total >= extent)
            break;
    }
}

void CDataGrid::Relayout() {
    if (!m_created)
        return;
    LayoutLines(kRows, m_firstVisible.row);
    LayoutLines(kColumns, m_firstVisible.column);
}

// While the last data line is fully visible and the grid is not at the top, steps the first
// visible line back one at a time and relays each time. It then steps forward once if the last
// step pushed that line out of full view. E.g. with 50 data lines, no fixed lines and lines of 10
// in a 100-pixel window, entering at 45 ends at 40, showing 40 to 49. Returns whether the first
// visible line changed.
bool CDataGrid::AdjustFirstVisible(int o) {
    const int entry = m_firstVisible[o];
    CDataGridCell test;
    test[o] = m_count[o] - m_fixed[o] - 1;
    test[1 - o] = m_firstVisible[1 - o];
    LayoutLines(o, m_firstVisible[o]);
    bool stepped = false;
    while (IsCellFullyVisible(test, o) && m_firstVisible[o] > 0) {
        --m_firstVisible[o];
        stepped = true;
        LayoutLines(o, m_firstVisible[o]);
    }
    if (stepped && !IsCellFullyVisible(test, o)) {
        ++m_firstVisible[o];
        LayoutLines(o, m_firstVisible[o]);
    }
    return m_firstVisible[o] != entry;
}

// Negative, fixed-line coordinates never count. A data cell is visible when it lies between the
// first visible line and the last laid slot in both directions.
bool CDataGrid::IsCellVisible(const CDataGridCell& cell) const {
    for (int d = 0; d < 2; ++d) {
        const int distance = cell[d] - m_firstVisible[d];
        if (cell[d] < 0 || distance < 0 || distance > m_lastSlot[d] - m_fixed[d])
            return false;
    }
    return true;
}

// Also excludes the last laid slot along o, which the window edge may cut or leave just outside.
bool CDataGrid::IsCellFullyVisible(const CDataGridCell& cell, int o) const {
    return IsCellVisible(cell) && cell[o] - m_firstVisible[o] < m_lastSlot[o] - m_fixed[o];
}

// For each direction, walks the laid slots to the one that holds the point's coordinate, and fails
// if none does. Slots become lines through SlotToLine, negative for fixed ones. Only the upper
// bounds are checked at the end, so a point over a fixed cell still returns true.
bool CDataGrid::CellFromPoint(const QPoint& point, CDataGridCell& cell, QPoint& offset) const {
    int slot[2] = {-1, -1};
    int start[2] = {0, 0};
    for (int d = 0; d < 2; ++d) {
        const int p = PointCoord(point, d);
        int pos = 0;
        for (int s = 0; s <= m_lastSlot[d]; ++s) {
            const int size = SlotSize(s, d);
            if (p >= pos && p <= pos + size - 1) {
                slot[d] = s;
                start[d] = pos;
                break;
            }
            pos += size;
        }
        if (slot[d] < 0)
            return false;
    }
    cell = {SlotToLine(slot[0], kColumns), SlotToLine(slot[1], kRows)};
    offset = QPoint(point.x() - start[0], point.y() - start[1]);
    return cell.column <= m_count.column - m_fixed.column - 1 &&
           cell.row <= m_count.row - m_fixed.row - 1;
}

// A negative coordinate names a fixed line and is valid down to -fixed, while a data coordinate
// must lie within the laid slots. The rectangle comes from summed slot sizes, so it is only as
// current as the last layout.
bool CDataGrid::GetCellRect(const CDataGridCell& cell, QRect& rect) const {
    int start[2];
    int size[2];
    for (int d = 0; d < 2; ++d) {
        int relative;
        if (cell[d] < 0) {
            if (cell[d] < -m_fixed[d])
                return false;
            relative = cell[d];
        } else {
            relative = cell[d] - m_firstVisible[d];
            if (relative < 0 || relative > m_lastSlot[d] - m_fixed[d])
                return false;
        }
        start[d] = VisibleLineStart(relative, d);
        size[d] = GetVisibleLineSize(relative, d);
    }
    rect = QRect(start[0], start[1], size[0], size[1]);
    return true;
}

// Takes the row first, but the array is indexed by orientation, with columns at 0. Each value is
// clamped to 0 through count less the last slot. A direction already there is skipped, and a
// changed one is adjusted, relaid, has its thumb moved and, with redraw, is repainted.
void CDataGrid::ScrollTo(int firstRow, int firstColumn, bool redraw) {
    const int values[2] = {firstColumn, firstRow};
    for (int o : {kRows, kColumns}) {
        const int value = std::clamp(values[o], 0, std::max(0, m_count[o] - m_lastSlot[o]));
        if (value == m_firstVisible[o])
            continue;
        m_firstVisible[o] = value;
        AdjustFirstVisible(o);
        Relayout();
        SetScrollPos(o, LineToScrollPos(o, m_firstVisible[o]));
        if (redraw) {
            DrawFocus(false);
            Refresh(false);
        }
    }
}

// Codes outside SB_LINEUP to SB_BOTTOM are ignored, and a page is the number of laid data slots.
// With blitting, line steps call ScrollLines while first is still the old line, because
// ScrollLines reads it, and they skip the full repaint. Pixel offsets are reset after every code
// except a step through a tall line.
void CDataGrid::OnScroll(int o, int code, int position, bool redraw) {
    if (code < SB_LINEUP || code > SB_BOTTOM)
        return;
    int first = m_firstVisible[o];
    const int last = std::max(0, m_count[o] - m_lastSlot[o]);
    const int page = m_lastSlot[o] - m_fixed[o];
    bool fullRepaint = true;
    bool tall = false;
    switch (code) {
    case SB_LINEUP:
        if (first == 0)
            break;
        if (m_scrollByBlit) {
            ScrollLines(-1, o);
            fullRepaint = false;
        }
        --first;
        break;
    case SB_LINEDOWN:
        if (first >= last)
            break;
        // E.g. a 500-pixel line in a 200-pixel window: the offset goes to 100, 200 and 300, and at
        // 300 the remaining 200 no longer exceeds the window, so the next press moves to the next
        // line.
        if (GetVisibleLineSize(0, o) - m_pixelOffset[o] > ClientExtent(o)) {
            // A line taller than the window is walked through half a window at a time.
            m_pixelOffset[1 - o] = 0;
            m_pixelOffset[o] += ClientExtent(o) / 2;
            tall = true;
            break;
        }
        if (m_scrollByBlit) {
            ScrollLines(+1, o);
            fullRepaint = false;
        }
        ++first;
        break;
    case SB_PAGEUP:
        if (first == 0)
            break;
        first = std::max(0, first - page);
        break;
    case SB_PAGEDOWN:
        if (first >= last)
            break;
        first = std::min(last, first + page);
        break;
    case SB_THUMBPOSITION:
        m_firstVisible[o] = std::clamp(ScrollPosToLine(o, position), 0, last);
        AdjustFirstVisible(o);
        first = m_firstVisible[o];
        break;
    case SB_THUMBTRACK:
        if (m_thumbTracking)
            first = std::clamp(ScrollPosToLine(o, position), 0, last);
        break;
    case SB_TOP:
        first = 0;
        break;
    case SB_BOTTOM:
        // Without uniform sizes the count alone does not tell how many lines fit, so the grid
        // starts at the last data line and lets AdjustFirstVisible back up to fill the window.
        if (m_uniform[o]) {
            first = last;
        } else {
            m_firstVisible[o] = std::max(0, m_count[o] - m_fixed[o] - 1);
            AdjustFirstVisible(o);
            first = m_firstVisible[o];
        }
        break;
    }
    m_firstVisible[o] = first;
    if (!tall)
        m_pixelOffset = {0, 0};
    Relayout();
    SetScrollPos(o, LineToScrollPos(o, first));
    if (redraw) {
        DrawFocus(false);
        if (fullRepaint)
            Refresh(false);
    }
}

// Shifts the data area by the size of the line that enters or leaves at the top, clipped so that
// the fixed lines stay put, and Qt repaints the strip that is uncovered. It must run before
// m_firstVisible changes.
void CDataGrid::ScrollLines(int count, int o) {
    if (!m_created)
        return;
    const int delta =
        count < 0 ? GetLineSize(m_firstVisible[o] - 1, o) : -GetLineSize(m_firstVisible[o], o);
    const int fixedExtent = VisibleLineStart(0, o);
    QRect clip = viewport()->rect();
    const int dx = o == kColumns ? delta : 0;
    const int dy = o == kRows ? delta : 0;
    if (o == kRows)
        clip.setTop(fixedExtent);
    else
        clip.setLeft(fixedExtent);
    viewport()->scroll(dx, dy, clip);
    // The editor travels with its text.
    CDataGridEdit* editor = m_source ? m_source->GetEditor() : nullptr;
    if (m_editing && editor && m_current[o] >= 0)
        editor->move(editor->pos() + QPoint(dx, dy));
}

// True only with a source whose mark kind is nonzero, and only along the mark orientation.
bool CDataGrid::CanMarkLines(int o) const {
    return m_source && m_source->GetMarkKind() != 0 && o == m_markOrientation;
}

// Only directions whose viewport size changed since the last resize are recounted. Where not every
// line fits, AdjustFirstVisible pulls back so that a grown window shows no empty space past the
// last line. The size is remembered for the next comparison.
void CDataGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!m_created)
        return;
    const CDataGridCell client{viewport()->width(), viewport()->height()};
    bool moved = false;
    for (int o : {kRows, kColumns}) {
        if (client[o] == m_lastClientSize[o])
            continue;
        SetCount(o, m_count[o], m_fixed[o]);
        if (m_lastSlot[o] < m_count[o])
            moved = AdjustFirstVisible(o) || moved;
    }
    if (moved) {
        ScrollTo(m_firstVisible.row, m_firstVisible.column, true);
        Refresh(true);
    }
    Relayout();
    m_lastClientSize = client;
}

CDataGridEdit* CDataGrid::GetInPlaceEdit() const {
    return m_source ? m_source->GetEditor() : nullptr;
}

// The source picks the next cell. Getting the current cell back means there is no next one, so the
// grid beeps and stops. Otherwise the edit ends, the current cell moves and the source begins
// editing at the new cell.
void CDataGrid::MoveEditToNextCell(bool forward) {
    if (!m_source)
        return;
    CDataGridCell next;
    m_source->GetNextEditCell(next, m_current.column, m_current.row, forward);
    if (next == m_current) {
        QApplication::beep();
        return;
    }
    // A text the source refuses keeps the edit where it is.
    if (m_editing && !m_source->EndEdit(m_current.column, m_current.row, true))
        return;
    SetCurrentCell(next, false, false, true, false);
    m_source->BeginEdit(m_current.column, m_current.row, QPoint(-1, -1));
}
