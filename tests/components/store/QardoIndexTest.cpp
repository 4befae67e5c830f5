// Index format, navigation and maintenance: entries and their record lists, node splits checked
// against the stored bytes, long keys, ranks, summaries, sort order, overrides and damage.
#include "IndexTestSupport.h"
#include "TempDir.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoHandles.h"
#include "components/store/QardoIndexOverrides.h"
#include "components/store/QardoObject.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

constexpr size_t kBigState = 2048 * 400;

// The members are built in declaration order: path uses dir, and log uses path. Given an explicit
// path, dir is still created but not used.
struct Fixture {
    Fixture() = default;
    explicit Fixture(const std::string& at) : path(at) {}
    kxtest::TempDir dir;
    std::string path = dir.str() + "ix.vol";
    OpenLog log{path, ""};
    void* db() const { return log.db(); }
    QardoTable* table() const { return log.table; }
};

// "k" followed by i padded with zeros to width digits, e.g. Key(42) is "k00000042", so text order
// equals numeric order.
std::string Key(uint32_t i, size_t width = 8) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "k%0*u", int(width), i);
    return buffer;
}

// Orders strings as the index does under the default collation.
bool Less(const std::string& a, const std::string& b) {
    return QardoCompareTextN(QardoDefaultCollation(), a.c_str(), b.c_str(), 0xFFFF) < 0;
}

std::vector<std::string> Sorted(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end(), Less);
    return keys;
}

} // namespace

TEST(QardoIndex, NewIndexEntriesAndTheirRecords) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "ix.vol";
    {
        // The explicit path lets the database be opened again after this scope closes it.
        Fixture f{path};
        ASSERT_TRUE(f.log.ok());
        // Preset to 99, so the check proves that the first index of the table is written back as
        // number 0.
        uint16_t number = 99;
        QardoIndex* ix = QardoCreateIndex(f.table(), "by name", QARDO_KEY_TEXT, &number, 3, f.db());
        ASSERT_NE(ix, nullptr);
        EXPECT_EQ(number, 0);
        EXPECT_EQ(QardoGetIndexCount(f.table()), 1u);
        uint32_t keys = 9, bytes = 0;
        uint16_t height = 0;
        EXPECT_EQ(QardoGetIndexStats(ix, &keys, &height, &bytes, f.db()), 0u);
        EXPECT_EQ(keys, 0u);
        // A new index is a single leaf: height 1 and one node of 2048 bytes.
        EXPECT_EQ(height, 1);
        EXPECT_EQ(bytes, 2048u);
        uint8_t p = 9, x = 9;
        EXPECT_EQ(QardoFindEntry(ix, "abc", &p, &x, f.db()), nullptr);
        EXPECT_EQ(QardoFirstEntry(ix, f.db()), nullptr);

        EXPECT_EQ(QardoAddKey(ix, "same", 3, f.db()), 0);
        EXPECT_EQ(QardoAddKey(ix, "same", 7, f.db()), 0);
        EXPECT_EQ(QardoAddKey(ix, "same", 7, f.db()), 0); // already there: counted once
        EXPECT_EQ(QardoAddKey(ix, "", 8, f.db()), 0);     // empty keys are not kept
        // Found regardless of letter case, and flagged as exact.
        QardoIndexEntry* e = QardoFindEntry(ix, "SAME", &p, &x, f.db());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(x, 1);
        EXPECT_EQ(QardoEntryRecordCount(e), 2u);
        QardoQueryNode* records = QardoOpenEntryRecords(e, ix, f.db());
        EXPECT_EQ(RecordsOf(records, f.db()), (RecordSet{3, 7}));
        QardoFreeNode(records, f.db());
        QardoReleaseEntry(ix, e, 0, f.db());
        // Records below the index's highest are refused and change nothing.
        EXPECT_EQ(QardoAddKey(ix, "other", 5, f.db()), QARDO_E_ORDER);
        EXPECT_EQ(QardoAddKey(ix, "same", 6, f.db()), QARDO_E_ORDER);
        QardoGetIndexStats(ix, &keys, nullptr, nullptr, f.db());
        // The refused adds left the key count at one.
        EXPECT_EQ(keys, 1u);
        // The all-keys list holds the records of every key.
        QardoQueryNode* all = QardoOpenIndexRecords(ix, f.db());
        EXPECT_EQ(RecordsOf(all, f.db()), (RecordSet{3, 7}));
        QardoFreeNode(all, f.db());
        uint32_t root = QardoIndexRoot(ix);
        EXPECT_EQ(QardoCloseIndex(ix, 1, f.db()), 0);
        EXPECT_EQ(QardoNodesInUse(f.db()), 0);

        // The stored header, field by field.
        uint32_t headerId = QardoGetElementId(f.table()->indexes, 0, f.db());
        unsigned char* h = QardoLockObject(headerId, f.db());
        ASSERT_NE(h, nullptr);
        // A 94-byte header with the name at the start; the numbers after it are big-endian at the
        // offsets checked.
        EXPECT_EQ(QardoGetObjectSize(h), 94);
        EXPECT_STREQ(reinterpret_cast<const char*>(h), "by name");
        EXPECT_EQ(h[41], 0);
        EXPECT_EQ(h[50], '!');
        EXPECT_EQ(h[51], QARDO_KEY_TEXT);
        EXPECT_NE(GetBE32(h + 52), 0u); // the all-keys list
        EXPECT_EQ(GetBE32(h + 64), root);
        EXPECT_EQ(GetBE32(h + 68), 1u); // height
        EXPECT_EQ(GetBE32(h + 72), 1u); // keys
        EXPECT_EQ(GetBE32(h + 76), 1u); // nodes
        EXPECT_EQ(GetBE16(h + 84), 3);  // longest summary prefix
        EXPECT_EQ(GetBE32(h + 86), 0u); // no sort order
        QardoReleaseObject(h, 0, f.db());
    }
    // Everything is there after the database is closed and opened again.
    Fixture f{path};
    ASSERT_TRUE(f.log.ok());
    char name[64] = {};
    QardoGetIndexNameAt(f.table(), 0, name, f.db());
    EXPECT_STREQ(name, "by name");
    QardoGetIndexNameAt(f.table(), 1, name, f.db());
    // There is no index 1, so the name comes back empty.
    EXPECT_EQ(name[0], 0);
    QardoIndex* ix = QardoOpenIndex(f.table(), 0, f.db());
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(QardoIndexKeyType(ix), QARDO_KEY_TEXT);
    EXPECT_EQ(WalkKeys(ix, f.db()), std::vector<std::string>{"same"});
    // Opening an index that does not exist fails.
    EXPECT_EQ(QardoOpenIndex(f.table(), 1, f.db()), nullptr);
    EXPECT_EQ(QardoCloseIndex(ix, 0, f.db()), 0);
}

