// A working day with the whole manager on fresh folders: the first start imports the shipped
// settings, the print driver spools jobs of every process and depth (one still growing, one
// damaged), the operator places them automatically and by dragging, copies and deletes in the
// queue, saves the plate; the next start finds every job in place, in-process and as the built
// program. Every step leaves a screenshot under the build folder.

#include "WorkingDayFixture.h"

#include "ModalAnswer.h"
#include "NumberTyping.h"
#include "OptionsSheet.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobListBox.h"
#include "jobsui/KX_JobQueueBar.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "matlib/ZD_Material.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_PropertySheet.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_ParamBar.h"
#include "shell/KX_PlateFileCommands.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_PollTimer.h"
#include "shellcore/KX_UserFolders.h"

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace kx_cmd;
using namespace kxday;

namespace {

using namespace std::chrono_literals;

using WorkingDay = WorkingDayBase;

TEST_F(WorkingDay, FromTheFirstStartToAReopenedPlate) {
    const std::string plateFile = dir.str() + "day.plt";
    std::multimap<std::string, QRect> placed;
    {
        // 1. First start: no settings; the operator imports the shipped file.
        auto app = MakeApp();
        app->chosen = dir.str() + "prog/KORVEX.INI";
        ASSERT_TRUE(app->InitInstance());
        EXPECT_EQ(app->chooserCalls, 1);
        EXPECT_EQ(boxes, std::vector<std::string>{CManagerApp::kMissingSettings});
        EXPECT_EQ(Setting("Status", "Running"), "1");
        for (const char* folder : {"Spool", "Work", "Archive"}) {
            EXPECT_TRUE(std::filesystem::is_directory(dir.str() + "data/korvex/" + folder))
                << folder;
        }
        CMainFrame& frame = *app->GetMainFrame();
        ASSERT_TRUE(ShowFrame(frame));
        ASSERT_NE(frame.GetActivePlatteDoc(), nullptr);
        EXPECT_EQ(frame.GetActivePlatteDoc()->GetJobCount(), 0);
        Shot(frame, "01-first-start");
        boxes.clear();

        // 2. The driver spools the day's jobs, one still being written, one damaged.
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        const std::vector<Spooled> jobs = DayJobs();
        for (const Spooled& s : jobs)
            kxfix::WriteJobFile(spool + s.file, ContentOf(s));
        kxfix::JobContent damaged = ContentOf({"", "Damaged", "Standard", 1, nullptr});
        damaged.bitmap->type = "XX";
        kxfix::WriteJobFile(spool + "damaged.tsf", damaged);
        const std::string growing =
            kxfix::MakeJobFile(ContentOf({"", "Late", "Relief", 8, nullptr})).bytes;
        const size_t third = growing.size() / 3;
        kxtest::WriteFile(spool + "late.tsf", growing.substr(0, third));

        // The driver writes between two scans; no events run meanwhile, so the frame's own
        // rescan cannot see a part twice unchanged.
        KX_JobQueue& queue = frame.GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(true);
        kxtest::WriteFile(spool + "late.tsf", growing.substr(0, 2 * third));
        queue.ScanSpoolDirectory(true);
        kxtest::WriteFile(spool + "late.tsf", growing.substr(0, growing.size() - 1));
        EXPECT_EQ(BoxesNaming("damaged.tsf"), 0) << "its writer may only have paused";
        PassTime(KX_JobQueue::kDamagedAfterQuietMs);
        queue.ScanSpoolDirectory(true);
        std::vector<std::string> expected;
        for (const Spooled& s : jobs)
            expected.push_back(s.file);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(QueuedFiles(queue), expected) << "every complete job, nothing growing";
        EXPECT_EQ(BoxesNaming("late.tsf"), 0) << "a growing file is no failure";
        EXPECT_EQ(BoxesNaming("damaged.tsf"), 1);
        kxtest::WriteFile(spool + "late.tsf", growing);
        queue.ScanSpoolDirectory(true);
        queue.ScanSpoolDirectory(true);
        queue.ScanSpoolDirectory(true);
        expected.push_back("late.tsf");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(QueuedFiles(queue), expected) << "the grown job, once complete";
        EXPECT_EQ(BoxesNaming("damaged.tsf"), 1) << "reported once";
        EXPECT_EQ(BoxesNaming("late.tsf"), 0);
        EXPECT_EQ(queue.GetLines().size(), expected.size()) << "every job shows in the list";
        for (const Spooled& s : jobs) {
            const KX_Job* job = queue.FindJobByFile(s.file);
            ASSERT_NE(job, nullptr) << s.file;
            EXPECT_EQ(job->GetName(), s.name) << s.file;
            EXPECT_EQ(job->GetBitsPerPixel(), s.bits) << s.file;
        }
        EXPECT_EQ(queue.FindJobByFile("qty.tsf")->GetQuantity(), 3);
        Shot(frame, "02-spooled");

        // 3. The jobs that ask for it are placed automatically. The quick-print job goes alone
        // onto the empty plate, at the first free place: the Etchline keeps a 12 mm band free at
        // either end of the engraving line, so that is 12 mm from the left edge, at the top. It
        // sets the plate's process and resolution.
        // The queue asks the frame for it after a rescan found new jobs.
        boxes.clear();
        CPlatteDoc& doc = *frame.GetActivePlatteDoc();
        std::string work;
        app->GetSettings().GetWorkPath(work);
        // Only a job of the latest scan keeps its QuickPrint: the driver spools it on its own.
        kxfix::JobContent quickContent = ContentOf({"", "Quick", "Standard", 1, nullptr});
        quickContent.quickPrint = "1";
        kxfix::WriteJobFile(spool + "quick.tsf", quickContent);
        // A new file is taken once it stood unchanged between two scans.
        EXPECT_EQ(queue.ScanSpoolDirectory(true), 0);
        ASSERT_EQ(queue.ScanSpoolDirectory(true), 1);
        ASSERT_TRUE(queue.RequestQuickPosition());
        ASSERT_EQ(doc.GetJobCount(), 1);
        const KX_Job& quick = *doc.GetJobs().GetAt(0);
        EXPECT_EQ(quick.GetName(), "Quick");
        EXPECT_EQ(quick.GetPosition(), KX_COORD(12000, 0));
        EXPECT_TRUE(quick.IsQuickPrint());
        EXPECT_EQ(doc.GetProcess(), quick.GetProcess());
        EXPECT_EQ(queue.FindJobByFile("quick.tsf"), nullptr) << "a placed job leaves the queue";
        EXPECT_FALSE(std::filesystem::exists(spool + "quick.tsf"));
        EXPECT_TRUE(std::filesystem::exists(work + "quick.tsf"));
        // It is to be engraved at once: the manager tries to connect and says why it cannot.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("The engraver does not answer"), std::string::npos) << boxes[0];
        EXPECT_FALSE(frame.IsConnected());
        EXPECT_FALSE(queue.RequestQuickPosition()) << "no quick-print job is left";
        Shot(frame, "03a-quick-print");

        // Then the jobs flagged for it join the quick-print job; a job of another process or
        // resolution is refused with a word and stays queued.
        boxes.clear();
        ASSERT_TRUE(queue.RequestAutoPlace());
        ASSERT_EQ(doc.GetJobCount(), 2);
        EXPECT_EQ(doc.GetJobs().GetAt(0)->GetName(), "Quick");
        EXPECT_EQ(doc.GetJobs().GetAt(1)->GetName(), "Auto");
        EXPECT_EQ(queue.FindJobByFile("auto.tsf"), nullptr) << "a placed job leaves the queue";
        ASSERT_NE(queue.FindJobByFile("auto600.tsf"), nullptr);
        EXPECT_FALSE(queue.FindJobByFile("auto600.tsf")->IsAutoPosition());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("another process, resolution or colour depth"), std::string::npos)
            << boxes[0];
        EXPECT_FALSE(queue.RequestAutoPlace()) << "nothing left to place by itself";

        // 4. The operator drags two jobs from the queue onto the plate.
        KX_JobListBox& list = frame.GetQueueBar()->GetList();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.GetQueueDock()));
        const auto linePoint = [&list](const std::string& name) {
            for (int i = 0; i < list.count(); ++i)
                if (list.item(i)->text().toStdString().find(name) != std::string::npos)
                    return list.visualItemRect(list.item(i)).center();
            ADD_FAILURE() << name << " is not in the list";
            return QPoint();
        };
        // The pointer's events go through the window system: they reach the queue's window and
        // Qt hands them to the widget that holds the mouse, as a user's hand would.
        QWindow* queueWindow = list.window()->windowHandle();
        ASSERT_NE(queueWindow, nullptr);
        const auto inQueueWindow = [&](const QPoint& listPoint) {
            return list.viewport()->mapTo(list.window(), listPoint);
        };
        QTest::mouseClick(queueWindow, Qt::LeftButton, {}, inQueueWindow(linePoint("Standard1")));
        QTest::mouseClick(queueWindow, Qt::LeftButton, Qt::ControlModifier,
                          inQueueWindow(linePoint("Big")));
        QTest::mousePress(queueWindow, Qt::LeftButton, {}, inQueueWindow(linePoint("Big")));
        ASSERT_TRUE(list.IsDragging());
        CPlatteView& view = frame.GetActiveGraverFrame()->GetView();
        const QPoint overPlate =
            list.window()->mapFromGlobal(view.mapToGlobal(view.rect().center()));
        QTest::mouseMove(queueWindow, overPlate);
        QTest::mouseRelease(queueWindow, Qt::LeftButton, {}, overPlate);
        ASSERT_EQ(doc.GetJobCount(), 4) << "both dragged jobs are on the plate";
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << "the drop gives the mouse back";
        EXPECT_EQ(boxes.size(), 1u) << boxes.back();
        EXPECT_EQ(queue.FindJobByFile("big.tsf"), nullptr);
        EXPECT_EQ(queue.FindJobByFile("Standard1.tsf"), nullptr);

        // Every job lies on the plate, none on another.
        const QRect plate(QPoint(0, 0), view.GetScaledDC().GetTotalSize());
        placed = Places(frame);
        for (auto a = placed.begin(); a != placed.end(); ++a) {
            EXPECT_TRUE(plate.contains(a->second)) << a->first;
            for (auto b = std::next(a); b != placed.end(); ++b)
                EXPECT_FALSE(a->second.intersects(b->second)) << a->first << " / " << b->first;
        }
        Shot(frame, "03-placed");

        // The floating queue moved over the plate: a plain click on a job there only selects
        // it; the job stays queued.
        {
            QWidget* floating = list.window();
            const QRect viewArea(view.viewport()->mapToGlobal(QPoint(0, 0)),
                                 view.viewport()->size());
            floating->move(viewArea.topLeft() + QPoint(40, 40));
            // The window system places the window in its own time.
            const auto over = [&] {
                return viewArea.contains(
                    floating->mapToGlobal(inQueueWindow(linePoint("Standard4"))));
            };
            ASSERT_TRUE(QTest::qWaitFor(over, 5000)) << "the queue lies over the plate";
            const int onPlate = doc.GetJobCount();
            QTest::mouseClick(queueWindow, Qt::LeftButton, {},
                              inQueueWindow(linePoint("Standard4")));
            EXPECT_EQ(doc.GetJobCount(), onPlate) << "a click places nothing";
            ASSERT_NE(queue.FindJobByFile("Standard4.tsf"), nullptr) << "the job stays queued";
            for (const KX_JobQueue::Line& line : queue.GetLines())
                EXPECT_EQ(line.selected, line.text.find("Standard4") != std::string::npos)
                    << line.text;
            EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
            Shot(frame, "03b-queue-click");
        }
        ClickOnMaximisedPlate(frame, "03c-maximised-plate-click");

        // After the drag the toolbar and the menu bar answer the pointer again.
        frame.UpdateCommandUI();
        const int zoom = doc.GetZoom();
        ClickTool(frame, BAR_ZOOM, ID_ZOOM_IN);
        EXPECT_GT(doc.GetZoom(), zoom) << "the toolbar's + zooms in";
        ClickTool(frame, BAR_ZOOM, ID_ZOOM_OUT);
        EXPECT_EQ(doc.GetZoom(), zoom);
        QAction* fileMenu = frame.menuBar()->actions().front();
        const QPoint onFile =
            frame.menuBar()->mapTo(&frame, frame.menuBar()->actionGeometry(fileMenu).center());
        QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {}, onFile);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() != nullptr, 5000);
        EXPECT_EQ(QApplication::activePopupWidget(), fileMenu->menu()) << "File opens";
        QApplication::activePopupWidget()->close();

        // 5. The queue now shows the plate's process and resolution only; there one job is
        // copied and another deleted with its file.
        EXPECT_EQ(queue.GetProcessFilter(), KX_JobQueue::ProcessStandard);
        EXPECT_EQ(queue.GetResolutionFilter(), KX_JobQueue::Dpi500);
        const auto shown = [&list] {
            std::vector<std::string> lines;
            for (int i = 0; i < list.count(); ++i)
                lines.push_back(list.item(i)->text().toStdString());
            return lines;
        };
        for (const std::string& line : shown())
            EXPECT_EQ(line.find("Relief"), std::string::npos) << line;
        const size_t before = shown().size();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, linePoint("Standard4"));
        QTest::keyClick(&list, Qt::Key_D, Qt::ControlModifier);
        EXPECT_TRUE(std::filesystem::exists(spool + "1Standard4.tsf"));
        ASSERT_NE(queue.FindJobByFile("1Standard4.tsf"), nullptr);
        EXPECT_EQ(queue.FindJobByFile("1Standard4.tsf")->GetName(), "Standard4");
        EXPECT_EQ(shown().size(), before + 1);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, linePoint("Standard8"));
        boxes.clear();
        QTest::keyClick(&list, Qt::Key_Delete);
        EXPECT_EQ(boxes.size(), 1u) << "the deletion is confirmed";
        EXPECT_EQ(queue.FindJobByFile("Standard8.tsf"), nullptr);
        EXPECT_FALSE(std::filesystem::exists(spool + "Standard8.tsf"));
        EXPECT_EQ(shown().size(), before);
        Shot(frame, "04-copied-deleted");

        // 6. The plate is saved and the program ends.
        frame.GetPlateFileCommands().SetChooser(
            [&](bool forSave, const std::string&, std::string& path) {
                EXPECT_TRUE(forSave);
                path = plateFile;
                return true;
            });
        frame.UpdateCommandUI();
        ASSERT_TRUE(frame.RunCommand(ID_FILE_SAVE));
        ASSERT_TRUE(std::filesystem::exists(plateFile));
        frame.close();
        app->ExitInstance();
        EXPECT_EQ(Setting("Status", "Running"), "0") << "a clean end";
        for (const char* file : {"quick.tsf", "auto.tsf", "big.tsf", "Standard1.tsf"}) {
            EXPECT_TRUE(std::filesystem::exists(dir.str() + "data/korvex/Archive/" + file)) << file;
            EXPECT_FALSE(std::filesystem::exists(dir.str() + "data/korvex/Work/" + file)) << file;
        }
    }
    {
        // 7. The next start opens the plate named on the command line with every job in place.
        boxes.clear();
        auto app = MakeApp(plateFile);
        ASSERT_TRUE(app->InitInstance());
        EXPECT_EQ(app->chooserCalls, 0) << "the settings are there now";
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        CMainFrame& frame = *app->GetMainFrame();
        ASSERT_TRUE(ShowFrame(frame));
        ASSERT_NE(frame.GetActivePlatteDoc(), nullptr);
        EXPECT_EQ(Places(frame), placed);
        // Closing the saved plate put the data files in the archive; opening took them back.
        CPlatteDoc* again = frame.GetActivePlatteDoc();
        for (int i = 0; i < again->GetJobCount(); ++i)
            EXPECT_TRUE(again->GetJobs().GetAt(i)->IsActive())
                << again->GetJobs().GetAt(i)->GetName() << " lost its data file";
        Shot(frame, "05-reopened");
        frame.close();
        app->ExitInstance();
    }
    // 8. The built program starts on the same folders and plate, and ends cleanly.
    const std::string output = dir.str() + "manager-output.txt";
    const pid_t pid = StartManager({plateFile}, {{"KORVEX_EXIT_AFTER_START", "1"}}, output);
    ASSERT_GE(pid, 0);
    // Generous: the machine is shared and the program is a sanitizer build.
    const ProcessEnd end = WaitForProcess(pid, output, 120s);
    std::fputs(end.output.c_str(), stderr); // sanitizer reports reach the test's log
    ASSERT_TRUE(end.ended) << "the manager did not end: a box waits for an answer?";
    ASSERT_TRUE(WIFEXITED(end.status)) << "ended by signal " << WTERMSIG(end.status);
    EXPECT_EQ(WEXITSTATUS(end.status), 0);
    EXPECT_EQ(Setting("Status", "Running"), "0");
}

