/*
 * Tests drag and drop between grids. DraggingGrid replaces the real drag loop with a scripted walk
 * of pointer points, so a press followed by a move inside the grid starts a drag whose answers are
 * recorded: the effect, the drop position and the y of the tracking line. Parameterised cases
 * check where a block of the grid's own rows may land. The other tests check that a small move is
 * a click, that a refusing source gets a selection drag instead, that drags from another grid or
 * plain text are refused, and that drops stay off until registered.
 */
#include "GridTestSource.h"

#include <QDrag>
#include <QMimeData>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace DataGrid;

namespace {

// Plays the drop side of a drag: while the drag runs, the pointer visits the given points
// and the grid's answers are recorded.
class DraggingGrid : public CDataGrid {
public:
    using CDataGrid::CDataGrid;
    struct Answer {
        int effect;
        int position;
        int trackingY; // where the line marking the drop place is drawn, -1 none
        bool operator==(const Answer&) const = default;
    };
    std::vector<QPoint> visit;
    std::vector<Answer> answers;
    int drags = 0;

protected:
    // Called from inside the mouse move that starts the drag, so the drag has ended by the time
    // that event returns. The first point gets the enter call and each later point the over call,
    // as a real drag delivers them, and the leave at the end closes the drag.
    void ExecDrag(QDrag& drag) override {
        ++drags;
        bool first = true;
        for (const QPoint& p : visit) {
            const int effect =
                first ? OnDragEnter(drag.mimeData(), {}, p) : OnDragOver(drag.mimeData(), {}, p);
            first = false;
            // Each answer is read right after its event, so it shows exactly what that event left
            // behind.
            answers.push_back({effect, GetDropPosition(), GetTrackingPoint().y()});
        }
        OnDragLeave();
    }
};

constexpr int kNone = kNoDropPosition;

struct DropCase {
    const char* name;
    std::vector<int> selectedRows;
    int overRow; // -1: the header row
    DraggingGrid::Answer expected;
};

class DropPositions : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropPositions, OfTheGridsOwnBlock) {
    const DropCase& c = GetParam();
    GridHarness<DraggingGrid> h(21, 4);
    h.source->canDrag = true;
    // With the current row kept out of the selection, only the rows picked next are selected.
    h.grid->SetSelectCurrent(false);
    for (int row : c.selectedRows)
        h.grid->Select(row);
    const QPoint press = h.Centre(0, c.selectedRows.front());
    // With a single point the drag sends only the enter call, so each case checks the answer to
    // entering.
    h.grid->visit = {h.Centre(0, c.overRow)};
    QTest::mousePress(h.vp(), Qt::LeftButton, {}, press);
    // A 4-pixel move is one past the 3-pixel click tolerance, so this move starts the drag.
    SendMouse(h.vp(), QEvent::MouseMove, press + QPoint(0, 4), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(h.grid->drags, 1);
    ASSERT_EQ(h.grid->answers.size(), 1u);
    EXPECT_EQ(h.grid->answers[0], c.expected);
}

// Rows are 20 pixels high below a 20-pixel header row, so the tracking line for drop position p
// lies at y 20 + 20p. Moving block 2..4 down over row 7 drops after that row at 8, y 180, and
// moving it up over row 1 drops before that row at 1, y 40. Over row 5, just past the block, the
// position is 6, y 140, and over the header it is 0, y 20. Over the block's own rows, or with a
// selection that has a gap, the answer is effect 0, no position and no line.
INSTANTIATE_TEST_SUITE_P(
    Grid, DropPositions,
    ::testing::Values(DropCase{"DownAfterTheLineUnderThePointer", {2, 3, 4}, 7, {2, 8, 180}},
                      DropCase{"UpBeforeTheLineUnderThePointer", {2, 3, 4}, 1, {2, 1, 40}},
                      DropCase{"OwnPlaceIsNoDrop", {2, 3, 4}, 3, {0, kNone, -1}},
                      DropCase{"JustAfterTheBlock", {2, 3, 4}, 5, {2, 6, 140}},
                      DropCase{"OverTheHeaderToTheTop", {2, 3, 4}, -1, {2, 0, 20}},
                      DropCase{"SelectionWithAGap", {2, 5}, 8, {0, kNone, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CDataGridDrag, PressAndReleaseOnASelectedLineIsAClick) {
    GridHarness<DraggingGrid> h;
    h.source->canDrag = true;
    h.grid->GoToRow(3, false);
    const QPoint at = h.Centre(1, 3);
    QTest::mousePress(h.vp(), Qt::LeftButton, {}, at);
    // A move of 3 pixels on each axis stays within the click tolerance, so no drag starts and the
    // release reports one click on cell (1, 3).
    SendMouse(h.vp(), QEvent::MouseMove, at + QPoint(3, -3), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(h.vp(), Qt::LeftButton, {}, at + QPoint(3, -3));
    EXPECT_EQ(h.grid->drags, 0);
    EXPECT_EQ(std::count(h.source->mouse.begin(), h.source->mouse.end(),
                         GridTestSource::Event{1, 3, kMouseClick}),
              1);
}

TEST(CDataGridDrag, NoDragWhereTheSourceRefuses) {
    GridHarness<DraggingGrid> h;
    h.grid->GoToRow(3, false);
    const QPoint at = h.Centre(1, 3);
    QTest::mousePress(h.vp(), Qt::LeftButton, {}, at);
    // canDrag stays false, so moving 20 pixels down from the centre of row 3 extends the selection
    // instead, and the current row follows the pointer into row 4.
    SendMouse(h.vp(), QEvent::MouseMove, at + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(h.vp(), Qt::LeftButton, {}, at + QPoint(0, 20));
    EXPECT_EQ(h.grid->drags, 0);
    EXPECT_EQ(h.grid->GetCurrentRow(), 4); // a drag selection instead
}

TEST(CDataGridDrag, OtherDragsAreRefused) {
    GridHarness<DraggingGrid> a;
    GridHarness<DraggingGrid> b;
    // A drag of grid b arriving at grid a.
    QMimeData fromB;
    // The drag format holds the source grid's id as 8 little-endian bytes. GetDragSourceWindow
    // reads it back and fails on data without that format.
    QByteArray id(8, '\0');
    qToLittleEndian<quint64>(b.grid->GridId(), id.data());
    fromB.setData(kDragFormat, id);
    EXPECT_EQ(a.grid->OnDragEnter(&fromB, {}, a.Centre(0, 5)), kDropEffectNone);
    EXPECT_FALSE(a.grid->IsDragFromSelf());
    // IsDragMoved stays true while any drag is over the grid, even a refused one, and only
    // OnDragLeave resets it.
    EXPECT_TRUE(a.grid->IsDragMoved());
    a.grid->OnDragLeave();
    EXPECT_FALSE(a.grid->IsDragMoved());

    QMimeData text;
    text.setText("row");
    EXPECT_EQ(a.grid->OnDragEnter(&text, {}, a.Centre(0, 5)), kDropEffectNone);
    quint64 source = 0;
    EXPECT_FALSE(a.grid->GetDragSourceWindow(&text, source));
    EXPECT_TRUE(a.grid->GetDragSourceWindow(&fromB, source));
    EXPECT_EQ(source, b.grid->GridId());
    EXPECT_FALSE(a.grid->OnDrop(&fromB, kDropEffectMove, 3));
}

TEST(CDataGridDrag, TheGridIsNoDropTargetUntilItsOwnerSaysSo) {
    GridHarness<> h;
    // The viewport accepts no drops until RegisterDropTarget(true) turns that on.
    EXPECT_FALSE(h.vp()->acceptDrops());
    h.grid->RegisterDropTarget(true);
    EXPECT_TRUE(h.vp()->acceptDrops());
}

} // namespace
