// The main frame's plate files: Save with a name asked once, the recent files, a damaged file
// refused without a window, the plate setup taken over, a file named on the command line, and the
// save question when a changed plate closes; the plate and job windows with their menu.
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_Marker.h"
#include "jobs/KX_RulerModel.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobQueueBar.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "jobsui/KX_RulerBar.h"
#include "jobsui/KX_RulerFrame.h"
#include "matlib/ZD_Material.h"
#include "platform/MessageBox.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_PlateFileCommands.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_PollTimer.h"
#include "shellcore/KX_RecentFileList.h"

#include "JobFileFixture.h"
#include "ManagerArgs.h"
#include "ManagerFixture.h"
#include "ModalAnswer.h"
#include "TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace kx_cmd;

namespace {

// Test fixture built on ManagerFixture, whose dir, boxes and saveAnswer the tests use as a
// temporary folder, the texts of the message boxes shown, and the answer given to the
// Yes/No/Cancel save question.
class PlateFiles : public ManagerFixture {
public:
    // Builds the manager app without initialising it; every test calls InitInstance itself. A
    // non-empty file is handed over as the plate file named on the command line, as
    // AFileNamedOnTheCommandLineOpens relies on.
    std::unique_ptr<CManagerApp> MakeApp(const std::string& file = "") {
        return kxtest::MakeManagerApp<CManagerApp>(file);
    }
    // Places one queued job on the active plate.
    void PlaceJob(CManagerApp& app) {
        // The job is written into the spool folder as a.tsf, the file that the close tests later
        // look for in the work and archive folders.
        std::string spool;
        app.GetSettings().GetSpoolPath(spool);
        kxfix::JobContent job;
        job.jobName = "Nameplate";
        kxfix::WriteJobFile(spool + "a.tsf", job);
        KX_JobQueue& queue = app.GetMainFrame()->GetQueueBar()->GetQueue();
        // The spool is scanned twice with ScanSpoolDirectory(false), and only after the second
        // scan is exactly one job required in the queue.
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
        ASSERT_EQ(queue.GetJobs().GetSize(), 1);
        // Add job acts on the queue's selection, so the single job is selected first;
        // UpdateCommandUI refreshes the enabled state of the commands before RunCommand is asked
        // to run one.
        queue.SelectOnly(0);
        app.GetMainFrame()->UpdateCommandUI();
        ASSERT_TRUE(app.GetMainFrame()->RunCommand(ID_ADD_JOB));
    }
    // Pending deferred deletions are delivered first, so sub-windows that were closed but are
    // still waiting to be deleted drop out of the count.
    int WindowCount(CMainFrame& frame) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return static_cast<int>(frame.GetMdiArea()->subWindowList().size());
    }
};

