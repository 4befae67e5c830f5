// The whole manager running a plate on the simulated engraver: connect, start, the engraver
// control bar during the run, stop. Saves a screenshot of the main frame during the run. A plate
// closed during its run.
#include "JobFileFixture.h"
#include "TempDir.h"

#include "jobs/CPlatteDoc.h"
#include "jobsui/KX_JobQueueBar.h"
#include "laser/KX_OutputEngine.h"
#include "laser/KX_Trans.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_GraverControlBar.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace kx_cmd;

namespace {

const std::string kSource = KORVEX_SOURCE_DIR;

// The whole manager with one spooled job placed on a new plate, and the simulated type-4
// engraver on a pseudo-terminal behind COM9. The engraver burns slowly, so that a run lasts.
class ManagerRun : public ::testing::Test {
protected:
    kxtest::TempDir dir;
    kxsim::SimPty pty;
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.path().string()};
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "win"};
    kxtest::ScopedEnv data{"XDG_DATA_HOME", dir.str() + "data"};
    kxtest::ScopedEnv port{"KORVEX_COM9", pty.devicePath()};
    std::vector<std::string> boxes;
    std::unique_ptr<kxsim::SimThread> sim;
    std::unique_ptr<CManagerApp> app;
    CMainFrame* frame = nullptr;
    CPlatteDoc* doc = nullptr;

    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        std::filesystem::create_directories(dir.file("win"));
        std::filesystem::copy_file(kSource + "/data/english.ini", dir.file("english.ini"));
        std::filesystem::copy_file(kSource + "/data/KORVEX.INI", dir.file("win/KORVEX5.INI"));
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned s) {
                boxes.push_back(text);
                // A changed plate left open at the end is thrown away, not saved.
                if ((s & 0xF) == platform::MB_YESNOCANCEL)
                    return int(platform::IDNO);
                return platform::DefaultAnswer(s);
            });
        kxsim::SimConfig config = kxsim::SimConfig::Firmware("4.02", 4, 460800);
        config.lineFd = pty.slave();
        config.drainBytesPerSecond = 4000;
        sim = std::make_unique<kxsim::SimThread>(pty.master(), config);

        static int argc = 1;
        static char name[] = "manager";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<CManagerApp>(argc, argv);
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        KX_Settings& settings = app->GetSettings();
        settings.SetSerialPort("COM9");
        settings.SetIgnoreAbsWarn(1);
        settings.SetAutoFocus(false);

        // A job from the spool folder, placed on the plate.
        settings.GetSpoolPath(spool);
        settings.GetWorkPath(work);
        kxfix::JobContent content;
        content.jobName = "Door sign";
        content.size = "120.0;60.0";
        kxfix::WriteJobFile(spool + "sign.tsf", content);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
        ASSERT_EQ(queue.GetJobs().GetSize(), 1);
        queue.SelectOnly(0);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB));
        doc = frame->GetActivePlatteDoc();
        ASSERT_EQ(doc->GetJobCount(), 1);
    }
    void TearDown() override {
        if (app && frame) {
            frame->close();
            app->ExitInstance();
        }
        app.reset();
        platform::SetMessageBoxHandler({});
        TP_Close();
        Comm_Close();
        SetProtocolType(KX_ProtocolType::Unknown);
        sim.reset();
    }
    // Connect, Start, and wait until the engraver works on the plate.
    void StartRun() {
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_CONNECT));
        ASSERT_TRUE(frame->IsConnected()) << (boxes.empty() ? "" : boxes.back());
        // The engraver has answered all the connection asked.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, 10000));
        ASSERT_TRUE(frame->RunCommand(ID_START)) << (boxes.empty() ? "" : boxes.back());
        EXPECT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
        EXPECT_EQ(frame->GetPollTimer().Interval(), 45);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return sim->With([](kxsim::SimEngraver& e) { return e.busy(); }); }, 10000));
    }

    std::string spool, work;
};

