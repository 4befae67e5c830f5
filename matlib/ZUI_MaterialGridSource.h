#pragma once

#include "components/grid/CDataGridSource.h"

class ZUI_MaterialGrid;

// The data source of the material grid: serves texts, sizes, alignment, colours and
// editability from the grid's table, stores what the user types and reports clicks and edits to
// the grid's listener. Columns and rows here are the grid's 0-based numbers, -1 for headers.
class ZUI_MaterialGridSource : public CDataGridSource {
public:
    explicit ZUI_MaterialGridSource(ZUI_MaterialGrid* grid);

    std::string GetCellText(int column, int row) override;
    void GetCellSize(CDataGridCell& size, int column, int row) override;
    int GetCellFormat(int column, int row) override;
    int GetEditStyle(int column, int row) override;
    bool KeepEditOnFocus(QWidget* newFocus) override;
    bool IsCellEditable(int column, int row) override;
    void OnCellMouse(int column, int row, int code, const QPoint& offset) override;
    void BeginEdit(int column, int row, QPoint click) override;
    // Stores the editor's text in the cell being edited (no check), closes the editor and tells
    // the listener, which validates and writes back what it wants shown.
    bool EndEdit(int column, int row, bool flag) override;
    // Header texts too long for their cell get a smaller font.
    const QFont& GetFont(int column, int row) override;
    void DrawCellEx(QPainter& dc, const QRect& rect, int column, int row, int state, int offsetX,
                    int offsetY) override;

    int GetEditRow() const { return m_editRow; }
    int GetEditColumn() const { return m_editColumn; }

private:
    // The column's header cell is of the number kind.
    bool IsNumberColumn(int column) const;

    ZUI_MaterialGrid* m_grid;
    QFont m_fitted;
    int m_editRow = 0;
    int m_editColumn = 0;
};
