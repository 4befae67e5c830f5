/*
 * Drives the manager program end to end through its startup, its main frame and its plate windows,
 * with the program directories, the settings file and the message boxes redirected into a
 * temporary folder. Each test makes a fresh application, runs InitInstance, then works the frame
 * through RunCommand, UpdateCommandUI, simulated mouse and key input, and scripted answers to
 * modal dialogs. It checks the resulting settings entries, files, boxes and widget state. Every
 * test that gets a frame closes it and then calls ExitInstance; that is where the settings are
 * written back, and the Running flag is checked there.
 */
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_Marker.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobQueueBar.h"
#include "laser/KX_RasterOutputHost.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platformui/LazyIconStyle.h"
#include "sheets/KX_MarkerPosDlg.h"
#include "sheets/KX_PasswordDlg.h"
#include "sheets/KX_PropertySheet.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_AboutDlg.h"
#include "shell/KX_GraverControlBar.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_JobLog.h"
#include "shellcore/KX_ServiceInfo.h"

#include "EventOrder.h"
#include "JobFileFixture.h"
#include "ModalAnswer.h"
#include "TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace kx_cmd;

namespace {

// Root of the source tree as built into the test binary; the fixture copies the shipped language
// and installation files from its data folder.
const std::string kSource = KORVEX_SOURCE_DIR;

// The application with a scripted import dialog.
class App : public CManagerApp {
public:
    using CManagerApp::CManagerApp;
    // Stands in for the file dialog of the settings import, so no window opens. It counts every
    // call, and it reports a cancel (false) while `chosen` is empty; otherwise it hands back
    // `chosen` as the picked path.
    bool ChooseSettingsFile(std::string& path) override {
        ++chooserCalls;
        if (chosen.empty())
            return false;
        path = chosen;
        return true;
    }
    // Path the import dialog answers with; left empty, the dialog acts as cancelled.
    std::string chosen;
    // How often the import dialog was asked for; a start with an existing settings file must leave
    // this at 0.
    int chooserCalls = 0;
};

// Builds a private installation for each test: a program folder holding the language and
// installation files, a "win" folder for the settings file, and a data home for the user folders.
// The three environment variables point the program at these folders.
class Startup : public ::testing::Test {
public:
    void SetUp() override {
        // The settings folder must exist before InstallSettings writes into it, and before the
        // program looks for its settings file there.
        std::filesystem::create_directories(dir.file("win"));
        std::filesystem::copy_file(kSource + "/data/english.ini", dir.file("english.ini"));
        std::filesystem::copy_file(kSource + "/data/KORVEX.INI", dir.file("KORVEX.INI"));
        // Every message box is recorded by its text, so tests can compare the boxes shown and
        // their order; the handler then answers for the user.
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                // The caption is ignored; tests compare only texts, and the port test also reads
                // the style.
                boxes.push_back(text);
                // A changed plate left open at the end is thrown away, not saved.
                if ((style & 0xF) == platform::MB_YESNOCANCEL)
                    return int(platform::IDNO);
                // The low four bits of the style select the buttons, so only Yes/No/Cancel boxes
                // get the No answer. Every other box gets the platform's default answer for its
                // style.
                return platform::DefaultAnswer(style);
            });
    }
    // The handler captures this fixture, so it is reset before the fixture is destroyed; a box
    // shown later would otherwise write into a freed vector.
    void TearDown() override { platform::SetMessageBoxHandler({}); }

    // The installation file as settings file.
    void InstallSettings(const std::string& extra = "") {
        // The installation file is copied as the settings file, with `extra` appended as raw text.
        // A test can therefore add whole sections, such as a JobLog password.
        std::string text = kxtest::ReadFile(dir.file("KORVEX.INI"));
        // Written under win/ as KORVEX5.INI, the name Setting and SetSetting read and write
        // through the profile calls.
        kxtest::WriteFile(dir.file("win/KORVEX5.INI"), text + extra);
    }
    std::string Setting(const char* section, const char* key) {
        return platform::GetProfileString(section, key, "<none>", "KORVEX5.INI");
    }
    std::unique_ptr<App> MakeApp() {
        // The arguments are static because the Qt application keeps references to argc and argv
        // for its whole life, which ends after this function returns.
        static int argc = 1;
        static char name[] = "manager";
        static char* argv[] = {name, nullptr};
        return std::make_unique<App>(argc, argv);
    }
    void SetSetting(const char* section, const char* key, const char* value) {
        // Edits the settings file directly, standing in for a hand edit made before the program
        // starts.
        platform::WritePrivateProfileString(section, key, value, "KORVEX5.INI");
    }

    // Declared before the ScopedEnv members, because members are built in declaration order and
    // those members read its path.
    kxtest::TempDir dir;
    // Each ScopedEnv sets its variable for the test's lifetime; XDG_DATA_HOME decides where empty
    // folders of the installation file are placed (see the SpoolPath check below).
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.path().string()};
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "win"};
    kxtest::ScopedEnv data{"XDG_DATA_HOME", dir.str() + "data"};
    // Texts of the message boxes, in the order they were shown.
    std::vector<std::string> boxes;
};

// With no settings file the program offers the import once; the chooser answers cancel, so a
// second box reports that the import failed.
TEST_F(Startup, WithoutSettingsTheImportIsOfferedAndCancellingEndsWithoutSaving) {
    auto app = MakeApp();
    // InitInstance returns false, so no frame is built, and ExitInstance must not create a
    // settings file.
    EXPECT_FALSE(app->InitInstance());
    EXPECT_EQ(app->chooserCalls, 1);
    EXPECT_EQ(boxes, (std::vector<std::string>{CManagerApp::kMissingSettings,
                                               CManagerApp::kImportFailed}));
    // No main frame exists after a failed start.
    EXPECT_EQ(app->GetMainFrame(), nullptr);
    app->ExitInstance();
    EXPECT_EQ(Setting("Status", "Running"), "<none>");
    // The data home's folders are not created either, since no settings were written.
    EXPECT_EQ(Setting("UserSetup", "LayerCount"), "<none>") << "the settings were not saved";
}

