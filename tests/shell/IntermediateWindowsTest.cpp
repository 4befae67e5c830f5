// Burn selected jobs first (21042) across plate windows, through the main frame, on the
// simulated engraver of protocol type 2 and 4: a window closed while its intermediate plate
// waits, runs or was interrupted by another; a second intermediate plate asked for before the
// first was taken over.
#include "PlatesOnEngraver.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "shellcore/KX_CommandIds.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx_cmd;
using namespace kxplates;

namespace {

// --- A window closed while an intermediate plate waits, runs or was interrupted. -------------

enum class ClosedWhile { Waiting, Running, Interrupted };

struct CloseCase {
    int type;
    ClosedWhile when;
    bool runningPlate; // the window of the plate started, else of the intermediate plate
};

std::string CaseName(const CloseCase& c) {
    const char* when = c.when == ClosedWhile::Waiting   ? "Waiting"
                       : c.when == ClosedWhile::Running ? "Running"
                                                        : "Interrupted";
    return std::string(c.runningPlate ? "PlateWindow" : "IntermediateWindow") + when + "Type" +
           std::to_string(c.type);
}

class IntermediateWindowClosed : public PlatesOnEngraver,
                                 public ::testing::WithParamInterface<CloseCase> {
protected:
    int Type() const override { return GetParam().type; }
};

// The plate "Door sign" runs; the job of the window "Name tag" is asked for first, and a window
// closes while that intermediate plate waits (held by the engraver's pause, pressed while the
// long plate is still being sent), while it burns, or while "Badge" of a third window, asked for
// then, interrupts it: the intermediate plate's window, or the running plate's. What the closed
// window asked for goes with it; the plates of the open windows burn whole, each line once, and
// the run ends by itself; the next run goes as usual.
TEST_P(IntermediateWindowClosed, TheOtherWindowsPlatesBurnWholeAndTheRunEnds) {
    const CloseCase& c = GetParam();
    const bool waiting = c.when == ClosedWhile::Waiting;
    ASSERT_NO_FATAL_FAILURE(Start(!waiting));
    AddPlate("Door sign", waiting ? kLongRows : kRows, 10000, 10000);
    AddPlate("Name tag", kLongRows, 30000, 20000);
    AddPlate("Badge", kLongRows, 45000, 15000);
    ASSERT_FALSE(HasFailure());
    Plate &sign = plates[0], &tag = plates[1], &badge = plates[2];
    Plate& closing = c.runningPlate ? sign : tag;
    KX_JobRect closedRect;
    closing.job->GetRect(closedRect);

    ASSERT_NO_FATAL_FAILURE(StartPlate(sign));
    ASSERT_NO_FATAL_FAILURE(UntilBurning(sign));
    switch (c.when) {
    case ClosedWhile::Waiting:
        // Paused, the controller takes nothing over until the engraver goes on.
        ASSERT_NO_FATAL_FAILURE(Pause());
        ASSERT_NO_FATAL_FAILURE(AskFirst(tag));
        ASSERT_NO_FATAL_FAILURE(Close(closing));
        ASSERT_NO_FATAL_FAILURE(GoOn());
        break;
    case ClosedWhile::Running:
        ASSERT_NO_FATAL_FAILURE(AskFirst(tag));
        ASSERT_NO_FATAL_FAILURE(UntilBurning(tag));
        ASSERT_NO_FATAL_FAILURE(Close(closing));
        break;
    case ClosedWhile::Interrupted:
        ASSERT_NO_FATAL_FAILURE(AskFirst(tag));
        ASSERT_NO_FATAL_FAILURE(UntilBurning(tag));
        ASSERT_NO_FATAL_FAILURE(AskFirst(badge));
        ASSERT_NO_FATAL_FAILURE(UntilBurning(badge));
        ASSERT_NO_FATAL_FAILURE(Close(closing));
        break;
    }
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    const Burnt burnt = Arrived();
    // The window's one question, whether to save its plate, answered No; nothing else.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Save changes to ", 0), 0u) << boxes[0];
    // Each plate logged as it ended, but the closed window's.
    std::vector<std::string> logged;
    std::vector<const Plate*> whole;
    if (c.when == ClosedWhile::Interrupted)
        whole.push_back(&badge);
    whole.push_back(c.runningPlate ? &tag : &sign);
    for (const Plate* p : whole)
        logged.push_back(p->name);
    EXPECT_EQ(Logged(), logged);

    // The next runs, each plate of an open window alone.
    std::vector<Burnt> alone;
    for (const Plate* p : whole)
        alone.push_back(Alone(*p));
    const Burnt expected = Together(alone);
    EXPECT_EQ(burnt.overlaps, 0);
    // Of the closed window's job nothing, or what it had burnt when its window closed.
    const QImage others = Without(burnt.picture, closedRect);
    if (waiting && !c.runningPlate) {
        EXPECT_EQ(burnt.lines, expected.lines);
        EXPECT_TRUE(burnt.picture == expected.picture);
    } else {
        EXPECT_FALSE(others == burnt.picture) << "nothing of the closed window's job burnt";
        const int closedRows = c.runningPlate && !waiting ? kRows : kLongRows;
        EXPECT_LT(burnt.lines, expected.lines + closedRows)
            << "the closed window's job burnt whole";
    }
    EXPECT_TRUE(others == Without(expected.picture, closedRect));
    if (!(others == Without(expected.picture, closedRect)))
        Save(burnt, "window-closed-" + CaseName(c));
}

INSTANTIATE_TEST_SUITE_P(Cases, IntermediateWindowClosed,
                         ::testing::Values(CloseCase{2, ClosedWhile::Waiting, false},
                                           CloseCase{4, ClosedWhile::Waiting, false},
                                           CloseCase{2, ClosedWhile::Running, false},
                                           CloseCase{4, ClosedWhile::Running, false},
                                           CloseCase{2, ClosedWhile::Interrupted, false},
                                           CloseCase{4, ClosedWhile::Interrupted, false},
                                           CloseCase{2, ClosedWhile::Waiting, true},
                                           CloseCase{4, ClosedWhile::Waiting, true},
                                           CloseCase{2, ClosedWhile::Running, true},
                                           CloseCase{4, ClosedWhile::Running, true}),
                         [](const auto& info) { return CaseName(info.param); });

// --- A second intermediate plate asked for before the first was taken over. ------------------

struct SecondCase {
    int type;
    bool otherWindow; // the second one of a third window, else of the first one's window
};

class SecondIntermediatePlate : public PlatesOnEngraver,
                                public ::testing::WithParamInterface<SecondCase> {
protected:
    int Type() const override { return GetParam().type; }
};

// While "Door sign" runs, the operator asks for "Name tag" of another window first, and at once,
// before the controller took that over, for "Badge", of a third window or of the same one. Both
// are burnt, one after the other in the order asked, then the rest of the running plate: every
// job once, as each plate sent alone.
TEST_P(SecondIntermediatePlate, BurnsAfterTheFirstAndEveryJobOnce) {
    ASSERT_NO_FATAL_FAILURE(Start());
    AddPlate("Door sign", kRows, 10000, 10000);
    AddPlate("Name tag", kRows, 30000, 20000);
    if (GetParam().otherWindow)
        AddPlate("Badge", kRows, 45000, 15000);
    else
        AddJob(plates[1], "Badge", kRows, 45000, 15000);
    ASSERT_FALSE(HasFailure());
    Plate &sign = plates[0], &tag = plates[1];
    Plate& badgePlate = GetParam().otherWindow ? plates[2] : tag;
    KX_Job* badge = Job(badgePlate, "Badge");
    // From one window the two go as one intermediate plate, in the plate's order.
    std::vector<std::string> order = {"Name tag", "Badge"};
    if (!GetParam().otherWindow && tag.doc->GetJobs().GetAt(0) == badge)
        std::swap(order[0], order[1]);

    ASSERT_NO_FATAL_FAILURE(StartPlate(sign));
    ASSERT_NO_FATAL_FAILURE(UntilBurning(sign));
    ASSERT_NO_FATAL_FAILURE(AskFirst(tag));
    ASSERT_NO_FATAL_FAILURE(AskFirst(badgePlate, {badge}));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    const Burnt burnt = Arrived();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(Logged(), (std::vector<std::string>{order[0], order[1], "Door sign"}));

    std::vector<Burnt> alone = {Alone(sign), Alone(tag)};
    if (GetParam().otherWindow)
        alone.push_back(Alone(plates[2]));
    const Burnt expected = Together(alone);
    EXPECT_EQ(burnt.lines, expected.lines);
    EXPECT_EQ(burnt.overlaps, 0);
    EXPECT_TRUE(burnt.picture == expected.picture);
    if (!(burnt.picture == expected.picture))
        Save(burnt,
             std::string("second-intermediate-") + (GetParam().otherWindow ? "other" : "same"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondIntermediatePlate,
                         ::testing::Values(SecondCase{2, true}, SecondCase{4, true},
                                           SecondCase{2, false}, SecondCase{4, false}),
                         [](const auto& info) {
                             return std::string(info.param.otherWindow ? "OtherWindow"
                                                                       : "SameWindow") +
                                    "Type" + std::to_string(info.param.type);
                         });

} // namespace
