// The first start of the built manager as a process of its own, on fresh folders without a
// settings file: the operator is told, imports the shipped "KORVEX.INI" through the file dialog
// and gets the main frame with an empty plate and the user folders; or cancels, and the program
// ends without settings. The dialogs are answered through KORVEX_DIALOG_SCRIPT, which also
// reports what they asked.

#include "platform/Profile.h"
#include "shell/CManagerApp.h"

#include "ChildProcess.h"
#include "DialogLog.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
// Generous: the program is a sanitizer build on a shared machine.
constexpr auto kLimit = 120s;

class FirstStartProcess : public ::testing::Test {
public:
    void SetUp() override {
        for (const char* sub : {"win", "prog", "data"})
            std::filesystem::create_directories(dir.file(sub));
        // The program directory as installed: the language file and the installation settings.
        for (const char* file : {"english.ini", "KORVEX.INI"})
            std::filesystem::copy_file(std::string(KORVEX_BIN_DIR) + "/" + file,
                                       dir.file(std::string("prog/") + file));
    }

    // Starts the manager with the dialogs answered by `answers` (script lines).
    std::unique_ptr<kxtest::ChildProcess> Start(const std::string& answers) {
        kxtest::WriteFile(script, answers);
        return std::make_unique<kxtest::ChildProcess>(
            std::string(KORVEX_BIN_DIR) + "/manager", std::vector<std::string>{},
            kxtest::ChildProcess::Environment{{"QT_QPA_PLATFORM", "offscreen"},
                                              {"KORVEX_WINDIR", dir.str() + "win"},
                                              {"KORVEX_PROGDIR", dir.str() + "prog"},
                                              {"XDG_DATA_HOME", dir.str() + "data"},
                                              {"KORVEX_EXIT_AFTER_START", ""},
                                              {"KORVEX_DIALOG_SCRIPT", script}},
            output);
    }
    // The dialogs and windows so far, one entry per log line.
    std::vector<std::vector<std::string>> Asked() const { return kxtest::DialogLog(script); }
    bool WindowShown() const {
        for (const auto& line : Asked())
            if (line.front() == "window")
                return true;
        return false;
    }
    // Waits for the end and passes the program's standard error on to the test's log, where
    // sanitizer reports count.
    void WaitForEnd(kxtest::ChildProcess& manager) {
        const bool ended = manager.WaitForEnd(kLimit);
        std::fputs(kxtest::ReadFile(output).c_str(), stderr);
        ASSERT_TRUE(ended) << "the manager did not end";
    }
    std::string Setting(const char* section, const char* key) const {
        return platform::GetProfileString(section, key, "<none>", settings);
    }
    std::string Section(const char* section, const std::string& file) const {
        std::vector<char> buffer(8192);
        unsigned n = platform::GetPrivateProfileSection(section, buffer.data(),
                                                        unsigned(buffer.size()), file.c_str());
        return std::string(buffer.data(), n);
    }

    kxtest::TempDir dir;
    const std::string script = dir.str() + "answers.txt";
    const std::string output = dir.str() + "manager-output.txt";
    const std::string settings = dir.str() + "win/KORVEX5.INI";
    const std::string shipped = dir.str() + "prog/KORVEX.INI";
};

