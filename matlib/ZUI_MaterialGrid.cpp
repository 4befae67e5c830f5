/*
 * Wraps the data grid around its own cell table and the ZUI_MaterialGridSource it owns, which
 * draws the cells and handles edits. Setup has to run before use: it sizes the table, creates the
 * window and attaches the source. Column headers hold the keys, kinds, widths and editability of
 * the columns. A row cursor selects the current line, which the current-cell helpers read and
 * write.
 */
#include "matlib/ZUI_MaterialGrid.h"

#include "matlib/ZUI_MaterialGridSource.h"

#include <algorithm>

// The grid starts as 1 by 1 with row-by-row navigation. The source is built now, but it is only
// attached in Setup.
ZUI_MaterialGrid::ZUI_MaterialGrid(int id, ZUI_GridListener* listener)
    : CDataGrid(nullptr, 1, 1, 0, 0, CDataGridNavigation::RowByRow),
      m_source(std::make_unique<ZUI_MaterialGridSource>(this)), m_id(id), m_listener(listener) {
    SetDoubleBuffer(true);
}

ZUI_MaterialGrid::~ZUI_MaterialGrid() {
    // The source goes before the window that refers to it.
    SetDataSource(nullptr);
}

bool ZUI_MaterialGrid::Setup(int rows, int columns, QWidget* parent, const QRect& rect,
                             bool headerRow, bool headerColumn, bool horizontalBar,
                             bool verticalBar, int controlId) {
    // The table is sized before the window is created and the source is attached.
    m_table.SetSize(rows, columns);
    m_currentLine = nullptr;
    m_cursorRow = 0;
    const bool created = Create(parent, rect, horizontalBar, verticalBar, controlId);
    SetDataSource(m_source.get());
    // The grid counts include the header line when asked for, so 16 rows with a header row give
    // 17.
    SetCount(DataGrid::kRows, headerRow ? rows + 1 : rows, headerRow ? 1 : 0);
    SetCount(DataGrid::kColumns, headerColumn ? columns + 1 : columns, headerColumn ? 1 : 0);
    SetUniformSize(false, true);
    SetSelectCurrent(true);
    SetShowFocus(false);
    // The source is attached and the counts are set even when Create fails; only the result tells.
    return created;
}

void ZUI_MaterialGrid::SetColumn(int column, const ZD_String& title, const ZD_String& key,
                                 int32_t kind, int32_t width, int32_t height, bool editable) {
    ZUI_GridLine& line = m_table.GetColumnHeaderLine();
    // Out-of-range columns are ignored; the stored width and height feed GetCellSize.
    if (column < 1 || column > line.GetCount())
        return;
    ZUI_GridCell& cell = line.GetAt(column);
    cell.SetTextAndKey(title, key);
    cell.SetKind(kind);
    cell.SetEditable(editable);
    cell.m_width = width;
    cell.m_height = height;
}

void ZUI_MaterialGrid::SetRowHeader(int row, const ZD_String& title, const ZD_String& key,
                                    int32_t kind, int32_t width, int32_t height, bool editable) {
    ZUI_GridLine& line = m_table.GetRowHeaderLine();
    if (row < 1 || row > line.GetCount())
        return;
    ZUI_GridCell& cell = line.GetAt(row);
    cell.SetTextAndKey(title, key);
    cell.SetKind(kind);
    cell.SetEditable(editable);
    cell.m_width = width;
    cell.m_height = height;
}

ZUI_GridLine* ZUI_MaterialGrid::GoTo(int row) {
    // The row number is kept even when it is out of range. m_currentLine only changes when the row
    // exists, so past the end the previous line stays current for the cell helpers, while GoTo
    // itself returns null.
    m_cursorRow = row;
    if (ZUI_GridLine* line = m_table.GetRow(row))
        m_currentLine = line;
    return IsValid() ? m_currentLine : nullptr;
}

ZUI_GridCell& ZUI_MaterialGrid::GetCurrentCell(int column) {
    // Without a line, a freshly reset scratch cell is returned, so anything written to it is lost
    // on the next such call. The column is not range-checked here.
    if (!m_currentLine) {
        m_noCell = ZUI_GridCell();
        return m_noCell;
    }
    return m_currentLine->GetAt(column);
}

ZUI_GridCell& ZUI_MaterialGrid::GetCurrentCellByKey(const ZD_String& key) {
    return GetCurrentCell(FindColumn(key));
}

const ZD_String& ZUI_MaterialGrid::GetCurrentText(int column) {
    if (!m_currentLine || column < 1 || column > m_currentLine->GetCount())
        return m_empty;
    return m_currentLine->GetAt(column).GetText();
}

void ZUI_MaterialGrid::SetCurrentText(int column, const ZD_String& text) {
    if (m_currentLine && column >= 1 && column <= m_currentLine->GetCount())
        m_currentLine->GetAt(column).SetText(text);
}

const ZD_String& ZUI_MaterialGrid::GetCurrentTextByKey(const ZD_String& key) {
    return GetCurrentText(FindColumn(key));
}

void ZUI_MaterialGrid::SetCurrentTextByKey(const ZD_String& key, const ZD_String& text) {
    SetCurrentText(FindColumn(key), text);
}

int ZUI_MaterialGrid::FindColumn(const ZD_String& key) {
    ZUI_GridLine& line = m_table.GetColumnHeaderLine();
    // The first column with the key wins.
    for (int c = 1; c <= line.GetCount(); ++c) {
        if (line.GetAt(c).GetKey() == key)
            return c;
    }
    return 0;
}

void ZUI_MaterialGrid::AddKeepOpenWindow(QWidget* window) {
    // QPointer becomes null when the window is destroyed, so a window that is gone never matches.
    m_keepOpen.emplace_back(window);
}

bool ZUI_MaterialGrid::IsKeepOpenWindow(QWidget* window) const {
    return std::any_of(m_keepOpen.begin(), m_keepOpen.end(),
                       [window](const QPointer<QWidget>& w) { return w && w == window; });
}

int ZUI_MaterialGrid::GetNextDownRow(int row) const {
    // Falls back to the next row when the parent offers no hook.
    if (auto* hook = dynamic_cast<ZUI_GridRowHook*>(parentWidget()))
        return hook->GetNextRow(row);
    return row + 1;
}

void ZUI_MaterialGrid::RedrawNow() {
    // repaint draws before returning, unlike update.
    viewport()->repaint();
}
