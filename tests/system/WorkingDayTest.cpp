// A working day with the whole manager on fresh folders: the first start imports the shipped
// settings, the print driver spools jobs of every process and depth (one still growing, one
// damaged), the operator places them automatically and by dragging, copies and deletes in the
// queue, saves the plate; the next start finds every job in place, in-process and as the built
// program. Every step leaves a screenshot under the build folder.

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobListBox.h"
#include "jobsui/KX_JobQueueBar.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_CommandIds.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_PlateFileCommands.h"

#include "JobFileFixture.h"
#include "ManagerArgs.h"
#include "TempDir.h"

#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kx_cmd;

namespace {

using namespace std::chrono_literals;
const std::string kSource = KORVEX_SOURCE_DIR;

// The application with the settings import answered by the operator's choice.
class App : public CManagerApp {
public:
    using CManagerApp::CManagerApp;
    bool ChooseSettingsFile(std::string& path) override {
        ++chooserCalls;
        path = chosen;
        return !chosen.empty();
    }
    std::string chosen;
    int chooserCalls = 0;
};

// One spooled job of the day.
struct Spooled {
    std::string file;
    std::string name;
    const char* process;
    int bits;
    std::function<void(kxfix::JobContent&)> edit; // headers beyond the plain job
};

class WorkingDay : public ::testing::Test {
public:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("win"));
        std::filesystem::create_directories(dir.file("prog"));
        std::filesystem::copy_file(kSource + "/data/english.ini", dir.file("prog/english.ini"));
        std::filesystem::copy_file(kSource + "/data/KORVEX.INI", dir.file("prog/KORVEX.INI"));
        // One folder per platform: offscreen in every test run, xcb under Xvfb (scripts/screens).
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        kShots = std::string(KORVEX_BIN_DIR) + "/../screenshots/workday-" +
                 (platform && *platform ? platform : "default") + "/";
        std::filesystem::create_directories(kShots);
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back(text);
                return platform::DefaultAnswer(style);
            });
    }
    void TearDown() override { platform::SetMessageBoxHandler({}); }

    std::unique_ptr<App> MakeApp(const std::string& file = "") {
        return kxtest::MakeManagerApp<App>(file);
    }
    std::string Setting(const char* section, const char* key) {
        return platform::GetProfileString(section, key, "<none>", "KORVEX5.INI");
    }
    // Saves a picture of the frame (and the floating queue) for the step; no text shows a
    // language key in place of its translation.
    void Shot(CMainFrame& frame, const std::string& step) {
        frame.UpdateCommandUI();
        QCoreApplication::processEvents();
        static const QRegularExpression key("\\b[SGEIW]_[A-Za-z_]+");
        std::vector<QString> texts;
        for (const QLabel* label : frame.findChildren<QLabel*>())
            texts.push_back(label->text());
        for (const QComboBox* combo : frame.findChildren<QComboBox*>())
            for (int i = 0; i < combo->count(); ++i)
                texts.push_back(combo->itemText(i));
        for (const QString& text : texts)
            EXPECT_FALSE(key.match(text).hasMatch()) << step << ": " << text.toStdString();
        EXPECT_TRUE(frame.grab().save(QString::fromStdString(kShots + step + "-frame.png")))
            << step;
        if (frame.GetQueueDock()->isVisible())
            EXPECT_TRUE(frame.GetQueueDock()->grab().save(
                QString::fromStdString(kShots + step + "-queue.png")))
                << step;
    }
    int BoxesNaming(const std::string& part) const {
        int n = 0;
        for (const std::string& box : boxes)
            n += box.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    static std::vector<std::string> QueuedFiles(const KX_JobQueue& queue) {
        std::vector<std::string> files;
        for (int i = 0; i < queue.GetJobs().GetSize(); ++i)
            files.push_back(queue.GetJobs().GetAt(i)->GetDataFileName());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The places of a plate's jobs in its view's pixels, by job name.
    static std::multimap<std::string, QRect> Places(CMainFrame& frame) {
        std::multimap<std::string, QRect> places;
        CPlatteDoc* doc = frame.GetActivePlatteDoc();
        CPlatteView& view = frame.GetActiveGraverFrame()->GetView();
        for (int i = 0; i < doc->GetJobCount(); ++i) {
            KX_JobRect r;
            doc->GetJobs().GetAt(i)->GetRect(r);
            places.emplace(doc->GetJobs().GetAt(i)->GetName(), view.GetScaledDC().RectToDevice(r));
        }
        return places;
    }

    std::string kShots;
    kxtest::TempDir dir;
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.str() + "prog"};
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "win"};
    kxtest::ScopedEnv data{"XDG_DATA_HOME", dir.str() + "data"};
    std::vector<std::string> boxes;
};

