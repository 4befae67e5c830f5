// Where a stop report belongs, through the real status timer, controller and frame against the
// simulated engraver of protocol type 2 and 4. The engraver reports its stop until a new job
// begins, in every answer, also in answers to the frames of a new plate that it has not begun:
// the plate's first frame lost or kept behind a lost frame, or answered before its data were
// read. Such a stop from before the plate never ends it; the engraver's Stop key pressed at any
// of the plate's first frames does, and so does its Stop key once all was sent while some of its
// answers leave out the busy flag.
#include "EngraverStopRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

namespace {

constexpr int kRows = 40;             // a small plate of a few frames of data
constexpr int32_t kWidth = 400;       // pixels a row
constexpr uint32_t kSlowDrain = 1500; // job bytes a second: the small plate burns for seconds
constexpr int kReadMs = 300;          // reading the frame answered first: several ticks

std::string TypeName(const ::testing::TestParamInfo<int>& info) {
    return "Type" + std::to_string(info.param);
}

// The engraver burns what it takes at once, the frame's timer ticks quickly.
class FirstFrames : public EngraverStopRun, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartRun(GetParam(), 0));
    }
    uint64_t Injected() {
        return Sim([](kxsim::SimEngraver& e) { return e.injectedFaults(); });
    }
};

// The engraver's Stop key while nothing runs, then a plate whose first frames meet a fault of
// the line: the engraver answers frames of the plate while it still reports the stop from before.
// The plate burns whole and is logged once; the controller never stops it.
TEST_P(FirstFrames, AStopFromBeforeThePlateNeverEndsIt) {
    const struct {
        const char* what;
        std::function<void(kxsim::SimFaults&)> fault;
    } rows[] = {
        {"its first frame of data lost", [](kxsim::SimFaults& f) { f.loseJobFrame = 1; }},
        {"its second frame of data lost", [](kxsim::SimFaults& f) { f.loseJobFrame = 2; }},
        {"the answer to its first frame lost", [](kxsim::SimFaults& f) { f.dropJobAnswer = 1; }},
        {"the head's move to the origin before it lost",
         [](kxsim::SimFaults& f) {
             f.loseFrames = 1;
             f.which = [](const auto&, const auto& data) { return data.size() > 1; };
         }},
        {"its first frame answered before its data are read",
         [](kxsim::SimFaults& f) {
             f.answerJobStartFirst = true;
             f.jobStartReadMs = kReadMs;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(StopKeyWhileIdle());
        frame->ShowMessage("");
        const uint64_t injected = Injected();
        Sim([&](kxsim::SimEngraver& e) { row.fault(e.faults()); });
        EngraverStopWatch watch(*frame, [this] { return Information(); });
        const uint64_t before = Taken();
        StartPlate(kRows, kWidth);
        BurnsWhole(kRows, before);
        EXPECT_GT(Injected(), injected) << "the fault never hit";
        EXPECT_EQ(watch.states.count(int(KX_TransState::Stopping)), 0u);
        EXPECT_EQ(watch.states.count(int(KX_TransState::Aborting)), 0u);
        EXPECT_EQ(watch.texts.count(Text("I_TRANS_ABORTED")), 0u);
        Sim([](kxsim::SimEngraver& e) { e.faults() = kxsim::SimFaults{}; });
    }
}

// The engraver's Stop key pressed as it took the plate's first, second or third frame of data:
// each run ends (nothing more of it is sent, the abort is told, nothing is logged), though the
// next plate begins while the engraver still reports the stop of the one before. On time, the
// run ends before all of it was sent. With the answer to its first frame lost, or every answer
// late, the engraver's answers may tell nothing of the run until all of it was sent, and none
// shows it busy: the run still ends. Started once more, a plate burns whole.
TEST_P(FirstFrames, TheEngraversStopKeyAtEachOfThemEndsTheRun) {
    enum class Line { OnTime, FirstAnswerLost, Late };
    const struct {
        int frameOfData;
        Line line;
    } rows[] = {{1, Line::OnTime},
                {2, Line::OnTime},
                {3, Line::OnTime},
                {1, Line::FirstAnswerLost},
                {1, Line::Late}};
    uint64_t cutShort = 0; // the most job bytes a run stopped on time took
    for (const auto& row : rows) {
        SCOPED_TRACE("the Stop key at frame " + std::to_string(row.frameOfData) +
                     (row.line == Line::FirstAnswerLost ? ", the answer to the first lost"
                      : row.line == Line::Late          ? ", every answer late"
                                                        : ""));
        Sim([&](kxsim::SimEngraver& e) {
            e.faults().stopKey = kxsim::SimStopKey::JobFrame;
            e.faults().stopFrame = row.frameOfData;
            e.faults().dropJobAnswer = row.line == Line::FirstAnswerLost ? 1 : 0;
        });
        AnswersLate(row.line == Line::Late);
        const uint32_t records = Records();
        const uint64_t lines = LinesBurnt();
        const uint64_t before = Taken();
        frame->ShowMessage("");
        StartPlate(kRows, kWidth);
        ASSERT_NO_FATAL_FAILURE(RestsIdleAfterTheAbort());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kDeadlineMs));
        EXPECT_TRUE(Sim([](kxsim::SimEngraver& e) { return e.stopped(); }));
        EXPECT_EQ(Records(), records) << "a plate the engraver stopped is logged";
        EXPECT_LT(LinesBurnt() - lines, uint64_t(kRows));
        EXPECT_TRUE(boxes.empty()) << boxes.back();
        if (row.line == Line::OnTime)
            cutShort = std::max(cutShort, Taken() - before);
    }
    const uint64_t before = Taken();
    StartPlate(kRows, kWidth);
    EXPECT_LT(cutShort, BurnsWhole(kRows, before)) << "a run stopped on time was sent whole";
}