// A damaged job file lies in the spool folder while the operator sets up the plate: the frame's
// own spool scan retries it silently, reports it once it has been quiet for long enough, and
// reads the materials again for a job that arrives while Plate setup is open; the material chosen
// there is the plate's after OK.
TEST_F(WorkingDay, PlateSetupWithADamagedFileInTheSpoolFolder) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    ASSERT_TRUE(ShowFrame(frame));
    ZD_Material oak = app->GetCatalogue().GetDefaultMaterial();
    oak.SetName("Oak");
    oak.SetThickness(7);
    app->GetCatalogue().AddMaterial(oak, true);
    frame.RefreshMaterialBars();
    boxes.clear();

    std::string spool;
    app->GetSettings().GetSpoolPath(spool);
    kxfix::JobContent damaged = ContentOf({"", "Damaged", "Standard", 1, nullptr});
    damaged.bitmap->type = "XX";
    kxfix::WriteJobFile(spool + "damaged.tsf", damaged);
    // The frame's timer scans every 31 ticks: at the shortest interval, about three times a second.
    frame.SetPollTimer(KX_PollTimer::kMinimumMs);
    KX_JobQueue& queue = frame.GetQueueBar()->GetQueue();
    const long ticks = frame.GetPollTimer().Ticks();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame.GetPollTimer().Ticks() > ticks + 4 * 31; }, 60000));
    EXPECT_EQ(BoxesNaming("damaged.tsf"), 0) << "retried silently: its writer may have paused";
    PassTime(KX_JobQueue::kDamagedAfterQuietMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return BoxesNaming("damaged.tsf") == 1; }, 60000));
    EXPECT_NE(boxes.back().find("Could not load the job file damaged.tsf"), std::string::npos)
        << boxes.back();
    EXPECT_EQ(queue.GetJobs().GetSize(), 0);
    Shot(frame, "06-damaged-in-spool");

    CPlatteDoc& doc = *frame.GetActivePlatteDoc();
    ASSERT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Standard");
    bool arrived = false;
    kxtest::ModalAnswers answers({kxtest::Take<KX_PlatteSetupDlg>([&](KX_PlatteSetupDlg& setup) {
        KX_PlatteSetupDlg* dialog = &setup;
        kxfix::WriteJobFile(spool + "arrived.tsf",
                            ContentOf({"", "Arrived", "Standard", 1, nullptr}));
        arrived =
            QTest::qWaitFor([&] { return queue.FindJobByFile("arrived.tsf") != nullptr; }, 60000);
        auto* combo = dialog->findChild<QComboBox*>(QString::number(KX_PlatteSetupDlg::IdMaterial));
        combo->setCurrentIndex(combo->findText("Oak"));
        ShotOf(*dialog, "07-plate-setup");
        QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
    })});
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_PLATE_SETUP));
    EXPECT_TRUE(answers.Done());
    ASSERT_TRUE(arrived);
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Oak");
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetMaterial().GetThickness(), 7);
    EXPECT_EQ(BoxesNaming("damaged.tsf"), 1) << "reported once";
    Shot(frame, "08-plate-material");
    doc.SetModifiedFlag(false); // the day's plate is not kept
    frame.close();
    app->ExitInstance();
}

