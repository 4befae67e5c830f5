// The whole manager connected to the simulated engraver of protocol type 2 or 4: the settings
// pages reach the engraver through the main frame (Testpulse Update, the Offset take-over of the
// head position, a new lens), the laser position bar follows the engraver's protocol type, the
// commands are enabled as the run and the rotary fixture allow, the engraver control bar shows a
// run, and a plate window closed during its run stops the run.
#include "FrameTicks.h"
#include "JobFileFixture.h"
#include "OptionsSheet.h"
#include "TempDir.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobsui/KX_JobQueueBar.h"
#include "laser/KX_LaserOpcodes.h"
#include "laser/KX_OutputEngine.h"
#include "laser/KX_Trans.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"
#include "sheets/KX_PageWindow.h"
#include "sheets/KX_PropertySheet.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_GraverControlBar.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_LaserPositionBar.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_EngraverStatus.h"
#include "shellcore/KX_JobLog.h"
#include "tests/sim/SimBurnDecoder.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

using namespace kx_cmd;

namespace {

const std::string kSource = KORVEX_SOURCE_DIR;
constexpr int kDeadlineMs = 10000;
constexpr int kStopMs = 15000;         // a stopped run's end, seen by the ticks
constexpr long kRestTicks = 20;        // ticks a controller at rest is watched for
constexpr int kRestMs = 60000;         // their deadline on a loaded machine
constexpr double kPixelPitchUm = 50.8; // the jobs' resolution of 500 dots an inch

// Pages of the sheets, in their order.
constexpr int kTestpulsePage = 1; // Advanced: Flanke, Testpulse
constexpr int kOffsetPage = 1;    // Service: Correction, Offset
constexpr int kEngraverPage = 3;  // Options: General, Exhaust, Directories, Engraver

std::vector<unsigned char> U16(uint16_t v) {
    return {uint8_t(v >> 8), uint8_t(v)};
}
std::vector<unsigned char> U32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
std::vector<unsigned char> Join(std::initializer_list<std::vector<unsigned char>> parts) {
    std::vector<unsigned char> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A click on the box itself, where the operator clicks (the box's row is wider than its text).
void ClickBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// The manager, started as the operator starts it, with the simulated engraver of the test's
// protocol type behind COM9. The engraver type has offsets and a rotary fixture.
class FrameController : public ::testing::TestWithParam<int> {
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
    KX_Settings* settings = nullptr;

    int Type() const { return GetParam(); }

    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        std::filesystem::create_directories(dir.file("win"));
        std::filesystem::copy_file(kSource + "/data/english.ini", dir.file("english.ini"));
        std::filesystem::copy_file(kSource + "/data/KORVEX.INI", dir.file("win/KORVEX5.INI"));
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned s) {
                boxes.push_back(text);
                // The focus move's lens question is answered Yes; a changed plate left open at
                // the end is thrown away.
                if ((s & 0xF) == platform::MB_YESNO)
                    return int(platform::IDYES);
                if ((s & 0xF) == platform::MB_YESNOCANCEL)
                    return int(platform::IDNO);
                return platform::DefaultAnswer(s);
            });
        kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
        config.lineFd = pty.slave();
        config.drainBytesPerSecond = 4000;
        sim = std::make_unique<kxsim::SimThread>(pty.master(), config);

        static int argc = 1;
        static char name[] = "manager";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<CManagerApp>(argc, argv);
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        settings = &app->GetSettings();
        settings->SetSerialPort("COM9");
        settings->SetEngraverType(1, false); // Vantor Studio 60: offsets, rotary fixture
        settings->SetIgnoreAbsWarn(1);
        settings->SetAutoFocus(false);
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

    void Connect() {
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_CONNECT));
        ASSERT_TRUE(frame->IsConnected()) << (boxes.empty() ? "" : boxes.back());
        ASSERT_EQ(GetProtocolType(), KX_ProtocolType(Type()));
        frame->UpdateCommandUI();
    }
    // What the engraver took of the job stream from now on.
    void ForgetDelivered() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
        sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
    }
    std::vector<unsigned char> Delivered() {
        return sim->With([](kxsim::SimEngraver& e) { return e.delivered(); });
    }
    bool Received(const std::vector<unsigned char>& bytes) {
        const auto all = Delivered();
        return std::search(all.begin(), all.end(), bytes.begin(), bytes.end()) != all.end();
    }
    // Waits until the engraver has taken these bytes in its job stream.
    ::testing::AssertionResult Receives(const std::vector<unsigned char>& bytes) {
        if (QTest::qWaitFor([&] { return Received(bytes); }, kDeadlineMs))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "not in the " << Delivered().size() << " bytes the engraver took";
    }

    // Runs a settings command as its menu item does; `act` works on the open sheet and ends it
    // (an open sheet is cancelled afterwards).
    void WithSheet(int command, const std::function<void(KX_PropertySheet&)>& act) {
        EXPECT_TRUE(kxtest::WithSheet(*frame, command, act))
            << "the sheet of command " << command << " did not open";
    }
    static KX_PageWindow* Page(KX_PropertySheet& sheet, int index) {
        EXPECT_TRUE(sheet.SetActivePage(index));
        return sheet.GetPageWindow(index);
    }
    template <class W> static W* Control(QWidget* page, int id) {
        W* w = page ? page->findChild<W*>(QString::number(id)) : nullptr;
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }

    QLineEdit* BarField(int id) {
        return Control<QLineEdit>(frame->GetToolBar(BAR_LASER_POSITION), id);
    }
    void TypeInto(int id, const QString& text) {
        QLineEdit* field = BarField(id);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isEnabled()) << "field " << id;
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    // One job in the spool folder, taken into the queue and selected there.
    void SpoolOneJob(const std::string& file, const char* name, const char* size) {
        kxfix::JobContent content;
        content.jobName = name;
        content.size = size;
        SpoolOneJob(file, content);
    }
    void SpoolOneJob(const std::string& file, const kxfix::JobContent& content) {
        std::string spool;
        settings->GetSpoolPath(spool);
        kxfix::WriteJobFile(spool + file, content);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
        ASSERT_EQ(queue.GetJobs().GetSize(), 1);
        queue.SelectOnly(0);
    }
    // A job from the spool folder placed on a new plate, and the plate started on the engraver.
    // The job has rows enough that its run lasts well beyond what a test does during it (some
    // twenty seconds of the engraver's work), unless it is stopped.
    CPlatteDoc* StartRun() {
        kxfix::JobContent content = kxfix::StripedJob(0, 1600, 400, kPixelPitchUm);
        content.jobName = "Door sign";
        SpoolOneJob("sign.tsf", content);
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(ID_ADD_JOB));
        CPlatteDoc* doc = frame->GetActivePlatteDoc();
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(ID_START)) << (boxes.empty() ? "" : boxes.back());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return sim->With([](kxsim::SimEngraver& e) { return e.busy(); }); },
            kDeadlineMs));
        frame->UpdateCommandUI();
        return doc;
    }

    std::string Information() {
        auto* info = qobject_cast<QLabel*>(
            frame->GetGraverControlBar()->GetControl(KX_GraverControlBar::InfoText));
        return info ? info->text().toStdString() : "(no information field)";
    }
    int EngraverRunState() {
        return sim->With([](kxsim::SimEngraver& e) { return int(e.runState()); });
    }
    // The engraver has answered every frame the link wrote: none of the job data handed over
    // is still under way.
    bool Answered() {
        TP_Progress progress{};
        return TP_GetProgress(&progress) && progress.statusWord > 0 &&
               (progress.statusWord & TP_ISREADY);
    }
    // The controller comes to rest idle within the deadline and stays idle at every look during
    // the next kRestTicks ticks of the frame's timer; the end of a stop (`told`) is shown once,
    // when it comes to rest.
    void ComesToRestIdle(bool told) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return frame->GetTransState() == KX_TransState::Idle; }, kStopMs))
            << "state " << int(frame->GetTransState());
        const std::string aborted = TheLangIni().GetText("INFOS", "I_TRANS_ABORTED", true);
        EXPECT_EQ(Information() == aborted, told) << Information();
        // Another message takes the field: the stop's end must not come back.
        frame->ShowMessage("");
        EXPECT_EQ(StatesDuringTicks(*frame, kRestTicks, kRestMs),
                  std::set<int>{int(KX_TransState::Idle)});
        EXPECT_EQ(Information(), "");
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->GetCommandAction(ID_START)->isEnabled());
    }
    // A new plate of a small job started now burns to its end: the engraver takes a whole plate
    // with every line of the job, and the run leaves its record in the job log.
    void BurnsANewPlate() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
        ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
        constexpr int kRows = 40;
        kxfix::JobContent content = kxfix::StripedJob(1, 200, kRows, kPixelPitchUm);
        content.jobName = "Badge";
        ASSERT_NO_FATAL_FAILURE(SpoolOneJob("badge.tsf", content));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB));
        ASSERT_EQ(frame->GetActivePlatteDoc()->GetJobCount(), 1);
        sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
        const auto records = KX_JobLog::GetRecordCount(frame->GetJobLog().GetHandle());
        boxes.clear();
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_START));
        ASSERT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, 6 * kDeadlineMs))
            << "state " << int(frame->GetTransState());
        EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
        EXPECT_EQ(KX_JobLog::GetRecordCount(frame->GetJobLog().GetHandle()), records + 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
        kxsim::SimBurnDecoder decoded(Type());
        ASSERT_TRUE(decoded.Execute(Delivered())) << decoded.Error();
        EXPECT_EQ(decoded.RasterLines(), kRows);
        EXPECT_NE(EngraverRunState(), 0) << "the engraver still reports that it stopped";
        EXPECT_TRUE(boxes.empty()) << boxes.back();
    }
};

