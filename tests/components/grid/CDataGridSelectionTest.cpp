/*
 * Tests CDataGridSelection on its own. The selection holds inclusive index ranges, which the
 * expected results keep sorted, with touching ranges merged. Make sets 10 columns and the given
 * row count, then appends ranges as they are. The parameterised cases run one operation on a fresh
 * selection and compare the whole range list. The plain tests cover iteration, counting and the
 * effect of the mode on membership.
 */
#include "components/grid/CDataGridSelection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Ranges = std::vector<CDataGridSelection::Range>;

// The row count bounds Invert and SelectAll; SelectAll in the columns mode uses the 10 columns
// instead.
CDataGridSelection Make(const Ranges& ranges, int rows = 20) {
    CDataGridSelection s;
    s.SetCounts(10, rows);
    for (const auto& r : ranges)
        s.AppendRange(r);
    return s;
}

// name becomes the test name; op runs on the selection built from before, and after is the full
// expected range list.
struct Case {
    std::string name;
    Ranges before;
    std::function<void(CDataGridSelection&)> op;
    Ranges after;
};

class SelectionCases : public ::testing::TestWithParam<Case> {};

TEST_P(SelectionCases, GivesTheExpectedRanges) {
    const Case& c = GetParam();
    CDataGridSelection s = Make(c.before);
    c.op(s);
    EXPECT_EQ(s.Ranges(), c.after);
}

// Toggle splits a range around a selected index and joins neighbours across an unselected one:
// toggling 8 between {3, 7} and {9, 12} gives {3, 12}. SelectRange swallows or bridges the ranges
// it meets. In the Invert lambdas, the comma runs SetCounts first, so {0, 2} over 5 rows becomes
// {3, 4}. Setting the mode the selection already has keeps its ranges, while another mode empties
// them.
INSTANTIATE_TEST_SUITE_P(
    Operations, SelectionCases,
    ::testing::Values(
        Case{"ToggleIntoEmpty", {}, [](auto& s) { s.Toggle(4); }, {{4, 4}}},
        Case{"ToggleSplits", {{3, 7}}, [](auto& s) { s.Toggle(5); }, {{3, 4}, {6, 7}}},
        Case{"ToggleSplitTwiceRestores", {{3, 7}},
             [](auto& s) {
                 s.Toggle(5);
                 s.Toggle(5);
             },
             {{3, 7}}},
        Case{"ToggleMergesNeighbours", {{3, 7}, {9, 12}}, [](auto& s) { s.Toggle(8); }, {{3, 12}}},
        Case{"ToggleRemovesSingle", {{3, 3}, {6, 8}}, [](auto& s) { s.Toggle(3); }, {{6, 8}}},
        Case{"ToggleTrimsStart", {{3, 7}}, [](auto& s) { s.Toggle(3); }, {{4, 7}}},
        Case{"ToggleTrimsEnd", {{3, 7}}, [](auto& s) { s.Toggle(7); }, {{3, 6}}},
        Case{"ToggleExtendsFirstDown", {{3, 7}}, [](auto& s) { s.Toggle(2); }, {{2, 7}}},
        Case{"ToggleInsertsAtFront", {{3, 7}}, [](auto& s) { s.Toggle(0); }, {{0, 0}, {3, 7}}},
        Case{"ToggleExtendsLastUp", {{3, 7}}, [](auto& s) { s.Toggle(8); }, {{3, 8}}},
        Case{"ToggleAppends", {{3, 7}}, [](auto& s) { s.Toggle(10); }, {{3, 7}, {10, 10}}},
        Case{"ToggleExtendsNextDown", {{1, 2}, {6, 7}}, [](auto& s) { s.Toggle(5); },
             {{1, 2}, {5, 7}}},
        Case{"ToggleExtendsPreviousUp", {{1, 2}, {6, 7}}, [](auto& s) { s.Toggle(3); },
             {{1, 3}, {6, 7}}},
        Case{"ToggleInsertsBetween", {{1, 2}, {6, 7}}, [](auto& s) { s.Toggle(4); },
             {{1, 2}, {4, 4}, {6, 7}}},
        Case{"RangeIntoEmpty", {}, [](auto& s) { s.SelectRange(5, 8); }, {{5, 8}}},
        Case{"RangeAppends", {{2, 4}}, [](auto& s) { s.SelectRange(10, 12); }, {{2, 4}, {10, 12}}},
        Case{"RangeBridges", {{2, 4}, {9, 12}}, [](auto& s) { s.SelectRange(5, 8); }, {{2, 12}}},
        Case{"RangeSwallows", {{2, 4}, {6, 6}, {8, 9}}, [](auto& s) { s.SelectRange(1, 10); },
             {{1, 10}}},
        Case{"RangeInFrontKeepsOrder", {{10, 12}}, [](auto& s) { s.SelectRange(2, 3); },
             {{2, 3}, {10, 12}}},
        Case{"RangeInsideIsNoChange", {{2, 9}}, [](auto& s) { s.SelectRange(4, 5); }, {{2, 9}}},
        Case{"InvertHead", {{0, 2}}, [](auto& s) { s.SetCounts(10, 5), s.Invert(); }, {{3, 4}}},
        Case{"InvertEmpty", {}, [](auto& s) { s.SetCounts(10, 5), s.Invert(); }, {{0, 4}}},
        Case{"InvertGaps", {{1, 2}, {5, 6}}, [](auto& s) { s.SetCounts(10, 9), s.Invert(); },
             {{0, 0}, {3, 4}, {7, 8}}},
        Case{"InvertFull", {{0, 4}}, [](auto& s) { s.SetCounts(10, 5), s.Invert(); }, {}},
        // An empty grid has no line 0 to add.
        Case{"InvertEmptyGrid", {}, [](auto& s) { s.SetCounts(0, 0), s.Invert(); }, {}},
        Case{"SelectAllRows", {{3, 3}}, [](auto& s) { s.SelectAll(); }, {{0, 19}}},
        Case{"SelectAllColumns", {},
             [](auto& s) {
                 s.SetMode(CDataGridSelection::kModeColumns);
                 s.SelectAll();
             },
             {{0, 9}}},
        Case{"SelectAllEmptyGrid", {},
             [](auto& s) {
                 s.SetCounts(0, 0);
                 s.SelectAll();
             },
             {}},
        Case{"SelectAllNothingSelectable", {},
             [](auto& s) {
                 s.SetMode(CDataGridSelection::kModeNone);
                 s.SelectAll();
             },
             {}},
        Case{"SameModeKeeps", {{1, 2}}, [](auto& s) { s.SetMode(1); }, {{1, 2}}},
        Case{"OtherModeEmpties", {{1, 2}}, [](auto& s) { s.SetMode(0); }, {}}),
    [](const auto& info) { return info.param.name; });