TEST(QardoIndex, FindSetsPrefixAndExactFlags) {
    Fixture f;
    ASSERT_TRUE(f.log.ok());
    QardoIndex* ix = QardoCreateIndex(f.table(), "i", QARDO_KEY_TEXT, nullptr, 0, f.db());
    ASSERT_NE(ix, nullptr);
    ASSERT_EQ(QardoAddKey(ix, "abcd", 0, f.db()), 0);
    struct {
        const char* key;
        const char* found;
        uint8_t prefix, exact;
    } before[] = {{"abc", "abcd", 1, 0}, {"ab", "abcd", 1, 0}, {"abcd", "abcd", 1, 1},
                  {"a", "abcd", 1, 0},   {"b", nullptr, 0, 0}, {"aa", "abcd", 0, 0}};
    for (auto c : before) {
        uint8_t p = 9, x = 9;
        QardoIndexEntry* e = QardoFindEntry(ix, c.key, &p, &x, f.db());
        if (!c.found) {
            EXPECT_EQ(e, nullptr) << c.key;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.key;
        EXPECT_STREQ(QardoEntryKey(e), c.found);
        EXPECT_EQ(p, c.prefix) << c.key;
        EXPECT_EQ(x, c.exact) << c.key;
        QardoReleaseEntry(ix, e, 0, f.db());
    }
    ASSERT_EQ(QardoAddKey(ix, "abc", 1, f.db()), 0);
    uint8_t p = 0, x = 0;
    QardoIndexEntry* e = QardoFindEntry(ix, "abc", &p, &x, f.db());
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(QardoEntryKey(e), "abc");
    // Now both the prefix flag and the exact flag are set.
    EXPECT_EQ(p + x, 2);
    QardoReleaseEntry(ix, e, 0, f.db());
    QardoCloseIndex(ix, 1, f.db());
}

// 100,000 keys in random order: the stored tree is checked around every split and as a whole
// whenever it grows a level and at the end; walks and finds see every key.
TEST(QardoIndex, HundredThousandKeysKeepTheTreeSound) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "big.vol", "");
    ASSERT_TRUE(log.ok());
    void* db = log.db();
    QardoIndex* ix = QardoCreateIndex(log.table, "i", QARDO_KEY_TEXT, nullptr, 0, db);
    ASSERT_NE(ix, nullptr);
    constexpr uint32_t kKeys = 100000;
    std::vector<uint32_t> order(kKeys);
    for (uint32_t i = 0; i < kKeys; ++i)
        order[i] = i;
    std::mt19937 rng(14);
    std::shuffle(order.begin(), order.end(), rng);
    // The byte count tracks nodes at 2048 bytes each, so a change in nodes means a split has
    // happened.
    uint32_t nodes = 1, height = 1, splits = 0;
    for (uint32_t record = 0; record < kKeys; ++record) {
        std::string key = Key(order[record]);
        ASSERT_EQ(QardoAddKey(ix, key.c_str(), record, db), 0) << record;
        uint32_t keys = 0, bytes = 0;
        uint16_t h = 0;
        QardoGetIndexStats(ix, &keys, &h, &bytes, db);
        ASSERT_EQ(keys, record + 1);
        // The node count did not change, so there was no split to check.
        if (bytes / 2048 == nodes)
            continue;
        ++splits;
        nodes = bytes / 2048;
        uint32_t root = QardoIndexRoot(ix);
        // The tree grew a level, so it is checked as a whole, including the key and node counts.
        if (h != height) {
            height = h;
            TreeReport whole = CheckTree(db, root);
            ASSERT_TRUE(whole.problems.empty()) << whole.problems.front();
            ASSERT_EQ(whole.keys, keys);
            ASSERT_EQ(whole.nodes, nodes);
            continue;
        }
        // Around the split: the nodes above the new key's leaf and their children.
        std::vector<uint32_t> path = PathTo(db, root, key);
        ASSERT_GE(path.size(), 2u);
        TreeReport local = CheckTree(db, path[path.size() - 2], 1);
        ASSERT_TRUE(local.problems.empty())
            << "after split " << splits << ": " << local.problems.front();
    }
    EXPECT_GE(height, 3u);
    TreeReport whole = CheckTree(db, QardoIndexRoot(ix));
    ASSERT_TRUE(whole.problems.empty()) << whole.problems.front();
    EXPECT_EQ(whole.keys, kKeys);
    EXPECT_EQ(whole.emptyNodes, 0u);
    std::vector<std::string> walked = WalkKeys(ix, db);
    ASSERT_EQ(walked.size(), kKeys);
    // Zero-padded keys make the walk order the same as the order of i.
    for (uint32_t i = 0; i < kKeys; ++i)
        ASSERT_EQ(walked[i], Key(i));
    for (uint32_t i : {0u, 1u, 777u, 50000u, kKeys - 1}) {
        uint8_t p = 0, x = 0;
        QardoIndexEntry* e = QardoFindEntry(ix, Key(i).c_str(), &p, &x, db);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(x, 1);
        // The record that got key i is the position of i in the shuffled order.
        uint32_t record = uint32_t(std::find(order.begin(), order.end(), i) - order.begin());
        QardoQueryNode* n = QardoOpenEntryRecords(e, ix, db);
        EXPECT_EQ(RecordsOf(n, db), RecordSet{record});
        QardoFreeNode(n, db);
        QardoReleaseEntry(ix, e, 0, db);
    }
    QardoIndexEntry* last = QardoLastEntry(ix, db);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(QardoEntryKey(last), Key(kKeys - 1));
    QardoReleaseEntry(ix, last, 0, db);
    // Ranks after a close with the write flag: the position in key order.
    ASSERT_EQ(QardoCloseIndex(ix, 1, db), 0);
    ix = QardoOpenIndex(log.table, 0, db);
    ASSERT_NE(ix, nullptr);
    // The value returned matches the number of keys numbered by the write close.
    EXPECT_EQ(QardoGetIndexStats(ix, nullptr, nullptr, nullptr, db), kKeys);
    for (uint32_t rank : {0u, 12345u, kKeys - 1}) {
        QardoIndexEntry* e = QardoEntryByRank(ix, rank, db);
        ASSERT_NE(e, nullptr) << rank;
        EXPECT_EQ(QardoEntryKey(e), Key(rank));
        QardoReleaseEntry(ix, e, 0, db);
    }
    // A rank equal to the key count lies beyond the last entry.
    EXPECT_EQ(QardoEntryByRank(ix, kKeys, db), nullptr);
    uint32_t rank = 0;
    uint8_t p = 0, x = 0;
    QardoRankOfKey(ix, Key(4242).c_str(), &rank, &p, &x, db);
    EXPECT_EQ(rank, 4242u);
    EXPECT_EQ(x, 1);
    QardoCloseIndex(ix, 0, db);
    EXPECT_EQ(QardoNodesInUse(db), 0);
}

