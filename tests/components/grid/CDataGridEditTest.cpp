/*
 * Tests in-place editing in a grid of 6 rows and 4 columns, meaning 5 data rows and 3 data
 * columns. The source's BeginEdit, EndEdit, GetEditor and its ended list let each test see when an
 * editor opens, where it sits, what text it holds and whether its text was kept. Cell (c, r) of
 * the harness spans x 100(c+1) and y 20(r+1) and holds the text "r<row>c<column>". Editing is
 * driven both by real clicks and keys and by calling BeginEdit directly.
 */
#include "GridTestSource.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace DataGrid;

namespace {

// Data cells of columns 1 and 2 are editable.
struct EditHarness : GridHarness<> {
    EditHarness() : GridHarness<>(6, 4) {
        // Row -1 is the header row, so header cells and column 0 never count as editable, and Tab
        // never lands on them.
        source->editable = [](int column, int row) {
            return row >= 0 && (column == 1 || column == 2);
        };
    }
    CDataGridEdit* Editor() const { return source->GetEditor(); }
};

TEST(CDataGridEdit, ClickOnAnEditableCellOpensTheEditorOverIt) {
    EditHarness h;
    // The click falls 30 pixels left of the cell's centre and still opens the editor exactly over
    // the cell.
    QTest::mouseClick(h.vp(), Qt::LeftButton, {}, h.Centre(1, 2) + QPoint(-30, 0));
    CDataGridEdit* editor = h.Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(h.grid->IsEditing());
    EXPECT_EQ(editor->objectName(), "128");
    // Column 1 starts at x 200 and row 2 at y 60, and the cell is 100 by 20 pixels.
    EXPECT_EQ(editor->geometry(), QRect(200, 60, 100, 20));
    EXPECT_EQ(editor->text(), "r2c1");
    // The click point does not stop the whole text being selected.
    EXPECT_EQ(editor->selectedText(), "r2c1");
    EXPECT_TRUE(editor->hasFocus());
}

TEST(CDataGridEdit, APressElsewhereEndsTheEditKeepingTheText) {
    EditHarness h;
    QTest::mouseClick(h.vp(), Qt::LeftButton, {}, h.Centre(1, 2));
    QTest::mouseClick(h.vp(), Qt::LeftButton, {}, h.Centre(0, 4));
    // The press on another cell ends the open edit first, keeping its text, before anything else
    // is reported.
    ASSERT_FALSE(h.source->ended.empty());
    EXPECT_EQ(h.source->ended.front(), (GridTestSource::Ended{1, 2, true}));
    EXPECT_FALSE(h.grid->IsEditing());
    EXPECT_EQ(h.Editor(), nullptr);
}

TEST(CDataGridEdit, TabWalksTheEditableCellsAndWraps) {
    EditHarness h;
    // Cell (2, 4) is the last editable cell, with columns 1 and 2 of rows 0..4 editable.
    h.grid->SetCurrentCell({2, 4}, false, false, true, false);
    h.source->BeginEdit(2, 4, {-1, -1});
    QTest::keyClick(h.Editor(), Qt::Key_Tab); // last editable cell: back to the first
    EXPECT_EQ(h.grid->GetCurrentCell(), (CDataGridCell{1, 0}));
    ASSERT_NE(h.Editor(), nullptr);
    EXPECT_EQ(h.Editor()->text(), "r0c1");
    QTest::keyClick(h.Editor(), Qt::Key_Backtab);
    EXPECT_EQ(h.grid->GetCurrentCell(), (CDataGridCell{2, 4}));
    // Inside the editor, Up and Down step to the previous and next editable cell as Backtab and
    // Tab do, so Up from (2, 4) reaches (1, 4).
    QTest::keyClick(h.Editor(), Qt::Key_Up);
    EXPECT_EQ(h.grid->GetCurrentCell(), (CDataGridCell{1, 4}));
    QTest::keyClick(h.Editor(), Qt::Key_Down);
    EXPECT_EQ(h.grid->GetCurrentCell(), (CDataGridCell{2, 4}));
    // Each of the four moves ended one edit before opening the next.
    EXPECT_EQ(h.source->ended.size(), 4u);
}

TEST(CDataGridEdit, WithOneEditableCellTabStays) {
    EditHarness h;
    h.source->editable = [](int column, int row) { return column == 1 && row == 3; };
    h.grid->SetCurrentCell({1, 3}, false, false, true, false);
    h.source->BeginEdit(1, 3, {-1, -1});
    // With (1, 3) the only editable cell, Tab finds no other cell, so the edit neither ends nor
    // moves and the editor stays open.
    QTest::keyClick(h.Editor(), Qt::Key_Tab);
    EXPECT_EQ(h.grid->GetCurrentCell(), (CDataGridCell{1, 3}));
    EXPECT_TRUE(h.source->ended.empty());
    ASSERT_NE(h.Editor(), nullptr);
}

TEST(CDataGridEdit, NextEditCellRunsAlongTheLineFirst) {
    EditHarness h; // 3 data columns, 5 data rows, rows selected
    CDataGridCell next;
    // The search runs along the line first: from (1, 0) forward it reaches (2, 0), and from (2, 0)
    // it wraps to (1, 1). Searching backward from (1, 1) returns to (2, 0).
    h.source->GetNextEditCell(next, 1, 0, true);
    EXPECT_EQ(next, (CDataGridCell{2, 0}));
    h.source->GetNextEditCell(next, 2, 0, true);
    EXPECT_EQ(next, (CDataGridCell{1, 1}));
    h.source->GetNextEditCell(next, 1, 1, false);
    EXPECT_EQ(next, (CDataGridCell{2, 0}));
    // A start outside the table finds the first editable cell and never loops.
    h.source->GetNextEditCell(next, 40, 40, true);
    EXPECT_TRUE(h.source->IsCellEditable(next.column, next.row));
    h.source->editable = nullptr;
    // With no editable cell at all the search stops and gives back the start cell unchanged.
    h.source->GetNextEditCell(next, 40, 40, true);
    EXPECT_EQ(next, (CDataGridCell{40, 40}));
}

TEST(CDataGridEdit, BeginEditEndsAnEditStillOpen) {
    EditHarness h;
    h.source->BeginEdit(1, 1, {-1, -1});
    h.Editor()->setText("typed");
    // Opening a second edit while one is open ends the first with its typed text kept.
    h.source->BeginEdit(2, 3, {-1, -1});
    ASSERT_EQ(h.source->ended.size(), 1u);
    EXPECT_EQ(h.source->ended[0], (GridTestSource::Ended{1, 1, true}));
    // Deferred deletions are delivered first, so the child count sees only the editors still
    // alive: just the new one, holding "r3c2".
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(h.vp()->findChildren<CDataGridEdit*>().size(), 1);
    EXPECT_EQ(h.Editor()->text(), "r3c2");
}

TEST(CDataGridEdit, LosingTheFocusEndsTheEditWithoutTakingIt) {
    EditHarness h;
    QLineEdit other(&h.window);
    other.show();
    h.source->BeginEdit(1, 1, {-1, -1});
    // Moving the focus to another widget ends the edit with false, so the typed text is not taken.
    other.setFocus();
    ASSERT_EQ(h.source->ended.size(), 1u);
    EXPECT_EQ(h.source->ended[0], (GridTestSource::Ended{1, 1, false}));
    EXPECT_FALSE(h.grid->IsEditing());
}

TEST(CDataGridEdit, OwnEditorOnlySetsTheEditingFlag) {
    EditHarness h;
    // When the source supplies its own editor, the grid only marks itself editing and creates no
    // CDataGridEdit.
    h.source->ownEditor = [](int, int) { return true; };
    h.source->BeginEdit(1, 1, {-1, -1});
    EXPECT_TRUE(h.grid->IsEditing());
    EXPECT_EQ(h.Editor(), nullptr);
    h.source->EndEdit(1, 1, true);
    EXPECT_FALSE(h.grid->IsEditing());
}

TEST(CDataGridEdit, HeaderCellsEditInsideTheButton) {
    EditHarness h;
    h.source->BeginEdit(-1, 2, {-1, -1});
    ASSERT_NE(h.Editor(), nullptr);
    // The header cell of row 2 spans x 0..99 and y 60..79, and its editor sits 2 pixels inside the
    // button's edge on every side, giving 96 by 16.
    EXPECT_EQ(h.Editor()->geometry(), QRect(2, 62, 96, 16));
    EXPECT_EQ(h.Editor()->GetColor(), h.grid->palette().color(QPalette::Button));
}

TEST(CDataGridEdit, TheEditedCellIsPaintedWithoutHighlight) {
    EditHarness h;
    h.grid->SetCurrentCell({1, 2}, false, false, true, false);
    h.source->BeginEdit(1, 2, {-1, -1});
    // The drawn list is cleared so that only the paint done by grab() is inspected.
    h.source->drawn.clear();
    (void)h.grid->grab();
    int editedState = -1, neighbourState = -1;
    for (const auto& d : h.source->drawn) {
        if (d.column == 1 && d.row == 2)
            editedState = d.state;
        if (d.column == 2 && d.row == 2)
            neighbourState = d.state;
    }
    // The edited cell gets the editing state on top of the selected state its row gives, while the
    // neighbour in the same selected row gets only the selected state.
    EXPECT_EQ(editedState, kStateSelected | kStateEditing);
    EXPECT_EQ(neighbourState, kStateSelected);
}

} // namespace
