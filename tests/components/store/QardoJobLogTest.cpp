// The job log's use of the record store, call for call: open, write records of eight text
// fields, close, reopen, count and read back.
#include "StoreTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace storetest;

namespace {

// Builds the eight text fields of job record i so that each record differs from its neighbours.
// For i = 3 this gives "Job 3", "1003", a .tsf path ending in job3, "Stamp" because i is odd,
// "1000" from 250 + 3 * 250, a fixed size text, an empty field, and a last field built from i % 9
// and i % 10.
std::vector<std::string> JobTexts(int i) {
    return {"Job " + std::to_string(i),
            std::to_string(1000 + i),
            "C:\\spool\\job" + std::to_string(i) + ".tsf",
            i % 2 ? "Stamp" : "Standard",
            std::to_string(250 + i % 4 * 250),
            "12.50 x 8.00",
            "", // an empty text field
            "2024-05-0" + std::to_string(1 + i % 9) + " 10:1" + std::to_string(i % 10)};
}

} // namespace

// Writes all records during one open. The inner block then ends that OpenLog, and a second OpenLog
// on the same file must see the same table name, record count and field texts.
TEST(QardoJobLog, RecordsSurviveClosingAndReopeningTheVolume) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    constexpr int kRecords = 300; // several pages of the record list and many data blocks
    {
        OpenLog log(path);
        ASSERT_EQ(log.openStatus, 0);
        ASSERT_NE(log.table, nullptr);
        // A log that has just been opened on a new volume already holds exactly one table.
        EXPECT_EQ(QardoGetTableCount(log.db()), 1u);
        for (int i = 0; i < kRecords; ++i)
            ASSERT_TRUE(WriteTextRecord(log, JobTexts(i))) << i;
        // The count is checked while the log is still open, before anything is reopened.
        EXPECT_EQ(QardoGetRecordCount(log.table, log.db()), uint32_t(kRecords));
    }
    // The first OpenLog went out of scope with its block, so this one starts from what is stored
    // in the file.
    OpenLog log(path);
    ASSERT_TRUE(log.ok());
    char name[64];
    // The table name is written into the caller's 64-byte buffer, and the call returns 0 on
    // success.
    ASSERT_EQ(QardoGetTableName(log.table, name), 0);
    EXPECT_STREQ(name, "KXLOGJOB");
    ASSERT_EQ(QardoGetRecordCount(log.table, log.db()), uint32_t(kRecords));
    for (int i = 0; i < kRecords; ++i)
        ASSERT_EQ(ReadTextRecord(log, uint32_t(i)), JobTexts(i)) << i;
    // Index 300 is one past the last record written, so the read yields null rather than a record.
    EXPECT_EQ(QardoReadRecord(kRecords, log.table, log.db()), nullptr);
}