// Update on the Testpulse page sends the stored tickle and the page's test-pulse power to the
// idle engraver, in the command form of its protocol type.
TEST_P(FrameController, TestpulseUpdateReachesTheEngraver) {
    settings->SetLaserType(0); // CO2
    settings->SetTickle(37);
    settings->SetTickleDelay(12);
    settings->SetPowerTestpuls(40);
    Connect();
    ForgetDelivered();
    WithSheet(ID_ADVANCED, [&](KX_PropertySheet& sheet) {
        KX_PageWindow* page = Page(sheet, kTestpulsePage);
        QLineEdit* power = Control<QLineEdit>(page, 1047);
        ASSERT_NE(power, nullptr);
        power->selectAll();
        QTest::keyClicks(power, "60");
        QTest::mouseClick(Control<QPushButton>(page, 1028), Qt::LeftButton);
    });
    EXPECT_TRUE(boxes.empty()) << boxes.back();
    if (Type() == 2) {
        EXPECT_TRUE(Receives({kx_op2::TickleDelay, 12}));
        EXPECT_TRUE(Receives({kx_op2::TickleLevel, 37}));
        EXPECT_TRUE(Receives({kx_op2::TestPulsePower, uint8_t(60 * 255 / 100)}));
    } else {
        EXPECT_TRUE(Receives(Join({{kx_param::Set16, kx_param::TickleDelayA}, U16(12)})));
        EXPECT_TRUE(Receives(Join({{kx_param::Set16, kx_param::TickleLevelA}, U16(37)})));
        EXPECT_TRUE(Receives(Join({{kx_param::Set16, kx_param::TestPulseA}, U16(6000)})));
    }
}