// The day's jobs: every process in every depth the driver writes, and the headers that change
// how a job is placed.
std::vector<Spooled> DayJobs() {
    std::vector<Spooled> jobs;
    const char* processes[] = {"Standard", "Relief", "Stamp", "Layer"};
    for (const char* process : processes) {
        for (int bits : {1, 4, 8}) {
            std::string name = std::string(process) + std::to_string(bits);
            jobs.push_back({name + ".tsf", name, process, bits, nullptr});
        }
    }
    jobs.push_back(
        {"qty.tsf", "Three", "Standard", 1, [](kxfix::JobContent& c) { c.quantity = "3"; }});
    jobs.push_back(
        {"auto.tsf", "Auto", "Standard", 1, [](kxfix::JobContent& c) { c.autoPosition = "1"; }});
    jobs.push_back({"auto600.tsf", "Auto600", "Stamp", 1, [](kxfix::JobContent& c) {
                        c.autoPosition = "1";
                        c.resolution = "600";
                    }});
    jobs.push_back({"big.tsf", "Big", "Standard", 1, [](kxfix::JobContent& c) {
                        c.size = "120.0;60.0";
                        c.bitmap->width = 400;
                        c.bitmap->height = 200;
                    }});
    jobs.push_back(
        {"r1000.tsf", "Fine", "Standard", 1, [](kxfix::JobContent& c) { c.resolution = "1000"; }});
    jobs.push_back({"drawn.tsf", "Drawn", "Standard", 1, [](kxfix::JobContent& c) {
                        c.cutline = "1";
                        c.drawings = {{"DrawLine", "0;0;100;0;255;0;0"}};
                    }});
    return jobs;
}

kxfix::JobContent ContentOf(const Spooled& s) {
    kxfix::JobContent c;
    c.processMode = s.process;
    c.jobName = s.name;
    c.size = "30.0;15.0";
    if (std::string(s.process) == "Layer")
        c.layerParameter = "3;0.5";
    c.bitmap->bitsPerPixel = s.bits;
    c.bitmap->width = 60;
    c.bitmap->height = 30;
    if (s.edit)
        s.edit(c);
    return c;
}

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
        frame.showNormal();
        frame.resize(1280, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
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

        // 3. The jobs that ask for it are placed automatically; the first sets the plate's
        // process and resolution, and a job of another is refused with a word and stays queued.
        // The queue asks the frame for it after a rescan found new jobs.
        boxes.clear();
        ASSERT_TRUE(queue.RequestAutoPlace());
        CPlatteDoc& doc = *frame.GetActivePlatteDoc();
        ASSERT_EQ(doc.GetJobCount(), 1);
        EXPECT_EQ(doc.GetJobs().GetAt(0)->GetName(), "Auto");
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
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, linePoint("Standard1"));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, linePoint("Big"));
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, linePoint("Big"));
        ASSERT_TRUE(list.IsDragging());
        CPlatteView& view = frame.GetActiveGraverFrame()->GetView();
        const QPoint overPlate =
            list.viewport()->mapFromGlobal(view.mapToGlobal(view.rect().center()));
        QTest::mouseMove(list.viewport(), overPlate);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, overPlate);
        ASSERT_EQ(doc.GetJobCount(), 3) << "both dragged jobs are on the plate";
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
        for (const char* file : {"auto.tsf", "big.tsf", "Standard1.tsf"}) {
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
        frame.showNormal();
        frame.resize(1280, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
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
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("KORVEX_EXIT_AFTER_START", "1", 1);
        if (FILE* f = std::freopen(output.c_str(), "w", stderr))
            (void)f;
        std::string manager = std::string(KORVEX_BIN_DIR) + "/manager";
        ::execl(manager.c_str(), manager.c_str(), plateFile.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    pid_t done = 0;
    // Generous: the machine is shared and the program is a sanitizer build.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline &&
           (done = ::waitpid(pid, &status, WNOHANG)) == 0)
        std::this_thread::sleep_for(50ms);
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the manager did not end: a box waits for an answer?";
    }
    std::string text = kxtest::ReadFile(output);
    std::fputs(text.c_str(), stderr); // sanitizer reports reach the test's log
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Setting("Status", "Running"), "0");
}

} // namespace