// Save asks for a name only once and then keeps it. Reopening from the recent files brings back
// the job, the marker and the top ruler's snap line. A truncated file yields one box and no
// window, and a vanished recent file leaves the list.
TEST_F(PlateFiles, SaveReopenRecentFilesAndDamagedFiles) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    PlaceJob(*app);
    CPlatteDoc* doc = frame.GetActivePlatteDoc();
    auto marker = std::make_unique<KX_Marker>();
    marker->SetPosition(KX_COORD{5000, 6000});
    doc->GetMarkers().Add(std::move(marker));
    // One snap line is placed on the top ruler only. The reopened plate must restore it at 25000
    // and leave the left ruler empty.
    KX_RulerModel& top = frame.GetActiveGraverFrame()->GetRulerFrame().GetTopRuler().GetModel();
    top.SetSnapWidth(1000);
    ASSERT_EQ(top.AddSnapLineAt(25000), KX_RulerModel::Change::Done);

    const std::string saved = dir.str() + "first.plt";
    // Counts the chooser's calls: the first Save of a never-saved plate asks for a name, the
    // second must not.
    int asked = 0;
    frame.GetPlateFileCommands().SetChooser(
        [&](bool forSave, const std::string&, std::string& path) {
            ++asked;
            EXPECT_TRUE(forSave);
            path = saved;
            return true;
        });
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_FILE_SAVE));
    ASSERT_TRUE(frame.RunCommand(ID_FILE_SAVE)) << "the second save keeps the name";
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(std::filesystem::exists(saved));
    // The plate window's title becomes the file name alone, and the saved path moves to the front
    // of the recent files.
    EXPECT_EQ(frame.GetActiveGraverFrame()->windowTitle(), "first.plt");
    EXPECT_EQ(frame.GetRecentFiles().GetEntries().front(), saved);
    // After the plate is saved, its placed job reports IsKeep.
    EXPECT_TRUE(doc->GetJobs().GetAt(0)->IsKeep());
    EXPECT_TRUE(boxes.empty());

    // With every window closed there is no plate, so Save is disabled; the first recent entry is
    // the file saved above and opens it again.
    frame.GetMdiArea()->closeAllSubWindows();
    ASSERT_EQ(WindowCount(frame), 0);
    frame.UpdateCommandUI();
    EXPECT_FALSE(frame.GetCommandAction(ID_FILE_SAVE)->isEnabled()) << "no plate to save";
    ASSERT_TRUE(frame.RunCommand(ID_FILE_MRU_FILE1));
    ASSERT_EQ(WindowCount(frame), 1);
    CPlatteDoc* reopened = frame.GetActivePlatteDoc();
    ASSERT_EQ(reopened->GetJobCount(), 1);
    EXPECT_EQ(reopened->GetJobs().GetAt(0)->GetName(), "Nameplate");
    ASSERT_EQ(reopened->GetMarkers().GetSize(), 1);
    EXPECT_EQ(reopened->GetMarkers().GetAt(0)->GetPosition(), (KX_COORD{5000, 6000}));
    const KX_RulerModel& again =
        frame.GetActiveGraverFrame()->GetRulerFrame().GetTopRuler().GetModel();
    ASSERT_EQ(again.GetLineCount(), 1) << "the snap line came back with the plate";
    EXPECT_DOUBLE_EQ(again.GetSnapLines()[0].Position, 25000);
    EXPECT_TRUE(frame.GetActiveGraverFrame()
                    ->GetRulerFrame()
                    .GetLeftRuler()
                    .GetModel()
                    .GetSnapLines()
                    .empty());

    // A damaged file gives a message and no window; a recent file that is gone leaves the list.
    kxtest::WriteFile(dir.file("damaged.plt"), kxtest::ReadFile(saved).substr(0, 100));
    // The damaged copy holds only the first 100 bytes of a good plate file. OpenPlate returns
    // nullptr and shows one box naming the file, and the reopened plate's window stays the only
    // one.
    EXPECT_EQ(frame.OpenPlate(dir.str() + "damaged.plt"), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("damaged"), std::string::npos) << boxes[0];
    EXPECT_EQ(WindowCount(frame), 1);
    // Add puts the missing file at the front, so MRU 1 now names it. The command still returns
    // true; the entry is dropped, leaving only the saved file, and no window opens.
    frame.GetRecentFiles().Add(dir.str() + "gone.plt");
    ASSERT_TRUE(frame.RunCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(frame.GetRecentFiles().GetEntries(), std::vector<std::string>{saved});
    EXPECT_EQ(WindowCount(frame), 1);
    frame.close();
    app->ExitInstance();
}

// The dialog answer finds the width field by the object name that is the number of IdWidth, types
// 123 and accepts. The width is taken over, the material is kept, and the plate is marked changed.
TEST_F(PlateFiles, PlateSetupTakesTheDialogsValues) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    CPlatteDoc* doc = frame.GetActivePlatteDoc();
    const std::string material = doc->GetPlatte().GetMaterial().GetName().str();
    kxtest::ModalAnswers answers({kxtest::Take<KX_PlatteSetupDlg>([](KX_PlatteSetupDlg& dialog) {
        auto* width = dialog.findChild<QLineEdit*>(QString::number(KX_PlatteSetupDlg::IdWidth));
        width->setText("123");
        dialog.accept();
    })});
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_PLATE_SETUP));
    // Done confirms that the queued answer met the Plate setup dialog, so the dialog was really
    // shown.
    EXPECT_TRUE(answers.Done());
    EXPECT_FLOAT_EQ(doc->GetPlatte().GetWidth(), 123.0f);
    EXPECT_EQ(doc->GetPlatte().GetMaterial().GetName().str(), material);
    EXPECT_TRUE(doc->IsModified());
    frame.close();
    app->ExitInstance();
}

