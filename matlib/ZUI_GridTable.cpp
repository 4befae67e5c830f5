/*
 * Keeps the data rows as lines of m_columns cells, plus one header line for the columns and one
 * for the rows, all counted from 1. Resizing keeps both header lines in step with the rows and
 * columns, and every lookup that misses returns the table's own fallback cell, so each getter
 * hands back a usable reference. The editable and kind setters walk all rows, one row or one
 * column and apply the cell's setter to each cell.
 */
#include "matlib/ZUI_GridTable.h"

ZUI_GridTable::ZUI_GridTable(int rows, int columns) {
    m_fallback.SetText("#Fehler");
    SetSize(rows, columns);
}

// Resizing drops every row with its cells: SetSize(3, 4) leaves three new rows of four text cells,
// a column header of 4 cells and a row header of 3.
void ZUI_GridTable::SetSize(int rows, int columns) {
    m_columns = columns;
    m_rows.clear();
    m_columnHeader.Reset(columns);
    m_rowHeader.Reset(rows);
    m_rows.reserve(rows);
    for (int r = 0; r < rows; ++r)
        m_rows.emplace_back(m_columns);
}

void ZUI_GridTable::AddRows(int n) {
    // New rows take the current column count; the column header is left as it is.
    m_rowHeader.Append(n);
    for (int r = 0; r < n; ++r)
        m_rows.emplace_back(m_columns);
}

void ZUI_GridTable::AddColumns(int n) {
    // The count rises first for rows added later; each existing row and the column header get
    // their n cells here.
    m_columns += n;
    m_columnHeader.Append(n);
    for (ZUI_GridLine& line : m_rows)
        line.Append(n);
}

const ZD_String& ZUI_GridTable::GetColumnHeaderText(int column) const {
    return m_columnHeader.GetAt(column).GetText();
}

// Out of range the write is dropped, instead of changing the header line's fallback text that
// GetAt would hand back.
void ZUI_GridTable::SetColumnHeaderText(int column, const ZD_String& text) {
    if (column >= 1 && column <= m_columnHeader.GetCount())
        m_columnHeader.GetAt(column).SetText(text);
}

const ZD_String& ZUI_GridTable::GetRowHeaderText(int row) const {
    return m_rowHeader.GetAt(row).GetText();
}

void ZUI_GridTable::SetRowHeaderText(int row, const ZD_String& text) {
    if (row >= 1 && row <= m_rowHeader.GetCount())
        m_rowHeader.GetAt(row).SetText(text);
}

ZUI_GridLine* ZUI_GridTable::GetRow(int row) {
    // The pointer points into the vector, which SetSize and AddRows can move.
    return row >= 1 && row <= GetRowCount() ? &m_rows[row - 1] : nullptr;
}

ZUI_GridCell& ZUI_GridTable::GetCell(int row, int column) {
    // Both indices are checked here, so any miss gives the table's fallback rather than the row's.
    ZUI_GridLine* line = GetRow(row);
    if (!line || column < 1 || column > line->GetCount())
        return m_fallback;
    return line->GetAt(column);
}

ZUI_GridCell& ZUI_GridTable::GetCellByKey(int row, const ZD_String& key) {
    // The first column whose header cell has the key; a missing key or a bad row gives the
    // fallback.
    for (int c = 1; c <= m_columnHeader.GetCount(); ++c) {
        if (m_columnHeader.GetAt(c).GetKey() == key)
            return GetCell(row, c);
    }
    return m_fallback;
}

void ZUI_GridTable::SetEditable(bool editable) {
    for (int r = 1; r <= GetRowCount(); ++r)
        SetRowEditable(r, editable);
}

void ZUI_GridTable::SetRowEditable(int row, bool editable) {
    if (ZUI_GridLine* line = GetRow(row)) {
        for (int c = 1; c <= line->GetCount(); ++c)
            line->GetAt(c).SetEditable(editable);
    }
}

void ZUI_GridTable::SetColumnEditable(int column, bool editable) {
    for (int r = 1; r <= GetRowCount(); ++r)
        GetCell(r, column).SetEditable(editable);
}

void ZUI_GridTable::SetKind(int32_t kind) {
    for (int r = 1; r <= GetRowCount(); ++r)
        SetRowKind(r, kind);
}

void ZUI_GridTable::SetRowKind(int row, int32_t kind) {
    if (ZUI_GridLine* line = GetRow(row)) {
        for (int c = 1; c <= line->GetCount(); ++c)
            line->GetAt(c).SetKind(kind);
    }
}

void ZUI_GridTable::SetColumnKind(int column, int32_t kind) {
    for (int r = 1; r <= GetRowCount(); ++r)
        GetCell(r, column).SetKind(kind);
}
