// A volume cut short while nobody had it open (a copy broken off, a partial restore): its root
// counts more blocks than the file holds. It is refused for writing without a byte of it
// changed; read-only, the records it still holds whole read back as written; with the cut-off
// part back it is whole again.
#include "StoreTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace storetest;

namespace {

constexpr int kRecords = 60;
constexpr uint64_t kBlock = 2048;

// Eight text fields as the job log writes them.
std::vector<std::string> LogTexts(int i) {
    return {"2026-12-1" + std::to_string(i % 10),
            "10-" + std::to_string(10 + i % 50),
            "00-01-" + std::to_string(10 + i % 50),
            "Nameplate " + std::to_string(i),
            std::to_string(1000 + i),
            "job" + std::to_string(i) + ".tsf",
            i % 2 ? "Stamp" : "Standard",
            "500"};
}

} // namespace

TEST(QardoCutVolume, IsRefusedForWritingUnchangedAndReadsWhatItStillHolds) {
    kxtest::TempDir dir;
    const std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < kRecords; ++i)
            ASSERT_TRUE(WriteTextRecord(log, LogTexts(i))) << i;
    }
    const std::string whole = kxtest::ReadFile(path);
    ASSERT_EQ(whole.size() % kBlock, 0u);
    const uint64_t blocks = whole.size() / kBlock; // the banner block among them
    ASSERT_GE(blocks, 10u);

    struct Case {
        const char* what;
        uint64_t size;   // bytes left of the file
        bool tablesLeft; // the root and the table list are whole: a read-only open finds them
        int atLeastRead; // records that must still read back
    };
    const Case cases[] = {
        // The record list's pages lie in the middle of the file: cut there, no record is found.
        {"cut to half its blocks", blocks / 2 * kBlock, true, 0},
        {"cut inside a block", blocks / 2 * kBlock + 1000, true, 0},
        // Only the last records' data is cut off.
        {"one block short", (blocks - 1) * kBlock, true, kRecords / 2},
        {"cut inside the last block", blocks * kBlock - 1000, true, kRecords / 2},
        {"cut to the root", 2 * kBlock, false, 0},
        {"cut inside the root", kBlock + 1000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cut = whole.substr(0, c.size);
        kxtest::WriteFile(path, cut);
        {
            OpenLog log(path);
            EXPECT_EQ(log.openStatus, QARDO_E_NOT_VOLUME) << "a damaged volume";
            EXPECT_EQ(log.table, nullptr);
        }
        EXPECT_EQ(kxtest::ReadFile(path), cut) << "not a byte written";
        EXPECT_FALSE(std::filesystem::exists(path + "-journal"));

        {
            OpenLog log(path, kJobLogPassword, 1);
            if (!c.tablesLeft) {
                EXPECT_EQ(log.openStatus, QARDO_E_NOT_VOLUME);
            } else {
                ASSERT_EQ(log.openStatus, 0);
                int read = 0;
                for (int i = 0; log.table && i < kRecords; ++i) {
                    const std::vector<std::string> texts = ReadTextRecord(log, uint32_t(i));
                    if (texts.empty())
                        continue;
                    EXPECT_EQ(texts, LogTexts(i)) << "record " << i << " reads as written";
                    ++read;
                }
                EXPECT_GE(read, c.atLeastRead);
                EXPECT_LT(read, kRecords) << "the records cut off are not read";
            }
        }
        EXPECT_EQ(kxtest::ReadFile(path), cut);

        // The operator puts the cut-off part back: every record is there, and the log grows.
        kxtest::WriteFile(path, whole);
        {
            OpenLog log(path);
            ASSERT_TRUE(log.ok());
            ASSERT_EQ(QardoGetRecordCount(log.table, log.db()), uint32_t(kRecords));
            for (int i = 0; i < kRecords; ++i)
                ASSERT_EQ(ReadTextRecord(log, uint32_t(i)), LogTexts(i)) << i;
            EXPECT_TRUE(WriteTextRecord(log, LogTexts(kRecords)));
        }
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        EXPECT_EQ(ReadTextRecord(log, kRecords), LogTexts(kRecords));
    }
}

// Bytes after the last block the root counts (a write broken off past the end) take nothing
// away: the volume opens for writing and keeps every record.
TEST(QardoCutVolume, APartialBlockPastTheEndStillOpens) {
    kxtest::TempDir dir;
    const std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(WriteTextRecord(log, LogTexts(i)));
    }
    kxtest::WriteFile(path, kxtest::ReadFile(path) + std::string(1000, '\x5A'));
    OpenLog log(path);
    ASSERT_TRUE(log.ok());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadTextRecord(log, uint32_t(i)), LogTexts(i));
    EXPECT_TRUE(WriteTextRecord(log, LogTexts(5)));
}
