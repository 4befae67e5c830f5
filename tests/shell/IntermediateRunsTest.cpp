// Burn selected jobs first (21042) and the runs, through the main frame, on the simulated engraver
// of protocol type 2 and 4: the run after an intermediate plate.
#include "PlatesOnEngraver.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobsui/CPlatteView.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx_cmd;
using namespace kxplates;

namespace {

// --- The run after an intermediate plate. ----------------------------------------------------

class IntermediateNextRun : public PlatesOnEngraver, public ::testing::WithParamInterface<int> {
protected:
    int Type() const override { return GetParam(); }
};

// "Name tag" of another window went as an intermediate plate of a run. Once that run has ended
// its job drags like any other, and asked for first in the next run (without a reset: it is done)
// it is burnt again, once, with no word of a plate that began it.
TEST_P(IntermediateNextRun, TheJobDragsAndIsBurntOnceWhenAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    AddPlate("Door sign", kRows, 10000, 10000);
    AddPlate("Name tag", kRows, 30000, 20000);
    ASSERT_FALSE(HasFailure());
    Plate &sign = plates[0], &tag = plates[1];
    ASSERT_NO_FATAL_FAILURE(StartPlate(sign));
    ASSERT_NO_FATAL_FAILURE(UntilBurning(sign));
    ASSERT_NO_FATAL_FAILURE(AskFirst(tag));
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    ASSERT_EQ(Logged(), (std::vector<std::string>{"Name tag", "Door sign"}));

    // Dragged by the mouse in its window, down and right by 40 pixels.
    ASSERT_NO_FATAL_FAILURE(Activate(tag));
    CPlatteView& view = tag.window->GetView();
    KX_JobRect r;
    tag.job->GetRect(r);
    const KX_COORD before = tag.job->GetPosition();
    const QPoint from = view.GetScaledDC().RectToDevice(r).center() - view.GetScrollPosition();
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view.viewport(), from + QPoint(20, 20));
    QTest::mouseMove(view.viewport(), from + QPoint(40, 40));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 40));
    EXPECT_GT(tag.job->GetPosition().x, before.x) << "the job did not move";
    EXPECT_GT(tag.job->GetPosition().y, before.y) << "the job did not move";

    // The next run: "Door sign" reset and started, "Name tag" asked for first as it is.
    ASSERT_NO_FATAL_FAILURE(ResetJobs(sign));
    ASSERT_NO_FATAL_FAILURE(StartPlate(sign));
    ASSERT_NO_FATAL_FAILURE(UntilBurning(sign));
    ASSERT_NO_FATAL_FAILURE(AskFirst(tag));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    const Burnt burnt = Arrived();
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{"Name tag", "Door sign", "Name tag", "Door sign"}));

    const Burnt expected = Together({Alone(sign), Alone(tag)});
    EXPECT_EQ(burnt.lines, expected.lines);
    EXPECT_EQ(burnt.overlaps, 0);
    EXPECT_TRUE(burnt.picture == expected.picture);
    if (!(burnt.picture == expected.picture))
        Save(burnt, "next-run");
}

INSTANTIATE_TEST_SUITE_P(Types, IntermediateNextRun, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

} // namespace
