/*
 * Serves the working-day system tests. It lists the jobs a day spools and turns each one into file
 * content. It also gives the fixture a temporary installation, screenshots, clicks and child
 * manager processes. SetUp copies the shipped data into the program folder and installs two hooks:
 * a message box handler that records each text in boxes, and a monotonic clock shifted by
 * m_passedMs. TearDown clears both hooks again. Shot, ShotOf and ClickOnMaximisedPlate write into
 * the per-platform folder SetUp creates, so they need SetUp to have run. StartManager forks the
 * manager, and WaitForProcess reaps that pid, killing the process when the limit passes.
 */
#include "WorkingDayFixture.h"

#include "ChildProcess.h"
#include "X11Desktop.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobsui/CPlatteView.h"
#include "platform/MessageBox.h"
#include "platform/MonotonicClock.h"
#include "platform/Profile.h"
#include "shell/CMainFrame.h"
#include "shell/KX_GraverFrame.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace kxday {

namespace {
const std::string kSource = KORVEX_SOURCE_DIR;
}

// Twelve plain jobs, each process at 1, 4 and 8 bits per pixel and named like "Relief4", followed
// by six jobs that each change something through their edit callback, for eighteen in all. A
// nullptr edit keeps ContentOf's defaults.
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
    // Size and bitmap grow together, so the job keeps the 2:1 shape of the default 30.0;15.0 over
    // 60 by 30.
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

// Fills the defaults every day job shares, then lets the job's edit override any of them. For
// "Big", the size and bitmap set in DayJobs replace the 30.0;15.0 and 60 by 30 set here.
kxfix::JobContent ContentOf(const Spooled& s) {
    kxfix::JobContent c;
    c.processMode = s.process;
    c.jobName = s.name;
    c.size = "30.0;15.0";
    // Only Layer jobs get a layer parameter; the other processes keep JobContent's own value.
    if (std::string(s.process) == "Layer")
        c.layerParameter = "3;0.5";
    c.bitmap->bitsPerPixel = s.bits;
    c.bitmap->width = 60;
    c.bitmap->height = 30;
    if (s.edit)
        s.edit(c);
    return c;
}

void WorkingDayBase::SetUp() {
    std::filesystem::create_directories(dir.file("win"));
    std::filesystem::create_directories(dir.file("prog"));
    // The program folder holds what the build ships there: texts, settings, templates.
    for (const auto& shipped : std::filesystem::directory_iterator(kSource + "/data"))
        std::filesystem::copy_file(shipped.path(), dir.file("prog") / shipped.path().filename());
    // One folder per platform: offscreen in every test run, xcb under Xvfb (scripts/screens).
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // kShots ends in a slash, so Shot and ShotOf append file names to it directly.
    kShots = std::string(KORVEX_BIN_DIR) + "/../screenshots/workday-" +
             (platform && *platform ? platform : "default") + "/";
    std::filesystem::create_directories(kShots);
    platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string&, unsigned style) {
            // A box shows the translation, never the language key in its place.
            static const QRegularExpression key("\\b[SGEIW]_[A-Z][A-Za-z_]+");
            EXPECT_FALSE(key.match(QString::fromStdString(text)).hasMatch()) << text;
            boxes.push_back(text);
            return platform::DefaultAnswer(style);
        });
    // The clock reads real steady time plus m_passedMs, so raising m_passedMs moves the manager's
    // clock forward without waiting.
    platform::SetMonotonicClock([this] {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count()) +
               m_passedMs;
    });
}

void WorkingDayBase::TearDown() {
    platform::SetMonotonicClock({});
    platform::SetMessageBoxHandler({});
}

// Overwrites any earlier KORVEX5.INI, so a test can call this again to return to the shipped
// settings.
void WorkingDayBase::InstallSettings() {
    std::filesystem::copy_file(dir.file("prog/KORVEX.INI"), dir.file("win/KORVEX5.INI"),
                               std::filesystem::copy_options::overwrite_existing);
}

std::string WorkingDayBase::Setting(const char* section, const char* key) {
    return platform::GetProfileString(section, key, "<none>", "KORVEX5.INI");
}

void WorkingDayBase::Shot(CMainFrame& frame, const std::string& step) {
    frame.UpdateCommandUI();
    QCoreApplication::processEvents();
    // This pattern is looser than the message box handler's: any letter may follow the underscore,
    // so both "S_Text" and "S_text" fail the step.
    static const QRegularExpression key("\\b[SGEIW]_[A-Za-z_]+");
    std::vector<QString> texts;
    for (const QLabel* label : frame.findChildren<QLabel*>())
        texts.push_back(label->text());
    for (const QComboBox* combo : frame.findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i)
            texts.push_back(combo->itemText(i));
    for (const QString& text : texts)
        EXPECT_FALSE(key.match(text).hasMatch()) << step << ": " << text.toStdString();
    EXPECT_TRUE(frame.grab().save(QString::fromStdString(kShots + step + "-frame.png"))) << step;
    // The queue image is saved only while the dock shows, because grabbing a hidden dock gives no
    // useful picture.
    if (frame.GetQueueDock()->isVisible())
        EXPECT_TRUE(
            frame.GetQueueDock()->grab().save(QString::fromStdString(kShots + step + "-queue.png")))
            << step;
}

