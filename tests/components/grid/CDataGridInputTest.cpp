/*
 * Tests keyboard and mouse handling through GridHarness, whose source records keys, mouse events
 * and drawn cells. It covers key navigation and scrolling per selection mode, list-style click
 * selection, the 3-pixel click tolerance, and wheel scrolling with parts of a notch carried
 * between events. It also covers the header button press, column and row sizing from the header,
 * cursor shapes, automatic scrolling while the button is held below the window, and mark cells. At
 * default sizes the header column and each data column are 100 pixels wide and every row is 20
 * high, so cell (c, r) starts at x 100(c+1), y 20(r+1).
 */
#include "EventOrder.h"
#include "GridTestSource.h"

#include <gtest/gtest.h>

#include <vector>

using namespace DataGrid;

namespace {

struct KeyCase {
    const char* name;
    int mode; // selection mode
    int startRow;
    Qt::Key key;
    CDataGridCell expectedCurrent;
    int expectedFirstRow;
    int expectedFirstColumn;
};

class Keys : public ::testing::TestWithParam<KeyCase> {};

// 21 rows (20 data rows), 11 columns; rows 0 .. 8 fully visible, row 9 partly.
TEST_P(Keys, MoveTheCurrentCellOrScroll) {
    const KeyCase& c = GetParam();
    GridHarness<> h(21, 11);
    // The second argument is true here, which the selection-mode test below shows lets the
    // page-key orientation follow the selection orientation.
    h.grid->SetSelectionMode(c.mode, true);
    h.grid->GoToRow(c.startRow, false);
    const int firstBefore = h.grid->GetFirstVisibleRow();
    // Keys go to the grid widget itself, while mouse events go to its viewport.
    QTest::keyClick(h.grid, c.key);
    EXPECT_EQ(h.grid->GetCurrentCell(), c.expectedCurrent);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), c.expectedFirstRow) << "was " << firstBefore;
    EXPECT_EQ(h.grid->GetFirstVisibleColumn(), c.expectedFirstColumn);
}

// The "End" case shows how the first row is derived: nine rows fit fully, so when row 19 becomes
// current the view starts at 19 - 9 + 1 = 11. PageDown from row 0 lands on row 9, the partly
// visible row, and scrolls just one line, like Down from row 8.
INSTANTIATE_TEST_SUITE_P(
    Grid, Keys,
    ::testing::Values(KeyCase{"Down", 9, 3, Qt::Key_Down, {0, 4}, 0, 0},
                      KeyCase{"UpAtTop", 9, 0, Qt::Key_Up, {0, 0}, 0, 0},
                      // Into the partly visible row: exactly one line of scrolling.
                      KeyCase{"DownIntoPartlyVisibleRow", 9, 8, Qt::Key_Down, {0, 9}, 1, 0},
                      KeyCase{"End", 9, 0, Qt::Key_End, {0, 19}, 11, 0},
                      KeyCase{"Home", 9, 19, Qt::Key_Home, {0, 0}, 0, 0},
                      KeyCase{"PageDown", 9, 0, Qt::Key_PageDown, {0, 9}, 1, 0},
                      // Across selected rows the arrows scroll the columns.
                      KeyCase{"RightScrolls", 9, 2, Qt::Key_Right, {0, 2}, 0, 1},
                      KeyCase{"LeftAtFirstColumn", 9, 2, Qt::Key_Left, {0, 2}, 0, 0},
                      // Cell mode moves the cell instead.
                      KeyCase{"RightInCellMode", 9 | 4, 2, Qt::Key_Right, {1, 2}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CDataGridInput, UpToTheLineAboveScrollsOneLineUp) {
    GridHarness<> h(101);
    // The view first starts at row 10 with row 10 current, so Up leaves the view and scrolls
    // exactly one line to keep row 9 shown.
    h.grid->ScrollTo(10, 0, true);
    h.grid->GoToRow(10, false);
    QTest::keyClick(h.grid, Qt::Key_Up);
    EXPECT_EQ(h.grid->GetCurrentRow(), 9);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 9);
    // A jump far below the view puts the target row at the top of the view rather than at its
    // bottom.
    h.grid->GoToRow(60, false);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 60);
}