// A picked installation file is copied in as the settings file, and the program then starts as
// usual.
TEST_F(Startup, TheChosenInstallationFileBecomesTheSettings) {
    auto app = MakeApp();
    app->chosen = dir.str() + "KORVEX.INI";
    // The only box is the missing-settings notice; the import itself reports nothing.
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(boxes, std::vector<std::string>{CManagerApp::kMissingSettings});
    EXPECT_EQ(Setting("Status", "Running"), "1");
    // These entries come from the picked file, so the copy carried its tables along.
    EXPECT_EQ(Setting("EngraverTypes", "EngraverCount"), "3");
    EXPECT_EQ(Setting("LensTypes", "3"), "101.6");
    // The catalogue is read again from the new settings, so its engraver list has the file's three
    // types.
    EXPECT_EQ(app->GetCatalogue().GetEngraverTypeList().GetCount(), 3) << "catalogue reloaded";
    // The engraver type of the file, looked up in its own table: the plate has its size.
    EXPECT_EQ(Setting("AdvancedSetup", "EngraverType"), "2");
    // The usable area comes from the table row of the file's engraver type, 2: 759000 by 444000
    // µm, that is 759 by 444 mm.
    EXPECT_EQ(app->GetSettings().GetUsableWidthUm(), 759000);
    EXPECT_EQ(app->GetSettings().GetUsableHeightUm(), 444000);
    // Empty folders of the installation file became folders of the user.
    EXPECT_EQ(Setting("UserSetup", "SpoolPath"), dir.str() + "data/korvex/Spool/");
    // ExitInstance writes Running back to "0", so an orderly end can be told apart from one that
    // stopped midway.
    app->ExitInstance();
    EXPECT_EQ(Setting("Status", "Running"), "0");
}

// A normal start with an existing settings file, checking everything the frame builds and keeps
// current.
TEST_F(Startup, ASettingsFileStartsTheWholeFrame) {
    InstallSettings();
    // The laser type is written back from the engraver type at every start, so a hand-edited value
    // does not survive.
    SetSetting("AdvancedSetup", "Lasertype_Prim", "YAG"); // edited by hand
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    // The message after << is built only when the expectation fails, so front() is read only from
    // a non-empty vector.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(app->chooserCalls, 0);
    EXPECT_EQ(Setting("Status", "Running"), "1");
    EXPECT_EQ(Setting("AdvancedSetup", "Lasertype_Prim"), "CO2") << "rewritten at every start";

    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(frame->GetJobLog().IsOpen());
    // The job log file is created in the program folder on first start.
    EXPECT_TRUE(std::filesystem::exists(dir.file("KXLOG.VOL")));
    EXPECT_TRUE(frame->GetPollTimer().IsSet());
    // 200 ms is the interval the installation file configures; see the clamp test for values under
    // 10.
    EXPECT_EQ(frame->GetPollTimer().Interval(), 200);
    // One empty plate, its menu, the bars in their order, the floating queue bar.
    ASSERT_NE(frame->GetActiveGraverFrame(), nullptr);
    // The first plate is empty and its menu is the active one.
    EXPECT_EQ(frame->GetActiveGraverFrame()->GetDocument().GetJobCount(), 0);
    EXPECT_EQ(frame->GetCurrentMenu(), MENU_PLATE);
    // Eight top-level menus, with File first in English.
    EXPECT_EQ(frame->menuBar()->actions().size(), 8);
    EXPECT_EQ(frame->menuBar()->actions().front()->text(), "&File");
    std::vector<int> order;
    // findChildren returns the toolbars in creation order; each bar's object name holds its
    // numeric id, so the ids can be compared as a list.
    for (QToolBar* bar : frame->findChildren<QToolBar*>())
        order.push_back(bar->objectName().toInt());
    // The expected bar ids, in the order the frame creates them.
    EXPECT_EQ(order, (std::vector<int>{101, 21058, 230, 242, 259, 271}));
    EXPECT_EQ(frame->GetToolBar(BAR_MAIN)->actions().size(), 24);
    EXPECT_EQ(frame->toolBarArea(frame->GetToolBar(BAR_LASER_POSITION)), Qt::TopToolBarArea);
    EXPECT_TRUE(frame->GetQueueDock()->isFloating());
    // The queue dock floats at a fixed position.
    EXPECT_EQ(frame->GetQueueDock()->pos(), QPoint(150, 150));
    EXPECT_TRUE(frame->windowTitle().startsWith(CManagerApp::kProductName));
    {
        // The title's version is the one the program reports of itself (the snapshot's log).
        const std::string reported = KX_ServiceInfo::VersionText(KX_ServiceInfo::ProgramModule());
        // The program's own version report holds a "ProductVersion:" line; its value is cut out
        // between the key and the next newline.
        const std::string key = "\nProductVersion:\t";
        const size_t at = reported.find(key);
        ASSERT_NE(at, std::string::npos) << reported;
        const size_t from = at + key.size();
        const std::string version = reported.substr(from, reported.find('\n', from) - from);
        // rfind with a start position of 0 finds only a match at position 0, so this checks that
        // the report begins with "Version: " and the same value plus ".0". For a product version V
        // the first line must read "Version: V.0".
        EXPECT_EQ(reported.rfind("Version: " + version + ".0\n", 0), 0u) << reported;
        // The window title carries the same version right after the product name and before the "
        // - " separator.
        EXPECT_TRUE(frame->windowTitle().startsWith(
            QString::fromStdString("KORVEX Quorvane " + version + " - ")))
            << frame->windowTitle().toStdString();
    }

    // The timer ticks and keeps the commands current.
    long ticks = frame->GetPollTimer().Ticks();
    // Waits up to 10 seconds while processing events, so the poll timer can fire and refresh the
    // command states.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->GetPollTimer().Ticks() > ticks; }, 10000));
    EXPECT_TRUE(frame->GetCommandAction(ID_FILE_NEW)->isEnabled());
    EXPECT_TRUE(frame->GetCommandAction(ID_APP_ABOUT)->isEnabled());
    EXPECT_TRUE(frame->GetCommandAction(ID_OPTIONS)->isEnabled());
    // Connect stays enabled while no engraver is connected; Start needs a connection and stays
    // off.
    EXPECT_TRUE(frame->GetCommandAction(ID_CONNECT)->isEnabled()) << "not connected yet";
    EXPECT_FALSE(frame->GetCommandAction(ID_START)->isEnabled());
    EXPECT_TRUE(frame->GetCommandAction(ID_SHOW_HISTORY)->isEnabled());
    EXPECT_TRUE(frame->GetCommandAction(ID_SERVICE_SNAPSHOT)->isEnabled());
    // A pending log record disables the history command until UpdateCommandUI runs again with the
    // flag cleared.
    frame->GetCommands().SetLogPending(true);
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->GetCommandAction(ID_SHOW_HISTORY)->isEnabled()) << "records pending";
    frame->GetCommands().SetLogPending(false);
    EXPECT_TRUE(frame->GetCommandAction(ID_MATERIAL_SETUP)->isEnabled());

    // New adds a plate; closing every plate brings the frame's own menu back.
    EXPECT_TRUE(frame->RunCommand(ID_FILE_NEW));
    EXPECT_EQ(frame->GetMdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(app->GetPlatteTemplate().GetDocuments().size(), 2u);
    // The subwindows are removed with deferred deletes. These are flushed first, then the
    // remaining events are processed, so the documents are gone and the menu has switched before
    // the checks.
    frame->GetMdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->GetCurrentMenu(), MENU_FRAME);
    EXPECT_TRUE(app->GetPlatteTemplate().GetDocuments().empty());
    frame->UpdateCommandUI();
    // Plate commands such as WYSIWYG and direct service have no plate to act on and are disabled.
    EXPECT_FALSE(frame->GetCommandAction(ID_WYSIWYG)->isEnabled()) << "no plate";
    EXPECT_FALSE(frame->GetCommandAction(ID_SERVICE_DIRECT)->isEnabled());

    // The frame is closed before ExitInstance, as in every test here, so the saved state includes
    // the closed windows.
    frame->close();
    app->ExitInstance();
    EXPECT_EQ(Setting("Status", "Running"), "0");
}

