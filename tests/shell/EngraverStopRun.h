#pragma once

#include "EngraverStopChecks.h"
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"
#include "SpoolJob.h"

#include "jobs/CPlatteDoc.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_JobLog.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <utility>

// The whole manager (the real status timer, controller and frame) driving the simulated
// engraver through plates that the engraver's own Stop key may end: plates of one striped job
// from the spool folder, what the engraver burnt and was sent, what the frame told and what the
// job log recorded.
class EngraverStopRun : public ManagerOnEngraver {
protected:
    static constexpr int kDeadlineMs = kxstop::kDeadlineMs;
    static constexpr double kPixelPitchUm = 50.8; // the jobs' resolution of 500 dots an inch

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

    void AnswersLate(bool late = true) { kxstop::AnswersLate(*sim, late); }
    ::testing::AssertionResult AllAnswered() { return kxstop::AllAnswered(*sim); }
    // The engraver's next `count` answers are lost; only those to frames of job data when
    // `jobData`.
    void LoseAnswers(int count, bool jobData) {
        Sim([&](kxsim::SimEngraver& e) {
            e.faults().dropAck = count;
            e.faults().dataFramesOnly = jobData;
        });
    }

    std::string Information() { return kxstop::Information(*frame); }
    static std::string Text(const char* key) { return kxstop::Text(key); }
    uint32_t Records() { return KX_JobLog::GetRecordCount(frame->GetJobLog().GetHandle()); }
    // Job bytes the engraver took so far, burnt or dropped.
    uint64_t Taken() {
        return Sim([](kxsim::SimEngraver& e) { return e.deliveredCount() + e.droppedCount(); });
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
    void StopKeyWhileIdle() { kxstop::StopKeyWhileIdle(*sim, type); }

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
    void RestsIdleAfterTheAbort() { kxstop::RestsIdleAfterTheAbort(*frame, *sim); }
};
