// A full disk, a failed sync or a failed delete of the journal, then a crash: the volume comes
// back as it was at a commit, never a mix of two.
#include "StoreFaults.h"
#include "StoreTestSupport.h"
#include "TempDir.h"

#include "components/store/QardoJournal.h"
#include "components/store/QardoStatus.h"
#include "components/store/QardoVolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

constexpr uint32_t kBlocks = 8;

std::string Image(char c) {
    return std::string(kQardoBlockSize, c);
}

// A volume of raw blocks: block i filled with 'a' + i.
class JournalFault : public ::testing::Test {
protected:
    void SetUp() override {
        std::string bytes;
        for (uint32_t i = 0; i < kBlocks; ++i)
            bytes += Image(char('a' + i));
        std::filesystem::remove(journal);
        kxtest::WriteFile(path, bytes);
        committed = bytes;
        ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
    }
    void TearDown() override {
        faults.Clear();
        if (QardoIsVolumeOpen(volume))
            QardoCloseVolume(volume);
    }

    int16_t Write(uint32_t block, char c) {
        const std::string image = Image(c);
        return QardoWriteVolumeBlock(volume, block,
                                     reinterpret_cast<const unsigned char*>(image.data()));
    }
    std::string OnDisk(uint32_t block) const {
        return kxtest::ReadFile(path).substr(size_t(block) * kQardoBlockSize, kQardoBlockSize);
    }
    // What a crash right now leaves, opened again: the volume's bytes after the roll-back.
    std::string CrashAndReopen() {
        const std::string copy = dir.str() + "CRASH.VOL";
        kxtest::WriteFile(copy, kxtest::ReadFile(path));
        std::filesystem::remove(QardoJournal::PathOf(copy));
        if (std::filesystem::exists(journal))
            kxtest::WriteFile(QardoJournal::PathOf(copy), kxtest::ReadFile(journal));
        uint16_t reopened = 0;
        EXPECT_EQ(QardoOpenVolume(copy.c_str(), &reopened), 0);
        QardoCloseVolume(reopened);
        return kxtest::ReadFile(copy);
    }

    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    std::string journal = QardoJournal::PathOf(path);
    std::string committed;
    uint16_t volume = 0;
    kxtest::StoreFaults faults;
};

int16_t Protect(uint16_t volume, uint32_t block) {
    return QardoProtectVolumeBlocks(volume, &block, 1);
}

