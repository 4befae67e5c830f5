/*
 * Checks how the platform directories are derived from environment variables, and which calls
 * create folders. It also checks case-insensitive file lookup and taking the folder from a path.
 * `ScopedEnv` sets each variable only for its scope, so cases do not leak into one another.
 * `TempDir` paths end in a separator, so `tmp.str()` plus a relative name gives the expected
 * absolute path.
 */
#include "platform/Directories.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using kxtest::ScopedEnv;
using kxtest::TempDir;

TEST(Directories, WindowsDirectoryFollowsEnvironmentAndIsCreated) {
    TempDir tmp;
    struct Case {
        const char* windir;
        const char* xdg;
        std::string expected;
    } cases[] = {
        {"win/dir", "", "win/dir/"},
        {"", "xdg", "xdg/korvex/"},
        {"", "", "home/.config/korvex/"},
    };
    ScopedEnv home("HOME", tmp.str() + "home");
    for (const Case& c : cases) {
        ScopedEnv w("KORVEX_WINDIR", *c.windir ? tmp.str() + c.windir : "");
        ScopedEnv x("XDG_CONFIG_HOME", *c.xdg ? tmp.str() + c.xdg : "");
        std::string dir = platform::WindowsDirectory();
        EXPECT_EQ(dir, tmp.str() + c.expected);
        // `WindowsDirectory` creates the folder, including missing parents.
        EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
    }
}

TEST(Directories, WindowsDirectoryPathCreatesNothing) {
    TempDir tmp;
    ScopedEnv w("KORVEX_WINDIR", tmp.str() + "later/win");
    EXPECT_EQ(platform::WindowsDirectoryPath(), tmp.str() + "later/win/");
    // `WindowsDirectoryPath` only computes the path; calling `WindowsDirectory` next creates it.
    EXPECT_FALSE(std::filesystem::exists(tmp.str() + "later"));
    EXPECT_EQ(platform::WindowsDirectory(), tmp.str() + "later/win/");
    EXPECT_TRUE(std::filesystem::is_directory(tmp.str() + "later/win"));
}

TEST(Directories, ProgramDirectoryIsTheExecutablesFolderUnlessSet) {
    {
        ScopedEnv p("KORVEX_PROGDIR", "");
        std::string dir = platform::ProgramDirectory();
        ASSERT_FALSE(dir.empty());
        EXPECT_EQ(dir.back(), '/');
        // The test executable itself must be in the folder that is found.
        EXPECT_TRUE(std::filesystem::exists(dir + "platform_tests"));
    }
    ScopedEnv p("KORVEX_PROGDIR", "/opt/korvex");
    EXPECT_EQ(platform::ProgramDirectory(), "/opt/korvex/");
}

TEST(Directories, FindsFilesWithoutLetterCase) {
    TempDir tmp;
    kxtest::WriteFile(tmp.file("Korvex5.ini"), "x");
    kxtest::WriteFile(tmp.file("KXMaterial.dat"), "x");
    kxtest::WriteFile(tmp.file("exact.txt"), "x");
    kxtest::WriteFile(tmp.file("EXACT.TXT"), "x");
    struct Case {
        const char* asked;
        const char* found;
    } cases[] = {
        {"KORVEX5.INI", "Korvex5.ini"},       {"korvex5.ini", "Korvex5.ini"},
        {"KXMATERIAL.DAT", "KXMaterial.dat"}, {"exact.txt", "exact.txt"},
        {"EXACT.TXT", "EXACT.TXT"},           {"New.File", "New.File"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::FindFileNoCase(tmp.path().string(), c.asked), tmp.str() + c.found)
            << c.asked;
    EXPECT_EQ(platform::FindFileNoCase("/no/such/folder", "a.ini"), "/no/such/folder/a.ini");
}

TEST(Directories, FolderOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {{"a.ini", "."}, {"/a.ini", "/"}, {"/x/y/a.ini", "/x/y"}, {"x/a.ini", "x"}};
    for (const Case& c : cases)
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
}
