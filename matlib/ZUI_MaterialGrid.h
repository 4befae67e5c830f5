#pragma once

#include "components/grid/CDataGrid.h"
#include "matlib/ZUI_GridListener.h"
#include "matlib/ZUI_GridTable.h"

#include <QPointer>

#include <memory>
#include <vector>

class ZUI_MaterialGridSource;

// The process table of the material dialog: a data grid over its own cell table, with a cursor
// on the rows, and a listener (not owned, may be null) that hears of clicks and edits. Windows
// in the keep-open list may take the focus without ending an edit. Down and the mouse wheel ask
// the parent (a ZUI_GridRowHook) for the next row.
class ZUI_MaterialGrid : public CDataGrid {
    Q_OBJECT
public:
    ZUI_MaterialGrid(int id, ZUI_GridListener* listener);
    ~ZUI_MaterialGrid() override;

    bool Setup(int rows, int columns, QWidget* parent, const QRect& rect, bool headerRow,
               bool headerColumn, bool horizontalBar, bool verticalBar, int controlId);
    void SetColumn(int column, const ZD_String& title, const ZD_String& key, int32_t kind,
                   int32_t width, int32_t height, bool editable);
    void SetRowHeader(int row, const ZD_String& title, const ZD_String& key, int32_t kind,
                      int32_t width, int32_t height, bool editable);

    // Cursor moves; they return the current line, or null when the new row is outside the table
    // (the number is kept all the same).
    ZUI_GridLine* First() { return GoTo(1); }
    ZUI_GridLine* Next() { return GoTo(m_cursorRow + 1); }
    ZUI_GridLine* Previous() { return GoTo(m_cursorRow - 1); }
    ZUI_GridLine* Last() { return GoTo(m_table.GetRowCount()); }
    ZUI_GridLine* GoTo(int row);
    bool IsValid() const { return m_cursorRow >= 1 && m_cursorRow <= m_table.GetRowCount(); }
    int GetCursorRow() const { return m_cursorRow; }

    // Cells of the current line; texts are empty (and writes do nothing) without one.
    ZUI_GridCell& GetCurrentCell(int column);
    ZUI_GridCell& GetCurrentCellByKey(const ZD_String& key);
    const ZD_String& GetCurrentText(int column);
    void SetCurrentText(int column, const ZD_String& text);
    const ZD_String& GetCurrentTextByKey(const ZD_String& key);
    void SetCurrentTextByKey(const ZD_String& key, const ZD_String& text);
    // 1-based column whose header has this key; 0 when none.
    int FindColumn(const ZD_String& key);

    ZUI_GridLine& GetColumnHeaderLine() { return m_table.GetColumnHeaderLine(); }
    ZUI_GridLine& GetRowHeaderLine() { return m_table.GetRowHeaderLine(); }
    ZUI_GridTable& GetTable() { return m_table; }
    ZUI_MaterialGridSource& GetSource() { return *m_source; }

    void AddKeepOpenWindow(QWidget* window);
    bool IsKeepOpenWindow(QWidget* window) const;

    void SetGridId(int id) { m_id = id; }
    int GetGridId() const { return m_id; }
    void SetListener(ZUI_GridListener* listener) { m_listener = listener; }
    ZUI_GridListener* GetListener() const { return m_listener; }
    void SetSelectOnClick(bool on) { m_selectOnClick = on; }
    bool GetSelectOnClick() const { return m_selectOnClick; }

    int GetNextDownRow(int row) const override;
    // Redraws at once.
    void RedrawNow();

private:
    ZUI_GridTable m_table;
    std::unique_ptr<ZUI_MaterialGridSource> m_source;
    ZUI_GridLine* m_currentLine = nullptr;
    int m_cursorRow = 0;
    ZD_String m_empty;
    ZUI_GridCell m_noCell;
    bool m_selectOnClick = true;
    int m_id;
    ZUI_GridListener* m_listener;
    std::vector<QPointer<QWidget>> m_keepOpen;
};