// While Plate setup is open the frame's spool scan meets a damaged file and a new job, and reads
// the materials again for the job; the material chosen in the dialog arrives on OK, and the
// damaged file, quiet for only a few seconds, is not reported yet.
TEST_F(PlateFiles, PlateSetupTakesTheChosenMaterialAfterTheSpoolScanReadTheMaterialsAgain) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    // Oak is a copy of the catalogue's default material with its own name and a thickness of 7.
    // After it is added to the catalogue, the setup dialog can list it.
    ZD_Material oak = app->GetCatalogue().GetDefaultMaterial();
    oak.SetName("Oak");
    oak.SetThickness(7);
    app->GetCatalogue().AddMaterial(oak, true);
    CPlatteDoc* doc = frame.GetActivePlatteDoc();
    ASSERT_NE(doc->GetPlatte().GetMaterial().GetName().str(), "Oak");
    std::string spool;
    app->GetSettings().GetSpoolPath(spool);
    // A spool file that is not a job file. It must not produce a box while the dialog is open.
    kxtest::WriteFile(spool + "damaged.tsf", "this is no job file");
    KX_JobQueue& queue = frame.GetQueueBar()->GetQueue();
    // The spool scan every 31 ticks: at the shortest interval, about three times a second.
    frame.SetPollTimer(KX_PollTimer::kMinimumMs);
    bool jobArrived = false;
    // Runs while the modal dialog is open. A new job is spooled, and the test waits up to 30 s
    // until the queue has found it, proving that the frame's scan runs under the dialog. Oak is
    // then chosen and the button named "1" is clicked.
    kxtest::ModalAnswers answers({kxtest::Take<KX_PlatteSetupDlg>([&](KX_PlatteSetupDlg& setup) {
        KX_PlatteSetupDlg* dialog = &setup;
        kxfix::JobContent job;
        job.jobName = "Arrived";
        kxfix::WriteJobFile(spool + "new.tsf", job);
        jobArrived =
            QTest::qWaitFor([&] { return queue.FindJobByFile("new.tsf") != nullptr; }, 30000);
        auto* combo = dialog->findChild<QComboBox*>(QString::number(KX_PlatteSetupDlg::IdMaterial));
        combo->setCurrentIndex(combo->findText("Oak"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
    })});
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_PLATE_SETUP));
    EXPECT_TRUE(answers.Done());
    ASSERT_TRUE(jobArrived);
    // The plate takes Oak with the thickness the catalogue holds, even though the scan read the
    // materials again during the dialog.
    EXPECT_EQ(doc->GetPlatte().GetMaterial().GetName().str(), "Oak");
    EXPECT_FLOAT_EQ(doc->GetPlatte().GetMaterial().GetThickness(), 7);
    EXPECT_EQ(doc->GetPlatte().GetMaterial().GetProcessCount(), 16);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    frame.close();
    app->ExitInstance();
}

// Each plate has at most one job window. Opening a second job window closes the previous one, and
// closing the plate closes its job window.
TEST_F(PlateFiles, OneJobWindowPerPlateThatGoesWithThePlate) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    PlaceJob(*app);
    CPlatteDoc* doc = frame.GetActivePlatteDoc();
    KX_Job* job = doc->GetJobs().GetAt(0);
    QPointer<QMdiSubWindow> first = frame.OpenJobWindow(*doc, *job);
    ASSERT_TRUE(first);
    // The job window's title is the job name with one leading space.
    EXPECT_EQ(first->windowTitle(), " Nameplate");
    QPointer<QMdiSubWindow> second = frame.OpenJobWindow(*doc, *job);
    // The previous job window is closed by deferred deletion, so posted deletions are delivered
    // before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the plate's previous job window closed";
    ASSERT_TRUE(second);
    EXPECT_EQ(WindowCount(frame), 2);
    frame.showNormal();
    frame.resize(1024, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // The frame, shown at 1024 by 700, is grabbed into the screenshots folder beside the build's
    // binary folder; the folder is created first.
    std::filesystem::create_directories(std::string(KORVEX_BIN_DIR) + "/../screenshots");
    EXPECT_TRUE(frame.grab().save(QString(KORVEX_BIN_DIR) + "/../screenshots/job-window.png"));
    // Closing the plate closes its job window.
    for (QMdiSubWindow* child : frame.GetMdiArea()->subWindowList())
        if (qobject_cast<KX_GraverFrame*>(child))
            child->close();
    // Deferred deletions are delivered twice, so that a deletion posted while the first round runs
    // is also carried out before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    EXPECT_EQ(WindowCount(frame), 0);
    frame.close();
    app->ExitInstance();
}