// With the style the program installs, whose pictures load when they are first drawn, the
// toolbars show the style's pictures and the glyphs, a disabled glyph in grey.
TEST_F(Startup, TheToolbarsShowTheirPicturesWithTheProgramsStyle) {
    // The lazy icon style is installed after the app exists and before InitInstance, so the
    // frame's toolbars are built under it.
    InstallSettings();
    auto app = MakeApp();
    platformui::InstallLazyIconStyle();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    // Renders the icon of a command's tool button at the button's icon size in the given mode. A
    // missing button is reported and yields an empty image, so the comparison fails instead of
    // crashing.
    const auto shown = [frame](int bar, int id, QIcon::Mode mode) {
        auto* button = qobject_cast<QToolButton*>(
            frame->GetToolBar(bar)->widgetForAction(frame->GetCommandAction(id)));
        EXPECT_NE(button, nullptr) << id;
        return button ? button->icon().pixmap(button->iconSize(), mode).toImage() : QImage();
    };
    // The pictures are compared with the base style that sits under the installed proxy style, at
    // the 20×20 size the main bar uses.
    const QStyle* own = qobject_cast<QProxyStyle*>(QApplication::style())->baseStyle();
    const std::pair<int, QStyle::StandardPixmap> pictures[] = {
        {ID_FILE_NEW, QStyle::SP_FileIcon},
        {ID_FILE_OPEN, QStyle::SP_DialogOpenButton},
        {ID_FILE_SAVE, QStyle::SP_DialogSaveButton}};
    // New, Open and Save on the main bar must show the matching standard pictures of the base
    // style.
    for (const auto& [id, picture] : pictures)
        EXPECT_EQ(shown(BAR_MAIN, id, QIcon::Normal),
                  own->standardIcon(picture).pixmap(20, 20).toImage())
            << id;
    // The Start button is disabled without an engraver; its disabled icon is converted to ARGB32,
    // so alpha reads the same whatever the source format.
    const QImage start = shown(BAR_ENGRAVER_CONTROL, ID_BUTTON_START, QIcon::Disabled)
                             .convertToFormat(QImage::Format_ARGB32);
    int grey = 0;
    for (int y = 0; y < start.height(); ++y)
        for (int x = 0; x < start.width(); ++x)
            if (start.pixelColor(x, y).alpha() == 255) {
                // Every fully opaque pixel of the disabled glyph is the same grey; partly
                // transparent edge pixels are not checked.
                EXPECT_EQ(start.pixelColor(x, y), QColor(175, 175, 175)) << x << "," << y;
                ++grey;
            }
    // At least one opaque pixel must exist, so an empty icon cannot pass the loop above.
    EXPECT_GT(grey, 0);
    EXPECT_TRUE(
        frame->grab().save(QString(KORVEX_BIN_DIR) + "/../screenshots/main-frame-lazy.png"));
    app->ExitInstance();
}

