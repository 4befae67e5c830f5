/*
 * Checks that CDataGridView creates the grid it is given, becomes its parent, keeps it covering
 * the whole view through a resize, and deletes it when the view itself is destroyed.
 */
#include "components/grid/CDataGridView.h"
#include "components/grid/CDataGrid.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

TEST(CDataGridView, HostsOneGridOverItsWholeAreaAndOwnsIt) {
    QPointer<CDataGrid> grid = new CDataGrid(nullptr, 10, 4, 1, 1);
    {
        CDataGridView view;
        view.resize(300, 200);
        view.show();
        view.SetGrid(grid);
        EXPECT_TRUE(grid->IsCreated());
        EXPECT_EQ(grid->parentWidget(), &view);
        EXPECT_EQ(grid->geometry(), QRect(0, 0, 300, 200));
        view.resize(500, 120);
        EXPECT_EQ(grid->geometry(), QRect(0, 0, 500, 120));
    }
    // A QPointer turns null once its object is deleted, so this proves the view took the grid with
    // it.
    EXPECT_TRUE(grid.isNull());
}

} // namespace
