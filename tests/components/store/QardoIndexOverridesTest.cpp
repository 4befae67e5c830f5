// The registry of per-index collation and compare replacements.
#include "StoreTestSupport.h"
#include "TempDir.h"

#include "components/store/QardoIndexOverrides.h"

#include <gtest/gtest.h>

namespace {

// Compare function that negates the default text comparison, so keys order backwards; the tests
// only store it and compare the stored pointer.
int16_t Reverse(const unsigned char* table, const char* a, const char* b, uint16_t n) {
    return int16_t(-QardoCompareTextN(table, a, b, n));
}

// Only the address of this table is checked by these tests: the registry is expected to store the
// pointer it is given.
const unsigned char kCollation[256] = {};

// The registry is process-wide and shared by every test, so each test empties it on entry and exit
// by dropping the database of the first entry until the count reaches zero.
void Clear() {
    QardoIndexOverrides& r = QardoGetIndexOverrides();
    while (r.count)
        QardoDropIndexOverrides(r.entries[0].database);
}

} // namespace

TEST(QardoIndexOverrides, DroppingADatabaseKeepsTheOthersPacked) {
    Clear();
    int a = 0, b = 0;
    // Three distinct pairs: (a, 8192), (b, 8192) and (a, 16384).
    ASSERT_TRUE(QardoSetIndexOverride(&a, 8192, kCollation, nullptr));
    ASSERT_TRUE(QardoSetIndexOverride(&b, 8192, nullptr, Reverse));
    ASSERT_TRUE(QardoSetIndexOverride(&a, 16384, nullptr, Reverse));
    // A second value for a pair it holds goes into the same entry.
    ASSERT_TRUE(QardoSetIndexOverride(&a, 8192, nullptr, Reverse));
    QardoIndexOverrides& r = QardoGetIndexOverrides();
    // Three, not four: the update of (a, 8192) was merged into its entry.
    EXPECT_EQ(r.count, 3);
    const QardoIndexOverride* e = QardoFindIndexOverride(&a, 8192);
    ASSERT_NE(e, nullptr);
    // A null collation in the update left the earlier table in place, while the non-null compare
    // was filled in.
    EXPECT_EQ(e->collation, kCollation);
    EXPECT_EQ(e->compare, Reverse);

    int none = 0;
    // An address that owns no entries leaves the registry unchanged.
    QardoDropIndexOverrides(&none);
    EXPECT_EQ(r.count, 3);
    // Both entries of a go, and the one left for b is moved down to slot 0, so live entries stay
    // packed from the start.
    QardoDropIndexOverrides(&a);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.entries[0].database, &b);
    EXPECT_EQ(r.entries[0].indexId, 8192u);
    Clear();
}

TEST(QardoIndexOverrides, FiftyEntriesAtMost) {
    Clear();
    // 51 ints serve only as 51 distinct database addresses.
    int dbs[51];
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(QardoSetIndexOverride(&dbs[i], 1, kCollation, nullptr));
    // The 51st new pair is refused once the registry holds 50, and nothing is stored for it.
    EXPECT_FALSE(QardoSetIndexOverride(&dbs[50], 1, kCollation, nullptr));
    EXPECT_EQ(QardoFindIndexOverride(&dbs[50], 1), nullptr);
    // Changing a pair already held needs no new slot, so it succeeds even when the registry is
    // full.
    EXPECT_TRUE(QardoSetIndexOverride(&dbs[3], 1, nullptr, Reverse)); // an update still works
    EXPECT_EQ(QardoGetIndexOverrides().count, 50);
    Clear();
}

TEST(QardoIndexOverrides, ClosingTheDatabaseForgetsItsEntries) {
    Clear();
    kxtest::TempDir dir;
    // A real database, so that closing it goes through the store's own close path.
    storetest::OpenLog log(dir.str() + "KXLOG.VOL");
    ASSERT_TRUE(log.ok());
    int other = 0;
    // An entry for an unrelated address must survive the close.
    QardoSetIndexOverride(&other, 5, kCollation, nullptr);
    QardoSetIndexOverride(log.db(), 5, kCollation, nullptr);
    QardoCloseTable(log.table, log.db());
    log.table = nullptr;
    EXPECT_EQ(QardoCloseDatabase(log.db()), 0);
    // Only the entry of the unrelated address remains.
    EXPECT_EQ(QardoGetIndexOverrides().count, 1);
    EXPECT_EQ(QardoFindIndexOverride(log.db(), 5), nullptr);
    Clear();
}