// Each case starts from a fresh settings file with no job log, prepares a situation, and checks
// whether the program starts and which box it shows.
TEST_F(Startup, SettingsAndLogSituations) {
    struct Case {
        const char* what;
        // Raw text appended to the installation file, for instance a whole [JobLog] section.
        std::string extra; // appended to the settings file
        // Runs after the settings are installed and before the app is made; may be null.
        std::function<void(Startup&)> prepare;
        // The expected result of InitInstance.
        bool starts;
        const char* boxPart; // a box that must have shown, or null for none
    };
    const Case cases[] = {
        {"engraver type Etchline", "",
         [](Startup& t) {
             // Engraver type 3 with a CO2 laser in the file; the start must correct the laser type
             // from the engraver type (checked below).
             t.SetSetting("AdvancedSetup", "EngraverType", "3");
             t.SetSetting("AdvancedSetup", "Lasertype_Prim", "CO2");
         },
         true, nullptr},
        {"log with another password", "",
         [](Startup& t) {
             // A log created beforehand with a different password; the program must refuse to open
             // it. Open returns 0 on success.
             KX_JobLog log;
             ASSERT_EQ(log.Open(t.dir.str() + "KXLOG.VOL", "anotherpassword"), 0);
         },
         false, "password does not match"},
        {"log password too short", "[JobLog]\r\nPassword=short\r\n", nullptr, false,
         "8 to 31 characters"},
        {"log is damaged", "",
         [](Startup& t) { kxtest::WriteFile(t.dir.file("KXLOG.VOL"), std::string(8192, '\x11')); },
         false, "damaged"},
        {"configured folder missing", "",
         [](Startup& t) {
             // A work folder that does not exist only warns: the program still starts.
             t.SetSetting("UserSetup", "WorkPath", (t.dir.str() + "nowhere/").c_str());
         },
         true, "nowhere/ does not exist"},
    };
    // Cases run in order against the same folders, so each step undoes what the case before left
    // behind.
    for (const Case& c : cases) {
        boxes.clear();
        // Removes the log a previous case created or damaged; remove does nothing when the file is
        // absent.
        std::filesystem::remove(dir.file("KXLOG.VOL"));
        InstallSettings(c.extra);
        if (c.prepare)
            c.prepare(*this);
        auto app = MakeApp();
        // A failed start must show exactly one box, and that box must name the log file's full
        // path.
        EXPECT_EQ(app->InitInstance(), c.starts) << c.what;
        if (c.boxPart) {
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_NE(boxes[0].find(c.boxPart), std::string::npos) << c.what << ": " << boxes[0];
            if (!c.starts)
                EXPECT_NE(boxes[0].find(dir.str() + "KXLOG.VOL"), std::string::npos) << c.what;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
        // Only the engraver-type case checks the corrected laser type: YAG in the file, and laser
        // type 1 in the settings object.
        if (std::string(c.what) == "engraver type Etchline") {
            EXPECT_EQ(Setting("AdvancedSetup", "Lasertype_Prim"), "YAG");
            EXPECT_EQ(app->GetSettings().GetLaserType(), 1);
        }
        // Captured after InitInstance, so a failed start's file can be compared after
        // ExitInstance.
        const std::string settingsBefore = kxtest::ReadFile(dir.file("win/KORVEX5.INI"));
        if (!c.starts)
            EXPECT_EQ(app->GetMainFrame(), nullptr) << c.what;
        if (app->GetMainFrame())
            app->GetMainFrame()->close();
        app->ExitInstance();
        // A started program clears Running at exit; a refused one must not touch the settings file
        // at all.
        if (c.starts) {
            EXPECT_EQ(Setting("Status", "Running"), "0") << c.what;
        } else {
            // The program that holds the job log runs on: its settings file is left alone.
            EXPECT_EQ(kxtest::ReadFile(dir.file("win/KORVEX5.INI")), settingsBefore) << c.what;
        }
    }
}

// A settings file that cannot be written loses the change: the user is told which file and why,
// when the Options close with OK and again at the end of the program.
TEST_F(Startup, ASettingsFileThatCannotBeWrittenIsNamedAtOkAndAtExit) {
    // The window is shown normally and must be exposed before the Options sheet opens over it.
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    frame->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    boxes.clear();
    // The settings folder goes away and a file takes its name: nothing can be written there.
    const std::string win = dir.file("win");
    std::filesystem::rename(win, dir.file("win-away"));
    kxtest::WriteFile(win, "not a folder");
    const std::string expected = win + "/KORVEX5.INI: Not a directory";

    // Changing the unit makes the settings differ from the file, so pressing OK in the Options
    // must try to save them.
    app->GetSettings().SetCurrentUnit(1);
    bool okPressed = false;
    // When the property sheet shows modally, OK is found by its numeric id as object name and
    // clicked.
    kxtest::ModalAnswers answers({kxtest::Take<KX_PropertySheet>([&](KX_PropertySheet& sheet) {
        auto* ok = sheet.findChild<QPushButton*>(QString::number(KX_PropertySheet::kOkId));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
        okPressed = true;
    })});
    // Command states are refreshed first, since RunCommand acts only on enabled commands.
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_OPTIONS));
    ASSERT_TRUE(okPressed);
    // Pressing OK reports the failed save once, naming the file and the reason.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The settings could not be saved"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(expected), std::string::npos) << boxes[0];

    boxes.clear();
    frame->close();
    // ExitInstance tries the save again and reports the same failure a second time.
    app->ExitInstance();
    ASSERT_EQ(boxes.size(), 1u) << "once more at the end";
    EXPECT_NE(boxes[0].find(expected), std::string::npos) << boxes[0];
    // The folder is put back so the temporary directory holds its usual layout again.
    std::filesystem::remove(win);
    std::filesystem::rename(dir.file("win-away"), win);
}

// A port that cannot be opened is named with its device and the system's reason, as an error.
TEST_F(Startup, AnEngraverPortThatCannotBeOpenedIsNamedWithItsReason) {
    InstallSettings();
    const std::string device = dir.str() + "no-adapter";
    // KORVEX_COM1 maps the port name COM1 to a device path; the path does not exist, so opening it
    // fails with ENOENT.
    kxtest::ScopedEnv port{"KORVEX_COM1", device};
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    // Set after InitInstance so the change applies only to this run's connect attempt.
    app->GetSettings().SetSerialPort("COM1");
    std::vector<unsigned> styles;
    // Replaces the fixture's handler for this test to record styles too; TearDown clears it.
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned style) {
            boxes.push_back(text);
            styles.push_back(style);
            return platform::DefaultAnswer(style);
        });
    boxes.clear();
    CMainFrame* frame = app->GetMainFrame();
    frame->UpdateCommandUI();
    // The command itself runs; the failure is reported by a box, and the engraver stays
    // disconnected.
    ASSERT_TRUE(frame->RunCommand(ID_CONNECT));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The serial port of the engraver could not be opened."),
              std::string::npos)
        << boxes[0];
    // The box names the port together with its device path in parentheses, followed by the
    // system's reason.
    EXPECT_NE(boxes[0].find("COM1 (" + device + "): No such file or directory"), std::string::npos)
        << boxes[0];
    // Bits 0xF0 of the style select the icon; the failure must show as an error.
    EXPECT_EQ(styles[0] & 0xF0u, unsigned(platform::MB_ICONERROR));
    EXPECT_FALSE(frame->IsConnected());
    frame->close();
    app->ExitInstance();
}

TEST_F(Startup, ServicesOfTheApplicationForThePlateAndTheEngine) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    std::string spool;
    app->GetSettings().GetSpoolPath(spool);
    const std::string netFile = spool + "NETMSG.TXT";
    // With forwarding off, WriteNetMessage creates no file in the spool folder.
    app->WriteNetMessage("Plate ready");
    EXPECT_FALSE(std::filesystem::exists(netFile)) << "forwarding is off";
    app->GetSettings().SetForwardToNet(1);
    app->WriteNetMessage("Plate ready");
    // The file holds exactly the message text with no line end, and each call overwrites the
    // previous text.
    EXPECT_EQ(kxtest::ReadFile(netFile), "Plate ready") << "no terminator";
    app->WriteNetMessage("Next");
    EXPECT_EQ(kxtest::ReadFile(netFile), "Next") << "the file is replaced";
    EXPECT_FALSE(app->IsEngraverConnected());

    // The raster output engine's calls at the end of a plate.
    KX_RasterOutputHost& host = KX_RasterOutputHost::Current();
    host.WriteNetMessage("I_PLATTE_READY");
    EXPECT_EQ(kxtest::ReadFile(netFile), "The plate is ready.");
    // A shorter interval set by the engine is undone by RestorePollTimer, which goes back to the
    // configured 200 ms.
    app->GetMainFrame()->SetPollTimer(45);
    host.RestorePollTimer();
    EXPECT_EQ(app->GetMainFrame()->GetPollTimer().Interval(), 200);

    // Messages for the operator stand in the information field of the engraver control bar.
    auto* info = qobject_cast<QLabel*>(
        app->GetMainFrame()->GetGraverControlBar()->GetControl(KX_GraverControlBar::InfoText));
    ASSERT_NE(info, nullptr);
    // ShowInfo translates a key into the info label. ShowStatusMessage looks up a key in the given
    // section. With an empty section the text is shown unchanged, and an empty key clears the
    // label.
    app->ShowInfo("I_PLATTE_READY");
    EXPECT_EQ(info->text(), "The plate is ready.");
    app->GetMainFrame()->ShowStatusMessage("WARNINGS", "W_EXHAUST_NOT_READY");
    EXPECT_EQ(info->text(), "The exhaust is not ready.");
    app->GetMainFrame()->ShowStatusMessage("", " ");
    EXPECT_EQ(info->text(), " ");
    app->ShowInfo("");
    EXPECT_EQ(info->text(), "");

    // The rotary fixture, as the plate asks for it: the engraver type must offer it, and a
    // plate with jobs must already use it.
    const KX_JobEnvironment& jobs = KX_JobEnvironment::Current();
    struct Case {
        int engraverType;
        int honeycomb;
        bool expected;
    };
    // Engraver type 2 without the honeycomb table allows the rotary fixture. Type 1 does not offer
    // it, and type 2 with the honeycomb table in use rules it out.
    const Case cases[] = {{2, 0, true}, {1, 0, false}, {2, 1, false}};
    for (const Case& c : cases) {
        app->GetSettings().SetEngraverType(c.engraverType, true);
        app->GetSettings().SetUseHoneycombTable(c.honeycomb);
        EXPECT_EQ(jobs.CanUseRotaryFixture(), c.expected) << c.engraverType << " " << c.honeycomb;
        // The honeycomb table is offered only for engraver type 2, whatever the current honeycomb
        // setting.
        EXPECT_EQ(app->GetMainFrame()->CanUseHoneycombTable(), c.engraverType == 2)
            << c.engraverType;
    }
    app->GetMainFrame()->close();
    app->ExitInstance();
}