// Save As in the plate folder, typed over the name of yesterday's plate without its extension:
// the file dialog asks before it replaces that plate; No keeps it, and Escape leaves today's
// plate unsaved.
TEST_F(WorkingDay, SaveAsOverAnExistingPlateNameAsksFirst) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    ASSERT_TRUE(ShowFrame(frame));
    const std::string folder = KX_UserFolders::PlateFolder();
    kxtest::WriteFile(folder + "sign.plt", "yesterday's plate");
    QPointer<QFileDialog> files;
    const kxtest::ModalAnswers::Step type = kxtest::TypeFileName("sign");
    kxtest::ModalAnswers answers({
        kxtest::Take<QFileDialog>(
            [&](QFileDialog& dialog) {
                files = &dialog;
                type.act(dialog);
            },
            type.what),
        {"the question whether to replace sign.plt",
         [](QWidget& w) {
             auto* box = qobject_cast<QMessageBox*>(&w);
             return box && box->text().contains("sign.plt already exists");
         },
         [&](QWidget& box) {
             if (files)
                 ShotOf(*files, "08a-save-as-typed");
             ShotOf(box, "08b-save-as-question");
             QTest::mouseClick(qobject_cast<QMessageBox*>(&box)->button(QMessageBox::No),
                               Qt::LeftButton);
         }},
        kxtest::Escape<QFileDialog>(),
    });
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_FILE_SAVE_AS));
    EXPECT_TRUE(answers.Done()) << answers.Answered() << " answers taken";
    EXPECT_EQ(kxtest::ReadFile(folder + "sign.plt"), "yesterday's plate");
    EXPECT_EQ(frame.GetActivePlatteDoc()->GetPathName(), "");
    frame.close();
    app->ExitInstance();
}