// Stores one record holding byte, short, long and text fields, keeps it by closing with 1, then
// reopens and checks each field's type, id, size and value. It also checks lookup by id and by
// position.
TEST(QardoJobLog, FieldsReadBackWithTheirIdsTypesAndSizes) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        QardoRecord* r = QardoNewRecord(log.table, nullptr, log.db());
        ASSERT_NE(r, nullptr);
        uint8_t byte = 0xAB;
        uint16_t shortValue = 0x1234;
        uint32_t longValue = 0xDEADBEEF;
        // The arguments after the type are the id and then the size. The 77 given here for a byte
        // field is not kept: the field reads back with size 1.
        QardoField* f = QardoAddField(r, QARDO_FIELD_BYTE, 9, 77, log.db());
        EXPECT_EQ(QardoSetFieldValue(f, QARDO_FIELD_BYTE, &byte, log.db()), 0);
        // Ids need not be unique. The short and the long both use id 3, and the read side walks
        // them in order with QardoFindNextField.
        f = QardoAddField(r, QARDO_FIELD_SHORT, 3, 0, log.db());
        EXPECT_EQ(QardoSetFieldValue(f, QARDO_FIELD_SHORT, &shortValue, log.db()), 0);
        f = QardoAddField(r, QARDO_FIELD_LONG, 3, 1000, log.db()); // the size is ignored
        EXPECT_EQ(QardoGetFieldSize(f, log.db()), 4);
        EXPECT_EQ(QardoSetFieldValue(f, QARDO_FIELD_LONG, &longValue, log.db()), 0);
        // A type that differs is refused and changes nothing.
        EXPECT_EQ(QardoSetFieldValue(f, QARDO_FIELD_SHORT, &shortValue, log.db()),
                  QARDO_E_FIELD_TYPE);
        // A text field may be added with size 0 and then reports size 0.
        f = QardoAddField(r, QARDO_FIELD_TEXT, 5, 0, log.db());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(QardoGetFieldSize(f, log.db()), 0);
        // A text size of 65536 is refused and no field is added, so the record keeps four fields:
        // byte, short, long and text.
        EXPECT_EQ(QardoAddField(r, QARDO_FIELD_TEXT, 6, 65536, log.db()), nullptr);
        // Closing with 1 makes the record persist, as the read after reopening shows.
        ASSERT_EQ(QardoCloseRecord(r, 1, log.table, log.db()), 0);
    }
    OpenLog log(path);
    ASSERT_TRUE(log.ok());
    // The volume was new, so record 0 is the record written above.
    QardoRecord* r = QardoReadRecord(0, log.table, log.db());
    ASSERT_NE(r, nullptr);
    QardoField* f = QardoFirstField(r);
    EXPECT_EQ(QardoGetFieldType(f), QARDO_FIELD_BYTE);
    EXPECT_EQ(QardoGetFieldId(f), 9);
    EXPECT_EQ(QardoGetFieldSize(f, log.db()), 1);
    uint8_t byte = 0;
    EXPECT_EQ(QardoGetFieldValue(f, QARDO_FIELD_BYTE, &byte, log.db()), 0);
    EXPECT_EQ(byte, 0xAB);

    // QardoFindField returns the first field with the id, which is the short.
    QardoField* first3 = QardoFindField(r, 3, log.db());
    uint16_t shortValue = 0;
    // Asking for a type other than the stored one returns QARDO_E_FIELD_TYPE. The same call with
    // the matching type succeeds.
    EXPECT_EQ(QardoGetFieldValue(first3, QARDO_FIELD_LONG, &shortValue, log.db()),
              QARDO_E_FIELD_TYPE);
    EXPECT_EQ(QardoGetFieldValue(first3, QARDO_FIELD_SHORT, &shortValue, log.db()), 0);
    EXPECT_EQ(shortValue, 0x1234);
    QardoField* second3 = QardoFindNextField(r, first3, 3);
    uint32_t longValue = 0;
    EXPECT_EQ(QardoGetFieldValue(second3, QARDO_FIELD_LONG, &longValue, log.db()), 0);
    EXPECT_EQ(longValue, 0xDEADBEEFu);
    EXPECT_EQ(QardoFindNextField(r, second3, 3), nullptr);
    // QardoGetField counts by position in the order fields were added. Position 3 is therefore the
    // text field with id 5, and position 4 does not exist.
    EXPECT_EQ(QardoGetField(r, 3), QardoFindField(r, 5, log.db()));
    EXPECT_EQ(QardoGetField(r, 4), nullptr);
    EXPECT_EQ(QardoNextField(r, QardoGetField(r, 3)), nullptr);

    // An id that is absent gives null, and the accessors accept that null: the type is NONE, the
    // size is 0 and a value read returns QARDO_E_NULL.
    QardoField* missing = QardoFindField(r, 42, log.db());
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(QardoGetFieldType(missing), QARDO_FIELD_NONE);
    EXPECT_EQ(QardoGetFieldSize(missing, log.db()), 0);
    EXPECT_EQ(QardoGetFieldValue(missing, QARDO_FIELD_TEXT, &byte, log.db()), QARDO_E_NULL);
    // Closing with 0 releases a record that was only read.
    EXPECT_EQ(QardoCloseRecord(r, 0, log.table, log.db()), 0);
}