// While a plate burns the photo-optimisation and HQ boxes are locked (the engine reads them per
// line) and Update is refused; Properties is not offered. After the run all is back.
TEST_P(FrameController, APlateRunLocksTheModesAndRefusesUpdate) {
    Connect();
    CPlatteDoc* doc = StartRun();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(frame->GetTransState(), KX_TransState::Sending);
    doc->SelectAllJobs(true, false);
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->GetCommandAction(ID_PROPERTIES)->isEnabled()) << "while sending";
    const int hq = settings->GetAdvancedSetup().GetHQMode();
    boxes.clear();
    WithSheet(ID_ADVANCED, [&](KX_PropertySheet& sheet) {
        KX_PageWindow* page = Page(sheet, kTestpulsePage);
        for (int id : {1233, 1234})
            EXPECT_FALSE(Control<QCheckBox>(page, id)->isEnabled()) << id;
        ClickBox(Control<QCheckBox>(page, 1234));
        QTest::mouseClick(Control<QPushButton>(page, 1028), Qt::LeftButton);
    });
    EXPECT_EQ(settings->GetAdvancedSetup().GetHQMode(), hq);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], TheLangIni().GetText("ERRORS", "E_UPDATE_FAILED", true));

    ASSERT_TRUE(frame->RunCommand(ID_STOP));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kStopMs));
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommandAction(ID_PROPERTIES)->isEnabled()) << "one job selected";
    WithSheet(ID_ADVANCED, [&](KX_PropertySheet& sheet) {
        KX_PageWindow* page = Page(sheet, kTestpulsePage);
        QCheckBox* box = Control<QCheckBox>(page, 1234);
        EXPECT_TRUE(box->isEnabled());
        const bool checked = box->isChecked();
        ClickBox(box);
        EXPECT_NE(box->isChecked(), checked);
    });
    EXPECT_NE(settings->GetAdvancedSetup().GetHQMode(), hq);
}

