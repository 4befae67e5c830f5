#pragma once

// The whole manager with plates in several windows, each with jobs of its own from the spool
// folder, on the simulated engraver of protocol type 2 or 4; for the tests of intermediate plates
// across windows and runs. What the engraver burnt is compared with the plates sent alone, each
// in a place of its own on the plate.
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobQueueBar.h"
#include "laser/KX_OutputEngine.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_Trans.h"
#include "link/TP_Transport.h"
#include "platform/MessageBox.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_EngraverFlags.h"
#include "shellcore/KX_JobLog.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QImage>
#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kxplates {

inline constexpr int kDeadlineMs = 10000;
inline constexpr int kRunDeadlineMs = 120000;
inline constexpr double kPitchUm = 50.8; // the jobs' 500 dots an inch
inline constexpr int kPictureWidth = 1300, kPictureHeight = 900;
// Each window's job has its own rows and columns on the plate; a long job is an intermediate
// plate that runs long enough to be closed or interrupted while it burns.
inline constexpr int kRows = 60;
inline constexpr int kLongRows = 160;
// The engraver's status word (protocol type 2): the key press acknowledged.
inline constexpr uint16_t kKeyAcknowledged = 1u << KX_EngraverFlags::kBitKeyAck;

using Burnt = kxsim::SimBurnt;

// One plate window and the first job placed on it.
struct Plate {
    QPointer<KX_GraverFrame> window;
    CPlatteDoc* doc = nullptr;
    KX_Job* job = nullptr;
    std::string name;
};

// The manager and the simulated engraver behind COM9, which holds the manager to its own slow
// pace unless a test gives it another. Message boxes are recorded; a changed plate that closes
// is not saved.
class PlatesOnEngraver : public ManagerOnEngraver {
protected:
    std::vector<Plate> plates;

    virtual int Type() const = 0;

