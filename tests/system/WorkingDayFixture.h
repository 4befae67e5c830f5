#pragma once

// The working day's common ground: fresh settings, program and data folders, the shipped
// language and settings files, a recorder that answers every message box, screenshots of the
// frame under the build folder, and the day's spooled jobs.

#include "shell/CManagerApp.h"

#include "JobFileFixture.h"
#include "ManagerArgs.h"
#include "TempDir.h"
#include "WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QPoint>
#include <QRect>

class CMainFrame;
class KX_JobQueue;

namespace kxday {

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

// The day's jobs: every process in every depth the driver writes, and the headers that change
// how a job is placed.
std::vector<Spooled> DayJobs();
kxfix::JobContent ContentOf(const Spooled& s);

// How a program started by the day ended.
struct ProcessEnd {
    bool ended = false; // false: still running at the deadline, then killed
    int status = 0;     // as waitpid reports it
    std::string output; // what it wrote to its standard error
};

// The frame-relative centre of a command's button on a toolbar of the frame.
QPoint ToolPoint(CMainFrame& frame, int bar, int command);
// Moves the pointer onto a command's button and clicks it, through the frame's window.
void ClickTool(CMainFrame& frame, int bar, int command);

// Fresh folders for one day: "prog" holds the shipped files, "win" the settings, "data" the
// spool, work and archive folders. Every message box is recorded and answered with its default.
class WorkingDayBase : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<App> MakeApp(const std::string& file = "") {
        return kxtest::MakeManagerApp<App>(file);
    }
    // Puts the shipped settings in place, as after a first start.
    void InstallSettings();
    std::string Setting(const char* section, const char* key);
    // Saves a picture of the frame (and the floating queue) for the step; no text shows a
    // language key in place of its translation.
    void Shot(CMainFrame& frame, const std::string& step);
    // Saves a picture of any window of the step.
    void ShotOf(QWidget& widget, const std::string& name);
    // Shows the main frame at the day's size (1280 x 800): false when it was not exposed at
    // that size.
    static bool ShowFrame(CMainFrame& frame);
    // The operator maximises the frame and clicks into the middle of the plate: the step's
    // pictures show the floating queue in sight. On a desktop (an X server with a window
    // manager) the click goes through the X server, the queue must lie above the frame after it,
    // and the whole screen is pictured too. The frame gets the day's size back after.
    void ClickOnMaximisedPlate(CMainFrame& frame, const std::string& step);
    int BoxesNaming(const std::string& part) const;
    // Moves the program's monotonic clock on (the system's clock plus what passed here).
    void PassTime(uint64_t ms) { m_passedMs += ms; }
    static std::vector<std::string> QueuedFiles(const KX_JobQueue& queue);
    // The places of a plate's jobs in its view's pixels, by job name.
    static std::multimap<std::string, QRect> Places(CMainFrame& frame);
    // Starts the built manager as a process on the day's folders, on the offscreen platform,
    // with `env` set and `args` on its command line; its
    // standard error goes to `output`.
    static int StartManager(const std::vector<std::string>& args,
                            const std::vector<std::pair<std::string, std::string>>& env,
                            const std::string& output);
    // Waits for the child `pid` for up to `limit`, then kills it; collects what it wrote to
    // `output` (its standard error).
    static ProcessEnd WaitForProcess(int pid, const std::string& output,
                                     std::chrono::seconds limit);

    std::string kShots;
    // On a real X server the day runs on a desktop, under a window manager.
    kxtest::WindowManager windowManager;
    kxtest::TempDir dir;
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.str() + "prog"};
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "win"};
    kxtest::ScopedEnv data{"XDG_DATA_HOME", dir.str() + "data"};
    std::vector<std::string> boxes;

private:
    uint64_t m_passedMs = 0;
};

} // namespace kxday