// A plate run as the frame shows it: the engraver control bar's lamps and the run's commands.
// Intermediate for the plate's one job, which the plate has begun, leaves it to the plate and
// says so, and the run goes on; Stop brings the controller back to idle, and the stopped run
// logs nothing.
TEST_P(FrameController, APlateRunShowsOnTheControlBarKeepsItsBegunJobAndStops) {
    frame->showNormal();
    frame->resize(1920, 1000); // wide enough for the whole engraver control bar
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->GetCommandAction(ID_INTERMEDIATE)->isEnabled()) << "not connected";
    Connect();
    CPlatteDoc* doc = StartRun();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(frame->GetCommands().IsLogPending());
    EXPECT_EQ(frame->GetPollTimer().Interval(), KX_EngraverStatus::kPlatePollMs);
    KX_GraverControlBar* bar = frame->GetGraverControlBar();
    ASSERT_NE(bar, nullptr);
    // Lamp value 1: type 4 reports it in its output byte while the exhaust runs; type 2 in bits
    // 10 and 11 of its status word, which the simulated engraver sets only when told.
    if (Type() == 2)
        sim->With([](kxsim::SimEngraver& e) { e.SetStatusBit(10, true); });
    // The status ticks show the run: lamp 174 lit, the exhaust ready, busy.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return bar->GetLampImage(KX_GraverControlBar::Lamp1) == KX_GraverControlBar::Lit &&
                   bar->GetLampImage(KX_GraverControlBar::ExhaustLamp) ==
                       KX_GraverControlBar::Fine &&
                   frame->GetCommands().IsBusy();
        },
        kDeadlineMs));
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommandAction(ID_STOP)->isEnabled());
    EXPECT_TRUE(frame->GetCommandAction(ID_EXHAUST)->isChecked());
    EXPECT_TRUE(frame->GetCommandAction(ID_INTERMEDIATE)->isEnabled());
    EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::Lamp2), KX_GraverControlBar::Dark);
    EXPECT_EQ(bar->GetLampImage(KX_GraverControlBar::FilterLamp), KX_GraverControlBar::Fine)
        << "the filter is fine";
    EXPECT_TRUE(frame->grab().save(QString(KORVEX_TEST_OUTPUT_DIR) + "/main-frame-run-type" +
                                   QString::number(Type()) + ".png"));

    doc->SelectAllJobs(true, false);
    ASSERT_TRUE(frame->RunCommand(ID_INTERMEDIATE));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QLLangIniFill(TheLangIni().GetText("INFOS", "I_INTERMEDIATE_JOBS_BEGUN"),
                                      {"Door sign"}) +
                            "\n\n" + TheLangIni().GetText("INFOS", "I_INTERMEDIATE_NOT_PREPARED"));
    boxes.clear();
    // Ten ticks of the frame's timer later (what the run goes on by, whatever the machine's
    // load) the plate is still being sent.
    const long ticks = frame->GetPollTimer().Ticks();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame->GetPollTimer().Ticks() >= ticks + 10; }, kDeadlineMs));
    EXPECT_EQ(frame->GetTransState(), KX_TransState::Sending);
    EXPECT_TRUE(boxes.empty()) << boxes.back();

    ASSERT_TRUE(frame->RunCommand(ID_STOP));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kStopMs));
    // The engraver has stopped; the controller is idle once it knows the stop was read.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return frame->GetTransState() == KX_TransState::Idle; }, kStopMs));
    EXPECT_EQ(KX_JobLog::GetRecordCount(frame->GetJobLog().GetHandle()), 0u);
    EXPECT_TRUE(boxes.empty()) << boxes.back();
}

