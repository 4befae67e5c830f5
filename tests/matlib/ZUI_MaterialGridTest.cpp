// The material grid on its own: clicks without a listener, editability of headers, the
// keep-open windows and the painting of a selected line.
#include "matlib/ZUI_MaterialGrid.h"
#include "components/grid/CDataGridEdit.h"
#include "matlib/ZUI_MaterialGridSource.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records each listener call as one line of text, so a test can compare the whole sequence at
// once. A click carries the grid id, row and column; an ended edit carries its row, column and the
// cell's final text.
struct Recorder : ZUI_GridListener {
    QStringList calls;
    void OnCellClick(int id, int row, int column, ZUI_MaterialGrid&) override {
        calls << QString("click %1 %2 %3").arg(id).arg(row).arg(column);
    }
    void OnRowHeaderClick(int id, int row, int column, ZUI_MaterialGrid&) override {
        calls << QString("row %1 %2 %3").arg(id).arg(row).arg(column);
    }
    void OnEndEdit(int, int row, int column, ZUI_GridCell& cell, ZUI_MaterialGrid&) override {
        calls << QString("end %1 %2 %3").arg(row).arg(column).arg(cell.GetText().c_str());
    }
};

// Builds a 400 by 200 window holding three things: a scroll bar registered as a keep-open window,
// an unregistered line edit beside it, and a grid of 4 rows and 3 columns in the top 120 pixels.
struct GridHarness {
    QWidget window;
    QScrollBar* bar = new QScrollBar(Qt::Horizontal, &window);
    QLineEdit* other = new QLineEdit(&window);
    ZUI_MaterialGrid* grid = new ZUI_MaterialGrid(0, nullptr);

    GridHarness() {
        window.resize(400, 200);
        bar->setGeometry(0, 150, 100, 16);
        other->setGeometry(200, 150, 100, 20);
        grid->Setup(4, 3, &window, QRect(0, 0, 400, 120), true, true, false, false, 1);
        grid->SetDefaultCellSize(1, 18);
        for (int c = 1; c <= 3; ++c)
            grid->SetColumn(c, "T", "k" + ZD_String(c), c == 1 ? 1 : 2, 80, -1, c != 1);
        for (int r = 1; r <= 4; ++r) {
            grid->SetRowHeader(r, "R", "", 1, 60, -1, true);
            // GetTable counts rows and columns from 1. The painting test reads 0x0000FF back as
            // QColor(255, 0, 0), so the low byte is red.
            grid->GetTable().GetCell(r, 1).m_background = 0x0000FF; // red
            grid->GetTable().GetCell(r, 2).SetText("5");
        }
        // Only the scroll bar is registered, so moving the focus to `other` is what ends an edit.
        grid->AddKeepOpenWindow(bar);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    // Takes the numbering the listener reports, with column 0 as the row header. GetCellRect takes
    // column before row, each one lower: row 2, column 1 becomes {0, 1}, and column 0 becomes -1.
    QPoint CellCentre(int row, int column) {
        QRect rect;
        grid->GetCellRect({column - 1, row - 1}, rect);
        return rect.center();
    }
};

TEST(ZUI_MaterialGrid, ClicksWithoutAListenerDoNothing) {
    GridHarness h;
    QTest::mouseClick(h.grid->viewport(), Qt::LeftButton, {}, h.CellCentre(2, 1));
    EXPECT_EQ(h.grid->GetCursorRow(), 0);
    Recorder listener;
    h.grid->SetListener(&listener);
    h.grid->SetGridId(10);
    QTest::mouseClick(h.grid->viewport(), Qt::LeftButton, {}, h.CellCentre(2, 1));
    QTest::mouseClick(h.grid->viewport(), Qt::LeftButton, {}, h.CellCentre(3, 0));
    EXPECT_EQ(listener.calls, (QStringList{"click 10 2 1", "row 10 3 0"}));
    // The cursor follows the last click, which was on the header of row 3.
    EXPECT_EQ(h.grid->GetCursorRow(), 3);
    // The Recorder is destroyed before the harness, so the grid must not keep pointing at it.
    h.grid->SetListener(nullptr);
}

// The source takes column before row, both counted from 0, with -1 for a header. So (1, 0) is
// table row 1, column 2, which SetEditable(false) on GetCell(1, 2) turns off.
TEST(ZUI_MaterialGrid, HeadersAreNeverEditable) {
    GridHarness h;
    ZUI_MaterialGridSource& source = h.grid->GetSource();
    EXPECT_FALSE(source.IsCellEditable(-1, 0));
    EXPECT_FALSE(source.IsCellEditable(1, -1));
    EXPECT_FALSE(source.IsCellEditable(0, 0)); // its column is not editable
    EXPECT_TRUE(source.IsCellEditable(1, 0));
    h.grid->GetTable().GetCell(1, 2).SetEditable(false);
    EXPECT_FALSE(source.IsCellEditable(1, 0));
    EXPECT_EQ(source.GetEditStyle(1, 0), 2); // numbers edit right-aligned
    EXPECT_EQ(source.GetEditStyle(0, 0), 0);
}

// The focus may go to a registered window without ending the edit; anywhere else ends it and
// the text goes into the cell.
TEST(ZUI_MaterialGrid, KeepOpenWindowsLeaveTheEditorOpen) {
    GridHarness h;
    Recorder listener;
    h.grid->SetListener(&listener);
    QTest::mouseClick(h.grid->viewport(), Qt::LeftButton, {}, h.CellCentre(2, 2));
    CDataGridEdit* editor = h.grid->GetInPlaceEdit();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "77");
    h.bar->setFocus();
    EXPECT_EQ(h.grid->GetInPlaceEdit(), editor);
    EXPECT_TRUE(listener.calls.filter("end").isEmpty());
    // The focus goes back to the editor first, so that the move to the unregistered line edit is
    // the one that ends the edit.
    editor->setFocus();
    h.other->setFocus();
    EXPECT_EQ(h.grid->GetInPlaceEdit(), nullptr);
    EXPECT_EQ(listener.calls.filter("end"), QStringList{"end 2 2 77"});
    EXPECT_EQ(h.grid->GetTable().GetCell(2, 2).GetText(), "77");
    h.grid->SetListener(nullptr);
}

// The first column of a selected line keeps its cell colour; the others show the highlight.
TEST(ZUI_MaterialGrid, SelectedLineKeepsTheColourColumn) {
    GridHarness h;
    h.grid->SetSelectCurrent(true);
    // GoToRow counts from 0, so row 1 here is the line that CellCentre(2, ...) finds. Pixels are
    // read 30 pixels left of each centre, still inside the 80-pixel columns.
    h.grid->GoToRow(1, false);
    const QImage img = h.grid->grab().toImage();
    const QPoint first = h.CellCentre(2, 1) + QPoint(-30, 0);
    const QPoint second = h.CellCentre(2, 2) + QPoint(-30, 0);
    const QPoint unselected = h.CellCentre(3, 2) + QPoint(-30, 0);
    EXPECT_EQ(img.pixelColor(first), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(second), h.grid->palette().color(QPalette::Highlight));
    EXPECT_EQ(img.pixelColor(unselected), QColor(Qt::white));
}

} // namespace