TEST(CDataGridInput, KeysAreReportedToTheSource) {
    GridHarness<> h;
    // A key press is reported as key down, then character, then key up. The down and up events
    // carry the upper-case key code 'A', and the character event carries the typed 'a'.
    QTest::keyClick(h.grid, Qt::Key_A);
    ASSERT_GE(h.source->keys.size(), 3u);
    EXPECT_EQ(h.source->keys[0], (GridTestSource::Event{kKeyDown, 'A', 0}));
    EXPECT_EQ(h.source->keys[1], (GridTestSource::Event{kKeyChar, 'a', 0}));
    EXPECT_EQ(h.source->keys[2], (GridTestSource::Event{kKeyUp, 'A', 0}));
}

TEST(CDataGridInput, SpaceTogglesTheMarkOfACheckMarkGrid) {
    GridHarness<> h;
    // The test name calls mark kind 2 a check-mark grid; in it, Space on the current row toggles
    // that row's mark.
    h.source->SetMarkKind(2);
    h.grid->GoToRow(4, false);
    QTest::keyClick(h.grid, Qt::Key_Space);
    EXPECT_TRUE(h.grid->IsMarked(4));
    QTest::keyClick(h.grid, Qt::Key_Space);
    EXPECT_FALSE(h.grid->IsMarked(4));
}

std::vector<CDataGridSelection::Range> Selected(CDataGrid& grid) {
    std::vector<CDataGridSelection::Range> out;
    for (int line = grid.GetFirstSelected(); line != -1; line = grid.GetNextSelected()) {
        if (!out.empty() && out.back().to == line - 1)
            out.back().to = line;
        else
            out.push_back({line, line});
    }
    return out;
}

TEST(CDataGridInput, ClicksSelectLikeAnExtendedList) {
    GridHarness<> h;
    h.grid->SetSelectionMode(1 | 16, true);
    QTest::mouseClick(h.vp(), Qt::LeftButton, {}, h.Centre(0, 3));
    EXPECT_EQ(Selected(*h.grid), (std::vector<CDataGridSelection::Range>{{3, 3}}));
    QTest::mouseClick(h.vp(), Qt::LeftButton, Qt::ControlModifier, h.Centre(0, 5));
    EXPECT_EQ(Selected(*h.grid), (std::vector<CDataGridSelection::Range>{{3, 3}, {5, 5}}));
    // Ctrl-clicking row 3 again deselects it, yet row 3 stays the anchor, so the Shift-click on
    // row 8 selects 3..8 rather than 5..8.
    QTest::mouseClick(h.vp(), Qt::LeftButton, Qt::ControlModifier, h.Centre(0, 3));
    EXPECT_EQ(Selected(*h.grid), (std::vector<CDataGridSelection::Range>{{5, 5}}));
    QTest::mouseClick(h.vp(), Qt::LeftButton, Qt::ShiftModifier, h.Centre(0, 8));
    EXPECT_EQ(Selected(*h.grid), (std::vector<CDataGridSelection::Range>{{3, 8}}));
    // A plain click on another column of row 6 replaces the whole selection with that row and
    // moves the current cell to (1, 6).
    QTest::mouseClick(h.vp(), Qt::LeftButton, {}, h.Centre(1, 6));
    EXPECT_EQ(Selected(*h.grid), (std::vector<CDataGridSelection::Range>{{6, 6}}));
    EXPECT_EQ(h.grid->GetCurrentCell(), (CDataGridCell{1, 6}));
}

TEST(CDataGridInput, SelectionModeAndSelectCurrent) {
    GridHarness<> h;
    // With the default select-current behaviour, moving the current row also selects it.
    h.grid->GoToRow(4, false);
    EXPECT_EQ(Selected(*h.grid), (std::vector<CDataGridSelection::Range>{{4, 4}}));
    // The same orientation again toggles the current line.
    h.grid->SetSelectionMode(9, false);
    EXPECT_EQ(h.grid->GetSelectedCount(), 0);
    h.grid->SetSelectionMode(9, false);
    EXPECT_EQ(Selected(*h.grid), (std::vector<CDataGridSelection::Range>{{4, 4}}));
    // Columns: a new orientation empties the set, then the current column is selected.
    h.grid->SetSelectionMode(8, false);
    EXPECT_EQ(h.grid->GetSelectionOrientation(), kColumns);
    EXPECT_EQ(Selected(*h.grid), (std::vector<CDataGridSelection::Range>{{0, 0}}));
    EXPECT_EQ(h.grid->GetPageKeyOrientation(), 1); // not asked to follow
    // Once select-current is off, the selection is empty and moving the current row to 6 selects
    // nothing.
    h.grid->SetSelectionMode(9, true);
    h.grid->SetSelectCurrent(false);
    EXPECT_EQ(h.grid->GetSelectedCount(), 0);
    h.grid->GoToRow(6, false);
    EXPECT_EQ(h.grid->GetSelectedCount(), 0);
    EXPECT_EQ(h.grid->GetCurrentRow(), 6);
}

