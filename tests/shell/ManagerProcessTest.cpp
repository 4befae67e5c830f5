#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

std::string ValueOf(const std::string& text, const std::string& line) {
    size_t at = text.find(line);
    if (at == std::string::npos)
        return "<none>";
    size_t end = text.find_first_of("\r\n", at);
    return text.substr(at + line.size(), end - at - line.size());
}

// The built manager, started as a user would start it: its own process on the offscreen
// platform, with a settings folder of its own holding the installation settings.
TEST(ManagerProcess, StartsWithFreshFoldersAndEndsCleanlyOnRequest) {
    kxtest::TempDir dir;
    for (const char* sub : {"win", "prog", "data"})
        std::filesystem::create_directories(dir.file(sub));
    std::filesystem::copy_file(std::string(KORVEX_BIN_DIR) + "/english.ini",
                               dir.file("prog/english.ini"));
    std::filesystem::copy_file(std::string(KORVEX_BIN_DIR) + "/KORVEX.INI",
                               dir.file("win/KORVEX5.INI"));
    const std::string settings = dir.str() + "win/KORVEX5.INI";
    const std::string log = dir.str() + "prog/KXLOG.VOL";
    const std::string output = dir.str() + "output.txt";

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("KORVEX_WINDIR", (dir.str() + "win").c_str(), 1);
        ::setenv("KORVEX_PROGDIR", (dir.str() + "prog").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.str() + "data").c_str(), 1);
        ::unsetenv("KORVEX_EXIT_AFTER_START");
        if (FILE* f = std::freopen(output.c_str(), "w", stderr))
            (void)f;
        std::string manager = std::string(KORVEX_BIN_DIR) + "/manager";
        ::execl(manager.c_str(), manager.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }

    // Up: the job log exists and the settings say the program runs.
    (void)kxtest::WaitUntil(
        [&] {
            return std::filesystem::exists(log) &&
                   ValueOf(kxtest::ReadFile(settings), "Running=") == "1";
        },
        30s);
    EXPECT_TRUE(std::filesystem::exists(log));
    // The signal's handler is in place before the settings are written; the request waits in its
    // pipe until the event loop runs, so it may come at once.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);

    int status = 0;
    pid_t done = 0;
    (void)kxtest::WaitUntil([&] { return (done = ::waitpid(pid, &status, WNOHANG)) != 0; }, 30s);
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the manager did not end";
    }
    std::string text = kxtest::ReadFile(output);
    std::fputs(text.c_str(), stderr); // sanitizer reports reach the test's log
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string ini = kxtest::ReadFile(settings);
    EXPECT_EQ(ValueOf(ini, "Running="), "0") << "a clean end";
    EXPECT_EQ(ValueOf(ini, "SpoolPath="), dir.str() + "data/korvex/Spool/");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("data/korvex/Archive")));
    EXPECT_NE(kxtest::ReadFile(dir.file("win/MANAGER.INI")).find("[TOOLBARSTATES]"),
              std::string::npos);
}

// Without HOME the settings and the user's folders go to this user's private folder in the shared
// temporary directory; when another user has planted a link there, the start is refused with the
// reason and nothing is written where the link points.
TEST(ManagerProcess, WithoutHomeRefusesAPlantedFolderInTheTemporaryDirectory) {
    kxtest::TempDir dir;
    const std::filesystem::path planted = dir.file("korvex-" + std::to_string(::geteuid()));
    std::filesystem::create_directories(dir.file("elsewhere"));
    std::filesystem::create_symlink(dir.file("elsewhere"), planted);
    const std::string output = dir.str() + "output.txt";

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("TMPDIR", dir.path().c_str(), 1);
        for (const char* name : {"HOME", "KORVEX_WINDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            ::unsetenv(name);
        if (FILE* f = std::freopen(output.c_str(), "w", stderr))
            (void)f;
        std::string manager = std::string(KORVEX_BIN_DIR) + "/manager";
        ::execl(manager.c_str(), manager.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline &&
           (done = ::waitpid(pid, &status, WNOHANG)) == 0)
        std::this_thread::sleep_for(20ms);
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the manager started";
    }
    const std::string text = kxtest::ReadFile(output);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(text.find("manager: HOME is not set, and " + planted.string()), std::string::npos)
        << text;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("elsewhere")));
}

} // namespace