    void Start(kxsim::SimConfig config) {
        StartEngraver(config);
        ASSERT_NO_FATAL_FAILURE(StartManager());
        KX_Settings& settings = app->GetSettings();
        settings.SetIgnoreAbsWarn(1);
        settings.SetAutoFocus(false);
        ASSERT_NO_FATAL_FAILURE(Connect());
    }
    // An engraver that holds the manager to its pace (`holds`), or takes what comes: a paused
    // engraver of protocol type 4 that holds tells nothing of its pause.
    void Start(bool holds = true) {
        kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
        config.drainBytesPerSecond = 20000;
        config.highWater = holds ? 1500 : 0;
        Start(config);
    }
    // A plate window (the first is the one the manager opened) with the job `name` of that many
    // rows from the spool folder, its corner at (x, y) micrometres.
    void AddPlate(const std::string& name, int rows, int32_t x, int32_t y) {
        if (!plates.empty()) {
            frame->UpdateCommandUI();
            EXPECT_TRUE(frame->RunCommand(kx_cmd::ID_FILE_NEW));
        }
        Plate p;
        p.window = frame->GetActiveGraverFrame();
        p.doc = &p.window->GetDocument();
        p.name = name;
        plates.push_back(p);
        AddJob(plates.back(), name, rows, x, y);
    }
    // A job placed on that plate.
    KX_Job* AddJob(Plate& p, const std::string& name, int rows, int32_t x, int32_t y) {
        kxfix::JobContent content =
            kxfix::StripedJob(int(plates.size() + p.doc->GetJobCount()), 240, rows, kPitchUm);
        content.jobName = name;
        return AddJob(p, content, x, y);
    }
    // The job `content` describes, spooled as its name says and placed on that plate through
    // Add job, its corner then at (x, y) micrometres.
    KX_Job* AddJob(Plate& p, const kxfix::JobContent& content, int32_t x, int32_t y) {
        const std::string name = content.jobName.value_or("Job");
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        kxfix::WriteJobFile(spool + name + ".tsf", content);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
        EXPECT_EQ(queue.GetJobs().GetSize(), 1) << name;
        queue.SelectOnly(0);
        Activate(p);
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(kx_cmd::ID_ADD_JOB)) << name;
        KX_Job* job = Job(p, name);
        EXPECT_NE(job, nullptr) << name;
        if (job == nullptr)
            return nullptr;
        job->SetPosition(KX_COORD(x, y));
        if (p.job == nullptr)
            p.job = job;
        return job;
    }
    static KX_Job* Job(const Plate& p, const std::string& name) {
        const KX_JobArray& jobs = p.doc->GetJobs();
        for (int i = 0; i < jobs.GetSize(); ++i)
            if (jobs.GetAt(i)->GetName() == name)
                return jobs.GetAt(i);
        return nullptr;
    }
    void Activate(const Plate& p) {
        frame->GetMdiArea()->setActiveSubWindow(p.window);
        ASSERT_EQ(frame->GetActivePlatteDoc(), p.doc);
    }
    // These jobs selected alone.
    void Select(const std::vector<KX_Job*>& jobs) {
        for (const Plate& other : plates)
            if (other.window)
                other.doc->SelectAllJobs(false, false);
        for (KX_Job* job : jobs)
            job->SetSelected(true);
    }
    // Burn selected jobs first in that plate's window, its job selected.
    void AskFirst(const Plate& p) { AskFirst(p, {p.job}); }
    void AskFirst(const Plate& p, const std::vector<KX_Job*>& jobs) {
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        Select(jobs);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->GetCommandAction(kx_cmd::ID_INTERMEDIATE)->isEnabled());
        ASSERT_TRUE(frame->RunCommand(kx_cmd::ID_INTERMEDIATE));
    }
    // Start in that window, from an engraver whose arrived bytes are forgotten.
    void StartPlate(const Plate& p) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
        sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        boxes.clear();
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(kx_cmd::ID_START)) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
    }
    // The running engine works for that plate, inside the plate's job.
    bool Burning(const Plate& p) {
        auto* engine = dynamic_cast<KX_RasterOutput*>(frame->GetTrans()->GetRasterOutput());
        if (!engine || engine->GetDocument() != p.doc)
            return false;
        KX_JobRect r;
        p.job->GetRect(r);
        const double at = engine->GetLinePosition();
        return at > r.top + 500 && at < r.bottom - 500;
    }
    void UntilBurning(const Plate& p) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Burning(p); }, kRunDeadlineMs)) << p.name;
    }
    // Until the run's log is written and the engraver has taken all.
    void UntilTheRunHasEnded() {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs))
            << "state " << int(frame->GetTransState());
        EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    }
    // No run goes on: the controller idle, the run's log written, the engraver owing nothing.
    bool RunOver() const {
        return frame->GetTransState() == KX_TransState::Idle &&
               !frame->GetCommands().IsLogPending() && !sim->Owes();
    }
    // The manager ends as the operator ends it (its settings written) once no run goes on, and
    // starts again on the same engraver, its settings read again from the files; its plates are
    // gone (a changed plate closing is asked about first).
    void RestartManager() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return RunOver(); }, kRunDeadlineMs));
        frame->close();
        app->ExitInstance();
        app.reset();
        frame = nullptr;
        TP_Close();
        Comm_Close();
        SetProtocolType(KX_ProtocolType::Unknown);
        ASSERT_NO_FATAL_FAILURE(StartManager());
        ASSERT_NO_FATAL_FAILURE(Connect());
    }
    // The plate's window closed as the operator closes it (the plate is not saved), until it
    // has gone.
    void Close(Plate& p) {
        ASSERT_TRUE(p.window);
        p.window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.window.isNull(); }, kDeadlineMs));
        p.doc = nullptr;
        p.job = nullptr;
    }
    // The pause and start key of the engraver control bar. A key is pressed once a frame has
    // carried the key flag and the engraver acknowledged it; the next press waits until the
    // flag is down again (protocol type 2 takes a press from the flag's rise).
    void PauseStartKey() {
        ASSERT_NO_FATAL_FAILURE(UntilTheKeyIsFree());
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(kx_cmd::ID_BUTTON_PAUSE_START));
    }
    void UntilTheKeyIsFree() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (TP_GetStatus() & kKeyAcknowledged) == 0 &&
                       !sim->With([](kxsim::SimEngraver& e) {
                           return (e.lastHeaderFlags() & TP_FLAG_KEY) != 0;
                       });
            },
            kDeadlineMs));
    }
    void Pause() {
        ASSERT_NO_FATAL_FAILURE(PauseStartKey());
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetTransState() == KX_TransState::Paused; },
                                    kDeadlineMs))
            << "the engraver never reported the pause";
    }
    void GoOn() {
        ASSERT_NO_FATAL_FAILURE(PauseStartKey());
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetTransState() != KX_TransState::Paused; },
                                    kDeadlineMs));
    }

    Burnt Arrived() {
        const auto [bytes, immediates] = sim->With([](kxsim::SimEngraver& e) {
            return std::make_pair(e.delivered(), e.immediateBlocks());
        });
        kxsim::SimBurnDecoder decoded(Type());
        EXPECT_TRUE(decoded.Execute(bytes, immediates)) << decoded.Error();
        return decoded.Burnt(kPitchUm / app->GetSettings().GetStepSize(), kPictureWidth,
                             kPictureHeight);
    }
    // Every job of the plate reset through the frame, once the frame lets it.
    void ResetJobs(const Plate& p) {
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        p.doc->SelectAllJobs(true, false);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frame->UpdateCommandUI();
                return frame->GetCommandAction(kx_cmd::ID_RESET_JOB)->isEnabled();
            },
            kDeadlineMs));
        ASSERT_TRUE(frame->RunCommand(kx_cmd::ID_RESET_JOB));
    }
    // What the plate burns sent alone: its jobs reset, and Start.
    Burnt Alone(const Plate& p) {
        Burnt b;
        EXPECT_NO_FATAL_FAILURE(ResetJobs(p));
        EXPECT_NO_FATAL_FAILURE(StartPlate(p));
        EXPECT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        b = Arrived();
        EXPECT_GT(b.lines, 0) << p.name;
        return b;
    }
    // The jobs of the runs, by name, in the order the job log holds them.
    std::vector<std::string> Logged() {
        std::vector<std::string> names;
        const KX_JobLogHandle log = frame->GetJobLog().GetHandle();
        for (uint32_t i = 0; i < KX_JobLog::GetRecordCount(log); ++i) {
            kx_joblog::Record record;
            EXPECT_TRUE(KX_JobLog::ReadRecord(log, i, record));
            names.push_back(record[kx_joblog::kJobName].value_or(""));
        }
        return names;
    }
    void Save(const Burnt& b, const std::string& name) {
        b.picture.save(QString(KORVEX_TEST_OUTPUT_DIR) + "/" + QString::fromStdString(name) +
                       "-type" + QString::number(Type()) + ".png");
    }
};

// Pictures of jobs in places of their own burnt together.
inline Burnt Together(const std::vector<Burnt>& parts) {
    Burnt all;
    all.picture = QImage(kPictureWidth, kPictureHeight, QImage::Format_Grayscale8);
    all.picture.fill(0);
    for (const Burnt& part : parts) {
        all.lines += part.lines;
        all.overlaps += part.overlaps;
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x)
                if (const uint8_t v = part.picture.constScanLine(y)[x])
                    all.picture.scanLine(y)[x] = v;
    }
    return all;
}

// The pixels of the job's rectangle on the plate, blanked.
inline QImage Without(QImage picture, const KX_JobRect& r) {
    for (int y = int(r.top / kPitchUm) - 2; y <= int(r.bottom / kPitchUm) + 2; ++y)
        for (int x = int(r.left / kPitchUm) - 2; x <= int(r.right / kPitchUm) + 2; ++x)
            if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height())
                picture.scanLine(y)[x] = 0;
    return picture;
}
inline bool Blank(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.constScanLine(y)[x] != 0)
                return false;
    return true;
}

} // namespace kxplates