TEST(CDataGridInput, ClickWithinThreePixelsIsAClick) {
    for (int distance : {3, 4}) {
        GridHarness<> h;
        const QPoint at = h.Centre(1, 2);
        QTest::mousePress(h.vp(), Qt::LeftButton, {}, at);
        // The release is moved 3 pixels, then 4. A 3-pixel move still counts as a click; at 4 no
        // click is reported, though the press is always reported first.
        QTest::mouseRelease(h.vp(), Qt::LeftButton, {}, at + QPoint(distance, 0));
        const bool clicked = std::count(h.source->mouse.begin(), h.source->mouse.end(),
                                        GridTestSource::Event{1, 2, kMouseClick}) == 1;
        EXPECT_EQ(clicked, distance == 3) << distance;
        EXPECT_EQ(h.source->mouse.front(), (GridTestSource::Event{1, 2, kMouseDown}));
    }
}

TEST(CDataGridInput, DoubleClickIsReportedOnce) {
    GridHarness<> h;
    // A double-click yields exactly one double-click event, not one per press.
    QTest::mouseDClick(h.vp(), Qt::LeftButton, {}, h.Centre(2, 4));
    EXPECT_EQ(std::count(h.source->mouse.begin(), h.source->mouse.end(),
                         GridTestSource::Event{2, 4, kMouseDoubleClick}),
              1);
}

TEST(CDataGridInput, WheelScrollsThreeLinesPerNotch) {
    GridHarness<> h;
    // One notch is 120 units and 3 lines, so 40 units make a line. -120 scrolls down 3 rows and
    // -240 scrolls 6 more, reaching 9; +120 scrolls back to 6; and -30 falls short of 40, so
    // nothing moves.
    SendWheel(h.vp(), -120);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 3);
    SendWheel(h.vp(), -240);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 9);
    SendWheel(h.vp(), 120);
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 6);
    SendWheel(h.vp(), -30); // less than one line
    EXPECT_EQ(h.grid->GetFirstVisibleRow(), 6);
}

// A touchpad or smooth wheel sends parts of a notch: they add up to the lines a notch gives.
TEST(CDataGridInput, PartsOfANotchAddUpAcrossEvents) {
    const struct {
        const char* name;
        std::vector<int> deltas;
        int firstRow; // from row 6
    } cases[] = {
        {"EightFifteensAsOneNotch", std::vector<int>(8, -15), 9},
        {"ThirtyThenThirty", {-30, -30}, 7},
        {"FortyIsOneLine", {-40}, 7},
        {"UpInSmallSteps", std::vector<int>(8, 15), 3},
        {"TurningBackForgetsTheRest", {-30, 30}, 6},
        {"TheRestCarriesOn", {-50, -30}, 8}, // one line and 10, then 40 more
    };
    for (const auto& c : cases) {
        GridHarness<> h;
        h.grid->ScrollTo(6, 0, true);
        ASSERT_EQ(h.grid->GetFirstVisibleRow(), 6);
        for (int delta : c.deltas)
            SendWheel(h.vp(), delta);
        EXPECT_EQ(h.grid->GetFirstVisibleRow(), c.firstRow) << c.name;
    }
}