// Keys of hundreds to thousands of characters: few entries fit a node, and a split must still
// leave every key findable and the walk complete.
TEST(QardoIndex, LongKeys) {
    // The widths range from several keys per node to keys too long for any node.
    for (size_t width : {300u, 640u, 700u, 990u, 1500u, 1968u, 2500u}) {
        SCOPED_TRACE(width);
        Fixture f;
        ASSERT_TRUE(f.log.ok());
        QardoIndex* ix = QardoCreateIndex(f.table(), "long", QARDO_KEY_TEXT, nullptr, 0, f.db());
        ASSERT_NE(ix, nullptr);
        std::mt19937 rng{uint32_t(width)};
        std::vector<std::string> keys;
        for (uint32_t i = 0; i < 60; ++i) {
            // A 7-digit random part plus a 3-digit index keeps the keys distinct; resize then pads
            // with one letter up to width plus 0 to 39.
            std::string k = Key(uint32_t(rng() % 1000000), 7) + Key(i, 3);
            k.resize(width + (rng() % 40), char('a' + i % 26));
            keys.push_back(k);
        }
        for (uint32_t r = 0; r < keys.size(); ++r)
            ASSERT_EQ(QardoAddKey(ix, keys[r].c_str(), r, f.db()), 0);
        // Keys too long for a node are kept by their first 255 characters.
        std::vector<std::string> stored;
        for (auto& k : keys)
            stored.push_back(k.size() + 1 > 1970 ? k.substr(0, 255) : k);
        EXPECT_EQ(WalkKeys(ix, f.db()), Sorted(stored));
        for (uint32_t r = 0; r < stored.size(); ++r) {
            uint8_t p = 0, x = 0;
            QardoIndexEntry* e = QardoFindEntry(ix, stored[r].c_str(), &p, &x, f.db());
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(x, 1);
            QardoQueryNode* n = QardoOpenEntryRecords(e, ix, f.db());
            EXPECT_EQ(RecordsOf(n, f.db()), RecordSet{r});
            QardoFreeNode(n, f.db());
            QardoReleaseEntry(ix, e, 0, f.db());
        }
        TreeReport report = CheckTree(f.db(), QardoIndexRoot(ix));
        EXPECT_TRUE(report.problems.empty()) << report.problems.front();
        if (width < 990) { // three entries fit a node: no split needs to leave a node empty
            EXPECT_EQ(report.emptyNodes, 0u);
        }
        QardoCloseIndex(ix, 1, f.db());
    }
}