// The plate window closes while its jobs are being sent: the controller lets go of the plate
// before its jobs are deleted, the run stops as by Stop and logs nothing, and the next plate
// starts as usual.
TEST_P(FrameController, ClosingThePlateDuringItsRunStopsTheRunAndLeavesTheControllerNothingOfIt) {
    Connect();
    CPlatteDoc* doc = StartRun();
    ASSERT_NE(doc, nullptr);
    KX_Trans* trans = frame->GetTrans();
    ASSERT_EQ(trans->GetRasterOutput()->GetDocument(), doc);
    ASSERT_GT(trans->GetJobArray()->GetSize(), 0);
    std::string work;
    settings->GetWorkPath(work);
    ASSERT_TRUE(std::filesystem::exists(work + "sign.tsf"));
    ASSERT_EQ(frame->GetTransState(), KX_TransState::Sending);

    frame->GetActiveGraverFrame()->close();
    // The changed plate's one question, whether to save it, is answered No.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Save changes to ", 0), 0u) << boxes[0];
    boxes.clear();
    // The document goes once its window has been deleted, a deletion the event loop defers.
    EXPECT_TRUE(QTest::qWaitFor([&] { return trans->GetRasterOutput()->GetDocument() == nullptr; },
                                kDeadlineMs));
    ASSERT_EQ(frame->GetActivePlatteDoc(), nullptr);
    EXPECT_EQ(trans->GetJobArray()->GetSize(), 0);
    EXPECT_FALSE(std::filesystem::exists(work + "sign.tsf")) << "a plate never saved";

    // The ticks go on (under the sanitizer a use of the deleted jobs ends the test here) until
    // the engraver has stopped and the controller is idle again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kStopMs));
    // The engraver has stopped; the controller is idle once it knows the stop was read.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return frame->GetTransState() == KX_TransState::Idle; }, kStopMs));
    // Frames under way when the stop went out may still reach the engraver.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !sim->With([](kxsim::SimEngraver& e) { return e.busy(); }); }, kDeadlineMs));
    EXPECT_TRUE(frame->IsConnected());
    EXPECT_EQ(KX_JobLog::GetRecordCount(frame->GetJobLog().GetHandle()), 0u);
    EXPECT_TRUE(boxes.empty()) << boxes.back();

    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommandAction(ID_START)->isEnabled());
}

// The operator stops a run. The engraver of type 4 reports that it stopped until it gets a new
// job (type 2 until the host takes the stop flag back): the controller ends the stop once and
// comes to rest idle, and the next plate starts and burns to its end.
TEST_P(FrameController, AfterTheOperatorsStopTheControllerRestsIdleAndTheNextPlateBurns) {
    Connect();
    ASSERT_NE(StartRun(), nullptr);
    ASSERT_TRUE(frame->RunCommand(ID_STOP));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kStopMs));
    ASSERT_NO_FATAL_FAILURE(ComesToRestIdle(true));
    if (Type() == 4) {
        EXPECT_EQ(EngraverRunState(), 0) << "the engraver no longer reports that it stopped";
    }
    EXPECT_EQ(KX_JobLog::GetRecordCount(frame->GetJobLog().GetHandle()), 0u);
    EXPECT_TRUE(boxes.empty()) << boxes.back();
    BurnsANewPlate();
}

// The engraver's own Stop key ends a run that the operator paused: the controller ends the
// stop once and comes to rest idle while the engraver goes on reporting that it stopped, and
// the next plate burns.
TEST_P(FrameController, TheEngraversStopKeyEndsAPausedRunAndTheControllerRestsIdle) {
    if (Type() == 2)
        GTEST_SKIP() << "type 2 stops through the host's stop flag only";
    Connect();
    ASSERT_NE(StartRun(), nullptr);
    ASSERT_TRUE(frame->RunCommand(ID_BUTTON_PAUSE_START));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frame->GetTransState() == KX_TransState::Paused && Answered(); },
        kDeadlineMs));
    sim->With([](kxsim::SimEngraver& e) { e.PressStopKey(); });
    ASSERT_NO_FATAL_FAILURE(ComesToRestIdle(true));
    EXPECT_EQ(EngraverRunState(), 0);
    EXPECT_TRUE(boxes.empty()) << boxes.back();
    BurnsANewPlate();
}

// The engraver's Stop key pressed while nothing runs stops nothing: the controller stays idle
// and tells of no stop while the engraver reports that it stopped, and the next plate burns.
TEST_P(FrameController, TheEngraversStopKeyWhileIdleLeavesTheControllerIdle) {
    if (Type() == 2)
        GTEST_SKIP() << "type 2 stops through the host's stop flag only";
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Answered(); }, kDeadlineMs));
    sim->With([](kxsim::SimEngraver& e) { e.PressStopKey(); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TP_ReceivedStatus* status = TP_GetReceivedStatus();
            return status && status->statusValid && status->runState == 0;
        },
        kDeadlineMs));
    ASSERT_NO_FATAL_FAILURE(ComesToRestIdle(false));
    EXPECT_EQ(EngraverRunState(), 0);
    EXPECT_TRUE(boxes.empty()) << boxes.back();
    BurnsANewPlate();
}