// The first OpenLog creates the volume and its database. Each case then reopens that file with its
// own name, password and slot count, and expects the given status.
TEST(QardoJobLog, OpenFailuresReportTheirStatus) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
    }

    struct Case {
        const char* what;
        const char* name;
        const char* password;
        uint16_t slots;
        int16_t status;
    };
    // The cases show that 20 slots is the least accepted and that the password must match exactly.
    // A name that is a prefix of the stored one opens, while a name that differs is refused.
    const Case cases[] = {
        {"same password", "KORVEXLOG", kJobLogPassword, 40, 0},
        {"20 slots are enough", "KORVEXLOG", kJobLogPassword, 20, 0},
        {"19 slots", "KORVEXLOG", kJobLogPassword, 19, QARDO_E_TOO_FEW_SLOTS},
        {"other password", "KORVEXLOG", "another-password", 40, QARDO_E_PASSWORD},
        {"no password", "KORVEXLOG", "", 40, QARDO_E_PASSWORD},
        {"7 characters", "KORVEXLOG", "1234567", 40, QARDO_E_PASSWORD},
        {"32 characters", "KORVEXLOG", "12345678901234567890123456789012", 40, QARDO_E_PASSWORD},
        {"prefix of the stored name", "KORVEX", kJobLogPassword, 40, 0},
        {"other name", "KORVEXLIB", kJobLogPassword, 40, QARDO_E_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t volume = 0;
        // Every case uses its own volume handle and a new state. The database close still returns
        // 0 after an open that failed.
        ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
        StateBuffer state = NewState();
        EXPECT_EQ(QardoOpenDatabase(volume, c.name, c.password, 0, c.slots, state.get()), c.status);
        EXPECT_EQ(QardoCloseDatabase(state.get()), 0);
        EXPECT_EQ(QardoCloseVolume(volume), 0);
    }
    // Passing a null state makes the call report QARDO_E_NO_STATE.
    EXPECT_EQ(QardoOpenDatabase(0, "KORVEXLOG", kJobLogPassword, 0, 40, nullptr), QARDO_E_NO_STATE);
    // The volume is untouched by the failed opens.
    OpenLog log(path);
    EXPECT_TRUE(log.ok());
}

// Ten volumes can be open at once, and an eleventh open fails with QARDO_E_IO.
TEST(QardoJobLog, AnEleventhVolumeFindsNoSlot) {
    kxtest::TempDir dir;
    uint16_t volumes[10];
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(QardoOpenVolume((dir.str() + std::to_string(i)).c_str(), &volumes[i]), 0);
    uint16_t extra = 0;
    EXPECT_EQ(QardoOpenVolume((dir.str() + "x").c_str(), &extra), QARDO_E_IO);
    for (uint16_t v : volumes)
        EXPECT_EQ(QardoCloseVolume(v), 0);
    // Closing a handle that is already closed also returns QARDO_E_IO, as does opening a path
    // inside a directory that does not exist.
    EXPECT_EQ(QardoCloseVolume(volumes[0]), QARDO_E_IO);
    EXPECT_EQ(QardoOpenVolume((dir.str() + "no/such/dir").c_str(), &extra), QARDO_E_IO);
}