bool WorkingDayBase::ShowFrame(CMainFrame& frame) {
    // A window manager maximises the frame as it maps it and keeps it so against a state
    // changed before: the frame is made normal once it shows.
    if (!QTest::qWaitForWindowExposed(&frame))
        return false;
    const QSize day(1280, 800);
    frame.showNormal();
    frame.resize(day);
    // Waits up to 30 s for the window system to apply the size, and then for the frame to be
    // exposed again.
    return QTest::qWaitFor([&] { return frame.size() == day; }, 30000) &&
           QTest::qWaitForWindowExposed(&frame);
}

void WorkingDayBase::ClickOnMaximisedPlate(CMainFrame& frame, const std::string& step) {
    const QSize normal = frame.size();
    frame.showMaximized();
    // The window system sizes the frame in its own time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.size() != normal; }, 30000)) << step;
    QWidget* viewport = frame.GetActiveGraverFrame()->GetView().viewport();
    const QPoint middle = viewport->rect().center();
    kxtest::X11Desktop desk;
    // Without a window manager, the click is a Qt test event at the viewport's centre, mapped into
    // frame coordinates. With one, it is a real X click, and the queue dock must be stacked above
    // the frame.
    if (desk.WindowManager().empty()) {
        QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {},
                          viewport->mapTo(&frame, middle));
    } else {
        ASSERT_TRUE(kxtest::X11Desktop::ClickOn(*viewport, middle)) << step;
        EXPECT_TRUE(desk.IsAbove(frame.GetQueueDock()->winId(), frame.winId()))
            << step << ": " << desk.Describe();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString(kShots + step + "-screen.png")))
            << step;
    }
    Shot(frame, step);
    // Returns the frame to 1280 by 800, so the next step starts from the same size.
    ASSERT_TRUE(ShowFrame(frame)) << step;
}

void WorkingDayBase::ShotOf(QWidget& widget, const std::string& name) {
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().save(QString::fromStdString(kShots + name + ".png"))) << name;
}

// Counts boxes, not occurrences: a box that names part twice counts once.
int WorkingDayBase::BoxesNaming(const std::string& part) const {
    int n = 0;
    for (const std::string& box : boxes)
        n += box.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// On failure the failure is recorded and a null QPoint is returned, so ClickTool would then click
// at the frame's origin.
QPoint ToolPoint(CMainFrame& frame, int bar, int command) {
    QToolBar* toolbar = frame.GetToolBar(bar);
    QWidget* button = toolbar ? toolbar->widgetForAction(frame.GetCommandAction(command)) : nullptr;
    if (!button) {
        ADD_FAILURE() << "no button for command " << command << " on bar " << bar;
        return {};
    }
    return button->mapTo(&frame, button->rect().center());
}

void ClickTool(CMainFrame& frame, int bar, int command) {
    const QPoint at = ToolPoint(frame, bar, command);
    // Moving before clicking lets the button's hover and status tip happen as with a real pointer.
    QTest::mouseMove(frame.windowHandle(), at);
    QTest::mouseClick(frame.windowHandle(), Qt::LeftButton, {}, at);
}

std::vector<std::string> WorkingDayBase::QueuedFiles(const KX_JobQueue& queue) {
    std::vector<std::string> files;
    for (int i = 0; i < queue.GetJobs().GetSize(); ++i)
        files.push_back(queue.GetJobs().GetAt(i)->GetDataFileName());
    // Sorted so that tests can compare the result regardless of the queue's order.
    std::sort(files.begin(), files.end());
    return files;
}

// A multimap keeps every job even when several share a name. The rectangles are in the view's
// device coordinates. The frame needs an active plate document and graver frame.
std::multimap<std::string, QRect> WorkingDayBase::Places(CMainFrame& frame) {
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

// The char pointers in argv point into words, which stays alive until execv has copied them in the
// child. The child sets offscreen first, so an entry in env may still override QT_QPA_PLATFORM.
// Its stderr goes to output. It exits with 127 if execv fails. The parent gets the child's pid, or
// -1 if fork failed.
int WorkingDayBase::StartManager(const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& env,
                                 const std::string& output) {
    const std::string manager = std::string(KORVEX_BIN_DIR) + "/manager";
    std::vector<std::string> words{manager};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const auto& [name, value] : env)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (FILE* f = std::freopen(output.c_str(), "w", stderr))
            (void)f;
        ::execv(manager.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

ProcessEnd WorkingDayBase::WaitForProcess(int pid, const std::string& output,
                                          std::chrono::seconds limit) {
    ProcessEnd end;
    pid_t done = 0;
    (void)kxtest::WaitUntil([&] { return (done = ::waitpid(pid, &end.status, WNOHANG)) != 0; },
                            limit);
    end.ended = done == pid;
    // A child still running at the limit is killed and then waited for, so no zombie is left. Its
    // output is read either way.
    if (!end.ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &end.status, 0);
    }
    end.output = kxtest::ReadFile(output);
    return end;
}

} // namespace kxday
