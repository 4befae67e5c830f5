// One volume, two openers: the second is refused before it can touch the first one's work, and a
// killed owner leaves no lock behind.
#include "StoreTestSupport.h"
#include "TempDir.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoJournal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

// Runs `body` in a child process: its exit status, or -1 when it did not exit normally.
template <typename Body> int InChild(Body body) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Writes records past the last commit and hands every changed block to the file, as evictions
// do: the volume now holds uncommitted blocks and a journal of their old bytes.
void WriteUncommitted(const OpenLog& log, int from, int count) {
    for (int i = from; i < from + count; ++i)
        ASSERT_TRUE(WriteTextRecord(log, {"record " + std::to_string(i)}));
    for (uint32_t b = 0; b < 200; ++b) {
        if (uint16_t slot = QardoFindCachedBlock(log.db(), b)) {
            ASSERT_EQ(QardoStoreBlock(log.db(), slot), 0);
        }
    }
}

} // namespace

TEST(QardoVolumeLock, ASecondOpenOfALiveVolumeFailsAndChangesNothing) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {"record " + std::to_string(i)}));
        ASSERT_EQ(QardoFlushDatabase(log.db()), 0);
        WriteUncommitted(log, 5, 40);
        ASSERT_TRUE(std::filesystem::exists(QardoJournal::PathOf(path)));
        const std::string live = kxtest::ReadFile(path);
        const std::string journal = kxtest::ReadFile(QardoJournal::PathOf(path));

        struct Case {
            const char* who;
            bool otherProcess;
        };
        for (const Case& c : {Case{"another process", true}, Case{"this process", false}}) {
            SCOPED_TRACE(c.who);
            auto attempt = [&] {
                uint16_t volume = 0;
                int16_t rc = QardoOpenVolume(path.c_str(), &volume);
                bool told =
                    std::string(QardoGetVolumeOpenFailure()).find("in use") != std::string::npos;
                if (rc == 0)
                    QardoCloseVolume(volume);
                return rc == QARDO_E_IO && told ? 0 : 1;
            };
            EXPECT_EQ(c.otherProcess ? InChild(attempt) : attempt(), 0);
            // The owner's uncommitted work and its journal are exactly as they were.
            EXPECT_TRUE(kxtest::ReadFile(path) == live);
            EXPECT_TRUE(kxtest::ReadFile(QardoJournal::PathOf(path)) == journal);
        }
        WriteUncommitted(log, 45, 5);
    }
    // Closed, the volume opens again with everything the owner wrote.
    OpenLog log(path);
    ASSERT_TRUE(log.ok());
    EXPECT_STREQ(QardoGetVolumeOpenFailure(), "");
    ASSERT_EQ(QardoGetRecordCount(log.table, log.db()), 50u);
    for (uint32_t i : {0u, 4u, 5u, 44u, 49u})
        EXPECT_EQ(ReadTextRecord(log, i, 1),
                  std::vector<std::string>{"record " + std::to_string(i)});
}

TEST(QardoVolumeLock, AKilledOwnerLeavesNoLockAndItsUncommittedWorkIsRolledBack) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {"record " + std::to_string(i)}));
    }
    const std::string committed = kxtest::ReadFile(path);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t owner = fork();
    if (owner == 0) {
        close(ready[0]);
        OpenLog log(path);
        if (!log.ok())
            _exit(1);
        WriteUncommitted(log, 3, 30);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        pause(); // killed here, holding the volume
        _exit(1);
    }
    ASSERT_GT(owner, 0);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    uint16_t volume = 0;
    EXPECT_EQ(QardoOpenVolume(path.c_str(), &volume), QARDO_E_IO); // the owner lives
    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
    EXPECT_TRUE(kxtest::ReadFile(path) == committed); // rolled back byte for byte
    EXPECT_EQ(QardoCloseVolume(volume), 0);
    OpenLog log(path);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(QardoGetRecordCount(log.table, log.db()), 3u);
    EXPECT_EQ(ReadTextRecord(log, 2, 1), std::vector<std::string>{"record 2"});
}