// Job windows carry the plate windows' menu. Its Window menu lists the open windows and switches
// between them while they are maximised, as Ctrl+F6 and Ctrl+Tab do.
TEST_F(PlateFiles, TheWindowMenuAndTheKeysSwitchBetweenMaximisedWindows) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    PlaceJob(*app);
    QMdiArea& area = *frame.GetMdiArea();
    // The first plate window opens maximised. The steps below check that switching between windows
    // keeps that state.
    QPointer<QMdiSubWindow> plate = area.activeSubWindow();
    ASSERT_TRUE(plate && plate->isMaximized());

    // A double click on the job opens its window, with the plate windows' menu.
    CPlatteDoc* doc = frame.GetActivePlatteDoc();
    CPlatteView& view = frame.GetActiveGraverFrame()->GetView();
    KX_JobRect rect;
    doc->GetJobs().GetAt(0)->GetRect(rect);
    // The job's rectangle is mapped to device coordinates of the view, then shifted by the scroll
    // position, giving its centre as a point in the viewport.
    const QPoint onJob = view.GetScaledDC().RectToDevice(rect).center() - view.GetScrollPosition();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, onJob);
    // On failure, the last box shown explains why the job window did not open.
    ASSERT_EQ(WindowCount(frame), 2) << (boxes.empty() ? "" : boxes.back());
    QPointer<QMdiSubWindow> job = area.activeSubWindow();
    ASSERT_TRUE(job && job != plate);
    // While the job window is active, the menu bar is still the plate menu, with all eight menus
    // in order.
    EXPECT_EQ(frame.GetCurrentMenu(), MENU_PLATE);
    QStringList titles;
    for (QAction* popup : frame.menuBar()->actions())
        titles << popup->text();
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&Plate", "E&ngraver", "&View", "&Settings",
                                   "&Window", "&Help"}));

    // A new plate makes three windows in opening order: plate, job window, second plate; the new
    // one opens maximised.
    ASSERT_TRUE(frame.RunCommand(ID_FILE_NEW));
    QPointer<QMdiSubWindow> second = area.activeSubWindow();
    ASSERT_EQ(WindowCount(frame), 3);
    ASSERT_TRUE(second->isMaximized());

    // Alt+W opens the Window menu: its own items, then every window, the active one checked.
    QTest::keyClick(&frame, Qt::Key_W, Qt::AltModifier);
    QMenu* menu = nullptr;
    // The popup appears asynchronously after Alt+W, so the test polls for the active popup widget
    // for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())),
                             5000);
    QStringList listed;
    QAction* first = nullptr;
    // Only checkable items are window entries. The first of them is the first window opened, and
    // it is kept so that it can be clicked.
    for (QAction* item : menu->actions()) {
        if (!item->isCheckable())
            continue;
        listed << item->text() + (item->isChecked() ? " (checked)" : "");
        first = first ? first : item;
    }
    // The job entry shows two spaces: one after the number and the leading space of the job
    // window's title. The newest plate is checked as active.
    EXPECT_EQ(listed, (QStringList{"&1 Plate1", "&2  Nameplate", "&3 Plate2 (checked)"}));
    std::filesystem::create_directories(std::string(KORVEX_BIN_DIR) + "/../screenshots");
    EXPECT_TRUE(menu->grab().save(QString(KORVEX_BIN_DIR) + "/../screenshots/window-menu.png"));
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(first).center());
    QTRY_COMPARE_WITH_TIMEOUT(area.activeSubWindow(), plate.data(), 5000);
    EXPECT_TRUE(plate->isMaximized()) << "the chosen window keeps the maximised state";

    // Ctrl+F6 and Ctrl+Tab step on in the order the windows were opened, with Shift back.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QMdiSubWindow* then;
    };
    // Opening order is plate, job, second. From the plate, Ctrl+F6 goes to the job and Ctrl+Tab
    // goes to the second plate, then wraps round to the plate. Shift steps back: second plate,
    // then job.
    const Step steps[] = {
        {Qt::Key_F6, Qt::ControlModifier, job},
        {Qt::Key_Tab, Qt::ControlModifier, second},
        {Qt::Key_Tab, Qt::ControlModifier, plate},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, second},
        {Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, job},
    };
    for (const Step& step : steps) {
        // The key goes to the focused widget when there is one, since the switch keys are seen
        // only there; otherwise it goes to the frame.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &frame, step.key, step.modifiers);
        EXPECT_EQ(area.activeSubWindow(), step.then) << step.key;
        EXPECT_EQ(frame.GetCurrentMenu(), MENU_PLATE);
    }
    EXPECT_TRUE(job->isMaximized());
    frame.close();
    app->ExitInstance();
}

