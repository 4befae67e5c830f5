/*
 * Checks where a user's files go. HomeFolder returns HOME when it is set. Otherwise it uses a
 * folder named korvex-<effective uid> in TMPDIR, which it creates or narrows to mode 0700. When
 * that path is a link, a file or another user's folder, it returns an empty string and an error
 * message instead. WindowsDirectory builds its default settings folder inside that private folder.
 */
#include "platform/PrivateFolder.h"
#include "platform/Directories.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using kxtest::ScopedEnv;
using kxtest::TempDir;

namespace {

// lstat reports the path itself, not a link's target; the 07777 mask keeps the permission and
// special bits and drops the file type.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string UserFolderName() {
    return "korvex-" + std::to_string(geteuid());
}

} // namespace

TEST(HomeFolder, IsHomeWhenSetAndTouchesNothingElse) {
    TempDir tmp;
    ScopedEnv temp("TMPDIR", tmp.str());
    ScopedEnv home("HOME", tmp.str() + "home");
    std::string error;
    // HOME is returned as given although nothing was created at that path, and no private folder
    // appears in TMPDIR.
    EXPECT_EQ(platform::HomeFolder(error), tmp.str() + "home");
    EXPECT_FALSE(std::filesystem::exists(tmp.file(UserFolderName())));
}

// Without HOME the user's files go to a folder in the shared temporary directory that no other
// user can reach or plant.
TEST(HomeFolder, WithoutHomeIsAPrivateFolderInTheTemporaryDirectoryOrNothing) {
    // plant puts something at the private folder's path before the call; usable tells whether
    // HomeFolder may take what it finds.
    struct Case {
        const char* what;
        void (*plant)(const std::filesystem::path& folder, const std::filesystem::path& other);
        bool usable;
    } cases[] = {
        {"missing", [](const auto&, const auto&) {}, true},
        {"open to all",
         [](const auto& folder, const auto&) {
             std::filesystem::create_directory(folder);
             chmod(folder.c_str(), 0777);
         },
         true},
        {"a link to another folder",
         [](const auto& folder, const auto& other) {
             std::filesystem::create_symlink(other, folder);
         },
         false},
        {"a file", [](const auto& folder, const auto&) { kxtest::WriteFile(folder, "x"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::filesystem::path folder = tmp.file(UserFolderName());
        const std::filesystem::path other = tmp.file("other");
        std::filesystem::create_directory(other);
        // A fixed mode here lets the refused cases check that nothing was changed through the
        // link.
        chmod(other.c_str(), 0755);
        c.plant(folder, other);
        ScopedEnv temp("TMPDIR", tmp.path().string());
        // An empty HOME counts as unset, as the error text checked below says.
        ScopedEnv home("HOME", "");

        std::string error;
        const std::string result = platform::HomeFolder(error);
        if (c.usable) {
            EXPECT_EQ(result, folder.string());
            // symlink_status does not follow links, so only a real directory passes, and an open
            // 0777 folder must come out as 0700.
            EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
            EXPECT_EQ(ModeOf(folder), 0700u);
        } else {
            EXPECT_EQ(result, "");
            EXPECT_NE(error.find("HOME is not set"), std::string::npos) << error;
            EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
            EXPECT_EQ(ModeOf(other), 0755u) << "the link's target was changed";
        }
    }
}

TEST(HomeFolder, WithoutHomeRefusesAnotherUsersFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    TempDir tmp;
    const std::filesystem::path folder = tmp.file(UserFolderName());
    std::filesystem::create_directory(folder);
    // The folder has the right name but another owner, which HomeFolder must refuse rather than
    // take or change.
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    ScopedEnv temp("TMPDIR", tmp.path().string());
    ScopedEnv home("HOME", "");
    std::string error;
    EXPECT_EQ(platform::HomeFolder(error), "");
    EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
}

TEST(HomeFolder, WithoutHomeTheSettingsFolderLiesInThePrivateFolder) {
    TempDir tmp;
    ScopedEnv temp("TMPDIR", tmp.path().string());
    ScopedEnv home("HOME", "");
    ScopedEnv windir("KORVEX_WINDIR", "");
    ScopedEnv config("XDG_CONFIG_HOME", "");
    const std::filesystem::path folder = tmp.file(UserFolderName());
    // With every variable that could name a folder empty, the settings folder is .config/korvex/
    // under the private folder, created on the way.
    EXPECT_EQ(platform::WindowsDirectory(), folder.string() + "/.config/korvex/");
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".config/korvex"));
    EXPECT_EQ(ModeOf(folder), 0700u);
}