// NETMSG.TXT is replaced beforehand by a symbolic link to another file. Writing a message must
// leave that file's content and the link itself unchanged.
TEST_F(Startup, NetMessageLeavesALinkPlantedUnderItsNameAndWhatItPointsAt) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    app->GetSettings().SetForwardToNet(1);
    std::string spool;
    app->GetSettings().GetSpoolPath(spool);
    const std::string netFile = spool + "NETMSG.TXT";
    const std::string victim = dir.str() + "victim.txt";
    kxtest::WriteFile(victim, "keep me");
    // The link takes the message file's name in the spool folder before the first write.
    std::filesystem::create_symlink(victim, netFile);

    app->WriteNetMessage("Plate ready");
    EXPECT_EQ(kxtest::ReadFile(victim), "keep me") << "the link was followed";
    EXPECT_TRUE(std::filesystem::is_symlink(netFile));
    app->GetMainFrame()->close();
    app->ExitInstance();
}

// A job file moves from the spool queue onto the active plate, by command, by auto-placement and
// by the frame's rescan, and back again.
TEST_F(Startup, QueuedJobsArePlacedOnTheActivePlate) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    std::string spool;
    app->GetSettings().GetSpoolPath(spool);
    kxfix::JobContent first;
    first.jobName = "Nameplate";
    first.size = "150.0;80.0";
    // Only the first file exists during the two scans below; `automatic` is written later.
    kxfix::WriteJobFile(spool + "a.tsf", first);
    kxfix::JobContent automatic;
    automatic.jobName = "Auto";
    automatic.autoPosition = "1";
    automatic.size = "100.0;50.0";
    KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
    queue.ScanSpoolDirectory(false);
    queue.ScanSpoolDirectory(false);
    // Two scans are needed: the first only notes the new file, and the second takes it once its
    // size and time have stayed the same.
    ASSERT_EQ(queue.GetJobs().GetSize(), 1);

    frame->UpdateCommandUI();
    // Add Job needs a selected queue entry.
    EXPECT_FALSE(frame->GetCommandAction(ID_ADD_JOB)->isEnabled()) << "nothing selected";
    queue.SelectOnly(0);
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommandAction(ID_ADD_JOB)->isEnabled());
    EXPECT_TRUE(frame->RunCommand(ID_ADD_JOB));
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    ASSERT_EQ(doc->GetJobCount(), 1);
    // The added job leaves the queue and its file moves with it.
    EXPECT_EQ(queue.GetJobs().GetSize(), 0) << "the job left the queue";
    CPlatteView& view = frame->GetActiveGraverFrame()->GetView();
    // The places of the jobs in the view's pixels, inside the plate's.
    const auto place = [&view, doc](int i) {
        KX_JobRect r;
        doc->GetJobs().GetAt(i)->GetRect(r);
        return view.GetScaledDC().RectToDevice(r);
    };
    const QRect plate(QPoint(0, 0), view.GetScaledDC().GetTotalSize());
    EXPECT_TRUE(plate.contains(place(0)));

    // A job that asks to be placed automatically sends its command through the frame.
    kxfix::WriteJobFile(spool + "b.tsf", automatic);
    queue.ScanSpoolDirectory(false);
    queue.ScanSpoolDirectory(false);
    EXPECT_TRUE(queue.RequestAutoPlace());
    ASSERT_EQ(doc->GetJobCount(), 2);
    // The automatic place must not overlap the job already on the plate.
    EXPECT_FALSE(place(0).intersects(place(1))) << "placed apart";
    frame->showNormal();
    // The frame gets a fixed size so the screenshot is comparable between runs.
    frame->resize(1024, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    std::filesystem::create_directories(std::string(KORVEX_BIN_DIR) + "/../screenshots");
    EXPECT_TRUE(frame->grab().save(QString(KORVEX_BIN_DIR) + "/../screenshots/plate-jobs.png"));
    // The status timer's rescan places a new job that asks for it by itself.
    automatic.jobName = "Auto 2";
    kxfix::WriteJobFile(spool + "c.tsf", automatic);
    // RescanSpool runs the same double scan as the status timer; the new auto-position job is
    // placed without any command.
    frame->RescanSpool();
    frame->RescanSpool();
    EXPECT_EQ(doc->GetJobCount(), 3) << "placed by the rescan";
    // RemoveJob gives the selected job back to the queue, its file back to the spool folder.
    doc->SelectAllJobs(false, true);
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->GetCommandAction(ID_REMOVE_JOB)->isEnabled()) << "nothing selected";
    KX_Job* removed = doc->GetJobs().GetAt(0);
    const std::string removedFile = removed->GetDataFileName();
    removed->SetSelected(true);
    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommandAction(ID_REMOVE_JOB)->isEnabled());
    EXPECT_TRUE(frame->RunCommand(ID_REMOVE_JOB));
    EXPECT_EQ(doc->GetJobCount(), 2);
    // The same job object returns to the queue, and its file is moved back into the spool folder
    // under its own name.
    EXPECT_EQ(queue.FindJobByFile(removedFile), removed);
    EXPECT_TRUE(std::filesystem::exists(spool + removedFile));
    // Without a plate window nothing handles the placing commands.
    frame->GetMdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->RunCommand(ID_AUTO_PLACE));
    frame->close();
    app->ExitInstance();
}

