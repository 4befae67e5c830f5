/*
 * Checks the file move and copy that never overwrite an existing target. On refusal, they report
 * the reason through errno and leave both files as they were. The cross-file-system test uses
 * /dev/shm when it is a separate device. That forces the move down its copy, sync and delete path,
 * which still has to refuse an existing target.
 */
#include "TempDir.h"
#include "platform/FileMove.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::WriteFile;

namespace {

TEST(FileMove, MovesAndNeverReplaces) {
    TempDir from, to;
    WriteFile(from.file("a.tsf"), "job a");
    WriteFile(from.file("b.tsf"), "job b");
    WriteFile(to.file("b.tsf"), "older b");

    EXPECT_TRUE(platform::MoveFileNoReplace(from.file("a.tsf"), to.file("a.tsf")));
    EXPECT_FALSE(std::filesystem::exists(from.file("a.tsf")));
    EXPECT_EQ(ReadFile(to.file("a.tsf")), "job a");

    errno = 0;
    // Refusing with EEXIST leaves both the source and the existing target untouched.
    EXPECT_FALSE(platform::MoveFileNoReplace(from.file("b.tsf"), to.file("b.tsf")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(from.file("b.tsf")), "job b");
    EXPECT_EQ(ReadFile(to.file("b.tsf")), "older b");

    // A missing source fails with ENOENT and creates nothing at the target.
    EXPECT_FALSE(platform::MoveFileNoReplace(from.file("none.tsf"), to.file("none.tsf")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(to.file("none.tsf")));
}

TEST(FileMove, CopyCreatesOnlyNewFiles) {
    TempDir dir;
    std::string big(300000, 'x');
    // A single changed byte deep inside 300000 bytes reveals a copy that drops, repeats or
    // misorders a chunk.
    big[123456] = 'y';
    WriteFile(dir.file("src"), big);
    WriteFile(dir.file("taken"), "mine");
    EXPECT_TRUE(platform::CopyFileNoReplace(dir.file("src"), dir.file("copy")));
    EXPECT_EQ(ReadFile(dir.file("copy")), big);
    EXPECT_FALSE(platform::CopyFileNoReplace(dir.file("src"), dir.file("taken")));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile(dir.file("taken")), "mine");
    // A directory as the source is refused, and no target is created.
    EXPECT_FALSE(platform::CopyFileNoReplace(dir.path(), dir.file("folder")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("folder")));
    EXPECT_FALSE(platform::CopyFileNoReplace(dir.file("src"), dir.file("no/such/folder")));
}

// Another file system, where the move copies, syncs and deletes.
TEST(FileMove, AcrossFileSystems) {
    TempDir here;
    struct stat a {}, b {};
    if (::stat(here.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 ||
        a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second file system at hand";
    }
    std::filesystem::path target =
        std::filesystem::path("/dev/shm") / ("kx-move-" + std::to_string(::getpid()));
    WriteFile(here.file("a.tsf"), "travelling job");
    ASSERT_TRUE(platform::MoveFileNoReplace(here.file("a.tsf"), target));
    EXPECT_FALSE(std::filesystem::exists(here.file("a.tsf")));
    EXPECT_EQ(ReadFile(target), "travelling job");
    WriteFile(here.file("b.tsf"), "second");
    // On the copy path too, the existing target is refused, and both files keep their bytes.
    EXPECT_FALSE(platform::MoveFileNoReplace(here.file("b.tsf"), target));
    EXPECT_EQ(ReadFile(here.file("b.tsf")), "second");
    EXPECT_EQ(ReadFile(target), "travelling job");
    std::filesystem::remove(target);
}

} // namespace
