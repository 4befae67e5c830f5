// The engraver's own Stop key while the whole manager drives it: the real status timer and
// controller against the simulated engraver of protocol type 2 and 4, its answers on time, lost
// or late. The engraver reports its stop until a new job begins. A stop pressed before a plate
// began never stops that plate; a stop pressed during a plate, from its first frames to the last
// lines the engraver burns after all was sent, ends the run in the controller: nothing more of it
// is sent, the abort is told, no job is logged as done, and the plate starts again whole.
#include "FrameTicks.h"
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"
#include "SpoolJob.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "shell/KX_GraverControlBar.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_JobLog.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kx_cmd;

namespace {

constexpr int kDeadlineMs = 60000;     // a run on a loaded machine under the sanitizers
constexpr double kPixelPitchUm = 50.8; // the jobs' resolution of 500 dots an inch
constexpr uint32_t kDrain = 4000;      // job bytes the engraver burns a second
constexpr int kRows = 400;             // some twenty seconds of the engraver's work at kDrain
constexpr size_t kHighWater = 2000;    // the engraver holds the host while more bytes wait
constexpr long kRestTicks = 20;        // ticks a controller at rest is watched for
constexpr int kLateMs = 600;           // late answers come this much late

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

// What the controller went through and the information field showed, looked at every
// millisecond: a state that lasts until the next tick is seen.
class Watch : public QObject {
public:
    explicit Watch(CMainFrame& frame, std::function<std::string()> information) {
        connect(&m_timer, &QTimer::timeout, this, [this, &frame, information] {
            states.insert(int(frame.GetTransState()));
            texts.insert(information());
        });
        m_timer.start(1);
    }
    std::set<int> states;
    std::set<std::string> texts;

private:
    QTimer m_timer;
};

class EngraverStop : public ManagerOnEngraver, public ::testing::WithParamInterface<Case> {
protected:
    int plates = 0;

    int Type() const { return GetParam().type; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        ASSERT_NO_FATAL_FAILURE(QuickTicks());
        kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
        config.drainBytesPerSecond = kDrain;
        StartEngraver(config);
        ASSERT_NO_FATAL_FAILURE(StartManager());
        app->GetSettings().SetIgnoreAbsWarn(1);
        app->GetSettings().SetAutoFocus(false);
        ASSERT_NO_FATAL_FAILURE(Connect());
    }

    template <class F> auto Sim(F&& f) { return sim->With(std::forward<F>(f)); }

    // Every answer of the engraver from now on comes kLateMs late, or on time again.
    void AnswersLate(bool late = true) {
        Sim([late](kxsim::SimEngraver& e) {
            e.faults().lateAckMs = kLateMs;
            e.faults().lateAcks = late ? 1 << 30 : 0;
        });
    }
    // The engraver has taken and answered all that was sent: its answers on time again, for the
    // host polls on.
    ::testing::AssertionResult AllAnswered() {
        AnswersLate(false);
        if (QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the engraver still owes answers";
    }
    // The engraver's next `count` answers are lost; only those to frames of job data when
    // `jobData`.
    void LoseAnswers(int count, bool jobData) {
        Sim([&](kxsim::SimEngraver& e) {
            e.faults().dropAck = count;
            e.faults().dataFramesOnly = jobData;
        });
    }

    std::string Information() {
        auto* info = qobject_cast<QLabel*>(
            frame->GetGraverControlBar()->GetControl(KX_GraverControlBar::InfoText));
        return info ? info->text().toStdString() : "(no information field)";
    }
    static std::string Text(const char* key) { return TheLangIni().GetText("INFOS", key, true); }
    uint32_t Records() { return KX_JobLog::GetRecordCount(frame->GetJobLog().GetHandle()); }
    // Job bytes the engraver took so far, burnt or dropped.
    uint64_t Taken() {
        return Sim([](kxsim::SimEngraver& e) { return e.deliveredCount() + e.droppedCount(); });
    }
    // The raster lines in the job stream the engraver took since it was last forgotten.
    int BurntLines() {
        kxsim::SimBurnDecoder decoded(Type());
        const auto bytes = Sim([](kxsim::SimEngraver& e) { return e.delivered(); });
        EXPECT_TRUE(decoded.Execute(bytes)) << decoded.Error();
        return int(decoded.RasterLines());
    }
    bool ReportsStopped() {
        const TP_ReceivedStatus* status = TP_GetReceivedStatus();
        if (!status)
            return false;
        return Type() == 4 ? status->statusValid && status->runState == 0
                           : (status->currentStatus & 0x0004) != 0;
    }

    // A new plate with one job of `rows` rows from the spool folder, started.
    CPlatteDoc* StartPlate(int rows) {
        ++plates;
        kxfix::JobContent content = kxfix::StripedJob(plates % 2, 1600, rows, kPixelPitchUm);
        content.jobName = "Sign " + std::to_string(plates);
        kxtest::SpoolJob(*app, *frame, "sign" + std::to_string(plates) + ".tsf", content);
        frame->GetQueueBar()->GetQueue().SelectOnly(0);
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(ID_FILE_NEW));
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(ID_ADD_JOB));
        CPlatteDoc* doc = frame->GetActivePlatteDoc();
        EXPECT_TRUE(doc && doc->GetJobCount() == 1);
        Restart();
        return doc;
    }
    // The active plate started (again).
    void Restart() {
        boxes.clear();
        Sim([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(ID_START)) << (boxes.empty() ? "" : boxes.back());
        EXPECT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
    }
    // The run started after the engraver had taken `before` job bytes ends by itself, its plate
    // burnt whole and logged; the job bytes the run took.
    uint64_t BurnsWhole(int rows, uint64_t before) {
        const uint32_t records = Records();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kDeadlineMs))
            << "state " << int(frame->GetTransState());
        EXPECT_TRUE(AllAnswered());
        EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
        EXPECT_EQ(Records(), records + 1) << "the run's record";
        EXPECT_EQ(BurntLines(), rows);
        EXPECT_FALSE(Sim([](kxsim::SimEngraver& e) { return e.stopped(); }));
        EXPECT_TRUE(boxes.empty()) << boxes.back();
        return Taken() - before;
    }
    // The controller tells the abort, comes to rest idle and stays idle at every look during the
    // next kRestTicks ticks of the frame's timer. The information field is emptied before the
    // stop.
    void RestsIdleAfterTheAbort() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return frame->GetTransState() == KX_TransState::Idle &&
                       Information() == Text("I_TRANS_ABORTED");
            },
            kDeadlineMs))
            << "state " << int(frame->GetTransState()) << ", information \"" << Information()
            << "\"";
        EXPECT_EQ(StatesDuringTicks(*frame, kRestTicks, kDeadlineMs),
                  std::set<int>{int(KX_TransState::Idle)});
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->GetCommandAction(ID_START)->isEnabled());
    }
};