// A job whose file cannot move to the work folder stays queued, and the message names the cause
// and the folder instead of guessing.
TEST_F(Startup, AJobFileThatCannotMoveIsReportedWithItsCause) {
    // A queued job whose file cannot be moved into the work folder stays in the queue; each box
    // names the cause and the folder.
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    std::string spool, work;
    app->GetSettings().GetSpoolPath(spool);
    app->GetSettings().GetWorkPath(work);
    kxfix::JobContent content;
    kxfix::WriteJobFile(spool + "a.tsf", content);
    KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
    queue.ScanSpoolDirectory(false);
    queue.ScanSpoolDirectory(false);
    // Two scans bring the one spool file into the queue, as in the placing test.
    ASSERT_EQ(queue.GetJobs().GetSize(), 1);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    const std::string gone = dir.str() + "gone/";
    // The cases run in order on the same queued job. The second case first deletes the file the
    // first left in the work folder, so only the missing folder remains as the cause.
    const Case cases[] = {
        {"a file of that name in the work folder",
         [&] { kxtest::WriteFile(work + "a.tsf", "older"); },
         "The job file could not be moved: a file of the same name is already in the folder " +
             work + ". The job stays where it is."},
        {"a work folder that is gone",
         [&] {
             std::filesystem::remove(work + "a.tsf");
             // A work folder that does not exist: the message names it, then gives the system's
             // reason on its own line.
             app->GetSettings().SetWorkPath(gone);
         },
         "The job file could not be moved to the folder " + gone +
             ". The job stays where it is.\nNo such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        boxes.clear();
        queue.SelectOnly(0);
        frame->UpdateCommandUI();
        // The command itself still runs; its failure shows only in the box and in the job's place.
        EXPECT_TRUE(frame->RunCommand(ID_ADD_JOB));
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        EXPECT_EQ(queue.GetJobs().GetSize(), 1) << "the job stays queued";
        EXPECT_EQ(frame->GetActivePlatteDoc()->GetJobCount(), 0);
        // The job file stays in the spool folder and the plate stays empty.
        EXPECT_TRUE(std::filesystem::exists(spool + "a.tsf"));
    }
    frame->close();
    app->ExitInstance();
}

// The marker commands of the plate window open the position dialog over the main frame; its
// values reach the plate, in the display unit of the settings.
TEST_F(Startup, MarkersArePlacedAndEditedThroughThePositionDialog) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    // Waits until the frame is exposed so later mouse clicks reach the view.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    ASSERT_NE(doc, nullptr);
    // Acts on the dialog once it shows: the texts it shows, then the user's typing.
    struct Shown {
        QString x, y, unit;
    };
    std::vector<Shown> shown;
    std::unique_ptr<kxtest::ModalAnswers> answers;
    // Arms a one-shot answer for the next marker dialog. It records the displayed values, types
    // the given coordinates (a null pointer leaves a field untouched), then clicks OK ("1") or
    // Cancel ("2"). A new ModalAnswers object replaces the last one each time.
    auto answer = [&shown, &answers](const char* x, const char* y, bool ok) {
        answers = std::make_unique<kxtest::ModalAnswers>(std::vector<kxtest::ModalAnswers::Step>{
            kxtest::Take<KX_MarkerPosDlg>([&shown, x, y, ok](KX_MarkerPosDlg& dialog) {
                auto* xEdit = dialog.findChild<QLineEdit*>("1114");
                auto* yEdit = dialog.findChild<QLineEdit*>("1115");
                shown.push_back(
                    {xEdit->text(), yEdit->text(), dialog.findChild<QLabel*>("1125")->text()});
                if (x)
                    xEdit->setText(QString::fromLatin1(x));
                if (y)
                    yEdit->setText(QString::fromLatin1(y));
                dialog.findChild<QPushButton*>(ok ? "1" : "2")->click();
            })});
    };

    frame->UpdateCommandUI();
    EXPECT_TRUE(frame->GetCommandAction(ID_ADD_MARKER)->isEnabled());
    // Values typed in millimetres become thousandths of a millimetre: 35.5 and 12 give (35500,
    // 12000).
    answer("35.5", "12", true);
    EXPECT_TRUE(frame->RunCommand(ID_ADD_MARKER));
    ASSERT_EQ(doc->GetMarkers().GetSize(), 1);
    EXPECT_EQ(doc->GetMarkers().GetAt(0)->GetPosition(), KX_COORD(35500, 12000));
    ASSERT_EQ(shown.size(), 1u);
    // The dialog opens with the preset text shown here, padded to a fixed width.
    EXPECT_EQ(shown[0].x, "  20.0");
    EXPECT_EQ(shown[0].unit, "mm");

    // In inches, and a double click on the marker edits it; Cancel leaves it where it is.
    app->GetSettings().SetCurrentUnit(1);
    CPlatteView& view = frame->GetActiveGraverFrame()->GetView();
    // The marker's plate position in device pixels, minus the scroll offset, gives the viewport
    // point where the double click lands on the marker.
    const QPoint at =
        view.GetScaledDC().PointToDevice(KX_COORD(35500, 12000)) - view.GetScrollPosition();
    answer(nullptr, nullptr, false);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].x, " 1.398");
    EXPECT_EQ(shown[1].y, " 0.472");
    EXPECT_EQ(shown[1].unit, "inch");
    EXPECT_EQ(doc->GetMarkers().GetAt(0)->GetPosition(), KX_COORD(35500, 12000));
    // Cancel keeps the position, but the double click has still selected the marker.
    EXPECT_TRUE(doc->GetMarkers().GetAt(0)->IsSelected());
    // "2" typed in inches becomes 2 × 25400 = 50800; y was left as shown and stays 12000.
    answer("2", nullptr, true);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(doc->GetMarkers().GetAt(0)->GetPosition(), KX_COORD(50800, 12000));

    // Without an engraver the head moves are not offered; the plate's move reaches the frame,
    // which says so.
    frame->UpdateCommandUI();
    // The head-move commands need a connected engraver, so both are disabled and RunCommand shows
    // no box.
    EXPECT_FALSE(frame->GetCommandAction(ID_GRAVER_MOVE_TO)->isEnabled());
    EXPECT_FALSE(frame->GetCommandAction(ID_GRAVER_MOVE_TO_MARKER)->isEnabled());
    EXPECT_FALSE(frame->RunCommand(ID_GRAVER_MOVE_TO));
    EXPECT_TRUE(boxes.empty());
    // Calling the plate's handler directly passes the move on to the frame, which answers with the
    // not-connected box.
    doc->OnGraverMoveToMarker();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The engraver is not connected. Please connect it first.");
    frame->close();
    app->ExitInstance();
}

