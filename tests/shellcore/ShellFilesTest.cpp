/*
 * Tests the shell's files: the recent file list kept in a profile file, the preparation of the
 * user's folders, and the completeness of menu and toolbar texts in the English language file. The
 * first two tests point KORVEX_WINDIR, and for folders XDG_DATA_HOME, into a temporary folder, so
 * profile files named without a path land there.
 */
#include "foundation/Ini.h"
#include "platform/Profile.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_MenuResources.h"
#include "shellcore/KX_RecentFileList.h"
#include "shellcore/KX_ToolbarLayout.h"
#include "shellcore/KX_UserFolders.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace {

// Traced: after six adds the list is 6,5,4,3,2 with 1 dropped; adding 3 again moves it to the
// front rather than adding it twice, giving 3,6,5,4,2.
TEST(RecentFileList, KeepsFiveNewestFirstEachOnceAcrossARestart) {
    kxtest::TempDir dir;
    kxtest::ScopedEnv windir("KORVEX_WINDIR", dir.path().string());
    KX_RecentFileList list(kx_cmd::kRecentFileCount);
    for (const char* path :
         {"/p/1.plt", "/p/2.plt", "/p/3.plt", "/p/4.plt", "/p/5.plt", "/p/6.plt", "/p/3.plt"})
        list.Add(path);
    const std::vector<std::string> expected = {"/p/3.plt", "/p/6.plt", "/p/5.plt", "/p/4.plt",
                                               "/p/2.plt"};
    EXPECT_EQ(list.GetEntries(), expected);
    ASSERT_TRUE(list.WriteList("MANAGER.INI"));
    // Keys count from one, so File1 holds the newest entry.
    EXPECT_EQ(platform::GetProfileString("Recent File List", "File1", "", "MANAGER.INI"),
              "/p/3.plt");

    KX_RecentFileList read(kx_cmd::kRecentFileCount);
    read.ReadList("MANAGER.INI");
    EXPECT_EQ(read.GetEntries(), expected);
    // A removed entry leaves no key behind.
    read.Remove(4);
    read.Remove(0);
    ASSERT_TRUE(read.WriteList("MANAGER.INI"));
    EXPECT_EQ(platform::GetProfileString("Recent File List", "File4", "-", "MANAGER.INI"), "-");
    KX_RecentFileList again(kx_cmd::kRecentFileCount);
    again.ReadList("MANAGER.INI");
    EXPECT_EQ(again.GetEntries(), (std::vector<std::string>{"/p/6.plt", "/p/5.plt", "/p/4.plt"}));
}

TEST(UserFolders, EmptyPathsGetFoldersOfTheUserAndSetOnesAreCheckedByName) {
    kxtest::TempDir dir;
    kxtest::ScopedEnv windir("KORVEX_WINDIR", dir.str() + "win");
    kxtest::ScopedEnv data("XDG_DATA_HOME", dir.str() + "data");
    std::filesystem::create_directories(dir.file("win"));
    std::filesystem::create_directories(dir.file("readonly"));
    ::chmod(dir.file("readonly").c_str(), 0555);
    // Run as root, access reports the folder writable despite mode 0555, so one problem fewer is
    // expected.
    bool canWriteAnyway = ::access(dir.file("readonly").c_str(), W_OK) == 0; // root
    kxtest::WriteFile(dir.file("win/KORVEX5.INI"),
                      "[UserSetup]\r\nSpoolPath=\r\nWorkPath=" + dir.str() +
                          "missing/\r\nArchivePath=" + dir.str() + "readonly/\r\n");
    KX_Catalogue catalogue(dir.str());
    KX_Settings settings(catalogue, dir.str());
    settings.Load("KORVEX5.INI");

    // The problems come back in order, the work folder before the archive folder.
    std::vector<std::string> problems = KX_UserFolders::Prepare(settings, "KORVEX5.INI");
    std::string spool;
    settings.GetSpoolPath(spool);
    // An empty SpoolPath is filled with a folder under XDG_DATA_HOME, created, and written back to
    // the profile.
    EXPECT_EQ(spool, dir.str() + "data/korvex/Spool/");
    EXPECT_TRUE(std::filesystem::is_directory(spool));
    EXPECT_EQ(platform::GetProfileString("UserSetup", "SpoolPath", "", "KORVEX5.INI"), spool);
    ASSERT_EQ(problems.size(), canWriteAnyway ? 1u : 2u);
    EXPECT_EQ(problems[0], "The work folder " + dir.str() + "missing/ does not exist.");
    if (!canWriteAnyway)
        EXPECT_EQ(problems[1], "The archive folder " + dir.str() + "readonly/ cannot be written.");
    // A path that is set but missing is only reported; Prepare does not create it.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing"))) << "a set folder is not made";
    ::chmod(dir.file("readonly").c_str(), 0755);
}

TEST(MenuResources, EveryMenuAndBarTextIsInTheEnglishFile) {
    std::string file = std::string(KORVEX_SOURCE_DIR) + "/data/english.ini";
    // The file stays open for every lookup below and is closed at the end.
    ASSERT_NE(IniOpen(file.c_str(), nullptr, 1, true), nullptr);
    auto has = [&](const std::string& key) {
        // With an empty default, a missing key and an empty value both count as absent.
        char value[1024] = "";
        IniGetString("Menu", key.c_str(), "", value, sizeof(value), file.c_str());
        return value[0] != '\0';
    };
    std::set<int> commands;
    for (const auto& command : KX_MenuResources::Commands()) {
        commands.insert(command.id);
        EXPECT_TRUE(has(command.key)) << command.key;
        // Each command needs a second text under its key with "_" appended.
        EXPECT_TRUE(has(std::string(command.key) + "_")) << command.key << "_";
    }
    for (int resource : {kx_cmd::MENU_FRAME, kx_cmd::MENU_PLATE}) {
        int depth = 0;
        for (const auto& entry : KX_MenuResources::Menu(resource)) {
            if (entry.key)
                EXPECT_TRUE(has(entry.key)) << entry.key;
            if (entry.kind == KX_MenuResources::Entry::Command)
                EXPECT_TRUE(commands.count(entry.id)) << entry.id;
            // Popup entries open a level and End entries close one; the depth may never go
            // negative and must end at zero.
            depth += entry.kind == KX_MenuResources::Entry::Popup;
            depth -= entry.kind == KX_MenuResources::Entry::End;
            EXPECT_GE(depth, 0);
        }
        EXPECT_EQ(depth, 0) << "menu " << resource << " closes every popup";
    }
    for (const auto& bar : KX_ToolbarLayout::Bars()) {
        EXPECT_TRUE(has(bar.key)) << bar.key;
        for (int id : bar.buttons)
            EXPECT_TRUE(id == 0 || commands.count(id)) << id;
    }
    IniClose(file.c_str());
}

} // namespace