// Save As starts in the user's plate folder with the plate's title, or at the plate's own file.
TEST_F(PlateFiles, SaveAsOffersThePlatesTitleInThePlateFolder) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    std::vector<std::pair<bool, std::string>> offered;
    const std::string mine = dir.str() + "mine.plt";
    frame.GetPlateFileCommands().SetChooser(
        [&](bool forSave, const std::string& suggested, std::string& path) {
            offered.emplace_back(forSave, suggested);
            path = mine;
            return forSave;
        });
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_FILE_SAVE_AS));
    // The suggestion for a new plate is its title in the Plates folder under the temporary data
    // folder; that folder must exist once the dialog is offered.
    const std::string folder = dir.str() + "data/korvex/Plates/";
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], std::make_pair(true, folder + "Plate1.plt"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    ASSERT_TRUE(std::filesystem::exists(mine));
    ASSERT_TRUE(frame.RunCommand(ID_FILE_SAVE_AS));
    ASSERT_TRUE(frame.RunCommand(ID_FILE_OPEN));
    // The second Save As starts at the plate's own file. Open starts in the plate folder with no
    // file name.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[1], std::make_pair(true, mine)) << "a saved plate starts at its file";
    EXPECT_EQ(offered[2], std::make_pair(false, folder)) << "Open starts in the plate folder";
    frame.close();
    app->ExitInstance();
}

// The first app only writes start.plt through OnSaveDocument. The second app gets that path as its
// command-line file and must open it as the active plate.
TEST_F(PlateFiles, AFileNamedOnTheCommandLineOpens) {
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        app->GetMainFrame()->GetActivePlatteDoc()->OnSaveDocument(dir.str() + "start.plt");
        app->GetMainFrame()->close();
        app->ExitInstance();
    }
    auto app = MakeApp(dir.str() + "start.plt");
    ASSERT_TRUE(app->InitInstance());
    EXPECT_EQ(app->GetMainFrame()->GetActiveGraverFrame()->windowTitle(), "start.plt");
    EXPECT_EQ(app->GetMainFrame()->GetActivePlatteDoc()->GetPathName(), dir.str() + "start.plt");
    app->GetMainFrame()->close();
    app->ExitInstance();
}