TEST_F(Startup, ADoubleClickOnTheEmptyPlateOpensTheMaterialDialog) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    ASSERT_NE(doc, nullptr);
    // The plate's material before any dialog, to show that Cancel changes nothing.
    const std::string before = doc->GetPlatte().GetMaterial().GetName().str();
    // Acts on the dialog once it shows: a new material named `name` and OK, or Cancel.
    int shown = 0;
    std::unique_ptr<kxtest::ModalAnswers> answers;
    auto answer = [&shown, &answers](const char* name) {
        // Arms a one-shot answer for the next window whose object name is "221". The button clicks
        // follow the scripted sequence: cancel when name is null, otherwise create a new entry,
        // type the name into the combo box's editor, and confirm.
        answers = std::make_unique<kxtest::ModalAnswers>(std::vector<kxtest::ModalAnswers::Step>{
            {"the material dialog", [](QWidget& dialog) { return dialog.objectName() == "221"; },
             [&shown, name](QWidget& dialog) {
                 ++shown;
                 if (!name) {
                     dialog.findChild<QPushButton*>("1149")->click();
                     return;
                 }
                 dialog.findChild<QPushButton*>("1097")->click();
                 QTest::keyClicks(dialog.findChild<QComboBox*>("1142")->lineEdit(), name);
                 dialog.findChild<QPushButton*>("1148")->click();
             }}});
    };
    CPlatteView& view = frame->GetActiveGraverFrame()->GetView();
    // A point well inside the plate, away from any job or marker, so the double click lands on the
    // empty plate.
    const QPoint at =
        view.GetScaledDC().PointToDevice(KX_COORD(20000, 20000)) - view.GetScrollPosition();

    answer(nullptr);
    // Cancel: the dialog showed once and the plate keeps its old material.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(doc->GetPlatte().GetMaterial().GetName().str(), before);

    // A new material: the catalogue holds it at once and the plate takes it.
    answer("Cork");
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(shown, 2);
    // The new material is in the catalogue as soon as the dialog closes, and the plate uses it
    // without any box.
    EXPECT_NE(app->GetCatalogue().FindMaterial(ZD_String("Cork")), nullptr);
    EXPECT_EQ(doc->GetPlatte().GetMaterial().GetName().str(), "Cork");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    frame->close();
    app->ExitInstance();
}

TEST_F(Startup, MenuCommandsAndTheAcceleratorOpenTheirDialogs) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // Each dialog is closed as soon as it shows; its caption tells which one it was.
    std::vector<QString> shown;
    // Builds a step that accepts whatever modal window shows next, records its caption and closes
    // it.
    const auto closeIt = [&shown] {
        return kxtest::TakeAny(
            [&shown](QWidget& modal) {
                shown.push_back(modal.windowTitle());
                modal.close();
            },
            "the command's dialog");
    };
    struct Case {
        // An id of 0 marks the case where the shortcut key is pressed instead of running a
        // command.
        int id; // 0: the accelerator Ctrl+Alt+S
        const char* caption;
    };
    // The Service command and the Ctrl+Alt+S shortcut both open the Password dialog first.
    const Case cases[] = {{ID_APP_ABOUT, "About KORVEX"},
                          {ID_OPTIONS, "Options"},
                          {ID_ADVANCED, "Advanced"},
                          {ID_SERVICE, "Password"},
                          {0, "Password"}};
    for (const Case& c : cases) {
        shown.clear();
        kxtest::ModalAnswers answers({closeIt()});
        if (c.id)
            EXPECT_TRUE(frame->RunCommand(c.id)) << c.caption;
        else {
            // A key click reaches the shortcut only in the active window, so the frame is
            // activated and the test waits for that.
            frame->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
            QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        }
        ASSERT_EQ(shown.size(), 1u) << c.caption;
        EXPECT_EQ(shown[0], c.caption);
    }
    // The accelerator belongs to the plate windows: without one it opens nothing.
    frame->GetMdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame->UpdateCommandUI();
    shown.clear();
    // No steps at all: any modal window that shows up is reported as a failure and closed.
    kxtest::ModalAnswers none({}); // a dialog that showed would fail the test, and close
    QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    // A command the key had queued would have run, and its dialog shown, by then.
    ASSERT_TRUE(kxtest::PassPostedEvents());
    EXPECT_TRUE(shown.empty());
    frame->close();
    app->ExitInstance();
}

// Ctrl+Alt+S in a plate window asks for the service access code as the Service menu command
// does: only the exact code opens the Service sheet, a wrong one is told, Cancel opens nothing.
TEST_F(Startup, TheServiceShortcutAsksForTheAccessCodeFirst) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    const struct {
        const char* entry;
        bool cancel;
        bool opens;
    } cases[] = {{"Tusk", false, false}, {"tusk", true, false}, {"tusk", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry + std::string(c.cancel ? " cancelled" : ""));
        // The dialogs of the case before took the activation away.
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        boxes.clear();
        // The captions of the modal windows in the order they showed; each is answered.
        std::vector<QString> shown;
        // The password step fills the field by object name, then clicks Cancel ("2") or OK ("1");
        // the sheet step is added only when the Service sheet is expected.
        std::vector<kxtest::ModalAnswers::Step> steps = {
            kxtest::Take<KX_PasswordDlg>([&](KX_PasswordDlg& password) {
                shown.push_back(password.windowTitle());
                password.findChild<QLineEdit*>("1049")->setText(c.entry);
                password.findChild<QPushButton*>(c.cancel ? "2" : "1")->click();
            })};
        if (c.opens)
            steps.push_back(kxtest::Take<KX_PropertySheet>([&](KX_PropertySheet& sheet) {
                shown.push_back(sheet.windowTitle());
                sheet.PressCancel();
            }));
        kxtest::ModalAnswers answers(std::move(steps));
        QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        // Done confirms that every scripted step ran, so a sheet that never showed is caught.
        EXPECT_TRUE(answers.Done());
        std::vector<QString> expected{"Password"};
        if (c.opens)
            expected.push_back("Service");
        EXPECT_EQ(shown, expected);
        if (c.opens || c.cancel) {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            // A wrong code gives exactly one box, whose text is the language file's
            // wrong-access-code warning.
            EXPECT_EQ(boxes[0], TheLangIni().GetText("WARNINGS", "W_WRONG_ACCESS_CODE", true));
            EXPECT_NE(boxes[0].find("access code is wrong"), std::string::npos) << boxes[0];
        }
    }
    frame->close();
    app->ExitInstance();
}

