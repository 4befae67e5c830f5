// Burn selected jobs first (21042) and the runs, through the main frame, on the simulated engraver
// of protocol type 2 and 4: the run after an intermediate plate, a job asked for again in the run
// that burnt it, and the command while the engraver still burns a plate it holds whole.
#include "PlatesOnEngraver.h"

#include "foundation/QLLangIni.h"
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

// Plates of two windows on the engraver of the protocol type the test is given.
class IntermediateRun : public PlatesOnEngraver, public ::testing::WithParamInterface<int> {
protected:
    int Type() const override { return GetParam(); }

    // "Door sign" of that many rows started, and while it burns "Name tag" of another window
    // asked for first.
    void TagFirstWhileTheSignBurns(int signRows) {
        ASSERT_NO_FATAL_FAILURE(Start());
        AddPlate("Door sign", signRows, 10000, 10000);
        AddPlate("Name tag", kRows, 30000, 20000);
        ASSERT_FALSE(HasFailure());
        ASSERT_NO_FATAL_FAILURE(StartPlate(plates[0]));
        ASSERT_NO_FATAL_FAILURE(UntilBurning(plates[0]));
        ASSERT_NO_FATAL_FAILURE(AskFirst(plates[1]));
    }
};

// --- The run after an intermediate plate. ----------------------------------------------------

using IntermediateNextRun = IntermediateRun;

// "Name tag" of another window went as an intermediate plate of a run. Once that run has ended
// its job drags like any other, and asked for first in the next run (without a reset: it is done)
// it is burnt again, once, with no word of a plate that began it.
TEST_P(IntermediateNextRun, TheJobDragsAndIsBurntOnceWhenAskedForAgain) {
    ASSERT_NO_FATAL_FAILURE(TagFirstWhileTheSignBurns(kRows));
    Plate &sign = plates[0], &tag = plates[1];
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

// --- A job asked for again in the run that burnt it. -----------------------------------------

using IntermediateAskedAgain = IntermediateRun;

// "Name tag" of another window went as an intermediate plate of the run that "Door sign" still
// burns. Asked for again in that run, it is not burnt a second time, and the operator is told so:
// an intermediate plate of the run has burnt it (not that the running plate has begun it).
TEST_P(IntermediateAskedAgain, TheOperatorIsToldThatTheRunHasBurntItAlready) {
    ASSERT_NO_FATAL_FAILURE(TagFirstWhileTheSignBurns(kLongRows));
    Plate &sign = plates[0], &tag = plates[1];
    // Until the intermediate plate has burnt "Name tag" and handed back to "Door sign".
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tag.job->IsProcessed() && Burning(sign); }, kRunDeadlineMs));
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(AskFirst(tag));
    const QLLangIni& lang = TheLangIni();
    EXPECT_EQ(boxes,
              std::vector<std::string>{
                  QLLangIniFill(lang.GetText("INFOS", "I_INTERMEDIATE_JOBS_BURNT"), {"Name tag"}) +
                  "\n\n" + lang.GetText("INFOS", "I_INTERMEDIATE_NOT_PREPARED")});
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    const Burnt burnt = Arrived();
    EXPECT_EQ(Logged(), (std::vector<std::string>{"Name tag", "Door sign"}));

    boxes.clear();
    const Burnt expected = Together({Alone(sign), Alone(tag)});
    EXPECT_EQ(burnt.lines, expected.lines);
    EXPECT_EQ(burnt.overlaps, 0);
    EXPECT_TRUE(burnt.picture == expected.picture);
    if (!(burnt.picture == expected.picture))
        Save(burnt, "asked-again");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(Types, IntermediateAskedAgain, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// --- The plate sent whole while the engraver still burns it. ---------------------------------

using IntermediateAllSent = IntermediateRun;

// The engraver takes the whole plate "Door sign" into its buffer and burns it slowly; the
// operator pauses it and asks for "Name tag" of another window first. Nothing can go before the
// rest the engraver holds, and the operator is told so; the plate burns on as sent alone once
// the engraver goes on, and the next run is "Name tag" alone.
TEST_P(IntermediateAllSent, TheOperatorIsToldThatTheEngraverHoldsTheRest) {
    kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
    config.drainBytesPerSecond = 1500;
    ASSERT_NO_FATAL_FAILURE(Start(config));
    AddPlate("Door sign", kRows, 10000, 10000);
    AddPlate("Name tag", kRows, 30000, 20000);
    ASSERT_FALSE(HasFailure());
    Plate &sign = plates[0], &tag = plates[1];
    ASSERT_NO_FATAL_FAILURE(StartPlate(sign));
    // Everything went to the engraver, which still burns.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return frame->GetTransState() == KX_TransState::Idle &&
                   !sim->With([](kxsim::SimEngraver& e) { return e.owesOutput(); });
        },
        kRunDeadlineMs));
    ASSERT_TRUE(sim->With([](kxsim::SimEngraver& e) { return e.busy(); }));
    ASSERT_NO_FATAL_FAILURE(Pause());
    ASSERT_NO_FATAL_FAILURE(AskFirst(tag));
    const QLLangIni& lang = TheLangIni();
    EXPECT_EQ(boxes,
              std::vector<std::string>{lang.GetText("INFOS", "I_INTERMEDIATE_ALL_SENT") + " " +
                                       lang.GetText("INFOS", "I_INTERMEDIATE_NOT_PREPARED")});
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(GoOn());
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !sim->With([](kxsim::SimEngraver& e) { return e.busy(); }); },
                        kRunDeadlineMs));
    const Burnt burnt = Arrived();
    EXPECT_EQ(Logged(), std::vector<std::string>{"Door sign"});
    // The plates sent alone go at the usual pace.
    sim->With([](kxsim::SimEngraver& e) { e.config().drainBytesPerSecond = 20000; });

    KX_JobRect tagRect;
    tag.job->GetRect(tagRect);
    const Burnt tagAlone = Alone(tag);
    EXPECT_TRUE(Blank(Without(tagAlone.picture, tagRect)))
        << "the next run burnt more than \"Name tag\"";
    const Burnt expected = Alone(sign);
    EXPECT_EQ(burnt.lines, expected.lines);
    EXPECT_TRUE(burnt.picture == expected.picture);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(Types, IntermediateAllSent, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

} // namespace