// A plate file of a newer version opens by every way of opening with one box that says so and
// what saving does; saved, it is a file of this version, which opens without a word.
TEST_F(PlateFiles, ANewerPlateFileIsToldOnceAtOpeningAndSavedInThisVersion) {
    const std::string saved = dir.str() + "plate.plt";
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        PlaceJob(*app);
        app->GetMainFrame()->GetActivePlatteDoc()->OnSaveDocument(saved);
        app->GetMainFrame()->close();
        app->ExitInstance();
    }
    const std::string bytes = kxtest::ReadFile(saved);
    // A plate file starts with its version as four little-endian bytes; this build writes 4.
    ASSERT_EQ(bytes.substr(0, 4), std::string("\x04\0\0\0", 4));
    enum class Way { CommandLine, RecentFile, OpenCommand };
    struct Case {
        const char* what;
        Way way;
        const char* version; // little-endian, as the file holds it
        const char* shown;
    };
    const Case cases[] = {
        {"version 5 on the command line", Way::CommandLine, "\x05\0\0\0", "version 5)"},
        {"version 5 from the recent files", Way::RecentFile, "\x05\0\0\0", "version 5)"},
        {"version 2^31-1 through Open", Way::OpenCommand, "\xFF\xFF\xFF\x7F",
         "version 2147483647)"},
        {"version 2^31-1 on the command line", Way::CommandLine, "\xFF\xFF\xFF\x7F",
         "version 2147483647)"},
    };
    // Each case starts a new app on a copy whose version field is replaced, while the rest of the
    // bytes are kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.str() + "newer.plt";
        kxtest::WriteFile(path, std::string(c.version, 4) + bytes.substr(4));
        boxes.clear();
        auto app = MakeApp(c.way == Way::CommandLine ? path : "");
        ASSERT_TRUE(app->InitInstance());
        CMainFrame& frame = *app->GetMainFrame();
        // The chooser serves only Open, which gets the newer file. Save must not call it, because
        // the opened plate keeps its own name.
        frame.GetPlateFileCommands().SetChooser(
            [&](bool forSave, const std::string&, std::string& chosen) {
                EXPECT_FALSE(forSave) << "Save keeps the plate's own name";
                chosen = path;
                return true;
            });
        frame.UpdateCommandUI();
        // Command-line files open in InitInstance; the other two ways open here, so each way is
        // checked for exactly one box.
        if (c.way == Way::RecentFile) {
            frame.GetRecentFiles().Add(path);
            ASSERT_TRUE(frame.RunCommand(ID_FILE_MRU_FILE1));
        } else if (c.way == Way::OpenCommand) {
            ASSERT_TRUE(frame.RunCommand(ID_FILE_OPEN));
        }
        ASSERT_EQ(boxes.size(), 1u) << "told once";
        EXPECT_NE(boxes[0].find(path + " was saved by a newer version"), std::string::npos)
            << boxes[0];
        EXPECT_NE(boxes[0].find(c.shown), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("Saving writes it as a plate file of version 4"), std::string::npos)
            << boxes[0];
        CPlatteDoc* doc = frame.GetActivePlatteDoc();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetPathName(), path);
        ASSERT_EQ(doc->GetJobCount(), 1);
        EXPECT_EQ(doc->GetJobs().GetAt(0)->GetName(), "Nameplate");

        frame.UpdateCommandUI();
        ASSERT_TRUE(frame.RunCommand(ID_FILE_SAVE));
        const std::string written = kxtest::ReadFile(path);
        // Saving writes the version field back as this build's four bytes.
        EXPECT_EQ(written.substr(0, 4), bytes.substr(0, 4)) << "written as version 4";
        EXPECT_EQ(boxes.size(), 1u) << "saving tells nothing more";
        // Reopening the file just rewritten adds no box.
        frame.GetMdiArea()->closeAllSubWindows();
        ASSERT_NE(frame.OpenPlate(path), nullptr);
        EXPECT_EQ(boxes.size(), 1u) << "a file of this version opens without a word";
        frame.close();
        app->ExitInstance();
    }
}

