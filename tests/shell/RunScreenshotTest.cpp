// The whole manager running a plate on the simulated engraver: connect, start, the engraver
// control bar during the run, stop. Saves a screenshot of the main frame during the run.
#include "JobFileFixture.h"
#include "TempDir.h"

#include "jobs/CPlatteDoc.h"
#include "jobsui/KX_JobQueueBar.h"
#include "laser/Comm.h"
#include "laser/KX_Trans.h"
#include "laser/ProtocolType.h"
#include "laser/TP_Transport.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_CommandIds.h"
#include "shell/KX_GraverControlBar.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

using namespace kx_cmd;

namespace {

const std::string kSource = KORVEX_SOURCE_DIR;

TEST(ManagerRun, APlateRunsOnTheEngraverAndTheFrameShowsIt) {
    kxtest::TempDir dir;
    kxsim::SimPty pty;
    ASSERT_TRUE(pty.ok());
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.path().string()};
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "win"};
    kxtest::ScopedEnv data{"XDG_DATA_HOME", dir.str() + "data"};
    kxtest::ScopedEnv port{"KORVEX_COM9", pty.devicePath()};
    std::filesystem::create_directories(dir.file("win"));
    std::filesystem::copy_file(kSource + "/data/english.ini", dir.file("english.ini"));
    std::filesystem::copy_file(kSource + "/data/KORVEX.INI", dir.file("win/KORVEX5.INI"));
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned s) {
        boxes.push_back(text);
        return platform::DefaultAnswer(s);
    });

    // The engraver burns slowly, so that the run lasts while the picture is taken.
    kxsim::SimConfig config = kxsim::SimConfig::Firmware("4.02", 4, 460800);
    config.lineFd = pty.slave();
    config.drainBytesPerSecond = 4000;
    kxsim::SimThread sim(pty.master(), config);

    static int argc = 1;
    static char name[] = "manager";
    static char* argv[] = {name, nullptr};
    {
        CManagerApp app(argc, argv);
        ASSERT_TRUE(app.InitInstance());
        CMainFrame* frame = app.GetMainFrame();
        KX_Settings& settings = app.GetSettings();
        settings.SetSerialPort("COM9");
        settings.SetIgnoreAbsWarn(1);
        settings.SetAutoFocus(false);

        // A job from the spool folder, placed on the plate.
        std::string spool;
        settings.GetSpoolPath(spool);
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
        CPlatteDoc* doc = frame->GetActivePlatteDoc();
        ASSERT_EQ(doc->GetJobCount(), 1);

        frame->showNormal();
        frame->resize(1920, 1000);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_CONNECT));
        ASSERT_TRUE(frame->IsConnected()) << (boxes.empty() ? "" : boxes.back());
        QTest::qWait(300);
        ASSERT_TRUE(frame->RunCommand(ID_START)) << (boxes.empty() ? "" : boxes.back());
        EXPECT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
        EXPECT_EQ(frame->GetPollTimer().Interval(), 45);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return sim.With([](kxsim::SimEngraver& e) { return e.busy(); }); }, 10000));
        QTest::qWait(400);

        // During the run: exhaust on (lamp 174 lit, exhaust ready), Stop enabled, busy.
        EXPECT_TRUE(frame->GetCommands().IsBusy());
        EXPECT_TRUE(frame->GetCommandAction(ID_STOP)->isEnabled());
        EXPECT_TRUE(frame->GetCommandAction(ID_EXHAUST)->isChecked());
        KX_GraverControlBar* bar = frame->GetGraverControlBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::Lamp1), 189) << "lit";
        EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::Lamp2), 190) << "dark";
        EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::ExhaustLamp), 131) << "exhaust ready";
        EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::FilterLamp), 131) << "filter fine";
        std::filesystem::create_directories(std::string(KORVEX_BIN_DIR) + "/../screenshots");
        EXPECT_TRUE(
            frame->grab().save(QString(KORVEX_BIN_DIR) + "/../screenshots/main-frame-run.png"));

        // Stop: the engraver stops, the controller comes back to idle, nothing is logged.
        ASSERT_TRUE(frame->RunCommand(ID_STOP));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, 15000));
        EXPECT_EQ(frame->GetTransState(), KX_Trans::StateIdle);
        frame->close();
        app.ExitInstance();
    }
    platform::SetMessageBoxHandler({});
    TP_Close();
    Comm_Close();
    SetProtocolType(0);
}

} // namespace