// A lens chosen on the Engraver page shows in the laser position bar's lens combo and its focal
// length goes to the engraver as its status check.
TEST_P(FrameController, ANewLensReachesTheEngraverAndTheLensCombo) {
    Connect();
    ForgetDelivered();
    auto* lenses = Control<QComboBox>(frame->GetToolBar(BAR_LASER_POSITION), 190);
    ASSERT_NE(lenses, nullptr);
    ASSERT_EQ(lenses->currentIndex(), 1);
    const int32_t before = settings->GetFocalLengthZUnits();
    WithSheet(ID_OPTIONS, [&](KX_PropertySheet& sheet) {
        auto* combo = Control<QComboBox>(Page(sheet, kEngraverPage), 1112);
        ASSERT_NE(combo, nullptr);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), 3);
        EXPECT_TRUE(sheet.PressOk()) << (boxes.empty() ? "" : boxes.back());
    });
    EXPECT_EQ(settings->GetLensIndex(), 3);
    EXPECT_EQ(lenses->currentIndex(), 3);
    const int32_t focal = settings->GetFocalLengthZUnits();
    ASSERT_NE(focal, before);
    if (Type() == 2)
        EXPECT_TRUE(Receives(Join({{kx_op2::CheckStatus}, U32(uint32_t(focal))})));
    else
        EXPECT_TRUE(
            Receives(Join({{kx_param::Set32, kx_param::CheckStatus}, U32(uint32_t(focal))})));
}

// The Z field of the laser position bar takes a value only on an engraver with a Z axis (type
// 4); LaserMove then moves the head and focuses to the typed height.
TEST_P(FrameController, TheLaserPositionBarMovesZOnlyOnType4) {
    frame->NewPlate();
    frame->UpdateCommandUI();
    for (int id : {182, 185, 188})
        EXPECT_FALSE(BarField(id)->isEnabled()) << "not connected: " << id;
    Connect();
    EXPECT_TRUE(BarField(182)->isEnabled());
    EXPECT_TRUE(BarField(185)->isEnabled());
    EXPECT_EQ(BarField(188)->isEnabled(), Type() == 4);
    if (Type() == 2)
        EXPECT_EQ(BarField(188)->text(), "0.00");
    ForgetDelivered();
    TypeInto(182, "20.00");
    TypeInto(185, "10.00");
    if (Type() == 4)
        TypeInto(188, "3.00");
    boxes.clear();
    ASSERT_TRUE(frame->RunCommand(ID_LASER_MOVE));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes() && !Delivered().empty(); }, kDeadlineMs));
    kxsim::SimBurnDecoder decoded(Type());
    ASSERT_TRUE(decoded.Execute(Delivered())) << decoded.Error();
    if (Type() == 2) {
        EXPECT_EQ(decoded.Count(kx_op2::FocusMove), 0);
        EXPECT_TRUE(boxes.empty()) << boxes.back();
        return;
    }
    // The lens question, then the focus move to the height the typed thickness leaves.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(decoded.Count(kx_op4::FocusMove), 1);
    const KX_WorkingArea& area = TheWorkingArea();
    const double z =
        std::clamp(area.zTravel - settings->GetOffsetZUm() - 3000.0, 0.0, double(area.zTravel));
    EXPECT_TRUE(
        Received(Join({{kx_op4::FocusMove}, U32(uint32_t(int32_t(z / area.zUnitFactor)))})));
}

// The operator at the real message boxes while the frame's timer runs: the lens question is
// read for two ticks of the timer (each polls the engraver) and answered Yes; any other box is
// answered with its default. Remembers the text of every box shown.
class BoxReader {
public:
    explicit BoxReader(CMainFrame& frame) : m_frame(frame) {
        m_handler = platform::SetMessageBoxHandler({});
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start(10);
    }
    ~BoxReader() { platform::SetMessageBoxHandler(m_handler); }
    std::vector<std::string> shown;
    QImage question;
    // What happens while the operator reads the lens question; it is answered once this holds.
    std::function<bool()> whileAsked;

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == m_answered)
            return;
        if (box != m_box) {
            m_box = box;
            m_openedAt = m_frame.GetPollTimer().Ticks();
            shown.push_back(box->text().toStdString());
        }
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        if (yes &&
            (m_frame.GetPollTimer().Ticks() < m_openedAt + 2 || (whileAsked && !whileAsked())))
            return;
        if (yes)
            question = box->grab().toImage();
        m_answered = box;
        QTest::mouseClick(yes ? yes : box->defaultButton(), Qt::LeftButton);
    }
    CMainFrame& m_frame;
    platform::MessageBoxHandler m_handler;
    QTimer m_timer;
    QPointer<QMessageBox> m_box, m_answered;
    long m_openedAt = 0;
};

