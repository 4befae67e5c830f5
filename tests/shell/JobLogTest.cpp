/*
 * Tests KX_JobLog's Open against the Qardo store it wraps. The first test opens a log where no
 * file exists, reads back the table name and adds one record with a text field through the store's
 * calls. Once that log is gone, it opens the file again and counts the record. The second test
 * runs Open through five failing cases and checks each leaves the log closed, with no database,
 * and a failure text naming the path and reason but not the password.
 */
#include "components/store/Qardo.h"
#include "shell/KX_JobLog.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(JobLog, AMissingLogIsCreatedWithItsTableAndOpensAgain) {
    kxtest::TempDir dir;
    std::string path = dir.str() + KX_JobLog::kFileName;
    std::string failure;
    {
        KX_JobLog log;
        ASSERT_TRUE(log.Open(path, "marblegrottos", failure)) << failure;
        ASSERT_TRUE(log.IsOpen());
        char name[64] = "";
        QardoGetTableName(log.GetTable(), name);
        EXPECT_STREQ(name, KX_JobLog::kTable);
        uint32_t number = 0;
        QardoRecord* record = QardoNewRecord(log.GetTable(), &number, log.GetDatabase());
        ASSERT_NE(record, nullptr);
        QardoField* field = QardoAddField(record, QARDO_FIELD_TEXT, 1, 8, log.GetDatabase());
        QardoSetFieldValue(field, QARDO_FIELD_TEXT, "job-0001", log.GetDatabase());
        EXPECT_EQ(QardoCloseRecord(record, 1, log.GetTable(), log.GetDatabase()), 0);
    }
    // The inner scope has ended and destroyed the first log, so the reopen below reads the file as
    // it was left on disk.
    EXPECT_TRUE(std::filesystem::exists(path));
    KX_JobLog again;
    ASSERT_TRUE(again.Open(path, "marblegrottos", failure)) << failure;
    EXPECT_EQ(QardoGetRecordCount(again.GetTable(), again.GetDatabase()), 1u);
}

TEST(JobLog, FailuresNameTheFileAndTheReasonButNeverThePassword) {
    kxtest::TempDir dir;
    std::string path = dir.str() + KX_JobLog::kFileName;
    std::string failure;
    {
        KX_JobLog log;
        // A valid log is written first, so the password and in-use cases meet a real file.
        ASSERT_TRUE(log.Open(path, "marblegrottos", failure)) << failure;
    }
    struct Case {
        const char* what;
        std::string path;
        std::string password;
        bool holdOpen;
        const char* reason;
    };
    // 5000 bytes of one repeated value form the file for the "damaged" case.
    kxtest::WriteFile(dir.file("damaged.vol"), std::string(5000, '\x5a'));
    const Case cases[] = {
        {"another password", path, "otherpassword", false, "password does not match"},
        {"password too short", path, "short", false, "8 to 31 characters"},
        {"in use", path, "marblegrottos", true, "in use"},
        {"damaged", dir.str() + "damaged.vol", "marblegrottos", false, "damaged"},
        {"folder missing", dir.str() + "gone/KXLOG.VOL", "marblegrottos", false,
         "cannot be opened"},
    };
    for (const Case& c : cases) {
        KX_JobLog holder;
        // For "in use", a second KX_JobLog holds the same file open while log tries it.
        if (c.holdOpen)
            ASSERT_TRUE(holder.Open(c.path, c.password, failure)) << failure;
        KX_JobLog log;
        failure.clear();
        EXPECT_FALSE(log.Open(c.path, c.password, failure)) << c.what;
        EXPECT_FALSE(log.IsOpen());
        // A failed Open must also free the store's state, so GetDatabase returns null.
        EXPECT_EQ(log.GetDatabase(), nullptr) << c.what << ": the state buffer is freed";
        EXPECT_NE(failure.find(c.path), std::string::npos) << c.what << ": " << failure;
        EXPECT_NE(failure.find(c.reason), std::string::npos) << c.what << ": " << failure;
        // In the "password too short" case, the text must give the length rule without the word
        // "short" anywhere.
        EXPECT_EQ(failure.find(c.password), std::string::npos) << c.what;
    }
    // Nothing was left open on the way: the log opens again.
    KX_JobLog log;
    EXPECT_TRUE(log.Open(path, "marblegrottos", failure)) << failure;
}

} // namespace
