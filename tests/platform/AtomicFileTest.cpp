#include "platform/AtomicFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::WriteFile;
namespace fs = std::filesystem;

// Every umask call of this test program passes through here, so that a test can see whether
// the code under test changed the process mask (which a second thread creating a file at that
// moment would feel).
static std::vector<mode_t> g_umaskCalls;
extern "C" mode_t umask(mode_t mask) {
    g_umaskCalls.push_back(mask);
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

TEST(AtomicFile, CreatesAndReplacesKeepingPermissions) {
    TempDir tmp;
    std::string path = tmp.file("data.bin").string();
    mode_t oldMask = umask(027);
    ASSERT_TRUE(platform::WriteFileAtomically(path, std::string("a\0b", 3)));
    umask(oldMask);
    EXPECT_EQ(ReadFile(path), std::string("a\0b", 3));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "new files follow the umask";

    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(platform::WriteFileAtomically(path, ""));
    EXPECT_EQ(ReadFile(path), "");
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, NeverChangesTheProcessUmask) {
    TempDir tmp;
    mode_t oldMask = umask(022);
    g_umaskCalls.clear();
    struct stat st;
    for (mode_t existing : {mode_t(0), mode_t(0640)}) {
        std::string path = tmp.file(existing ? "old.ini" : "new.ini").string();
        if (existing) {
            WriteFile(path, "old");
            ASSERT_EQ(chmod(path.c_str(), existing), 0);
        }
        ASSERT_TRUE(platform::WriteFileAtomically(path, "x=1"));
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, existing ? existing : 0644u) << path;
    }
    EXPECT_TRUE(g_umaskCalls.empty()) << "the mask was set to " << g_umaskCalls.front();
    umask(oldMask);
}

TEST(AtomicFile, FailureLeavesNothingAndTellsWhy) {
    TempDir tmp;
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {tmp.file("missing/x.ini").string(), ENOENT},
        {tmp.file("plain/x.ini").string(), ENOTDIR},
        {tmp.file("folder").string(), EISDIR},
    };
    WriteFile(tmp.file("plain"), "keep");
    fs::create_directory(tmp.file("folder"));
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_FALSE(platform::WriteFileAtomically(c.path, "new")) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    EXPECT_EQ(ReadFile(tmp.file("plain")), "keep");
    EXPECT_TRUE(fs::is_empty(tmp.file("folder")));
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
}

// A read-only file in a folder the user may write: the rename would replace it, the lock says no.
// The mode bits decide even for the super-user, so that this holds when the tests run as root.
TEST(AtomicFile, ReadOnlyFileIsNotReplaced) {
    TempDir tmp;
    const std::string path = tmp.file("KORVEX5.INI").string();
    const std::string link = tmp.file("link.ini").string();
    WriteFile(path, "[UserSetup]\r\nLanguage=1\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    for (const std::string& target : {path, link}) {
        errno = 0;
        EXPECT_FALSE(platform::WriteFileAtomically(target, "[UserSetup]\r\nLanguage=2\r\n"))
            << target;
        EXPECT_EQ(errno, EACCES) << target;
    }
    EXPECT_EQ(ReadFile(path), "[UserSetup]\r\nLanguage=1\r\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2)
        << "no temporary file stays behind";

    // Once the lock is lifted, the save goes through.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_TRUE(platform::WriteFileAtomically(path, "[UserSetup]\r\nLanguage=2\r\n"));
    EXPECT_EQ(ReadFile(path), "[UserSetup]\r\nLanguage=2\r\n");
}

// In a folder of the system's own, a link under the name is refused, not written through: the file
// it points to keeps its bytes, and the link stays.
TEST(AtomicFile, ALinkIsRefusedWhereLinksMustNotBeFollowed) {
    TempDir tmp;
    fs::create_directories(tmp.file("elsewhere"));
    WriteFile(tmp.file("elsewhere/job.tsf"), "theirs");
    fs::create_symlink(tmp.file("elsewhere/job.tsf"), tmp.file("job.tsf"));
    const auto write = [](int fd) { return platform::WriteAll(fd, "ours", 4); };
    errno = 0;
    EXPECT_FALSE(platform::WriteFileAtomically(tmp.file("job.tsf").string(), write,
                                               platform::LinkUse::Refuse));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(ReadFile(tmp.file("elsewhere/job.tsf")), "theirs");
    EXPECT_TRUE(fs::is_symlink(tmp.file("job.tsf")));
    EXPECT_EQ(kxtest::FileNamesIn(tmp.path()), (std::vector<std::string>{"elsewhere", "job.tsf"}));
    // A plain file in that folder is replaced as always.
    WriteFile(tmp.file("own.tsf"), "old");
    EXPECT_TRUE(platform::WriteFileAtomically(tmp.file("own.tsf").string(), write,
                                              platform::LinkUse::Refuse));
    EXPECT_EQ(ReadFile(tmp.file("own.tsf")), "ours");
}