// Move laser with a height: the lens question shows the lens's focal length, and while it is
// open the frame's timer goes on polling the engraver. Yes moves the head to the typed place
// and the Z axis to the height that the typed thickness leaves. Type 2 has no Z axis: the head
// moves without a question.
TEST_P(FrameController, MoveLaserWithAHeightMovesOnceTheLensQuestionIsAnswered) {
    frame->NewPlate();
    Connect();
    ForgetDelivered();
    TypeInto(182, "20.00");
    TypeInto(185, "10.00");
    if (Type() == 4)
        TypeInto(188, "3.00");
    std::vector<std::string> shown;
    {
        BoxReader reader(*frame);
        ASSERT_TRUE(frame->RunCommand(ID_LASER_MOVE));
        shown = reader.shown;
        if (!reader.question.isNull())
            reader.question.save(QString(KORVEX_TEST_OUTPUT_DIR) + "/move-laser-question.png");
    }
    if (Type() == 4)
        EXPECT_EQ(shown, std::vector<std::string>{
                             "The Z axis moves to the focus of a lens with a focal length of 2.0 "
                             "inches. Is this lens fitted, and is the table free to move?"});
    else
        EXPECT_EQ(shown, std::vector<std::string>{});

    int32_t ox = 0, oy = 0;
    settings->GetOffsetsUm(ox, oy);
    const double step = settings->GetStepSize();
    const uint32_t x = uint32_t((20000 + ox) / step), y = uint32_t((10000 + oy) / step);
    const KX_WorkingArea& area = TheWorkingArea();
    const double z =
        std::clamp(area.zTravel - settings->GetOffsetZUm() - 3000.0, 0.0, double(area.zTravel));
    const uint32_t zUnits = Type() == 4 ? uint32_t(int32_t(z / area.zUnitFactor)) : 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sim->With([&](kxsim::SimEngraver& e) {
                return e.burner().HeadX() == x && e.burner().HeadY() == y &&
                       e.burner().HeadZ() == zUnits;
            });
        },
        kDeadlineMs))
        << sim->With([](kxsim::SimEngraver& e) {
               return std::to_string(e.burner().HeadX()) + "," +
                      std::to_string(e.burner().HeadY()) + "," + std::to_string(e.burner().HeadZ());
           });
}

// The engraver's start key starts the plate while the operator reads the lens question: the
// plate runs to its end undisturbed, and the move, asked for before, stays undone.
TEST_P(FrameController, APlateStartedWhileTheLensQuestionIsOpenRunsAndTheMoveStaysUndone) {
    if (Type() == 2)
        GTEST_SKIP() << "no Z axis, no lens question";
    frame->NewPlate();
    SpoolOneJob("sign.tsf", "Door sign", "120.0;60.0");
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB));
    Connect();
    ForgetDelivered();
    TypeInto(182, "20.00");
    TypeInto(185, "10.00");
    TypeInto(188, "3.00");
    std::vector<std::string> shown;
    {
        BoxReader reader(*frame);
        bool pressed = false;
        reader.whileAsked = [&] {
            if (!pressed)
                sim->With([](kxsim::SimEngraver& e) { e.PressStartKey(); });
            pressed = true;
            return frame->GetTransState() == KX_TransState::Sending;
        };
        ASSERT_TRUE(frame->RunCommand(ID_LASER_MOVE));
        shown = reader.shown;
        ASSERT_EQ(shown.size(), 1u) << shown.back();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, 6 * kDeadlineMs));
    }
    EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    kxsim::SimBurnDecoder decoded(Type());
    ASSERT_TRUE(decoded.Execute(Delivered())) << decoded.Error();
    EXPECT_GT(decoded.RasterLines(), 0);
    EXPECT_EQ(decoded.Count(kx_op4::FocusMove), 0);
}

