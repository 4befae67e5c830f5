/*
 * Tests the geometry and scrolling of CDataGrid. Most tests build a GridHarness from
 * GridTestSource.h, whose cells are 100 x 20 behind one header row and one header column, and then
 * check the results of hit-testing, scroll codes, scroll bar actions and line sizes. The last two
 * tests cover Create and the font description on a bare grid.
 */
#include "GridTestSource.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace DataGrid;

namespace {

// Asking for one line with one fixed line gives a count of 2, so a data line is added beside the
// fixed one. Negative counts clear both the count and the fixed count to 0.
TEST(CDataGridLayout, CountsKeepOneDataLineBesideTheFixedOnes) {
    CDataGrid grid(nullptr, 10, 3, 1, 1);
    EXPECT_EQ(grid.GetCount(kRows), 10);
    grid.SetCount(kRows, 1, 1);
    EXPECT_EQ(grid.GetCount(kRows), 2);
    grid.SetCount(kRows, -5, -1);
    EXPECT_EQ(grid.GetCount(kRows), 0);
    EXPECT_EQ(grid.GetFixedCount(kRows), 0);
}

// The header column ends at x 100 and the header row at y 20, so (105, 25) falls 5 pixels into
// cell {0, 0}. GetCellRect({2, 3}) starts at x 100 + 2 * 100 = 300 and y 20 + 3 * 20 = 80. The
// cell is written even when CellFromPoint returns false.
TEST(CDataGridLayout, CellFromPointAndCellRectAgree) {
    GridHarness<> h(10); // data rows 0 .. 8, header row -1
    CDataGridCell cell;
    QPoint offset;
    ASSERT_TRUE(h.grid->CellFromPoint(QPoint(105, 25), cell, offset));
    EXPECT_EQ(cell, (CDataGridCell{0, 0}));
    EXPECT_EQ(offset, QPoint(5, 5));
    ASSERT_TRUE(h.grid->CellFromPoint(QPoint(3, 3), cell, offset));
    EXPECT_EQ(cell, (CDataGridCell{-1, -1}));
    // Row 9 is the line past the data: laid out, never a cell.
    EXPECT_FALSE(h.grid->CellFromPoint(QPoint(150, 205), cell, offset));
    EXPECT_EQ(cell.row, 9);

    QRect rect;
    ASSERT_TRUE(h.grid->GetCellRect({2, 3}, rect));
    EXPECT_EQ(rect, QRect(300, 80, 100, 20));
    ASSERT_TRUE(h.grid->GetCellRect({-1, 3}, rect));
    EXPECT_EQ(rect, QRect(0, 80, 100, 20));
    EXPECT_FALSE(h.grid->GetCellRect({2, 50}, rect));
}

// Scrolling to row 25 clamps to 21. Once the 700-pixel window holds all 31 lines, no scrolling is
// left, and the first line comes back.
TEST(CDataGridLayout, EnlargingTheWindowBringsTheFirstLineBack) {
    GridHarness<> h(31);
    h.grid->ScrollTo(25, 0, true);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 21); // count 31 - last slot 10
    h.window.resize(400, 700);
    h.grid->resize(400, 700);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 0);
}

TEST(CDataGridLayout, ScrollPositionsMapProportionallyAbove32000Lines) {
    GridHarness<> small(1001);
    EXPECT_EQ(small.grid->ScrollPosToLine(kRows, 500), 500);
    EXPECT_EQ(small.grid->LineToScrollPos(kRows, 500), 500);

    GridHarness<> big(64001);
    const int range = big.grid->GetScrollRange(kRows);
    EXPECT_EQ(range, 32000 - big.grid->GetLastVisibleSlot(kRows));
    const int line = big.grid->ScrollPosToLine(kRows, range / 2);
    EXPECT_NEAR(line, 32000, 10);
    EXPECT_NEAR(big.grid->LineToScrollPos(kRows, line), range / 2, 1);
}

// Each case scrolls to start, applies one scroll code, and expects the new first visible row; name
// becomes the test name suffix.
struct ScrollCase {
    const char* name;
    int start;
    int code;
    int expectedFirst;
};

