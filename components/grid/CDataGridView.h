#pragma once

#include <QWidget>

class CDataGrid;

// A view that hosts one grid over its whole client area and owns it.
class CDataGridView : public QWidget {
    Q_OBJECT
public:
    explicit CDataGridView(QWidget* parent = nullptr);
    ~CDataGridView() override;

    // Takes ownership of the grid (the previous one is deleted) and lays it over the view.
    void SetGrid(CDataGrid* grid);
    CDataGrid* GetGrid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CDataGrid* m_grid = nullptr;
};
