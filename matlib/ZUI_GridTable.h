#pragma once

#include "matlib/ZUI_GridLine.h"

#include <vector>

// The cell model of the material grid: a column-header line, a row-header line and the data
// rows, numbered from 1. Lookups outside the table give its fallback cell ("#Fehler").
class ZUI_GridTable {
public:
    ZUI_GridTable(int rows = 0, int columns = 0);

    void SetSize(int rows, int columns);
    void AddRows(int n);
    void AddColumns(int n);
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return m_columns; }

    ZUI_GridLine& GetColumnHeaderLine() { return m_columnHeader; }
    ZUI_GridLine& GetRowHeaderLine() { return m_rowHeader; }
    const ZD_String& GetColumnHeaderText(int column) const;
    void SetColumnHeaderText(int column, const ZD_String& text);
    const ZD_String& GetRowHeaderText(int row) const;
    void SetRowHeaderText(int row, const ZD_String& text);

    // Null outside 1 to the row count.
    ZUI_GridLine* GetRow(int row);
    ZUI_GridCell& GetCell(int row, int column);
    // The cell of the column whose header has this key.
    ZUI_GridCell& GetCellByKey(int row, const ZD_String& key);

    void SetEditable(bool editable);
    void SetRowEditable(int row, bool editable);
    void SetColumnEditable(int column, bool editable);
    void SetKind(int32_t kind);
    void SetRowKind(int row, int32_t kind);
    void SetColumnKind(int column, int32_t kind);

private:
    ZUI_GridLine m_columnHeader;
    ZUI_GridLine m_rowHeader;
    std::vector<ZUI_GridLine> m_rows;
    int m_columns = 0;
    ZUI_GridCell m_fallback;
};