class ScrollCodes : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollCodes, MoveTheFirstVisibleRow) {
    const ScrollCase& c = GetParam();
    GridHarness<> h(101); // last slot 10: ten slots per page after the header
    h.grid->ScrollTo(c.start, 0, true);
    ASSERT_EQ(h.grid->GetFirstVisibleRow(), c.start);
    h.grid->OnScroll(kRows, c.code, 0, true);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), c.expectedFirst);
}

// With 101 lines and last slot 10, the first row can go up to 101 - 10 = 91. A page moves 9 rows
// (25 to 16, 5 to 14), and pages clamp at 0 and 91. Code 8 leaves the row where it was.
INSTANTIATE_TEST_SUITE_P(Grid, ScrollCodes,
                         ::testing::Values(ScrollCase{"LineUp", 5, SB_LINEUP, 4},
                                           ScrollCase{"LineUpAtTop", 0, SB_LINEUP, 0},
                                           ScrollCase{"LineDown", 5, SB_LINEDOWN, 6},
                                           ScrollCase{"LineDownAtEnd", 91, SB_LINEDOWN, 91},
                                           ScrollCase{"PageUp", 25, SB_PAGEUP, 16},
                                           ScrollCase{"PageUpClamped", 4, SB_PAGEUP, 0},
                                           ScrollCase{"PageDown", 5, SB_PAGEDOWN, 14},
                                           ScrollCase{"PageDownClamped", 88, SB_PAGEDOWN, 91},
                                           ScrollCase{"Top", 40, SB_TOP, 0},
                                           ScrollCase{"Bottom", 0, SB_BOTTOM, 91},
                                           ScrollCase{"UnknownCode", 7, 8, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// THUMBPOSITION takes the position as the row. THUMBTRACK is ignored until SetThumbTracking(true)
// is called.
TEST(CDataGridLayout, ThumbPositionAndBottomWithSourceSizes) {
    GridHarness<> h(101);
    h.grid->SetUniformSize(true, false); // row heights from the source, all default
    h.grid->OnScroll(kRows, SB_THUMBPOSITION, 40, true);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 40);
    h.grid->OnScroll(kRows, SB_BOTTOM, 0, true);
    // The last data row (99) ends fully visible, no empty space after it.
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 91);
    EXPECT_TRUE(h.grid->IsCellFullyVisible({0, 99}, kRows));
    h.grid->OnScroll(kRows, SB_THUMBTRACK, 10, true);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 91); // no thumb tracking
    h.grid->SetThumbTracking(true);
    h.grid->OnScroll(kRows, SB_THUMBTRACK, 10, true);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 10);
}

// Row 0 is 500 pixels tall, more than the window, so LINEDOWN scrolls inside it by 105 pixels per
// step while it stays the first row. One LINEUP from 210 goes back to offset 0.
TEST(CDataGridLayout, LineDownThroughALineTallerThanTheWindow) {
    GridHarness<> h(101);
    h.source->heights[0] = 500;
    h.grid->SetUniformSize(true, false);
    h.grid->OnScroll(kRows, SB_LINEDOWN, 0, true);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 0);
    EXPECT_EQ(h.grid->GetPixelOffset().row, 105);
    h.grid->OnScroll(kRows, SB_LINEDOWN, 0, true);
    EXPECT_EQ(h.grid->GetPixelOffset().row, 210);
    h.grid->OnScroll(kRows, SB_LINEUP, 0, true);
    EXPECT_EQ(h.grid->GetPixelOffset().row, 0);
}

// grab forces a paint, and the page-down forces a new layout. Neither one asks the source for
// sizes. The own-table width of 250 is ignored, and the column keeps the default 100.
TEST(CDataGridLayout, UniformSizesNeverAskTheSourceOrTheOwnTables) {
    GridHarness<> h(101);
    h.grid->SetOwnColumnWidths(true);
    h.grid->GetColumnWidthEntry(1) = 250;
    (void)h.grid->grab();
    h.grid->OnScroll(kRows, SB_PAGEDOWN, 0, true);
    EXPECT_EQ(h.source->sizeCalls, 0);
    EXPECT_EQ(h.grid->GetLineSize(0, kColumns), 100);
}

