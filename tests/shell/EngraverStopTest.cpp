// The engraver's own Stop key while the whole manager drives it: the real status timer and
// controller against the simulated engraver of protocol type 2 and 4, its answers on time, lost
// or late. The engraver reports its stop until a new job begins. A stop pressed before a plate
// began never stops that plate; a stop pressed during a plate, from its first frames to the last
// lines the engraver burns after all was sent, ends the run in the controller: nothing more of it
// is sent, the abort is told, no job is logged as done, and the plate starts again whole.
#include "EngraverStopRun.h"

#include "jobs/KX_Job.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr uint32_t kDrain = 4000;   // job bytes the engraver burns a second
constexpr int kRows = 400;          // some twenty seconds of the engraver's work at kDrain
constexpr size_t kHighWater = 2000; // the engraver holds the host while more bytes wait

// The line between manager and engraver.
enum class Line { OnTime, Lost, Late };

struct Case {
    int type;
    Line line;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    const char* line = info.param.line == Line::OnTime ? "OnTime"
                       : info.param.line == Line::Lost ? "AnswersLost"
                                                       : "AnswersLate";
    return "Type" + std::to_string(info.param.type) + line;
}

class EngraverStop : public EngraverStopRun, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartRun(GetParam().type, kDrain));
    }
};

// The engraver is stopped by its key while nothing runs; the controller stays idle. The next
// plate starts while the engraver still reports the stop: with the answers to the plate's first
// frames (the head move to the origin, the first frame of data) lost, or every answer late, the
// stop from before the plate never stops it. It burns to its end and is logged.
TEST_P(EngraverStop, AStopPressedBeforeThePlateNeverStopsIt) {
    ASSERT_NO_FATAL_FAILURE(StopKeyWhileIdle());
    // The answers to the plate's first frames: the head move and the first frames of data.
    if (GetParam().line == Line::Lost)
        LoseAnswers(5, false);
    if (GetParam().line == Line::Late)
        AnswersLate();
    EngraverStopWatch watch(*frame, [this] { return Information(); });
    const uint64_t before = Taken();
    StartPlate(40);
    BurnsWhole(40, before);
    EXPECT_EQ(watch.states.count(int(KX_TransState::Stopping)), 0u);
    EXPECT_EQ(watch.states.count(int(KX_TransState::Aborting)), 0u);
    EXPECT_EQ(watch.texts.count(Text("I_TRANS_ABORTED")), 0u);
}

// The engraver's Stop key pressed at three moments of a plate: just after the engraver took the
// plate's first frame of data, while the engraver burns what it took and the host still sends,
// and once all was sent and the engraver burns the rest. Each time the controller ends the run
// (the answers that tell of the stop lost or late or not): the abort is told, nothing of the
// plate is logged, and the engraver burnt only part of it. Stopped while the host still sent,
// the plate went no further: started again, it burns whole, and the stopped run had taken less
// than that. Stopped once all was sent, the next plate burns whole.
TEST_P(EngraverStop, TheEngraversStopKeyEndsTheRunAtAnyMoment) {
    const struct {
        const char* what;
        bool hold; // the engraver holds the host while it burns
        std::function<bool()> moment;
    } moments[] = {
        {"just after the plate's first frame of data", true, [&] { return JobsBegun() > 0; }},
        {"while the host still sends", true,
         [&] { return frame->GetTransState() == KX_TransState::Sending && LinesBurnt() >= 10; }},
        {"once all was sent", false,
         [&] {
             return frame->GetTransState() == KX_TransState::Idle &&
                    frame->GetCommands().IsLogPending() &&
                    Sim([](kxsim::SimEngraver& e) { return e.busy(); });
         }},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.what);
        Sim([&](kxsim::SimEngraver& e) {
            e.config().highWater = m.hold ? kHighWater : 0;
            e.config().drainBytesPerSecond = kDrain;
        });
        if (GetParam().line == Line::Late)
            AnswersLate();
        const uint32_t records = Records();
        const uint64_t lines = LinesBurnt();
        const uint64_t begun = JobsBegun();
        const uint64_t before = Taken();
        ASSERT_NE(StartPlate(kRows), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return JobsBegun() > begun; }, kDeadlineMs));
        ASSERT_TRUE(QTest::qWaitFor(m.moment, kDeadlineMs));
        const bool sending = frame->GetTransState() == KX_TransState::Sending;
        frame->ShowMessage("");
        if (GetParam().line == Line::Lost)
            LoseAnswers(2, false);
        Sim([](kxsim::SimEngraver& e) { e.PressStopKey(); });

        ASSERT_NO_FATAL_FAILURE(RestsIdleAfterTheAbort());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kDeadlineMs));
        EXPECT_EQ(Records(), records) << "a plate the engraver stopped is logged";
        EXPECT_LT(LinesBurnt() - lines, uint64_t(kRows));
        EXPECT_TRUE(boxes.empty()) << boxes.back();
        const uint64_t stopped = Taken() - before;

        Sim([](kxsim::SimEngraver& e) {
            e.config().highWater = 0;
            e.config().drainBytesPerSecond = 0;
        });
        const uint64_t restarted = Taken();
        if (sending) {
            // None of its jobs was done: the plate goes whole.
            Restart();
            EXPECT_LT(stopped, BurnsWhole(kRows, restarted))
                << "the host sent the plate on after the engraver stopped";
        } else {
            StartPlate(40);
            BurnsWhole(40, restarted);
        }
    }
}