// For each answer to the save question asked when a changed plate closes, the test checks whether
// the window closes, the file is written, and the job's file goes to work, archive or nowhere.
TEST_F(PlateFiles, ClosingAChangedPlateAsksWhetherToSaveIt) {
    enum class Name { Chosen, Cancelled, Unwritable };
    struct Case {
        const char* what;
        int answer;
        Name name;
        bool closed;
        bool written;
    };
    const Case cases[] = {
        {"Cancel keeps the plate", platform::IDCANCEL, Name::Chosen, false, false},
        {"No throws it away", platform::IDNO, Name::Chosen, true, false},
        {"Yes saves it under the chosen name", platform::IDYES, Name::Chosen, true, true},
        {"Yes without a name keeps it open", platform::IDYES, Name::Cancelled, false, false},
        {"Yes with a failed save keeps it open", platform::IDYES, Name::Unwritable, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a saved file, so exists() below reflects only this case's save.
        std::filesystem::remove(dir.file("saved.plt"));
        boxes.clear();
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        CMainFrame& frame = *app->GetMainFrame();
        std::string work, archive;
        app->GetSettings().GetWorkPath(work);
        app->GetSettings().GetArchivePath(archive);
        // The work and archive folders are emptied, so files from earlier cases do not reach this
        // case's file lists.
        for (const std::string& folder : {work, archive})
            for (const std::string& name : kxtest::FileNamesIn(folder))
                std::filesystem::remove(folder + name);
        PlaceJob(*app);
        ASSERT_EQ(kxtest::FileNamesIn(work), std::vector<std::string>{"a.tsf"});
        ASSERT_TRUE(frame.GetActivePlatteDoc()->IsModified());
        // A path inside a folder that does not exist, so the save after Yes fails.
        const std::string plateFile =
            c.name == Name::Unwritable ? dir.str() + "missing/saved.plt" : dir.str() + "saved.plt";
        int chosen = 0;
        frame.GetPlateFileCommands().SetChooser([&](bool, const std::string&, std::string& path) {
            ++chosen;
            path = plateFile;
            // Returning false for Cancelled acts as a cancelled name dialog.
            return c.name != Name::Cancelled;
        });
        // The Yes/No/Cancel box returns this case's answer.
        saveAnswer = c.answer;
        QPointer<KX_GraverFrame> plate = frame.GetActiveGraverFrame();
        frame.UpdateCommandUI();
        ASSERT_TRUE(frame.RunCommand(ID_FILE_CLOSE));

        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], "Save changes to Plate1?");
        // The chooser runs only after Yes, because a never-saved plate needs a name.
        EXPECT_EQ(chosen, c.answer == platform::IDYES ? 1 : 0) << "a never-saved plate asks a name";
        EXPECT_EQ(WindowCount(frame), c.closed ? 0 : 1);
        EXPECT_EQ(bool(plate), !c.closed);
        EXPECT_EQ(std::filesystem::exists(plateFile), c.written);
        if (c.name == Name::Unwritable) {
            // A failed save shows a second box after the question.
            EXPECT_EQ(boxes.size(), 2u) << "the failed save is reported";
        }
        // The placed job's file: kept in work while the plate is open, archived with a saved
        // plate, gone with a plate thrown away.
        EXPECT_EQ(kxtest::FileNamesIn(work),
                  c.closed ? std::vector<std::string>{} : std::vector<std::string>{"a.tsf"});
        EXPECT_EQ(kxtest::FileNamesIn(archive),
                  c.written ? std::vector<std::string>{"a.tsf"} : std::vector<std::string>{});
        // A plate left open stays marked changed, whatever was answered.
        if (plate) {
            EXPECT_TRUE(plate->GetDocument().IsModified());
        }
        if (c.written) {
            ASSERT_NE(frame.OpenPlate(plateFile), nullptr);
            EXPECT_EQ(frame.GetActivePlatteDoc()->GetJobCount(), 1);
        }
        // Reset to No, so closing the frame discards any plate still open instead of asking again
        // with this case's answer.
        saveAnswer = platform::IDNO;
        frame.close();
        app->ExitInstance();
    }
}

// After a save the plate is unchanged. Even with Cancel as the prepared answer, closing asks
// nothing and the window goes.
TEST_F(PlateFiles, ASavedUnchangedPlateClosesWithoutAQuestion) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    PlaceJob(*app);
    frame.GetPlateFileCommands().SetChooser([&](bool, const std::string&, std::string& path) {
        path = dir.str() + "kept.plt";
        return true;
    });
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_FILE_SAVE));
    ASSERT_FALSE(frame.GetActivePlatteDoc()->IsModified());
    saveAnswer = platform::IDCANCEL;
    ASSERT_TRUE(frame.RunCommand(ID_FILE_CLOSE));
    EXPECT_EQ(WindowCount(frame), 0);
    EXPECT_TRUE(boxes.empty());
    frame.close();
    app->ExitInstance();
}

// The frame's close asks about the changed plate first. Cancel keeps every window and file and the
// frame visible; No then closes everything without a question for the unchanged plate.
TEST_F(PlateFiles, TheProgramStaysOpenWhenTheSaveQuestionIsCancelled) {
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    frame.show();
    PlaceJob(*app);
    // A second, unchanged plate after the changed one: not asked about, closed without a
    // question once the first plate is let go.
    frame.NewPlate();
    ASSERT_EQ(WindowCount(frame), 2);
    std::string work;
    app->GetSettings().GetWorkPath(work);

    saveAnswer = platform::IDCANCEL;
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    ASSERT_EQ(boxes, std::vector<std::string>{"Save changes to Plate1?"});
    EXPECT_EQ(WindowCount(frame), 2) << "nothing closed before the question was cancelled";
    EXPECT_EQ(kxtest::FileNamesIn(work), std::vector<std::string>{"a.tsf"});

    saveAnswer = platform::IDNO;
    // The second close asks again, making two boxes in all, and the discarded plate's job file
    // leaves the work folder.
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(WindowCount(frame), 0);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(kxtest::FileNamesIn(work), std::vector<std::string>{});
    app->ExitInstance();
}

} // namespace