// A cup on the rotary fixture: the Rotary page makes the plate the workpiece's circumference, a
// job lies at the plate's far end, and after a plain Options > OK the view still reaches it.
TEST_F(WorkingDay, TheRotaryPlateAfterOptionsOk) {
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    ASSERT_TRUE(ShowFrame(frame));
    CPlatteDoc& doc = *frame.GetActivePlatteDoc();

    ASSERT_TRUE(kxtest::OptionsOk(frame, [this](KX_PropertySheet& sheet) {
        kxtest::PutOnRotaryFixture(sheet, "150");
        ShotOf(sheet, "09-rotary-page");
    })) << "the Options sheet did not show";
    const KX_Platte& plate = doc.GetPlatte();
    ASSERT_EQ(plate.GetStampOrientation(), 1);
    const int32_t height = plate.GetHeightUm();
    ASSERT_GT(height, app->GetSettings().GetUsableHeightUm()) << "the circumference of 150 mm";

    // The cup's lettering, moved to the far end of the plate.
    std::string spool;
    app->GetSettings().GetSpoolPath(spool);
    kxfix::JobContent cup = ContentOf({"", "Cup", "Standard", 1, nullptr});
    cup.size = "60.0;20.0";
    kxfix::WriteJobFile(spool + "cup.tsf", cup);
    KX_JobQueue& queue = frame.GetQueueBar()->GetQueue();
    queue.ScanSpoolDirectory(false);
    queue.ScanSpoolDirectory(false);
    ASSERT_EQ(queue.GetJobs().GetSize(), 1);
    queue.SelectOnly(0);
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_ADD_JOB));
    ASSERT_EQ(doc.GetJobCount(), 1);
    KX_Job* job = doc.GetJobs().GetAt(0);
    KX_JobRect r;
    job->GetRect(r);
    job->SetSelected(true);
    ASSERT_TRUE(doc.CheckCollision(r.left, height - r.Height()));
    job->GetRect(r);
    ASSERT_GT(r.bottom, app->GetSettings().GetUsableHeightUm()) << "beyond the flat usable height";

    // Options, nothing changed, OK: the view keeps the whole circumference.
    ASSERT_TRUE(kxtest::OptionsOk(frame, [](KX_PropertySheet&) {}))
        << "the Options sheet did not show";
    CPlatteView& view = frame.GetActiveGraverFrame()->GetView();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetScaledDC().GetPlateSize().y, height);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.viewport()->rect().contains(
        view.GetScaledDC().RectToDevice(r).translated(-view.GetScrollPosition())))
        << "scrolled to its end, the view shows the job at the plate's far end";
    Shot(frame, "10-rotary-options-ok");
    doc.SetModifiedFlag(false); // the day's plate is not kept
    frame.close();
    app->ExitInstance();
}

// A German operator: the keypad's decimal key types a comma, and a thickness of "2,5" typed into
// the parameter bar is 2.50 mm, not 25.
TEST_F(WorkingDay, AGermanDecimalCommaInTheParameterBar) {
    kxtest::UserLocale german(kxtest::kGermanLocale.locale);
    ASSERT_TRUE(german.WritesDecimalComma()) << "the de_DE.UTF-8 locale is not installed";
    InstallSettings();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    ASSERT_TRUE(ShowFrame(frame));
    auto* thickness =
        qobject_cast<QLineEdit*>(frame.GetParamBar()->GetControl(KX_ParamBarModel::kThickness));
    ASSERT_NE(thickness, nullptr);
    EXPECT_EQ(kxtest::TypeOver(*thickness, "2|5"), "2.5");
    QTest::keyClick(thickness, Qt::Key_Return);
    CPlatteDoc& doc = *frame.GetActivePlatteDoc();
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetThickness(), 2.5f);
    EXPECT_EQ(thickness->text().toStdString(), "2.50");
    Shot(frame, "11-german-decimal-comma");
    doc.SetModifiedFlag(false); // the day's plate is not kept
    frame.close();
    app->ExitInstance();
}

} // namespace