TEST(QardoJobLog, TablesAreNumberedFoundByNameAndKeptAcrossReopen) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    // The 64-character name exactly fills the 64-byte name buffer, leaving no room for a
    // terminator.
    std::string longName(64, 'N');
    {
        uint16_t volume;
        ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
        StateBuffer state = NewState();
        ASSERT_EQ(QardoOpenDatabase(volume, "KORVEXLOG", "", 0, 40, state.get()), 0);
        // A new database has no table 0 yet.
        EXPECT_EQ(QardoOpenTable(0, state.get()), nullptr);
        // Seeding 99 proves that QardoCreateTable writes the number, which counts from 0 in
        // creation order.
        uint16_t number = 99;
        QardoTable* first = QardoCreateTable("KXLOGJOB", &number, state.get());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(number, 0);
        QardoTable* second = QardoCreateTable(longName.c_str(), &number, state.get());
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(number, 1);
        EXPECT_EQ(QardoCloseTable(first, state.get()), 0);
        EXPECT_EQ(QardoCloseTable(second, state.get()), 0);
        EXPECT_EQ(QardoCloseDatabase(state.get()), 0);
        EXPECT_EQ(QardoCloseVolume(volume), 0);
    }
    uint16_t volume;
    ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
    StateBuffer state = NewState();
    ASSERT_EQ(QardoOpenDatabase(volume, "KORVEXLOG", "", 0, 40, state.get()), 0);
    EXPECT_EQ(QardoGetTableCount(state.get()), 2u);
    QardoTable* t = QardoFindTable(longName.c_str(), state.get());
    ASSERT_NE(t, nullptr);
    char name[64];
    QardoGetTableName(t, name);
    // The name fills every byte of the buffer, so it is compared as a 64-byte string rather than
    // as a terminated one.
    EXPECT_EQ(std::string(name, 64), longName); // 64 characters, no terminator
    EXPECT_EQ(QardoGetIndexCount(t), 0u);
    EXPECT_EQ(QardoCloseTable(t, state.get()), 0);
    // Table lookup matches whole names only: "KXLOG", a prefix of KXLOGJOB, finds nothing, unlike
    // the database names above.
    EXPECT_EQ(QardoFindTable("KXLOG", state.get()), nullptr);
    t = QardoOpenTable(0, state.get());
    ASSERT_NE(t, nullptr);
    QardoGetTableName(t, name);
    EXPECT_STREQ(name, "KXLOGJOB");
    EXPECT_EQ(QardoCloseTable(t, state.get()), 0);
    // Only tables 0 and 1 exist.
    EXPECT_EQ(QardoOpenTable(2, state.get()), nullptr);
    EXPECT_EQ(QardoCloseDatabase(state.get()), 0);
    EXPECT_EQ(QardoCloseVolume(volume), 0);
}

// Rewrites record 0 forty times while record 1 sits next to it, then checks that the neighbour is
// unchanged and that the file stayed small.
TEST(QardoJobLog, RewrittenRecordsReadBackAndGiveTheirOldPiecesBack) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    OpenLog log(path, "");
    ASSERT_TRUE(log.ok());
    ASSERT_TRUE(WriteTextRecord(log, {std::string(2996, 'a')})); // 3000 stored bytes
    ASSERT_TRUE(WriteTextRecord(log, {"neighbour"}));
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Even rounds write 2496 characters and odd rounds 2996, so the record shrinks and grows
        // in turn.
        size_t size = round % 2 ? 2996 : 2496;
        // QardoClearRecord hands back existing record 0 with no fields, ready to be refilled and
        // stored by closing with 1.
        QardoRecord* r = QardoClearRecord(0, log.table, log.db());
        ASSERT_NE(r, nullptr);
        QardoField* f = QardoAddField(r, QARDO_FIELD_TEXT, 0, uint32_t(size), log.db());
        // The fill letter cycles through twenty letters from 'b', so each round's text differs
        // from the one before.
        std::string text(size, char('b' + round % 20));
        ASSERT_EQ(QardoSetFieldValue(f, QARDO_FIELD_TEXT, text.c_str(), log.db()), 0);
        ASSERT_EQ(QardoCloseRecord(r, 1, log.table, log.db()), 0);
        ASSERT_EQ(ReadField(log, 0, 0), text);
    }
    EXPECT_EQ(ReadField(log, 1, 0), "neighbour");
    EXPECT_EQ(QardoGetRecordCount(log.table, log.db()), 2u);
    // Forty rewrites of 3000 bytes would take some sixty blocks if nothing were given back.
    EXPECT_EQ(QardoFlushDatabase(log.db()), 0);
    // The flush comes first so that the file size reflects every write; thirty blocks of 2048
    // bytes is the allowed ceiling.
    EXPECT_LT(kxtest::ReadFile(path).size(), 30u * 2048);
    // A record without fields stores no pieces.
    QardoRecord* r = QardoClearRecord(0, log.table, log.db());
    ASSERT_EQ(QardoCloseRecord(r, 1, log.table, log.db()), 0);
    r = QardoReadRecord(0, log.table, log.db());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(QardoFirstField(r), nullptr);
    EXPECT_EQ(QardoCloseRecord(r, 0, log.table, log.db()), 0);
    // With two records, index 2 gives id 0, while index 1 has a real id.
    EXPECT_EQ(QardoGetRecordId(2, log.table, log.db()), 0u);
    EXPECT_NE(QardoGetRecordId(1, log.table, log.db()), 0u);
}