// The engraver burns a plate of one frame of job data at once, between two of its answers: each
// places its head at home, where it stood before the run. Paused by the bar's key once all was
// sent, its answers stay quiet until they have told, as they end any run, that it has burnt all
// of the run; then its Stop key, or the bar's Stop. The job it burnt whole is done and recorded.
TEST_P(EngraverStop, AStopAfterAPausedRunsQuietAnswersKeepsItsJobDone) {
    constexpr int kFewRows = 4; // the whole plate in one frame
    Sim([](kxsim::SimEngraver& e) {
        e.config().highWater = 0;
        e.config().drainBytesPerSecond = 0;
    });
    if (GetParam().line == Line::Late)
        AnswersLate();
    for (const bool bar : {false, true}) {
        SCOPED_TRACE(bar ? "the bar's Stop" : "the engraver's Stop key");
        const uint32_t records = Records();
        CPlatteDoc* doc = StartPlate(kFewRows);
        ASSERT_NE(doc, nullptr);
        // All sent; the key goes before the engraver's quiet answers have ended the run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetTransState() == KX_TransState::Idle; },
                                    kDeadlineMs));
        ASSERT_TRUE(frame->GetCommands().IsLogPending()) << "the run ended before the pause";
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(kx_cmd::ID_BUTTON_PAUSE_START));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetTransState() == KX_TransState::Paused; },
                                    kDeadlineMs))
            << "the engraver never reported the pause";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsBusy(); }, kDeadlineMs))
            << "the engraver's answers never went quiet";
        ASSERT_EQ(frame->GetTransState(), KX_TransState::Paused);
        ASSERT_TRUE(frame->GetCommands().IsLogPending());
        ASSERT_EQ(BurntLines(), kFewRows);
        frame->ShowMessage("");
        if (GetParam().line == Line::Lost)
            LoseAnswers(2, false);
        if (bar) {
            frame->UpdateCommandUI();
            ASSERT_TRUE(frame->RunCommand(kx_cmd::ID_STOP));
        } else {
            Sim([](kxsim::SimEngraver& e) { e.PressStopKey(); });
        }

        ASSERT_NO_FATAL_FAILURE(RestsIdleAfterTheAbort());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kDeadlineMs));
        EXPECT_EQ(Records(), records + 1) << "the job the engraver burnt whole is recorded";
        EXPECT_TRUE(doc->GetJobs().GetAt(0)->IsRasterDone()) << "the job burnt whole is done";
        EXPECT_TRUE(boxes.empty()) << boxes.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, EngraverStop,
                         ::testing::Values(Case{2, Line::OnTime}, Case{2, Line::Lost},
                                           Case{2, Line::Late}, Case{4, Line::OnTime},
                                           Case{4, Line::Lost}, Case{4, Line::Late}),
                         Name);

} // namespace