// The engraver is stopped by its key while nothing runs; the controller stays idle. The next
// plate starts while the engraver still reports the stop: with the answers to the plate's first
// frames (the head move to the origin, the first frame of data) lost, or every answer late, the
// stop from before the plate never stops it. It burns to its end and is logged.
TEST_P(EngraverStop, AStopPressedBeforeThePlateNeverStopsIt) {
    Sim([](kxsim::SimEngraver& e) { e.PressStopKey(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReportsStopped(); }, kDeadlineMs));
    // The answers to the plate's first frames: the head move and the first frames of data.
    if (GetParam().line == Line::Lost)
        LoseAnswers(5, false);
    if (GetParam().line == Line::Late)
        AnswersLate();
    Watch watch(*frame, [this] { return Information(); });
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
        {"just after the plate's first frame of data", true,
         [&] { return Sim([](kxsim::SimEngraver& e) { return e.jobsBegun(); }) > 0; }},
        {"while the host still sends", true,
         [&] {
             return frame->GetTransState() == KX_TransState::Sending &&
                    Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); }) >= 10;
         }},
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
        const uint64_t lines = Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); });
        const uint64_t begun = Sim([](kxsim::SimEngraver& e) { return e.jobsBegun(); });
        const uint64_t before = Taken();
        ASSERT_NE(StartPlate(kRows), nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Sim([](kxsim::SimEngraver& e) { return e.jobsBegun(); }) > begun; },
            kDeadlineMs));
        ASSERT_TRUE(QTest::qWaitFor(m.moment, kDeadlineMs));
        const bool sending = frame->GetTransState() == KX_TransState::Sending;
        frame->ShowMessage("");
        if (GetParam().line == Line::Lost)
            LoseAnswers(2, false);
        Sim([](kxsim::SimEngraver& e) { e.PressStopKey(); });

        ASSERT_NO_FATAL_FAILURE(RestsIdleAfterTheAbort());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kDeadlineMs));
        ASSERT_TRUE(AllAnswered());
        EXPECT_EQ(Records(), records) << "a plate the engraver stopped is logged";
        EXPECT_LT(Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); }) - lines,
                  uint64_t(kRows));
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

INSTANTIATE_TEST_SUITE_P(Lines, EngraverStop,
                         ::testing::Values(Case{2, Line::OnTime}, Case{2, Line::Lost},
                                           Case{2, Line::Late}, Case{4, Line::OnTime},
                                           Case{4, Line::Lost}, Case{4, Line::Late}),
                         Name);

} // namespace