// Writes forty records of 692 characters, then rewrites all of them in twenty rounds, checking the
// final texts and that the file grew by at most ten blocks.
TEST(QardoJobLog, RoundsOfRewritesReuseTheSpaceTheyGiveBack) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    OpenLog log(path, "");
    ASSERT_TRUE(log.ok());
    // Two pieces of this size fill a block but leave it more than 100 bytes free, so every
    // piece block stays in its kind's chain and the old pieces soon lie deep in it.
    constexpr uint32_t kRecords = 40;
    constexpr size_t kText = 692;
    for (uint32_t i = 0; i < kRecords; ++i)
        ASSERT_TRUE(WriteTextRecord(log, {std::string(kText, 'a')}));
    ASSERT_EQ(QardoFlushDatabase(log.db()), 0);
    // The file size after the first flush is the baseline for the growth limit.
    const size_t firstSize = kxtest::ReadFile(path).size();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        for (uint32_t i = 0; i < kRecords; ++i) {
            QardoRecord* r = QardoClearRecord(i, log.table, log.db());
            ASSERT_NE(r, nullptr);
            QardoField* f = QardoAddField(r, QARDO_FIELD_TEXT, 0, uint32_t(kText), log.db());
            // The letter depends on both round and i. After the last round, 19, record i holds
            // letter 'b' + (19 + i) % 20, which is what the final loop expects.
            std::string text(kText, char('b' + (round + int(i)) % 20));
            ASSERT_EQ(QardoSetFieldValue(f, QARDO_FIELD_TEXT, text.c_str(), log.db()), 0);
            ASSERT_EQ(QardoCloseRecord(r, 1, log.table, log.db()), 0);
        }
    }
    for (uint32_t i = 0; i < kRecords; ++i)
        EXPECT_EQ(ReadField(log, i, 0), std::string(kText, char('b' + (19 + int(i)) % 20)));
    ASSERT_EQ(QardoFlushDatabase(log.db()), 0);
    // 800 rewrites would take some 400 blocks more if their old room were never used again.
    EXPECT_LE(kxtest::ReadFile(path).size(), firstSize + 10 * 2048);
}

// Opening a second database into a state that already holds one returns QARDO_E_MEMORY, and the
// first database can still be written afterwards.
TEST(QardoJobLog, AStateHoldsOneDatabase) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "KXLOG.VOL");
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(QardoOpenDatabase(log.volume, "KORVEXLOG", kJobLogPassword, 0, 40, log.db()),
              QARDO_E_MEMORY);
    EXPECT_TRUE(WriteTextRecord(log, {"still open"}));
    // QardoCheckCancel returns 0 when given only null arguments.
    EXPECT_EQ(QardoCheckCancel(nullptr, nullptr, nullptr), 0);
}