// Move laser in inches with only Y typed: X, left as the bar shows the head (rounded to a
// hundredth of an inch, up to 127 µm off), keeps the head where it is on that axis.
TEST_P(FrameController, MoveLaserKeepsTheHeadOnAnAxisLeftAsShown) {
    settings->SetCurrentUnit(1);
    frame->NewPlate();
    Connect();
    TypeInto(182, "0.787");
    TypeInto(185, "0.5");
    ASSERT_TRUE(frame->RunCommand(ID_LASER_MOVE));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    const auto head = [&] {
        return sim->With([](kxsim::SimEngraver& e) {
            return std::pair<uint32_t, uint32_t>(e.burner().HeadX(), e.burner().HeadY());
        });
    };
    // The bar shows the head where the engraver reports it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return BarField(182)->text() == "0.79"; }, kDeadlineMs))
        << BarField(182)->text().toStdString();
    const auto [x, y] = head();
    TypeInto(185, "0.25");
    ASSERT_TRUE(frame->RunCommand(ID_LASER_MOVE));
    ASSERT_TRUE(QTest::qWaitFor([&] { return head().second != y; }, kDeadlineMs));
    // Within the step the head's place in micrometres loses to truncation; 0.79 inches would be
    // 76 µm further.
    const double step = settings->GetStepSize();
    EXPECT_LE(std::abs(double(head().first) - double(x)) * step, step) << x << " " << head().first;
    EXPECT_EQ(BarField(182)->text(), "0.79");
}

// The Offset page takes the head position of the laser position bar over: X and Y always, Z
// only from an engraver with a Z axis.
TEST_P(FrameController, TheOffsetPageTakesTheHeadPositionOver) {
    settings->SetOffsets(1.5f, 2.0f);
    settings->SetOffsetZ(4.0f);
    frame->NewPlate();
    Connect();
    TypeInto(182, "12.25");
    TypeInto(185, "7.50");
    if (Type() == 4)
        TypeInto(188, "3.00");
    ASSERT_TRUE(frame->RunCommand(ID_LASER_MOVE));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    // The plate view's ticks show the head where the engraver reports it: two ticks on, one
    // has read the position the engraver reports now.
    const long ticks = frame->GetPollTimer().Ticks();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame->GetPollTimer().Ticks() >= ticks + 2; }, kDeadlineMs));
    const double x = BarField(182)->text().toDouble();
    const double y = BarField(185)->text().toDouble();
    const double zHead = BarField(188)->text().toDouble();
    boxes.clear();
    WithSheet(ID_SERVICE_DIRECT, [&](KX_PropertySheet& sheet) {
        KX_PageWindow* page = Page(sheet, kOffsetPage);
        QLineEdit* z = Control<QLineEdit>(page, 1131);
        const QString zBefore = z->text();
        QTest::mouseClick(Control<QPushButton>(page, 1097), Qt::LeftButton);
        EXPECT_EQ(Control<QLineEdit>(page, 1129)->text().toDouble(), 1.5 + x);
        EXPECT_EQ(Control<QLineEdit>(page, 1130)->text().toDouble(), 2.0 + y);
        if (Type() == 4)
            EXPECT_DOUBLE_EQ(z->text().toDouble(), 4.0 + zHead);
        else
            EXPECT_EQ(z->text(), zBefore);
    });
    EXPECT_TRUE(boxes.empty()) << boxes.back();
}

// GraverFocus is not offered while the workpiece sits on the rotary fixture; Properties needs a
// plate window.
TEST_P(FrameController, FocusAndPropertiesAreOfferedOnlyWhereTheyWork) {
    SpoolOneJob("badge.tsf", "Badge", "40.0;20.0");
    // The plate window of the start goes.
    frame->GetMdiArea()->closeAllSubWindows();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame->GetActivePlatteDoc() == nullptr; }, kDeadlineMs));
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->GetCommandAction(ID_PROPERTIES)->isEnabled()) << "no plate window";
    frame->NewPlate();
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommandAction(ID_PROPERTIES)->isEnabled()) << "the queue's job";

    Connect();
    EXPECT_TRUE(frame->GetCommandAction(ID_GRAVER_FOCUS)->isEnabled());
    settings->SetUseRotaryFixture(1);
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->GetCommandAction(ID_GRAVER_FOCUS)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Types, FrameController, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

} // namespace
