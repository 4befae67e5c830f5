#pragma once

#include "FrameTicks.h"
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"
#include "SpoolJob.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "link/PktTable.h"
#include "shell/KX_GraverControlBar.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_JobLog.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

// The whole manager (the real status timer, controller and frame) driving the simulated
// engraver through plates that the engraver's own Stop key may end: plates of one striped job
// from the spool folder, what the engraver burnt and was sent, what the frame told and what the
// job log recorded.
class EngraverStopRun : public ManagerOnEngraver {
protected:
    static constexpr int kDeadlineMs = 60000;     // a run on a loaded machine under sanitizers
    static constexpr double kPixelPitchUm = 50.8; // the jobs' resolution of 500 dots an inch
    static constexpr long kRestTicks = 20;        // ticks a controller at rest is watched for
    static constexpr int kLateMs = 600;           // late answers come this much late

    int type = 2;
    int plates = 0;

    // The engraver of that protocol type burning `drain` job bytes a second (0: at once), the
    // manager started and connected. Quick ticks of the frame's timer (50 ms) or the
    // installation's 200 ms.
    void StartRun(int protocolType, uint32_t drain, bool quickTicks = true) {
        type = protocolType;
        if (quickTicks) {
            ASSERT_NO_FATAL_FAILURE(QuickTicks());
        }
        kxsim::SimConfig config = kxsim::SimConfig::OfType(type);
        config.drainBytesPerSecond = drain;
        StartEngraver(config);
        ASSERT_NO_FATAL_FAILURE(StartManager());
        app->GetSettings().SetIgnoreAbsWarn(1);
        app->GetSettings().SetAutoFocus(false);
        ASSERT_NO_FATAL_FAILURE(Connect());
    }

    template <class F> auto Sim(F&& f) { return sim->With(std::forward<F>(f)); }

    // Every answer of the engraver from now on comes kLateMs late, or on time again.
    void AnswersLate(bool late = true) {
        Sim([late](kxsim::SimEngraver& e) { e.faults().answerDelayMs = late ? kLateMs : 0; });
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
    // Frames of job data that came for the first time so far; frames the host writes again
    // (an answer lost, or the engraver holding them) do not count.
    uint64_t NewDataFrames() {
        return Sim([](kxsim::SimEngraver& e) { return e.newDataFrames(); });
    }
    // Frames of data the host has built and not seen answered: written, or not yet.
    static uint64_t DataFramesInWindow() {
        uint64_t frames = 0;
        for (int i = 0; i < PktTable_SlotCount(); ++i)
            frames +=
                PktTable_Slot(i)->state != PKT_FREE && PktTable_Slot(i)->kind == PKT_KIND_DATA;
        return frames;
    }
    uint64_t JobsBegun() {
        return Sim([](kxsim::SimEngraver& e) { return e.jobsBegun(); });
    }
    uint64_t LinesBurnt() {
        return Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); });
    }
    // The raster lines in the job stream the engraver took since it was last forgotten.
    int BurntLines() {
        kxsim::SimBurnDecoder decoded(type);
        const auto bytes = Sim([](kxsim::SimEngraver& e) { return e.delivered(); });
        EXPECT_TRUE(decoded.Execute(bytes)) << decoded.Error();
        return int(decoded.RasterLines());
    }
    bool ReportsStopped() {
        const TP_ReceivedStatus* status = TP_GetReceivedStatus();
        if (!status)
            return false;
        return type == 4 ? status->statusValid && status->runState == 0
                         : (status->currentStatus & 0x0004) != 0;
    }
    // The engraver's Stop key while nothing runs: the controller sees the stop reported.
    void StopKeyWhileIdle() {
        Sim([](kxsim::SimEngraver& e) { e.PressStopKey(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReportsStopped(); }, kDeadlineMs));
    }

    // A new plate with one job of `rows` rows of `width` pixels from the spool folder, started.
    CPlatteDoc* StartPlate(int rows, int32_t width = 1600) {
        ++plates;
        kxfix::JobContent content = kxfix::StripedJob(plates % 2, width, rows, kPixelPitchUm);
        content.jobName = "Sign " + std::to_string(plates);
        kxtest::SpoolJob(*app, *frame, "sign" + std::to_string(plates) + ".tsf", content);
        frame->GetQueueBar()->GetQueue().SelectOnly(0);
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(kx_cmd::ID_FILE_NEW));
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(kx_cmd::ID_ADD_JOB));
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
        EXPECT_TRUE(frame->RunCommand(kx_cmd::ID_START)) << (boxes.empty() ? "" : boxes.back());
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
    // next kRestTicks ticks of the frame's timer, while the host builds no new frame of job data
    // (frames already on the line may come again). The information field is emptied before the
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
        ASSERT_TRUE(AllAnswered());
        // Frames built before the abort still go, for they are numbered; a write of one may not
        // have reached the engraver yet. No frame is built after it.
        const uint64_t frames = NewDataFrames();
        const uint64_t built = DataFramesInWindow();
        EXPECT_EQ(StatesDuringTicks(*frame, kRestTicks, kDeadlineMs),
                  std::set<int>{int(KX_TransState::Idle)});
        EXPECT_LE(NewDataFrames(), frames + built) << "job data sent after the abort";
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->GetCommandAction(kx_cmd::ID_START)->isEnabled());
    }
};

// What the controller went through and the information field showed, looked at every
// millisecond: a state that lasts until the next tick is seen.
class EngraverStopWatch : public QObject {
public:
    EngraverStopWatch(CMainFrame& frame, std::function<std::string()> information) {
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