INSTANTIATE_TEST_SUITE_P(Types, FirstFrames, ::testing::Values(2, 4), TypeName);

// The engraver burns slowly and the frame's timer ticks at the installation's 200 ms, on both
// protocol types, or at 50 ms while a protocol-type-2 engraver answers once a second when the
// host has nothing to send: the status timer's busy outlasts an answer without it at any interval.
struct Ticking {
    int type;
    bool quickTicks; // 50 ms, else the installation's 200
};

void PrintTo(const Ticking& t, std::ostream* out) {
    *out << "type " << t.type << (t.quickTicks ? " at 50 ms" : " at 200 ms");
}

std::string TickingName(const ::testing::TestParamInfo<Ticking>& info) {
    return "Type" + std::to_string(info.param.type) +
           (info.param.quickTicks ? "Every50ms" : "Every200ms");
}

class BusyFlagMissing : public EngraverStopRun, public ::testing::WithParamInterface<Ticking> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartRun(GetParam().type, kSlowDrain, GetParam().quickTicks));
    }
};

// All of a plate sent, the engraver burning it, one of every two of its answers without the busy
// flag: the run stays on the engraver, and its Stop key ends it. The abort is told and nothing
// is logged.
TEST_P(BusyFlagMissing, TheStopKeyAfterAllWasSentEndsTheRun) {
    const uint32_t records = Records();
    StartPlate(kRows, kWidth);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return frame->GetTransState() == KX_TransState::Idle &&
                   frame->GetCommands().IsLogPending() &&
                   Sim([](kxsim::SimEngraver& e) { return e.busy(); });
        },
        kDeadlineMs));
    const uint64_t injected = Sim([](kxsim::SimEngraver& e) {
        e.faults().busyMissingEvery = 2;
        return e.injectedFaults();
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Sim([](kxsim::SimEngraver& e) { return e.injectedFaults(); }) > injected; },
        kDeadlineMs));
    // The controller reads that answer and the next ones; at quick ticks, for longer than eleven
    // of them, a run's end once counted in the host's ticks.
    ASSERT_FALSE(StatesDuringTicks(*frame, GetParam().quickTicks ? 12 : 3, kDeadlineMs).empty());
    ASSERT_TRUE(frame->GetCommands().IsLogPending()) << "the plate ended before the Stop key";
    ASSERT_TRUE(Sim([](kxsim::SimEngraver& e) { return e.busy(); })) << "the plate was burnt";
    frame->ShowMessage("");
    Sim([](kxsim::SimEngraver& e) { e.PressStopKey(); });
    ASSERT_NO_FATAL_FAILURE(RestsIdleAfterTheAbort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kDeadlineMs));
    EXPECT_EQ(Records(), records) << "a plate the engraver stopped is logged";
    EXPECT_LT(LinesBurnt(), uint64_t(kRows));
    EXPECT_TRUE(boxes.empty()) << boxes.back();
}

INSTANTIATE_TEST_SUITE_P(Types, BusyFlagMissing,
                         ::testing::Values(Ticking{2, false}, Ticking{4, false}, Ticking{2, true}),
                         TickingName);

} // namespace
