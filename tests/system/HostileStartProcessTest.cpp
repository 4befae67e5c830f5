// The built manager started as a user starts it, as a process of its own, on an installation where
// a file it reads at start is something else: a FIFO without a writer or a directory in place of
// the settings file, the program profile, the registry file, the template file or the material
// database; or a settings file whose language is no language. One row each; on every row the
// program answers within the deadline (a start that waits on a FIFO fails the row when the
// deadline ends it, instead of hanging the run), the operator is told what stands there and what
// follows, the thing stays as it was (nothing replaced it), the settings stored before are kept,
// and nothing is written outside the folders the settings name. The boxes are answered through
// KORVEX_DIALOG_SCRIPT, which also logs what they said.

#include "platform/Profile.h"
#include "shell/CManagerApp.h"

#include "ChildProcess.h"
#include "DialogLog.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Generous for a sanitizer build on a shared machine; a start that waits on a FIFO waits longer.
constexpr auto kDeadline = 90s;

enum class Thing { None, Fifo, Directory };

struct Row {
    const char* what;
    const char* where; // below the test's folder: win/ the Windows directory, prog/ the program's
    Thing thing;
    // The settings file's [AdvancedSetup] Language, when the row sets one.
    const char* language;
    bool starts; // the main window shows; else the program ends at once
    // What the one box says of the file after its path; null: no box.
    const char* told;
};

class HostileStart : public ::testing::TestWithParam<Row> {
public:
    void SetUp() override {
        for (const char* sub : {"win", "prog", "data"})
            fs::create_directories(dir.file(sub));
        for (const char* file : {"english.ini", "KORVEX.INI", "KXTEMPLATE.INI"})
            fs::copy_file(std::string(KORVEX_BIN_DIR) + "/" + file,
                          dir.file(std::string("prog/") + file));
        fs::copy_file(dir.file("prog/KORVEX.INI"), settings);
    }
    std::vector<std::vector<std::string>> Asked() const { return kxtest::DialogLog(script); }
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
};

TEST_P(HostileStart, AnswersAtOnceTellsWhatStandsThereAndKeepsWhatWasStored) {
    const Row& row = GetParam();
    const std::string path = dir.str() + row.where;
    if (row.thing != Thing::None)
        fs::remove(path);
    if (row.thing == Thing::Fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    }
    if (row.thing == Thing::Directory)
        fs::create_directory(path);
    if (row.language) {
        ASSERT_TRUE(platform::WritePrivateProfileString("AdvancedSetup", "Language", row.language,
                                                        settings.c_str()));
    }
    kxtest::WriteFile(script, "box OK\nbox OK\nbox OK\n");

    kxtest::ChildProcess manager(std::string(KORVEX_BIN_DIR) + "/manager", {},
                                 {{"QT_QPA_PLATFORM", "offscreen"},
                                  {"KORVEX_WINDIR", dir.str() + "win"},
                                  {"KORVEX_PROGDIR", dir.str() + "prog"},
                                  {"XDG_DATA_HOME", dir.str() + "data"},
                                  {"KORVEX_EXIT_AFTER_START", "1"},
                                  {"KORVEX_DIALOG_SCRIPT", script}},
                                 output);
    ASSERT_TRUE(manager.Started());
    const bool ended = manager.WaitForEnd(kDeadline);
    std::fputs(kxtest::ReadFile(output).c_str(), stderr); // sanitizer reports count
    ASSERT_TRUE(ended) << "the start waited";
    ASSERT_TRUE(WIFEXITED(manager.Status())) << manager.Describe();
    EXPECT_EQ(WEXITSTATUS(manager.Status()) == 0, row.starts) << manager.Describe();

    std::vector<std::string> boxes;
    std::string title;
    for (const auto& line : Asked()) {
        if (line.front() == "box" && line.size() >= 3)
            boxes.push_back(line[2]);
        if (line.front() == "window" && line.size() >= 2)
            title = line[1];
    }
    if (row.told) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(path + " " + row.told), std::string::npos) << boxes[0];
    } else {
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
    if (row.starts) {
        // Translated: the plate's title is a word, not its key.
        EXPECT_NE(title.find("Plate1"), std::string::npos) << title;
        EXPECT_EQ(title.find("S_PLATE"), std::string::npos) << title;
    }

    // The thing is as it was.
    struct stat st {};
    if (row.thing == Thing::Fifo) {
        EXPECT_TRUE(::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << path;
    }
    if (row.thing == Thing::Directory) {
        EXPECT_TRUE(fs::is_directory(path) && fs::is_empty(path)) << path;
    }
    // What was stored: the settings' tables, where the settings file is one.
    if (std::string(row.where) != "win/KORVEX5.INI") {
        for (const char* section : {"EngraverTypes", "LensTypes", "LaserLimits"})
            EXPECT_EQ(Section(section, settings), Section(section, dir.str() + "prog/KORVEX.INI"))
                << section;
    }
    // Nothing beside the folders the settings name and the test's own files.
    EXPECT_EQ(kxtest::FileNamesIn(dir.path()),
              (std::vector<std::string>{"answers.txt", "answers.txt.log", "data",
                                        "manager-output.txt", "prog", "win"}));
}

constexpr const char* kNoFile = "is no regular file";
constexpr const char* kFolder = "is a directory";

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileStart,
    ::testing::Values(
        Row{"SettingsFifo", "win/KORVEX5.INI", Thing::Fifo, nullptr, false, kNoFile},
        Row{"SettingsDirectory", "win/KORVEX5.INI", Thing::Directory, nullptr, false, kFolder},
        Row{"ProgramProfileFifo", "win/MANAGER.INI", Thing::Fifo, nullptr, true, kNoFile},
        Row{"RegistryFifo", "win/registry.ini", Thing::Fifo, nullptr, true, kNoFile},
        Row{"TemplateFifo", "prog/KXTEMPLATE.INI", Thing::Fifo, nullptr, true, kNoFile},
        Row{"MaterialsFifo", "prog/KXMaterial.dat", Thing::Fifo, nullptr, true, kNoFile},
        Row{"MaterialsDirectory", "prog/KXMaterial.dat", Thing::Directory, nullptr, true, kFolder},
        Row{"LanguageLetters", "win/KORVEX5.INI", Thing::None, "abc", true, nullptr},
        Row{"LanguageNan", "win/KORVEX5.INI", Thing::None, "nan", true, nullptr},
        Row{"LanguageWithoutItsFile", "win/KORVEX5.INI", Thing::None, "0", true, nullptr}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.what); });

} // namespace