TEST(QardoIndex, RanksAndSummaries) {
    struct Case {
        const char* name;
        uint32_t groupSize;
        bool summary;
    } cases[] = {{"ten keys make a summary", 10, true}, {"nine keys do not", 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.log.ok());
        ASSERT_TRUE(AddEmptyRecords(f.log, 40));
        QardoIndex* ix = QardoCreateIndex(f.table(), "s", QARDO_KEY_TEXT, nullptr, 3, f.db());
        ASSERT_NE(ix, nullptr);
        uint32_t r = 0;
        for (uint32_t i = 0; i < c.groupSize; ++i)
            ASSERT_EQ(QardoAddKey(ix, ("abc" + std::to_string(i)).c_str(), r++, f.db()), 0);
        for (const char* other : {"b1", "c22", "d333", "x", "y", "z"})
            ASSERT_EQ(QardoAddKey(ix, other, r++, f.db()), 0);
        ASSERT_EQ(QardoBuildSummaries(ix, f.db()), 0);
        uint8_t p = 0, x = 0;
        // When a summary exists, this probe finds the summary entry of "abc" exactly.
        QardoIndexEntry* e = QardoFindEntry(ix, "abc\x01", &p, &x, f.db());
        if (!c.summary) {
            if (e) {
                EXPECT_EQ(x, 0);
            }
            QardoReleaseEntry(ix, e, 0, f.db());
            QardoCloseIndex(ix, 1, f.db());
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(x, 1);
        // The summary covers the records of its ten keys, 0 to 9.
        EXPECT_TRUE(QardoIsSummaryEntry(e));
        EXPECT_EQ(QardoEntryRecordCount(e), 10u);
        QardoQueryNode* n = QardoOpenEntryRecords(e, ix, f.db());
        EXPECT_EQ(RecordsOf(n, f.db()), (RecordSet{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        QardoFreeNode(n, f.db());
        QardoReleaseEntry(ix, e, 0, f.db());
        // Ranks: plain keys count up in key order; a summary carries the next rank less 2^28.
        EXPECT_EQ(QardoNumberRanks(ix, f.db()), 16u);
        uint32_t expected = 0;
        for (QardoIndexEntry* it = QardoFirstEntry(ix, f.db()); it;
             it = QardoNextEntry(ix, it, 0, f.db())) {
            if (QardoIsSummaryEntry(it)) {
                EXPECT_EQ(QardoEntryRank(it), expected - kQardoSummaryRankStep);
            } else {
                EXPECT_EQ(QardoEntryRank(it), expected) << QardoEntryKey(it);
                ++expected;
            }
        }
        EXPECT_EQ(QardoGetIndexStats(ix, nullptr, nullptr, nullptr, f.db()), 16u);
        QardoCloseIndex(ix, 1, f.db());
    }
}

TEST(QardoIndex, CloseWithWriteNumbersNewKeys) {
    Fixture f;
    ASSERT_TRUE(f.log.ok());
    QardoIndex* ix = QardoCreateIndex(f.table(), "r", QARDO_KEY_TEXT, nullptr, 0, f.db());
    ASSERT_EQ(QardoAddKey(ix, "m", 0, f.db()), 0);
    QardoCloseIndex(ix, 1, f.db());
    ix = QardoOpenIndex(f.table(), 0, f.db());
    ASSERT_EQ(QardoAddKey(ix, "a", 1, f.db()), 0);
    QardoIndexEntry* e = QardoFindEntry(ix, "a", nullptr, nullptr, f.db());
    // A key added after numbering has no rank until the next write close.
    EXPECT_EQ(QardoEntryRank(e), kQardoNoRecord);
    QardoReleaseEntry(ix, e, 0, f.db());
    // A close without the write flag still keeps the new key.
    QardoCloseIndex(ix, 0, f.db());
    ix = QardoOpenIndex(f.table(), 0, f.db());
    EXPECT_EQ(WalkKeys(ix, f.db()), (std::vector<std::string>{"a", "m"}));
    QardoCloseIndex(ix, 1, f.db());
    ix = QardoOpenIndex(f.table(), 0, f.db());
    e = QardoFindEntry(ix, "m", nullptr, nullptr, f.db());
    // After the write close "a" holds rank 0, so "m" moves to 1.
    EXPECT_EQ(QardoEntryRank(e), 1u);
    QardoReleaseEntry(ix, e, 0, f.db());
    QardoCloseIndex(ix, 0, f.db());
}

TEST(QardoIndex, RedefineEmptiesAndRetypes) {
    Fixture f;
    ASSERT_TRUE(f.log.ok());
    QardoIndex* ix = QardoCreateIndex(f.table(), "old", QARDO_KEY_TEXT, nullptr, 0, f.db());
    for (uint32_t i = 0; i < 30; ++i)
        ASSERT_EQ(QardoAddKey(ix, std::to_string(i).c_str(), i, f.db()), 0);
    QardoCloseIndex(ix, 1, f.db());
    // The redefined index is emptied, renamed and now holds integer keys.
    ix = QardoRedefineIndex(f.table(), "numbers", QARDO_KEY_INTEGER, 0, 2, f.db());
    ASSERT_NE(ix, nullptr);
    EXPECT_TRUE(WalkKeys(ix, f.db()).empty());
    uint32_t record = 0;
    // As text these sort "020", "100", "3", "9"; as integers they sort 3, 9, 020, 100.
    for (const char* k : {"100", "9", "020", "3"})
        ASSERT_EQ(QardoAddKey(ix, k, record++, f.db()), 0);
    QardoCloseIndex(ix, 1, f.db());
    ix = QardoOpenIndex(f.table(), 0, f.db());
    EXPECT_EQ(QardoIndexKeyType(ix), QARDO_KEY_INTEGER);
    char name[64];
    QardoGetIndexName(ix, name);
    EXPECT_STREQ(name, "numbers");
    // Integer order, not text order.
    std::vector<std::string> keys = WalkKeys(ix, f.db());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        // Compared as numbers, so the text order would fail the check.
        return std::stoul(a) < std::stoul(b);
    }));
    QardoCloseIndex(ix, 0, f.db());
}

TEST(QardoIndex, OverridesLastUntilTheDatabaseCloses) {
    auto reverse = [](const unsigned char* t, const char* a, const char* b, uint16_t n) {
        return int16_t(-QardoCompareTextN(t, a, b, n));
    };
    // Static, because the registry keeps the pointer it is handed, and the table has to outlive
    // that entry.
    static unsigned char flat[256];
    for (int i = 0; i < 256; ++i)
        flat[i] = uint8_t(i); // letter case counts under this one
    {
        Fixture f;
        ASSERT_TRUE(f.log.ok());
        QardoIndex* ix = QardoCreateIndex(f.table(), "o", QARDO_KEY_TEXT, nullptr, 0, f.db());
        EXPECT_EQ(QardoSetIndexCollation(ix, flat, f.db()), 0);
        EXPECT_EQ(QardoSetIndexCompare(ix, reverse, f.db()), 0);
        // A null compare is refused.
        EXPECT_EQ(QardoSetIndexCompare(ix, nullptr, f.db()), QARDO_E_NULL);
        // All three keys may use record 0, since none is below the highest record so far.
        for (const char* k : {"b", "a", "C"})
            ASSERT_EQ(QardoAddKey(ix, k, 0, f.db()), 0);
        QardoCloseIndex(ix, 1, f.db());
        ix = QardoOpenIndex(f.table(), 0, f.db());
        // Reversed byte order: b, a, C.
        EXPECT_EQ(WalkKeys(ix, f.db()), (std::vector<std::string>{"b", "a", "C"}));
        QardoCloseIndex(ix, 0, f.db());
        // One registry entry for this index, holding both the table and the compare.
        EXPECT_EQ(QardoGetIndexOverrides().count, 1);
    }
    // Fixture's destructor closed the database.
    EXPECT_EQ(QardoGetIndexOverrides().count, 0) << "closing the database forgets them";
}

TEST(QardoIndex, FullRegistryStillChangesTheOpenIndex) {
    auto reverse = [](const unsigned char* t, const char* a, const char* b, uint16_t n) {
        return int16_t(-QardoCompareTextN(t, a, b, n));
    };
    // Fills the registry to its 50 entries with unrelated addresses.
    int others[50];
    for (int& o : others)
        ASSERT_TRUE(QardoSetIndexOverride(&o, 1, QardoDefaultCollation(), nullptr));
    {
        Fixture f;
        ASSERT_TRUE(f.log.ok());
        QardoIndex* ix = QardoCreateIndex(f.table(), "o", QARDO_KEY_TEXT, nullptr, 0, f.db());
        // Accepted even though the registry has no room, and the open index still orders by the
        // new compare.
        EXPECT_EQ(QardoSetIndexCompare(ix, reverse, f.db()), 0);
        for (const char* k : {"a", "b"})
            ASSERT_EQ(QardoAddKey(ix, k, 0, f.db()), 0);
        EXPECT_EQ(WalkKeys(ix, f.db()), (std::vector<std::string>{"b", "a"}));
        // Nothing was added for this index, so the count stays at 50.
        EXPECT_EQ(QardoGetIndexOverrides().count, 50);
        QardoCloseIndex(ix, 1, f.db());
    }
    for (int& o : others)
        QardoDropIndexOverrides(&o);
    EXPECT_EQ(QardoGetIndexOverrides().count, 0);
}

TEST(QardoIndex, SortOrderSortsNodesByKey) {
    Fixture f;
    ASSERT_TRUE(f.log.ok());
    ASSERT_TRUE(AddEmptyRecords(f.log, 6));
    QardoIndex* ix = QardoCreateIndex(f.table(), "s", QARDO_KEY_TEXT, nullptr, 0, f.db());
    // "alpha" appears twice, on records 1 and 5.
    const char* keys[] = {"delta", "alpha", "echo", "charlie", "bravo", "alpha"};
    for (uint32_t r = 0; r < 6; ++r)
        ASSERT_EQ(QardoAddKey(ix, keys[r], r, f.db()), 0);
    QardoQueryNode* all = QardoNewAllNode(f.table(), f.db());
    // Sorting by an index fails until a sort order has been built for it.
    EXPECT_EQ(QardoSortNode(all, 1, ix, f.db()), QARDO_E_QUERY) << "no sort order yet";
    ASSERT_EQ(QardoBuildSortOrder(ix, f.table(), f.db()), 0);
    ASSERT_EQ(QardoSortNode(all, 1, ix, f.db()), 0);
    RecordSet walked;
    for (uint32_t r = QardoFirstRecord(all, f.db()); r != kQardoNoRecord;
         r = QardoNextRecord(all, f.db()))
        walked.push_back(r);
    // Ascending by key: alpha (1, 5), bravo 4, charlie 3, delta 0, echo 2.
    EXPECT_EQ(walked, (RecordSet{1, 5, 4, 3, 0, 2}));
    // Flag 0 sorts descending, so echo's record 2 comes first and alpha's record 1 is at position
    // 5.
    ASSERT_EQ(QardoSortNode(all, 0, ix, f.db()), 0);
    EXPECT_EQ(QardoFirstRecord(all, f.db()), 2u);
    EXPECT_EQ(QardoRecordAt(all, 5, f.db()), 1u);
    EXPECT_EQ(QardoPrevRecord(all, f.db()), 1u); // the same element again after a step on
    // Building again by the same index only turns the order round.
    ASSERT_EQ(QardoBuildSortArray(all, ix, f.db()), 0);
    EXPECT_EQ(QardoFirstRecord(all, f.db()), 1u);
    QardoFreeNode(all, f.db());
    // A node of one record is sorted trivially.
    QardoQueryNode* one = QardoNewSingleNode(3, f.table(), f.db());
    EXPECT_EQ(QardoSortNode(one, 1, ix, f.db()), 0);
    EXPECT_EQ(QardoFirstRecord(one, f.db()), 3u);
    QardoFreeNode(one, f.db());
    QardoCloseIndex(ix, 1, f.db());
}

// Damaged node bytes in the file: every operation answers the store's error, never crashes or
// loops, and nothing else in the volume changes.
TEST(QardoIndex, DamagedNodesAreRefused) {
    struct Damage {
        const char* name;
        // The offset is counted from the start of the node bytes.
        uint32_t offset; // in the node
        std::vector<uint8_t> bytes;
    } damages[] = {
        {"entry count beyond the area", 12, {0x7F, 0xFF}},
        {"bytes used beyond the area", 14, {0x7F, 0xFF}},
        {"first entry past the used bytes", 16, {0x07, 0xC0}},
        {"entry chain loops", 22 + 18, {0x00, 0x00}},
        {"own block number wrong", 0, {0x00, 0x00, 0x00, 0x63}},
        {"child points at the root", 22, {0, 0, 0, 0}}, // set below to the root itself
        {"leaf flag garbage", 20, {0x12, 0x34}},
    };
    for (Damage d : damages) {
        SCOPED_TRACE(d.name);
        kxtest::TempDir dir;
        std::string path = dir.str() + "d.vol";
        uint32_t root = 0;
        {
            OpenLog log(path, "");
            ASSERT_TRUE(log.ok());
            QardoIndex* ix = QardoCreateIndex(log.table, "d", QARDO_KEY_TEXT, nullptr, 0, log.db());
            for (uint32_t i = 0; i < 300; ++i)
                ASSERT_EQ(QardoAddKey(ix, Key(i, 40).c_str(), i, log.db()), 0);
            root = QardoIndexRoot(ix);
            QardoCloseIndex(ix, 1, log.db());
        }
        // The root's block number is known only after the index is built, so this case's bytes are
        // filled in here.
        if (std::string(d.name) == "child points at the root")
            d.bytes = {uint8_t(root >> 24), uint8_t(root >> 16), uint8_t(root >> 8), uint8_t(root)};
        {
            // The root node's bytes, written straight into the file with its checksum cleared.
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            // The node bytes begin 34 bytes into their 2048-byte block, and that block lies one
            // block past the root's number; for root 5 the block starts at byte 12288 of the file.
            std::streamoff block = std::streamoff(1 + root) * 2048;
            file.seekp(block + 32 + 2 + d.offset);
            file.write(reinterpret_cast<const char*>(d.bytes.data()),
                       std::streamsize(d.bytes.size()));
            file.seekp(block + 24);
            file.write("\0\0", 2);
        }
        OpenLog log(path, "");
        ASSERT_TRUE(log.ok());
        QardoIndex* ix = QardoOpenIndex(log.table, 0, log.db());
        ASSERT_NE(ix, nullptr);
        uint8_t p = 0, x = 0;
        // 300 keys of 41 characters spread over several nodes, so the find has to pass through the
        // damaged root.
        QardoIndexEntry* e = QardoFindEntry(ix, Key(5, 40).c_str(), &p, &x, log.db());
        EXPECT_EQ(e, nullptr);
        EXPECT_EQ(QardoGetLastError(log.db()), QARDO_E_CHECKSUM);
        EXPECT_EQ(QardoFirstEntry(ix, log.db()), nullptr);
        // An add has to pass through the damaged root as well and fails.
        EXPECT_NE(QardoAddKey(ix, (Key(5, 40) + "x").c_str(), 1000, log.db()), 0);
        // A damaged node header spoils every walk; a damaged child link only its subtree.
        QardoIndexEntry* last = QardoLastEntry(ix, log.db());
        // Offsets below 22 lie in the node header; 22 is the first child link.
        if (d.offset < 22) {
            EXPECT_EQ(last, nullptr);
        }
        // Runs in every case, including those where the walk returned no entry.
        QardoReleaseEntry(ix, last, 0, log.db());
        EXPECT_EQ(QardoCloseIndex(ix, 0, log.db()), 0);
        EXPECT_EQ(QardoSearchKey(log.table, Key(5, 40).c_str(), 0, 0, log.db()), nullptr);
        EXPECT_EQ(QardoSearchRange(log.table, "*", "z", 1, 0, log.db()), nullptr);
        // The failed searches left no query node behind.
        EXPECT_EQ(QardoNodesInUse(log.db()), 0);
    }
}

// An entry whose record field names no record list: searches and adds report the store's
// error and leave the other keys readable.
TEST(QardoIndex, DamagedRecordListIsRefused) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "l.vol";
    uint32_t root = 0;
    {
        OpenLog log(path, "");
        ASSERT_TRUE(log.ok());
        ASSERT_TRUE(AddEmptyRecords(log, 4));
        QardoIndex* ix = QardoCreateIndex(log.table, "l", QARDO_KEY_TEXT, nullptr, 0, log.db());
        ASSERT_EQ(QardoAddKey(ix, "a", 1, log.db()), 0);
        ASSERT_EQ(QardoAddKey(ix, "a", 2, log.db()), 0);
        ASSERT_EQ(QardoAddKey(ix, "b", 2, log.db()), 0);
        root = QardoIndexRoot(ix);
        QardoCloseIndex(ix, 1, log.db());
    }
    {
        // The entry of "a" was placed first: its record field now names the node itself.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        std::streamoff block = std::streamoff(1 + root) * 2048;
        unsigned char id[4];
        // The first entry sits at offset 22 of the node, and its record field 12 bytes further in.
        PutBE32(id, root * 8192);
        file.seekp(block + 32 + 2 + 22 + 12);
        file.write(reinterpret_cast<const char*>(id), 4);
        file.seekp(block + 24);
        file.write("\0\0", 2);
    }
    OpenLog log(path, "");
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(QardoSearchKey(log.table, "a", 0, 0, log.db()), nullptr);
    EXPECT_EQ(QardoGetLastError(log.db()), QARDO_E_CHECKSUM);
    // The other key is unaffected and still answers.
    QardoQueryNode* b = QardoSearchKey(log.table, "b", 0, 0, log.db());
    EXPECT_EQ(RecordsOf(b, log.db()), RecordSet{2});
    QardoFreeNode(b, log.db());
    QardoIndex* ix = QardoOpenIndex(log.table, 0, log.db());
    ASSERT_NE(ix, nullptr);
    // The add fails when it reaches the damaged list.
    EXPECT_EQ(QardoAddKey(ix, "a", 3, log.db()), QARDO_E_CHECKSUM);
    QardoIndexEntry* e = QardoFindEntry(ix, "a", nullptr, nullptr, log.db());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(QardoEntryRecordCount(e), 2u) << "a failed add counts nothing";
    QardoReleaseEntry(ix, e, 0, log.db());
    QardoCloseIndex(ix, 0, log.db());
    EXPECT_EQ(QardoNodesInUse(log.db()), 0);
}

