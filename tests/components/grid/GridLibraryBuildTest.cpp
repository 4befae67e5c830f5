// The material library's build of the grid: arrows and wheel move the current row through the
// row limiter, page keys do nothing, and there is no sideways scrolling.
#include "GridTestSource.h"

#include <gtest/gtest.h>

using namespace DataGrid;

namespace {

// Like the collapsed material dialog: rows past 3 are out of reach.
class LimitedGrid : public CDataGrid {
public:
    using CDataGrid::CDataGrid;
    int GetNextDownRow(int row) const override { return row >= 3 ? 3 : row + 1; }
};

TEST(CDataGridLibraryBuild, DownFollowsTheRowLimiter) {
    GridHarness<LimitedGrid> h(17, 9);
    QTest::keyClick(h.grid, Qt::Key_Down);
    EXPECT_EQ(h.grid->GetCurrentRow(), 1);
    h.grid->GoToRow(3, false);
    QTest::keyClick(h.grid, Qt::Key_Down);
    EXPECT_EQ(h.grid->GetCurrentRow(), 3);
    QTest::keyClick(h.grid, Qt::Key_Up);
    EXPECT_EQ(h.grid->GetCurrentRow(), 2);
}

TEST(CDataGridLibraryBuild, PageKeysOnlyNotifyTheSource) {
    GridHarness<LimitedGrid> h(17, 9);
    h.grid->GoToRow(2, false);
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_PageUp})
        QTest::keyClick(h.grid, key);
    EXPECT_EQ(h.grid->GetCurrentRow(), 2);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 0);
    int downs = 0;
    for (const auto& k : h.source->keys)
        downs += k.column == kKeyDown;
    EXPECT_EQ(downs, 4);
}

TEST(CDataGridLibraryBuild, NoSidewaysScrolling) {
    GridHarness<LimitedGrid> h(17, 9);
    QTest::keyClick(h.grid, Qt::Key_Right);
    EXPECT_EQ(h.grid->GetFirstVisibleColumn(), 0);
    EXPECT_EQ(h.grid->GetCurrentColumn(), 0);
}

TEST(CDataGridLibraryBuild, WheelMovesOneRowPerMessageAndEndsTheEdit) {
    GridHarness<LimitedGrid> h(17, 9);
    h.source->editable = [](int, int row) { return row >= 0; };
    h.source->BeginEdit(1, 0, {-1, -1});
    ASSERT_NE(h.grid->GetInPlaceEdit(), nullptr);
    SendWheel(h.vp(), -360);
    EXPECT_EQ(h.grid->GetCurrentRow(), 1);
    EXPECT_FALSE(h.grid->IsEditing());
    EXPECT_EQ(h.grid->GetInPlaceEdit(), nullptr);
    SendWheel(h.vp(), -120);
    SendWheel(h.vp(), -120);
    SendWheel(h.vp(), -120);
    EXPECT_EQ(h.grid->GetCurrentRow(), 3);
    SendWheel(h.vp(), 30);
    EXPECT_EQ(h.grid->GetCurrentRow(), 2);
}

} // namespace