// Iteration walks every index of every range in order, here with column and row both equal to the
// index. The end is {-1, -1}, and GetNext past the end stays there. An empty selection starts at
// the end.
TEST(CDataGridSelection, IteratesEveryIndexThenEnds) {
    CDataGridSelection s = Make({{2, 4}, {7, 7}});
    std::vector<int> seen;
    CDataGridCell cell;
    for (s.GetFirst(cell); cell.row != -1; s.GetNext(cell)) {
        EXPECT_EQ(cell.column, cell.row);
        seen.push_back(cell.row);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 7}));
    s.GetNext(cell);
    EXPECT_EQ(cell, (CDataGridCell{-1, -1}));

    CDataGridSelection empty;
    empty.GetFirst(cell);
    EXPECT_EQ(cell, (CDataGridCell{-1, -1}));
}

// GetCount counts indices, not ranges: 3 + 1 = 4. In the rows mode only a cell's row decides
// membership. In kModeNone, no cell counts as selected, even after a range is appended.
TEST(CDataGridSelection, CountsAndMembershipFollowTheMode) {
    CDataGridSelection s = Make({{2, 4}, {9, 9}});
    EXPECT_EQ(s.GetCount(), 4);
    EXPECT_TRUE(s.IsSelected(3));
    EXPECT_FALSE(s.IsSelected(5));
    EXPECT_FALSE(s.IsSelected(1));
    // Rows: the row coordinate decides.
    EXPECT_TRUE(s.IsCellSelected({0, 9}));
    EXPECT_FALSE(s.IsCellSelected({9, 0}));
    s.SetMode(CDataGridSelection::kModeNone);
    s.AppendRange({0, 5});
    EXPECT_FALSE(s.IsCellSelected({1, 1}));
}

} // namespace
