/*
 * A widget that hosts one grid over its whole area: SetGrid swaps in a grid, creating or
 * reparenting it, and the view deletes the grid it holds when it is replaced or destroyed.
 */
#include "components/grid/CDataGridView.h"

#include "components/grid/CDataGrid.h"

CDataGridView::CDataGridView(QWidget* parent) : QWidget(parent) {}

CDataGridView::~CDataGridView() {
    delete m_grid;
}

void CDataGridView::SetGrid(CDataGrid* grid) {
    // Passing the grid already held does nothing, so the grid is not deleted.
    if (grid == m_grid)
        return;
    delete m_grid;
    m_grid = grid;
    if (m_grid) {
        if (!m_grid->IsCreated())
            m_grid->Create(this, rect(), true, true, 0);
        else
            m_grid->setParent(this);
        // After this, resizeEvent keeps the grid covering the view.
        m_grid->setGeometry(rect());
    }
}

void CDataGridView::resizeEvent(QResizeEvent*) {
    if (m_grid)
        m_grid->setGeometry(rect());
}
