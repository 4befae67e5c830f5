// A crash between commits: the volume comes back as it was at its last commit.
#include "StoreTestSupport.h"
#include "TempDir.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoJournal.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace storetest;

namespace {

// What a crash right now leaves on disk: copies of the volume and its journal under `copy`.
void CrashCopy(const std::string& path, const std::string& copy) {
    kxtest::WriteFile(copy, kxtest::ReadFile(path));
    std::string journal = QardoJournal::PathOf(path);
    std::filesystem::remove(QardoJournal::PathOf(copy));
    if (std::filesystem::exists(journal))
        kxtest::WriteFile(QardoJournal::PathOf(copy), kxtest::ReadFile(journal));
}

} // namespace

TEST(QardoJournal, ACrashBetweenCommitsRollsBackToTheLastCommit) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {"committed " + std::to_string(i)}));
    }
    const std::string committed = kxtest::ReadFile(path);
    EXPECT_FALSE(std::filesystem::exists(QardoJournal::PathOf(path)));

    struct Case {
        const char* what;
        bool tearLastEntry;
    };
    for (const Case& c : {Case{"whole journal", false}, Case{"torn last entry", true}}) {
        SCOPED_TRACE(c.what);
        std::string copy = dir.str() + "CRASH.VOL";
        {
            OpenLog log(path, kJobLogPassword, 0, 20);
            ASSERT_TRUE(log.ok());
            // The volume holds new blocks back for one write of several: enough records for
            // some of them to reach the file.
            for (int i = 0;
                 i < 5000 && (i < 100 || std::filesystem::file_size(path) == committed.size()); ++i)
                ASSERT_TRUE(WriteTextRecord(log, {"lost " + std::to_string(i)})) << i;
            // Write every cached block as evictions would, then crash: what reached the file
            // is rolled back (what the volume still held back in memory is lost).
            for (uint32_t b = 0; b < 100; ++b) {
                if (uint16_t slot = QardoFindCachedBlock(log.db(), b)) {
                    ASSERT_EQ(QardoStoreBlock(log.db(), slot), 0);
                }
            }
            QardoCloseTable(log.table, log.db());
            log.table = nullptr;
            // This session never commits.
            QardoDiscardDatabase(log.db());
            ASSERT_EQ(QardoDiscardVolume(log.volume), 0);
            log.volume = 0xFFFF;
            ASSERT_TRUE(kxtest::ReadFile(path) != committed);
            CrashCopy(path, copy);
        }
        if (c.tearLastEntry) {
            std::string journal = kxtest::ReadFile(QardoJournal::PathOf(copy));
            kxtest::WriteFile(QardoJournal::PathOf(copy), journal + std::string(700, 'x'));
        }
        uint16_t volume;
        ASSERT_EQ(QardoOpenVolume(copy.c_str(), &volume), 0);
        EXPECT_TRUE(kxtest::ReadFile(copy) == committed); // byte for byte
        QardoCloseVolume(volume);
        OpenLog log(copy);
        ASSERT_TRUE(log.ok());
        EXPECT_EQ(QardoGetRecordCount(log.table, log.db()), 10u);
        EXPECT_EQ(ReadTextRecord(log, 9, 1), std::vector<std::string>{"committed 9"});
        EXPECT_FALSE(std::filesystem::exists(QardoJournal::PathOf(copy)));
        // The same holds for the volume it was copied from, whose journal was left behind as well.
        OpenLog source(path);
        ASSERT_TRUE(source.ok());
        EXPECT_EQ(QardoGetRecordCount(source.table, source.db()), 10u);
    }
}

TEST(QardoJournal, ANewVolumeCutShortByACrashStartsAgainEmpty) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    std::string copy = dir.str() + "CRASH.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        // Appended blocks are held back for one write of several: enough records for some of
        // them to have reached the file.
        for (int i = 0; i < 2000 && std::filesystem::file_size(path) == 0; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {"never committed " + std::to_string(i)}));
        CrashCopy(path, copy);
    }
    EXPECT_GT(kxtest::ReadFile(copy).size(), 0u);
    OpenLog log(copy);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(QardoGetRecordCount(log.table, log.db()), 0u);
}

TEST(QardoJournal, AJournalClaimingMoreThanTheVolumeHoldsIsNotApplied) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        ASSERT_TRUE(WriteTextRecord(log, {"committed"}));
    }
    const std::string committed = kxtest::ReadFile(path);
    // A damaged header: its committed size lies a block beyond the volume's end.
    const uint64_t claimed = committed.size() + 2048;
    std::string journal = "KXJ1";
    for (int shift = 56; shift >= 0; shift -= 8)
        journal += char(claimed >> shift);
    kxtest::WriteFile(QardoJournal::PathOf(path), journal);
    uint16_t volume = 0;
    EXPECT_NE(QardoOpenVolume(path.c_str(), &volume), 0);
    EXPECT_TRUE(kxtest::ReadFile(path) == committed); // byte for byte
    EXPECT_TRUE(std::filesystem::exists(QardoJournal::PathOf(path)));
}