// The own-width table is indexed by the fixed count plus the column, so entry 1 holds column 0. An
// entry past the table reads -1, and a write to it is lost.
TEST(CDataGridLayout, LineSizesComeFromOwnTableOrSource) {
    GridHarness<> h(101);
    h.grid->SetUniformSize(false, false);
    h.source->widths[0] = 60;
    EXPECT_EQ(h.grid->GetLineSize(0, kColumns), 60);
    EXPECT_EQ(h.grid->GetLineSize(1, kColumns), 100); // -1: the default
    h.grid->SetOwnColumnWidths(true);
    h.grid->GetColumnWidthEntry(1) = 75; // fixed count 1 + column 0
    EXPECT_EQ(h.grid->GetLineSize(0, kColumns), 75);
    // Out of the table: the write goes nowhere.
    h.grid->GetColumnWidthEntry(900) = 5;
    EXPECT_EQ(h.grid->GetColumnWidthEntry(900), -1);
}

// With 1 x 1 cells, many more lines would fit than there are slots, so the layout stops at the
// last slot. The page-down step of 98 is the last slot minus one, the same rule seen in
// ScrollCodes.
TEST(CDataGridLayout, LayoutNeverRunsPastTheSlots) {
    GridHarness<> h(5000, 5000, 1, 1);
    h.grid->SetDefaultCellSize(1, 1);
    EXPECT_EQ(h.grid->GetLastVisibleSlot(kRows), CDataGrid::kSlots - 1);
    EXPECT_EQ(h.grid->GetLastVisibleSlot(kColumns), CDataGrid::kSlots - 1);
    (void)h.grid->grab();
    h.grid->OnScroll(kRows, SB_PAGEDOWN, 0, true);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 98);
}

// The vertical bar's maximum equals the grid's scroll range, and bar actions move the grid, which
// moves the bar back in turn. source is destroyed before grid, so the source is detached at the
// end.
TEST(CDataGridLayout, ScrollBarFollowsTheGrid) {
    QWidget window;
    window.resize(400, 230);
    CDataGrid grid(nullptr, 101, 11, 1, 1);
    GridTestSource source(&grid);
    grid.SetDataSource(&source);
    ASSERT_TRUE(grid.Create(&window, QRect(0, 0, 400, 230), true, true, 0));
    window.show();
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->maximum(), grid.GetScrollRange(kRows));
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(grid.GetFirstVisibleRow(), 1);
    EXPECT_EQ(bar->value(), 1);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(grid.GetFirstVisibleRow(), 101 - grid.GetLastVisibleSlot(kRows));
    EXPECT_EQ(bar->value(), grid.GetFirstVisibleRow());
    grid.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(grid.GetFirstVisibleColumn(), 2);

    // Fewer lines than the window holds: the view comes back to the top, the bar is off.
    grid.SetCount(kRows, 4, 1);
    EXPECT_EQ(grid.GetFirstVisibleRow(), 0);
    EXPECT_FALSE(bar->isEnabled());
    grid.SetDataSource(nullptr);
}

// Sibling widgets named "0" and "1" take those ids, so Create picks 2. Create without a parent
// fails.
TEST(CDataGridLayout, CreateTakesTheSmallestFreeId) {
    QWidget parent;
    QWidget a(&parent), b(&parent);
    a.setObjectName("0");
    b.setObjectName("1");
    CDataGrid grid(nullptr, 5, 5, 1, 1);
    ASSERT_TRUE(grid.Create(&parent, QRect(0, 0, 100, 100), true, true, 0));
    EXPECT_EQ(grid.GetId(), 2);
    CDataGrid orphan(nullptr, 5, 5, 1, 1);
    EXPECT_FALSE(orphan.Create(nullptr, QRect(0, 0, 100, 100), false, false, 0));
}

// A 40-character face name is cut to 31 characters, and GetFont returns 32 for it. Height -13
// becomes a pixel size of 13, and weight 700 reads as bold.
TEST(CDataGridLayout, FontDescriptionRoundTripsAndCutsLongNames) {
    CDataGrid grid(nullptr, 5, 5, 1, 1);
    grid.SetFont(-13, 700, true, std::string(40, 'F'));
    int height, weight;
    bool italic;
    std::string face;
    EXPECT_EQ(grid.GetFont(height, weight, italic, face), 32);
    EXPECT_EQ(height, -13);
    EXPECT_EQ(weight, 700);
    EXPECT_TRUE(italic);
    EXPECT_EQ(face, std::string(31, 'F'));
    EXPECT_EQ(grid.GridFont().pixelSize(), 13);
    EXPECT_TRUE(grid.GridFont().bold());
}

} // namespace