TEST_F(JournalFault, AFailedJournalEntryLeavesItsBlockAloneAndLaterEntriesUsable) {
    struct Case {
        const char* what;
        bool tornWrite; // else the entry's sync fails and loses it
    };
    for (const Case& c : {Case{"write cut off by a full disk", true},
                          Case{"sync fails and loses the entry", false}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_EQ(Protect(volume, 1), 0);
        ASSERT_EQ(Write(1, 'x'), 0);
        EXPECT_EQ(OnDisk(1), Image('x'));
        // The second entry does not reach the journal whole.
        if (c.tornWrite)
            faults.FailWrites(journal, 1000);
        else
            faults.FailSyncs(journal, 1, true);
        EXPECT_EQ(Protect(volume, 2), QARDO_E_IO);
        faults.Clear();
        ASSERT_EQ(Write(2, 'y'), 0);
        EXPECT_EQ(OnDisk(2), Image('c')) << "a block whose old bytes are not safe stays";
        // Space comes back; the transaction goes on.
        ASSERT_EQ(Protect(volume, 3), 0);
        ASSERT_EQ(Write(3, 'z'), 0);
        ASSERT_EQ(Protect(volume, 2), 0);
        ASSERT_EQ(Write(2, 'v'), 0);
        EXPECT_EQ(OnDisk(3), Image('z'));
        EXPECT_TRUE(CrashAndReopen() == committed) << "every block rolled back";
    }
}

TEST_F(JournalFault, ACommitWhoseJournalCannotBeWrittenChangesNothingAndCanBeTriedAgain) {
    struct Case {
        const char* what;
        bool tornWrite;
    };
    for (const Case& c :
         {Case{"write cut off by a full disk", true}, Case{"sync fails and loses it", false}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_EQ(Write(1, 'x'), 0);
        ASSERT_EQ(Write(2, 'y'), 0);
        ASSERT_EQ(Write(kBlocks, 'n'), 0); // a new block
        if (c.tornWrite)
            faults.FailWrites(journal, 3000);
        else
            faults.FailSyncs(journal, 1, true);
        EXPECT_EQ(QardoCommitVolume(volume), QARDO_E_IO);
        EXPECT_EQ(OnDisk(1), Image('b'));
        EXPECT_EQ(OnDisk(2), Image('c'));
        EXPECT_TRUE(CrashAndReopen() == committed);
        faults.Clear();
        ASSERT_EQ(QardoCommitVolume(volume), 0);
        const std::string now = kxtest::ReadFile(path);
        EXPECT_EQ(OnDisk(1), Image('x'));
        EXPECT_EQ(OnDisk(kBlocks), Image('n'));
        EXPECT_TRUE(CrashAndReopen() == now) << "the commit is kept";
        // A transaction after it is rolled back to it.
        ASSERT_EQ(Write(1, 'w'), 0);
        ASSERT_EQ(Write(kBlocks + 1, 'm'), 0);
        ASSERT_EQ(QardoDiscardVolume(volume), 0);
        EXPECT_TRUE(CrashAndReopen() == now);
    }
}

TEST_F(JournalFault, AJournalThatCannotBeDeletedKeepsTheCommitsItHolds) {
    ASSERT_EQ(Write(1, 'x'), 0);
    ASSERT_EQ(QardoCommitVolume(volume), 0);
    faults.FailUnlinks(journal, 1);
    ASSERT_EQ(QardoCloseVolume(volume), 0);
    faults.Clear();
    ASSERT_TRUE(std::filesystem::exists(journal));
    const std::string first = kxtest::ReadFile(path);
    ASSERT_EQ(first.substr(kQardoBlockSize, kQardoBlockSize), Image('x'));
    ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
    EXPECT_TRUE(kxtest::ReadFile(path) == first) << "the commit in the journal was complete";
    EXPECT_FALSE(std::filesystem::exists(journal));
    // The next transaction rolls back to it.
    ASSERT_EQ(Write(2, 'y'), 0);
    ASSERT_EQ(Write(1, 'w'), 0);
    ASSERT_EQ(QardoDiscardVolume(volume), 0);
    EXPECT_TRUE(CrashAndReopen() == first);
}

TEST_F(JournalFault, AfterAFailedSyncOfTheVolumeNothingMoreIsClaimedWritten) {
    ASSERT_EQ(Write(1, 'x'), 0);
    faults.FailSyncs(path, 1, false);
    EXPECT_EQ(QardoCommitVolume(volume), QARDO_E_IO);
    faults.Clear();
    // A later sync may report success without the lost writes: nothing more is taken.
    EXPECT_EQ(Write(2, 'y'), QARDO_E_IO);
    EXPECT_EQ(QardoCommitVolume(volume), QARDO_E_IO);
    EXPECT_TRUE(std::filesystem::exists(journal));
    // The sync failed without losing anything: the disk holds every block the commit wrote, and
    // a crash keeps it.
    std::string withX = committed;
    withX.replace(kQardoBlockSize, kQardoBlockSize, Image('x'));
    EXPECT_TRUE(CrashAndReopen() == withX);
    // The writer cannot know that: taking its writes back, it goes back to the last commit whose
    // sync succeeded.
    ASSERT_EQ(QardoDiscardVolume(volume), 0);
    ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
    EXPECT_TRUE(kxtest::ReadFile(path) == committed);
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// A clean close keeps what was written, or says that it could not: then the next open finds
// the volume as it was at its last commit.
TEST_F(JournalFault, ACleanCloseCommitsWhatWasWrittenOrSaysItCouldNot) {
    struct Case {
        const char* what;
        std::function<void()> fault; // before the close
        bool kept;
    };
    const Case cases[] = {
        {"a working disk", [] {}, true},
        {"the journal's sync fails", [this] { faults.FailSyncs(journal, 1, true); }, false},
        {"the volume's sync fails", [this] { faults.FailSyncs(path, 1, false); }, false},
        {"a block whose write failed was not written again",
         [this] {
             faults.FailWrites(path, 0);
             EXPECT_EQ(Write(kBlocks + 2, 'f'), QARDO_E_IO);
             faults.Clear();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // An overwrite of a committed block, and a new block.
        ASSERT_EQ(Write(1, 'x'), 0);
        ASSERT_EQ(Write(kBlocks, 'n'), 0);
        std::string written = committed + Image('n');
        written.replace(kQardoBlockSize, kQardoBlockSize, Image('x'));
        c.fault();
        EXPECT_EQ(QardoCloseVolume(volume), c.kept ? 0 : QARDO_E_IO);
        faults.Clear();
        EXPECT_EQ(std::filesystem::exists(journal), !c.kept);
        ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
        const std::string reopened = kxtest::ReadFile(path);
        EXPECT_TRUE(reopened == (c.kept ? written : committed))
            << reopened.size() / kQardoBlockSize << " blocks";
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
}

// The job log's records after a crash copy of `path` is opened: each must read back whole.
uint32_t RecordsAfterACrash(const std::string& path, const std::string& copy) {
    kxtest::WriteFile(copy, kxtest::ReadFile(path));
    std::filesystem::remove(QardoJournal::PathOf(copy));
    if (std::filesystem::exists(QardoJournal::PathOf(path)))
        kxtest::WriteFile(QardoJournal::PathOf(copy), kxtest::ReadFile(QardoJournal::PathOf(path)));
    storetest::OpenLog log(copy);
    EXPECT_TRUE(log.ok());
    uint32_t count = QardoGetRecordCount(log.table, log.db());
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(storetest::ReadTextRecord(log, i, 2),
                  (std::vector<std::string>{"run", std::to_string(i)}))
            << "record " << i;
    return count;
}

constexpr uint32_t kCommittedRecords = 600; // past the first page of the record list

// A job log of `kCommittedRecords` records "run", "<i>" at `base`.
void WriteBase(const std::string& base) {
    storetest::OpenLog log(base);
    ASSERT_TRUE(log.ok());
    for (uint32_t i = 0; i < kCommittedRecords; ++i)
        ASSERT_TRUE(storetest::WriteTextRecord(log, {"run", std::to_string(i)}));
}

// `path` becomes a copy of `base`, without a journal.
void CopyBase(const std::string& base, const std::string& path) {
    std::filesystem::remove(QardoJournal::PathOf(path));
    kxtest::WriteFile(path, kxtest::ReadFile(base));
}

TEST(JournalFaultSweep, AFullDiskAtAnyPointOfARunsFlushLosesNoCommittedRecord) {
    kxtest::TempDir dir;
    const std::string base = dir.str() + "BASE.VOL", path = dir.str() + "KXLOG.VOL",
                      copy = dir.str() + "CRASH.VOL";
    constexpr uint32_t kCommitted = kCommittedRecords;
    ASSERT_NO_FATAL_FAILURE(WriteBase(base));
    // The disk fills after this many more bytes reach any of the store's files.
    for (uint64_t budget = 0; budget < 24000; budget += 1031) {
        SCOPED_TRACE(budget);
        CopyBase(base, path);
        storetest::OpenLog log(path);
        ASSERT_TRUE(log.ok());
        // Two runs of 5 records, each flushed; the second run's flush meets the full disk.
        for (uint32_t i = kCommitted; i < kCommitted + 5; ++i)
            ASSERT_TRUE(storetest::WriteTextRecord(log, {"run", std::to_string(i)}));
        ASSERT_EQ(QardoFlushDatabase(log.db()), 0);
        kxtest::StoreFaults faults;
        faults.FailWrites("", budget);
        for (uint32_t i = kCommitted + 5; i < kCommitted + 10; ++i)
            storetest::WriteTextRecord(log, {"run", std::to_string(i)});
        const int16_t flushed = QardoFlushDatabase(log.db());
        uint32_t count = RecordsAfterACrash(path, copy);
        if (flushed == 0)
            EXPECT_EQ(count, kCommitted + 10);
        else
            EXPECT_TRUE(count == kCommitted + 5 || count == kCommitted + 10) << count;
        // Space comes back: the next flush takes every record along.
        faults.Clear();
        ASSERT_EQ(QardoFlushDatabase(log.db()), 0);
        EXPECT_EQ(RecordsAfterACrash(path, copy), kCommitted + 10);
    }
}

// The n-th sync of the store's files fails, for every n that three runs' flushes and the close
// reach, with and without losing what it should have synced, with and without every delete
// failing. After each flush and after the close a crash leaves one of the committed states,
// never less than was reported written, every counted record whole; the clean close keeps
// every record or says that it could not.
TEST(JournalFaultSweep, AFailedSyncAtAnyPointOfThreeRunsLeavesEveryCrashStateWhole) {
    kxtest::TempDir dir;
    const std::string base = dir.str() + "BASE.VOL", path = dir.str() + "KXLOG.VOL",
                      copy = dir.str() + "CRASH.VOL";
    constexpr uint32_t kCommitted = kCommittedRecords, kRun = 5, kRuns = 3;
    ASSERT_NO_FATAL_FAILURE(WriteBase(base));
    int crashStates = 0;
    for (const bool lose : {false, true}) {
        for (const bool failDeletes : {false, true}) {
            int reached = 0; // syncs that failed: 0 once n lies past the last sync
            for (int n = 1; n == 1 || reached > 0; ++n) {
                SCOPED_TRACE(::testing::Message() << "sync " << n << (lose ? ", lost" : "")
                                                  << (failDeletes ? ", deletes fail" : ""));
                ASSERT_LT(n, 60) << "the runs never stop syncing";
                CopyBase(base, path);
                kxtest::StoreFaults faults;
                faults.FailSyncs("", 1, lose, n - 1);
                if (failDeletes)
                    faults.FailUnlinks("", 1000);
                auto log = std::make_unique<storetest::OpenLog>(path);
                ASSERT_TRUE(log->ok());
                std::vector<uint32_t> states{kCommitted}; // record counts at a commit
                uint32_t written = kCommitted, reportedWritten = kCommitted;
                for (uint32_t run = 0; run < kRuns; ++run) {
                    for (uint32_t i = 0; i < kRun; ++i, ++written)
                        ASSERT_TRUE(
                            storetest::WriteTextRecord(*log, {"run", std::to_string(written)}));
                    states.push_back(written);
                    if (QardoFlushDatabase(log->db()) == 0)
                        reportedWritten = written;
                    const uint32_t count = RecordsAfterACrash(path, copy);
                    ++crashStates;
                    EXPECT_NE(std::find(states.begin(), states.end(), count), states.end())
                        << count;
                    EXPECT_GE(count, reportedWritten);
                }
                // The n-th sync may come at the close.
                QardoCloseTable(log->table, log->db());
                log->table = nullptr;
                const int16_t closed = QardoCloseDatabase(log->db());
                const int16_t volumeClosed = QardoCloseVolume(log->volume);
                log->volume = 0xFFFF;
                log.reset();
                reached = faults.syncFailures;
                const uint32_t count = RecordsAfterACrash(path, copy);
                ++crashStates;
                if (closed == 0 && volumeClosed == 0) {
                    EXPECT_EQ(count, written) << "a clean close keeps every record";
                }
                EXPECT_NE(std::find(states.begin(), states.end(), count), states.end()) << count;
                EXPECT_GE(count, reportedWritten);
            }
        }
    }
    RecordProperty("crash states", crashStates);
}

} // namespace
