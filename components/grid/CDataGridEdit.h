#pragma once

#include <QColor>
#include <QLineEdit>

class CDataGrid;

// The in-place cell editor that a data source opens over a cell of its grid. Tab, Shift+Tab,
// Up and Down move the edit to the next or previous editable cell; losing the focus ends the
// edit unless the source keeps it open for the widget that takes the focus.
class CDataGridEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kId = 128;

    explicit CDataGridEdit(CDataGrid* owner);

    void SetColor(const QColor& color);
    QColor GetColor() const { return m_color; }
    void SetCell(int column, int row);
    int GetColumn() const { return m_column; }
    int GetRow() const { return m_row; }
    // Edit-control style bits of the source's GetEditStyle.
    void ApplyStyle(int style);
    // Hides the editor and lets it go once the event loop is free.
    void Close();
    bool IsClosing() const { return m_closing; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CDataGrid* m_owner;
    QColor m_color{Qt::white};
    int m_row = 0;
    int m_column = 0;
    bool m_closing = false;
};