TEST_F(ManagerRun, APlateRunsOnTheEngraverAndTheFrameShowsIt) {
    frame->showNormal();
    frame->resize(1920, 1000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->GetCommandAction(ID_INTERMEDIATE)->isEnabled()) << "not connected";
    StartRun();
    KX_GraverControlBar* bar = frame->GetGraverControlBar();
    ASSERT_NE(bar, nullptr);
    // The status ticks show the run: exhaust on (lamp 174 lit, exhaust ready), busy.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return bar->GetLampImage(KX_GraverControlBar::Lamp1) == 189 &&
                   bar->GetLampImage(KX_GraverControlBar::ExhaustLamp) == 131 &&
                   frame->GetCommands().IsBusy();
        },
        10000));

    // During the run: exhaust on (lamp 174 lit, exhaust ready), Stop enabled, busy.
    EXPECT_TRUE(frame->GetCommands().IsBusy());
    EXPECT_TRUE(frame->GetCommandAction(ID_STOP)->isEnabled());
    EXPECT_TRUE(frame->GetCommandAction(ID_EXHAUST)->isChecked());
    EXPECT_TRUE(frame->GetCommandAction(ID_INTERMEDIATE)->isEnabled());
    EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::Lamp1), 189) << "lit";
    EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::Lamp2), 190) << "dark";
    EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::ExhaustLamp), 131) << "exhaust ready";
    EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::FilterLamp), 131) << "filter fine";
    std::filesystem::create_directories(std::string(KORVEX_BIN_DIR) + "/../screenshots");
    EXPECT_TRUE(frame->grab().save(QString(KORVEX_BIN_DIR) + "/../screenshots/main-frame-run.png"));

    // An intermediate plate of the selected job joins the run; the run goes on.
    doc->SelectAllJobs(true, false);
    ASSERT_TRUE(frame->RunCommand(ID_INTERMEDIATE));
    // Ten ticks of the controller later (what the run goes on by, whatever the machine's load).
    const long ticks = frame->GetPollTimer().Ticks();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame->GetPollTimer().Ticks() >= ticks + 10; }, 30000));
    EXPECT_EQ(frame->GetTransState(), KX_TransState::Sending);
    EXPECT_TRUE(boxes.empty()) << boxes.back();

    // Stop: the engraver stops, the controller comes back to idle, nothing is logged.
    ASSERT_TRUE(frame->RunCommand(ID_STOP));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, 15000));
    EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
}

TEST_F(ManagerRun, ClosingThePlateDuringItsRunLeavesTheControllerNothingOfIt) {
    StartRun();
    KX_Trans* trans = frame->GetTrans();
    ASSERT_EQ(trans->GetRasterOutput()->GetDocument(), doc);
    ASSERT_GT(trans->GetJobArray()->GetSize(), 0);

    // The plate window closes while its jobs are being sent.
    frame->GetActiveGraverFrame()->close();
    // The document goes once its window has been deleted, a deletion the event loop defers.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return trans->GetRasterOutput()->GetDocument() == nullptr; }, 10000));
    ASSERT_EQ(frame->GetActivePlatteDoc(), nullptr);
    EXPECT_EQ(trans->GetJobArray()->GetSize(), 0);
    // A plate never saved loses its job's work copy.
    EXPECT_FALSE(std::filesystem::exists(work + "sign.tsf"));

    // The run stops as by the Stop command; the ticks go on (under the sanitizer a use of the
    // freed jobs would end the test here) until the engraver has stopped and the controller is
    // idle again. The run logs nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, 15000));
    EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
    EXPECT_FALSE(sim->With([](kxsim::SimEngraver& e) { return e.busy(); }));
    EXPECT_TRUE(frame->IsConnected());
    EXPECT_EQ(KX_JobLog::GetRecordCount(frame->GetJobLog().GetHandle()), 0u);
    // The next plate starts as usual.
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->RunCommand(ID_FILE_NEW));
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommandAction(ID_START)->isEnabled());
}

} // namespace