TEST_F(FirstStartProcess, ImportsTheShippedSettingsAndComesUpWithAnEmptyPlate) {
    auto manager = Start("box OK\nfile " + shipped + "\n");
    ASSERT_TRUE(manager->Started());
    ASSERT_TRUE(kxtest::WaitUntil([&] { return WindowShown() || !manager->Running(); }, kLimit));
    ASSERT_TRUE(manager->Running()) << manager->Describe() << "\n" << kxtest::ReadFile(output);

    std::vector<std::vector<std::string>> asked = Asked();
    ASSERT_EQ(asked.size(), 3u);
    // The operator is told why, then offered the installation file in the program directory.
    ASSERT_EQ(asked[0].size(), 4u);
    EXPECT_EQ(asked[0][0], "box");
    EXPECT_EQ(asked[0][2], CManagerApp::kMissingSettings);
    EXPECT_EQ(asked[0][3], "OK");
    ASSERT_EQ(asked[1].size(), 5u);
    EXPECT_EQ(asked[1][0], "file");
    EXPECT_EQ(asked[1][2], dir.str() + "prog");
    EXPECT_NE(asked[1][3].find("KORVEX.INI"), std::string::npos) << asked[1][3];
    EXPECT_EQ(asked[1][4], shipped);
    // The main frame with one new plate in it; nothing else asked (no damaged job, no folder).
    ASSERT_EQ(asked[2].size(), 2u);
    EXPECT_EQ(asked[2][0], "window");
    EXPECT_EQ(asked[2][1], std::string(CManagerApp::kProductName) + " - [Plate1]");

    // Running, with the imported settings: the engraver type was found in the imported tables
    // (the second, a CO2 engraver), and the user folders exist.
    EXPECT_EQ(Setting("Status", "Running"), "1");
    EXPECT_EQ(Setting("AdvancedSetup", "EngraverType"), "2");
    EXPECT_EQ(Setting("AdvancedSetup", "Lasertype_Prim"), "CO2");
    for (const char* section : {"EngraverTypes", "LensTypes", "LaserLimits"})
        EXPECT_EQ(Section(section, settings), Section(section, shipped)) << section;
    for (const char* folder : {"Spool", "Work", "Archive"})
        EXPECT_TRUE(std::filesystem::is_directory(dir.str() + "data/korvex/" + folder)) << folder;
    EXPECT_EQ(Setting("UserSetup", "SpoolPath"), dir.str() + "data/korvex/Spool/");
    EXPECT_TRUE(std::filesystem::exists(dir.file("prog/KXLOG.VOL"))) << "the job log is open";

    // A termination request ends it as closing the window does.
    ASSERT_TRUE(manager->Signal(SIGTERM));
    WaitForEnd(*manager);
    ASSERT_TRUE(WIFEXITED(manager->Status())) << manager->Describe();
    EXPECT_EQ(WEXITSTATUS(manager->Status()), 0);
    EXPECT_EQ(Asked().size(), 3u) << "an empty plate asks nothing at the end";
    EXPECT_EQ(Setting("Status", "Running"), "0") << "a clean end";
    EXPECT_EQ(Setting("AdvancedSetup", "EngraverType"), "2") << "saved as imported";
    EXPECT_NE(kxtest::ReadFile(dir.file("win/MANAGER.INI")).find("[TOOLBARSTATES]"),
              std::string::npos)
        << "the bar layout of the frame was kept";
}

TEST_F(FirstStartProcess, ACancelledImportEndsTheProgramWithoutSettings) {
    auto manager = Start("box OK\ncancel\nbox OK\n");
    ASSERT_TRUE(manager->Started());
    WaitForEnd(*manager);
    ASSERT_TRUE(WIFEXITED(manager->Status())) << manager->Describe();
    EXPECT_NE(WEXITSTATUS(manager->Status()), 0) << "a start that failed says so";

    std::vector<std::vector<std::string>> asked = Asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0][0], "box");
    EXPECT_EQ(asked[0][2], CManagerApp::kMissingSettings);
    EXPECT_EQ(asked[1][0], "file");
    EXPECT_EQ(asked[1].back(), "(closed)");
    EXPECT_EQ(asked[2][0], "box");
    EXPECT_EQ(asked[2][2], CManagerApp::kImportFailed);
    // Nothing of a running program was left: no Running mark, no folders, no job log.
    EXPECT_EQ(Setting("Status", "Running"), "<none>");
    EXPECT_FALSE(std::filesystem::exists(dir.file("data/korvex")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("prog/KXLOG.VOL")));
    EXPECT_EQ(kxtest::ReadFile(shipped),
              kxtest::ReadFile(std::string(KORVEX_BIN_DIR) + "/KORVEX.INI"))
        << "the installation file is only read";
}

} // namespace