// A process that dies in the middle of adding keys leaves the volume as it was at its last
// commit: the index opens with the keys it had then and a sound tree.
TEST(QardoIndex, CrashWhileAddingKeysLeavesTheLastCommit) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "crash.vol";
    constexpr uint32_t kCommitted = 2000;
    {
        OpenLog log(path, "");
        ASSERT_TRUE(log.ok());
        QardoIndex* ix = QardoCreateIndex(log.table, "c", QARDO_KEY_TEXT, nullptr, 0, log.db());
        for (uint32_t i = 0; i < kCommitted; ++i)
            ASSERT_EQ(QardoAddKey(ix, Key(i * 7 % kCommitted, 30).c_str(), i, log.db()), 0);
        ASSERT_EQ(QardoCloseIndex(ix, 1, log.db()), 0);
    }
    // The child adds keys and dies; the parent then checks the volume it left.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OpenLog log(path, "");
        QardoIndex* ix = log.ok() ? QardoOpenIndex(log.table, 0, log.db()) : nullptr;
        // Many splits under a small cache: changed nodes are written back before any commit.
        for (uint32_t i = 0; ix && i < 6000; ++i)
            QardoAddKey(ix, (Key(i, 30) + "x").c_str(), kCommitted + i, log.db());
        // _exit skips destructors, so the log is never closed and nothing is committed.
        _exit(0); // no close, no commit
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    OpenLog log(path, "");
    ASSERT_TRUE(log.ok());
    QardoIndex* ix = QardoOpenIndex(log.table, 0, log.db());
    ASSERT_NE(ix, nullptr);
    uint32_t keys = 0;
    QardoGetIndexStats(ix, &keys, nullptr, nullptr, log.db());
    // Only the committed keys are there; none of the child's 6000 adds survived.
    EXPECT_EQ(keys, kCommitted);
    TreeReport report = CheckTree(log.db(), QardoIndexRoot(ix));
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    EXPECT_EQ(report.keys, kCommitted);
    EXPECT_EQ(WalkKeys(ix, log.db()).size(), kCommitted);
    QardoCloseIndex(ix, 0, log.db());
}