TEST(CDataGridInput, HeaderButtonIsPressedWhileHeld) {
    GridHarness<> h;
    const QPoint header = h.Centre(1, -1);
    // The press is on the header cell of column 1, whose left edge in the header row is at x 200.
    QTest::mousePress(h.vp(), Qt::LeftButton, {}, header);
    // The shadow colour as an image holds it.
    const QColor shadow = QColor::fromRgb(h.grid->palette().color(QPalette::Dark).rgb());
    QImage pressed = h.grid->grab().toImage();
    // Sunken: the outer light edge takes the shadow colour.
    EXPECT_EQ(pressed.pixelColor(200, 0), shadow);
    // Moving off the header while holding the button redraws it raised with a white edge, and
    // moving back sinks it again. Releasing redraws it raised.
    SendMouse(h.vp(), QEvent::MouseMove, h.Centre(2, 3), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(h.grid->grab().toImage().pixelColor(200, 0), QColor(Qt::white));
    SendMouse(h.vp(), QEvent::MouseMove, header, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(h.grid->grab().toImage().pixelColor(200, 0), shadow);
    QTest::mouseRelease(h.vp(), Qt::LeftButton, {}, header);
    EXPECT_EQ(h.grid->grab().toImage().pixelColor(200, 0), QColor(Qt::white));
}

// Column 0 spans x 100 .. 199; its sizing zone in the header row is x 197 .. 199 and the
// first 4 pixels of column 1.
class Sizing : public ::testing::Test {
protected:
    Sizing() : h(101, 6) {
        // Column resizing needs these three settings; turning uniform size on, as the test of
        // refused sizing shows, stops sizing altogether.
        h.grid->SetUniformSize(false, true);
        h.grid->SetColumnsResizable(true);
        h.grid->SetOwnColumnWidths(true);
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(h.vp(), Qt::LeftButton, {}, from);
        SendMouse(h.vp(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        QTest::mouseRelease(h.vp(), Qt::LeftButton, {}, to);
    }
    GridHarness<> h;
};

TEST_F(Sizing, DraggingTheBorderSetsTheWidth) {
    // Dragging the border 32 pixels right makes column 0 100 + 32 = 132 wide. Width entries are
    // indexed one past the column, so entry 1 holds column 0.
    Drag({198, 10}, {230, 10});
    EXPECT_EQ(h.grid->GetColumnWidthEntry(1), 132);
    EXPECT_EQ(h.grid->GetLineSize(0, kColumns), 132);
    // From the start of column 1 the border of column 0 is moved too.
    Drag({234, 10}, {224, 10});
    EXPECT_EQ(h.grid->GetColumnWidthEntry(1), 122);
    EXPECT_TRUE(h.source->mouse.empty()); // sizing presses are no cell presses
}

TEST_F(Sizing, WidthShowsOnlyWithOwnWidths) {
    h.grid->SetOwnColumnWidths(false);
    h.source->widths[0] = -1;
    // Without own widths the drag still stores 132 in the entry, but the column keeps its
    // 100-pixel size.
    Drag({198, 10}, {230, 10});
    EXPECT_EQ(h.grid->GetColumnWidthEntry(1), 132);
    EXPECT_EQ(h.grid->GetLineSize(0, kColumns), 100);
}

TEST_F(Sizing, NegativeWidthAndEscapeChangeNothing) {
    // Dragging to x 50 would make the width 100 + (50 - 198) = -48, so nothing is stored and the
    // entry stays -1.
    Drag({198, 10}, {50, 10});
    EXPECT_EQ(h.grid->GetColumnWidthEntry(1), -1);

    QTest::mousePress(h.vp(), Qt::LeftButton, {}, {198, 10});
    EXPECT_TRUE(h.grid->IsSizing());
    SendMouse(h.vp(), QEvent::MouseMove, {260, 10}, Qt::NoButton, Qt::LeftButton);
    // Escape during sizing ends it at once and restores the arrow cursor, so the later release
    // stores nothing.
    QTest::keyClick(h.grid, Qt::Key_Escape);
    EXPECT_FALSE(h.grid->IsSizing());
    EXPECT_EQ(h.vp()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseRelease(h.vp(), Qt::LeftButton, {}, {260, 10});
    EXPECT_EQ(h.grid->GetColumnWidthEntry(1), -1);
}

TEST_F(Sizing, RefusedWhereSizingIsOff) {
    CDataGridCell cell{0, -1};
    // Points here are inside the given cell: x 98 in the header cell of column 0 lies in its
    // border zone. x 3 in column 0 is refused because column 0 is the first data column, while x 3
    // in column 1 sizes column 0. Data cells never size.
    EXPECT_EQ(h.grid->HitTestSizingBorder(cell, {98, 5}, kColumns), 1);
    EXPECT_EQ(h.grid->HitTestSizingBorder(cell, {3, 5}, kColumns), -1); // first data column
    EXPECT_EQ(h.grid->HitTestSizingBorder({1, -1}, {3, 5}, kColumns), 1);
    EXPECT_EQ(h.grid->HitTestSizingBorder({1, 2}, {98, 5}, kColumns), -1); // not in the header
    // With the column count at 500, or with uniform size on, the same hit is refused.
    h.grid->SetCount(kColumns, 500, 1);
    EXPECT_EQ(h.grid->HitTestSizingBorder(cell, {98, 5}, kColumns), -1);
    h.grid->SetCount(kColumns, 6, 1);
    h.grid->SetUniformSize(true, true);
    EXPECT_EQ(h.grid->HitTestSizingBorder(cell, {98, 5}, kColumns), -1);
}

TEST(CDataGridInput, RowsAreSizedInTheHeaderColumn) {
    GridHarness<> h(101, 6);
    h.grid->SetUniformSize(true, false);
    h.grid->SetRowsResizable(true);
    h.grid->SetOwnRowHeights(true);
    // Row 1 spans y 40 .. 59; its lower border is y 57 .. 59 in the header column.
    QTest::mousePress(h.vp(), Qt::LeftButton, {}, {50, 58});
    ASSERT_TRUE(h.grid->IsSizing());
    SendMouse(h.vp(), QEvent::MouseMove, {50, 70}, Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(h.vp(), Qt::LeftButton, {}, {50, 70});
    EXPECT_EQ(h.grid->GetRowHeightEntry(2), 32);
    EXPECT_EQ(h.grid->GetLineSize(1, kRows), 32);
    QRect rect;
    ASSERT_TRUE(h.grid->GetCellRect({0, 2}, rect));
    EXPECT_EQ(rect.top(), 72);
}

TEST_F(Sizing, CursorShowsTheSizingZone) {
    SendMouse(h.vp(), QEvent::MouseMove, {198, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(h.vp()->cursor().shape(), Qt::SizeHorCursor);
    SendMouse(h.vp(), QEvent::MouseMove, {150, 10}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(h.vp()->cursor().shape(), Qt::ArrowCursor);
    // Once data cells are editable, the pointer over cell (0, 1) at y 50 shows the text cursor.
    h.source->editable = [](int, int row) { return row >= 0; };
    SendMouse(h.vp(), QEvent::MouseMove, {150, 50}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(h.vp()->cursor().shape(), Qt::IBeamCursor);
}

TEST(CDataGridInput, HoldingTheButtonBelowTheWindowKeepsSelecting) {
    GridHarness<> h;
    QTest::mousePress(h.vp(), Qt::LeftButton, {}, h.Centre(0, 5));
    // y 260 lies below the viewport. This move alone steps the current row from 5 to 6, and a
    // timer then keeps stepping for as long as the button is held.
    SendMouse(h.vp(), QEvent::MouseMove, {150, 260}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(h.grid->GetCurrentRow(), 6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.grid->GetCurrentRow() >= 8; }, 10000));
    QTest::mouseRelease(h.vp(), Qt::LeftButton, {}, {150, 260});
    const int stopped = h.grid->GetCurrentRow();
    // Well past the next scroll step that would have come (one every 100 ms).
    ASSERT_TRUE(kxtest::PassTimersDueWithin(250));
    EXPECT_EQ(h.grid->GetCurrentRow(), stopped);
}

TEST(CDataGridInput, MarkCellsAreClickedAndDraggedOver) {
    GridHarness<> h;
    h.source->SetMarkKind(1);
    // The test name calls mark kind 1 mark cells; here they are the header-column cells (column
    // -1), and pressing one marks its row at once.
    QTest::mousePress(h.vp(), Qt::LeftButton, {}, h.Centre(-1, 2));
    EXPECT_TRUE(h.grid->IsMarked(2));
    SendMouse(h.vp(), QEvent::MouseMove, h.Centre(-1, 5), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(h.vp(), Qt::LeftButton, {}, h.Centre(-1, 5));
    // Dragging over the mark cells from row 2 to row 5 marks every row passed, so rows 2, 3, 4 and
    // 5 give 4 marked rows.
    EXPECT_EQ(h.grid->GetMarkedCount(), 4);
    EXPECT_TRUE(h.grid->IsMarked(5));
}

} // namespace
