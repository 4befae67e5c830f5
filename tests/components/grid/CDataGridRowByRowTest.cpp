// A grid that moves row by row, as the material grid does: arrows and wheel move the current row
// through the row limiter, page keys do nothing, and there is no sideways scrolling. A grid that
// scrolls, in the same program, keeps its page keys, wheel and sideways scrolling.
#include "GridTestSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace DataGrid;

namespace {

// Like the collapsed material dialog: rows past 3 are out of reach.
template <CDataGridNavigation Navigation> class LimitedGrid : public CDataGrid {
public:
    LimitedGrid(CDataGridSource* source, int rows, int columns, int fixedRows, int fixedColumns)
        : CDataGrid(source, rows, columns, fixedRows, fixedColumns, Navigation) {}
    int GetNextDownRow(int row) const override { return row >= 3 ? 3 : row + 1; }
};
using RowByRowGrid = LimitedGrid<CDataGridNavigation::RowByRow>;
using ScrollingGrid = LimitedGrid<CDataGridNavigation::Scrolling>;

TEST(CDataGridRowByRow, DownFollowsTheRowLimiter) {
    GridHarness<RowByRowGrid> h(17, 9);
    QTest::keyClick(h.grid, Qt::Key_Down);
    EXPECT_EQ(h.grid->GetCurrentRow(), 1);
    h.grid->GoToRow(3, false);
    QTest::keyClick(h.grid, Qt::Key_Down);
    EXPECT_EQ(h.grid->GetCurrentRow(), 3);
    QTest::keyClick(h.grid, Qt::Key_Up);
    EXPECT_EQ(h.grid->GetCurrentRow(), 2);
}

TEST(CDataGridRowByRow, PageKeysOnlyNotifyTheSource) {
    GridHarness<RowByRowGrid> h(17, 9);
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

TEST(CDataGridRowByRow, NoSidewaysScrolling) {
    GridHarness<RowByRowGrid> h(17, 9);
    QTest::keyClick(h.grid, Qt::Key_Right);
    EXPECT_EQ(h.grid->GetFirstVisibleColumn(), 0);
    EXPECT_EQ(h.grid->GetCurrentColumn(), 0);
}

TEST(CDataGridRowByRow, WheelMovesOneRowPerMessageAndEndsTheEdit) {
    GridHarness<RowByRowGrid> h(17, 9);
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

// Where a grid stands after one input from row 3: {first visible column, first visible row} and
// the current row. Its 16 data rows show 9 at a time, so the first visible row goes up to 7. Keys
// go to the focused grid, the wheel to the viewport under the mouse.
struct Position {
    CDataGridCell firstVisible;
    int currentRow;
};
template <class Grid> Position After(const std::function<void(CDataGrid*)>& input) {
    GridHarness<Grid> h(17, 9);
    h.grid->GoToRow(3, false);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 0);
    input(h.grid);
    return {{h.grid->GetFirstVisibleColumn(), h.grid->GetFirstVisibleRow()},
            h.grid->GetCurrentRow()};
}

// The same input on both kinds of grid in one program: each follows the navigation its owner
// chose.
TEST(CDataGridNavigation, EachGridMovesAsItsOwnerChose) {
    auto key = [](Qt::Key k) { return [k](CDataGrid* g) { QTest::keyClick(g, k); }; };
    auto wheel = [](int delta) {
        return [delta](CDataGrid* g) { SendWheel(g->viewport(), delta); };
    };
    struct Case {
        const char* name;
        std::function<void(CDataGrid*)> input;
        Position scrolling;
        Position rowByRow;
    };
    const Case cases[] = {
        {"Down past the limiter", key(Qt::Key_Down), {{0, 0}, 4}, {{0, 0}, 3}},
        {"PageDown", key(Qt::Key_PageDown), {{0, 7}, 12}, {{0, 0}, 3}},
        {"End", key(Qt::Key_End), {{0, 7}, 15}, {{0, 0}, 3}},
        {"Right", key(Qt::Key_Right), {{1, 0}, 3}, {{0, 0}, 3}},
        {"wheel down", wheel(-120), {{0, 3}, 3}, {{0, 0}, 3}},
        {"wheel up", wheel(120), {{0, 0}, 3}, {{0, 0}, 2}},
    };
    for (const Case& c : cases) {
        for (auto [navigation, got, expected] :
             {std::tuple{"scrolling", After<ScrollingGrid>(c.input), c.scrolling},
              std::tuple{"row by row", After<RowByRowGrid>(c.input), c.rowByRow}}) {
            EXPECT_EQ(got.firstVisible, expected.firstVisible) << c.name << ", " << navigation;
            EXPECT_EQ(got.currentRow, expected.currentRow) << c.name << ", " << navigation;
        }
    }
}

} // namespace