TEST(QardoIndex, LowLevelNodeAndEntryInsertion) {
    Fixture f;
    ASSERT_TRUE(f.log.ok());
    QardoIndex* ix = QardoCreateIndex(f.table(), "n", QARDO_KEY_TEXT, nullptr, 0, f.db());
    ASSERT_NE(ix, nullptr);
    uint32_t block = 0;
    // A fresh node, not linked into the index.
    unsigned char* node = QardoNewIndexNode(&block, f.db());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(GetBE32(node), block);
    EXPECT_EQ(GetBE16(node + 12), 0);      // no entries
    EXPECT_EQ(GetBE16(node + 16), 0x1FFF); // first
    EXPECT_EQ(GetBE16(node + 20), 1);      // a leaf
    unsigned char* held = node;
    uint32_t value = 77;
    // The value 77 is passed into the new entry.
    QardoIndexEntry* m =
        QardoInsertEntry(ix, &held, nullptr, f.db(), "m", 1, 0, nullptr, &value, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(held, node);
    unsigned char* again = node;
    // Inserted next to the entry of "m"; its key sorts before it.
    QardoIndexEntry* a = QardoInsertEntry(ix, &again, m, f.db(), "a", 1, 0, nullptr, &value, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(QardoEntryKey(a), "a");
    EXPECT_EQ(QardoEntryRecordCount(a), 1u);
    // An entry inserted directly has no rank yet.
    EXPECT_EQ(QardoEntryRank(a), kQardoNoRecord);
    // Stored in key order: a before m, the entry bytes as the format gives them.
    EXPECT_EQ(GetBE16(node + 12), 2);
    // Each entry with a one-character key takes 23 bytes, so two take 46.
    EXPECT_EQ(GetBE16(node + 14), 2 * 23);
    // "a" was placed in the second 23-byte slot, yet the first-entry field points at it, so the
    // entries are linked in key order.
    EXPECT_EQ(GetBE16(node + 16), 23); // "a" was placed second, and comes first
    // The entry placed first, "m", holds the 77 in its record field.
    EXPECT_EQ(GetBE32(node + 22 + 12), 77u);
    TreeReport report = CheckTree(f.db(), block);
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    EXPECT_EQ(report.keys, 2u);
    QardoReleaseEntry(ix, a, 0, f.db());
    QardoReleaseEntry(ix, m, 0, f.db());
    QardoUnpinBlock(again, 1, f.db());
    QardoUnpinBlock(held, 1, f.db());
    QardoUnpinBlock(node, 1, f.db());
    QardoCloseIndex(ix, 0, f.db());
}