TEST_F(Startup, TheTimerIsNeverBelowTenMilliseconds) {
    InstallSettings();
    // A configured interval of 0 is raised to the 10 ms floor at start.
    SetSetting("UserSetup", "TimerIntervall", "0");
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    EXPECT_EQ(frame->GetPollTimer().Interval(), 10);
    // SetPollTimer returns the interval it actually set: 45 stays 45, while 3 is raised to 10.
    EXPECT_EQ(frame->SetPollTimer(45), 45);
    EXPECT_EQ(frame->SetPollTimer(3), 10);
    frame->close();
    app->ExitInstance();
}

TEST_F(Startup, MenusTranslateAgainWhenTheLanguageChanges) {
    InstallSettings();
    // Language 0 with a german.ini in the program folder. The escaped \t in a value becomes a tab
    // in the text, and the part of New_ after the escaped \n becomes the tool tip.
    SetSetting("AdvancedSetup", "Language", "0");
    kxtest::WriteFile(dir.file("german.ini"),
                      "[Menu]\r\nFile=&Datei\r\nNew=&Neu\\tStrg+N\r\nNew_=Neue Platte\\nNeu\r\n");
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    QAction* file = frame->menuBar()->actions().front();
    EXPECT_EQ(file->text(), "&Datei");
    EXPECT_EQ(frame->GetCommandAction(ID_FILE_NEW)->text(), "&Neu\tStrg+N");
    EXPECT_EQ(frame->GetCommandAction(ID_FILE_NEW)->toolTip(), "Neu");
    // Open has no German entry, so its key is shown with a leading colon.
    EXPECT_EQ(frame->GetCommandAction(ID_FILE_OPEN)->text(), ":Open") << "a missing text shows "
                                                                         "its key";
    // The frame's own menu, not showing now, is in German too.
    frame->GetMdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->menuBar()->actions().front()->text(), "&Datei");
    // A new plate brings the plate menu back, so switching the language must reach both the menu
    // on show and the one put away.
    frame->RunCommand(ID_FILE_NEW);
    file = frame->menuBar()->actions().front();
    // SetLanguage translates every existing action again; the File action kept from the plate menu
    // changes text in place.
    TheLangIni().SetLanguage(QLLangIni::kEnglish);
    EXPECT_EQ(file->text(), "&File");
    EXPECT_EQ(frame->GetCommandAction(ID_FILE_NEW)->text(), "&New\tCtrl+N");
    EXPECT_EQ(frame->GetCommandAction(ID_FILE_NEW)->statusTip(), "Creates a new plate");
    // The frame's own menu, not showing now, was translated as well.
    frame->GetMdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The frame's menu, not showing while the plate was open, has been translated again too.
    EXPECT_EQ(frame->menuBar()->actions().front()->text(), "&File");
    frame->close();
    app->ExitInstance();
}

TEST_F(Startup, TheBarLayoutIsKeptFromOneRunToTheNext) {
    InstallSettings();
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        CMainFrame* frame = app->GetMainFrame();
        // Both commands toggle visibility: the zoom bar and the queue dock, shown at start, become
        // hidden.
        EXPECT_TRUE(frame->RunCommand(BAR_ZOOM));
        EXPECT_TRUE(frame->RunCommand(ID_JOB_QUEUE));
        EXPECT_TRUE(frame->GetToolBar(BAR_ZOOM)->isHidden());
        frame->close();
        app->ExitInstance();
    }
    // The first run's exit stores the layout in MANAGER.INI, a separate file from the settings.
    EXPECT_NE(platform::GetProfileString("TOOLBARSTATES", "Layout", "", "MANAGER.INI"), "");
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    // The second run restores the hidden bars, and the toggle actions' checked states follow them.
    EXPECT_TRUE(frame->GetToolBar(BAR_ZOOM)->isHidden());
    EXPECT_FALSE(frame->GetToolBar(BAR_MAIN)->isHidden());
    EXPECT_TRUE(frame->GetQueueDock()->isHidden());
    frame->UpdateCommandUI();
    EXPECT_FALSE(frame->GetCommandAction(BAR_ZOOM)->isChecked());
    EXPECT_TRUE(frame->GetCommandAction(BAR_MAIN)->isChecked());
    frame->close();
    app->ExitInstance();
}

TEST_F(Startup, ScreenshotsOfTheMainFrameAndTheAboutBox) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    frame->showNormal();
    frame->resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->UpdateCommandUI();
    // Lets the toolbars finish their layouts before the grab.
    ASSERT_TRUE(kxtest::PassPostedEvents()); // the bars' layouts
    std::filesystem::create_directories(std::string(KORVEX_BIN_DIR) + "/../screenshots");
    const std::string shots = std::string(KORVEX_BIN_DIR) + "/../screenshots/";
    EXPECT_TRUE(frame->grab().save(QString::fromStdString(shots + "main-frame.png")));
    QDockWidget* queue = frame->GetQueueDock();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(queue));
    // The floating queue dock is at least 190 pixels wide.
    EXPECT_GE(queue->width(), 190);
    EXPECT_TRUE(queue->grab().save(QString::fromStdString(shots + "queue-bar.png")));
    // The plate fills its window to scale.
    CPlatteView& view = frame->GetActiveGraverFrame()->GetView();
    // The plate drawn to scale has a non-empty size and is no wider than its view.
    const QSize plate = view.GetScaledDC().GetTotalSize();
    EXPECT_FALSE(plate.isEmpty());
    EXPECT_LE(plate.width(), view.width());

    {
        // Built on the stack with the frame as parent; closed before it goes out of scope.
        KX_AboutDlg about(frame);
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        EXPECT_EQ(about.windowTitle(), "About KORVEX");
        auto* version = about.findChild<QWidget*>(QString::number(KX_AboutDlg::kVersionTextId));
        ASSERT_NE(version, nullptr);
        // The version text is found by its numeric id as object name; here it shows the product
        // name.
        EXPECT_EQ(version->property("text").toString(), CManagerApp::kProductName);
        auto* ok = about.findChild<QWidget*>("1");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->property("text").toString(), "OK");
        EXPECT_TRUE(about.grab().save(QString::fromStdString(shots + "about.png")));
        about.close();
    }
    frame->close();
    app->ExitInstance();
}

} // namespace
