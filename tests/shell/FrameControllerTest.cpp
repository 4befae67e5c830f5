// The whole manager connected to the simulated engraver of protocol type 2 or 4: the settings
// pages reach the engraver through the main frame (Testpulse Update, the Offset take-over of the
// head position, a new lens), the laser position bar follows the engraver's protocol type, and
// the commands are enabled as the run and the rotary fixture allow.
#include "JobFileFixture.h"
#include "ModalAnswer.h"
#include "TempDir.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobsui/KX_JobQueueBar.h"
#include "laser/KX_LaserOpcodes.h"
#include "laser/KX_Trans.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"
#include "sheets/KX_PageWindow.h"
#include "sheets/KX_PasswordDlg.h"
#include "sheets/KX_PropertySheet.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_LaserPositionBar.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimBurnDecoder.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

using namespace kx_cmd;

namespace {

const std::string kSource = KORVEX_SOURCE_DIR;
constexpr int kDeadlineMs = 10000;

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
        bool ran = false;
        std::vector<kxtest::ModalAnswers::Step> steps;
        // The Service sheet asks for the delivered access code first.
        if (command == ID_SERVICE || command == ID_SERVICE_DIRECT)
            steps.push_back(kxtest::Take<KX_PasswordDlg>([](KX_PasswordDlg& password) {
                password.findChild<QLineEdit*>("1049")->setText("tusk");
                password.findChild<QPushButton*>("1")->click();
            }));
        steps.push_back(kxtest::Take<KX_PropertySheet>([&](KX_PropertySheet& sheet) {
            ran = true;
            act(sheet);
            if (sheet.isVisible())
                sheet.PressCancel();
        }));
        kxtest::ModalAnswers answers(std::move(steps));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->GetCommandAction(command)->isEnabled()) << command;
        frame->GetCommandAction(command)->trigger();
        EXPECT_TRUE(ran) << "the sheet of command " << command << " did not open";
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
        std::string spool;
        settings->GetSpoolPath(spool);
        kxfix::JobContent content;
        content.jobName = name;
        content.size = size;
        kxfix::WriteJobFile(spool + file, content);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
        ASSERT_EQ(queue.GetJobs().GetSize(), 1);
        queue.SelectOnly(0);
    }
    // A job from the spool folder placed on a new plate, and the plate started on the engraver.
    CPlatteDoc* StartRun() {
        SpoolOneJob("sign.tsf", "Door sign", "120.0;60.0");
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, 15000));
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
