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
    // Stores the editor's text in the cell being edited, closes the editor and tells the
    // listener, which writes back what it wants shown. A text the listener cannot take keeps the
    // editor open (false): the listener tells why, and the editor has the focus again. An edit
    // that ends because the focus left (`flag` false) is refused once the focus has settled, so
    // that a button whose press took the focus ends the edit itself, with one message.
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
    // Tells the listener's refusal of the editor's text and gives the editor the focus again.
    void Refuse(const std::string& text);

    ZUI_MaterialGrid* m_grid;
    QFont m_fitted;
    int m_editRow = 0;
    int m_editColumn = 0;
    // While a refusal is told, the focus the message takes ends no edit.
    bool m_refusing = false;
};
