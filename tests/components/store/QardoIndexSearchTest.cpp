// Searches by key, prefix, range and pattern, against a plain filter of the same keys that
// applies the collation and the pattern distance directly.
#include "IndexWalk.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <set>

using namespace storetest;

namespace {

// The default collation, which orders letters regardless of case; used by the reference filter.
const unsigned char* T() {
    return QardoDefaultCollation();
}

// Keys and the records that carry them, written into index 0 in record order.
struct Indexed {
    // The slot count is passed through to the log, so tests can open it with fewer slots than the
    // job log's default.
    explicit Indexed(uint16_t slots = kJobLogSlots) : log(dir.str() + "s.vol", "", 0, slots) {}
    kxtest::TempDir dir;
    OpenLog log;
    // The reference: each key mapped to every record that carries it, which Expected filters.
    std::map<std::string, std::set<uint32_t>> keys;
    void* db() const { return log.db(); }

    // Adds `keysPerRecord` keys to each of `records` records; ranks numbered, summaries built.
    void Build(const std::vector<std::vector<std::string>>& perRecord, uint16_t maxPrefix,
               bool summaries) {
        ASSERT_TRUE(log.ok());
        // The records must exist before keys refer to them.
        ASSERT_TRUE(AddEmptyRecords(log, uint32_t(perRecord.size())));
        // maxPrefix is the longest prefix over which summaries are built.
        QardoIndex* ix = QardoCreateIndex(log.table, "k", QARDO_KEY_TEXT, nullptr, maxPrefix, db());
        ASSERT_NE(ix, nullptr);
        for (uint32_t r = 0; r < perRecord.size(); ++r)
            for (const std::string& k : perRecord[r]) {
                // Records are added in increasing order, since the index refuses a record below
                // its highest one.
                ASSERT_EQ(QardoAddKey(ix, k.c_str(), r, db()), 0);
                keys[k].insert(r);
            }
        if (summaries) {
            ASSERT_EQ(QardoBuildSummaries(ix, db()), 0);
        }
        // Closing with the flag set numbers the ranks, which pattern searches with an error limit
        // rely on.
        ASSERT_EQ(QardoCloseIndex(ix, 1, db()), 0);
    }

    // Unions the records of every key the predicate accepts; the std::set removes duplicates and
    // sorts, so the result is ascending like a search answer.
    template <class Pred> RecordSet Expected(Pred matches) const {
        std::set<uint32_t> out;
        for (const auto& [k, records] : keys)
            if (matches(k))
                out.insert(records.begin(), records.end());
        return RecordSet(out.begin(), out.end());
    }

    // Reads an answer, frees it and checks that no query node leaked; it expects a non-null
    // answer.
    RecordSet Take(QardoQueryNode* answer) const {
        RecordSet out = RecordsOf(answer, db());
        QardoFreeNode(answer, db());
        EXPECT_EQ(QardoNodesInUse(db()), 0);
        return out;
    }
};

// With n at 0xFFFF whole keys are compared; a smaller n compares only the first n characters,
// which is how the prefix filters are built.
int Cmp(const std::string& a, const std::string& b, uint16_t n = 0xFFFF) {
    return QardoCompareTextN(T(), a.c_str(), b.c_str(), n);
}

std::string RandomKey(std::mt19937& rng) {
    std::string k;
    // Keys of 1 to 5 letters from "a".."d", so many keys share prefixes.
    size_t length = 1 + rng() % 5;
    for (size_t i = 0; i < length; ++i)
        k += char('a' + rng() % 4);
    return k;
}

} // namespace

TEST(QardoIndexSearch, Examples) {
    Indexed ix;
    // Records 0 to 5 get one key each, in this order.
    ix.Build({{"abc"}, {"abcd"}, {"abd"}, {"k"}, {"x"}, {"b"}}, 0, false);
    void* db = ix.db();
    QardoTable* t = ix.log.table;
    // The prefix flag is set, so "abc" matches both "abc" and "abcd".
    EXPECT_EQ(ix.Take(QardoSearchKey(t, "abc", 0, 1, db)), (RecordSet{0, 1}));
    // The default collation ignores letter case, so "ABC" finds "abc" exactly, but not "abcd".
    EXPECT_EQ(ix.Take(QardoSearchKey(t, "ABC", 0, 0, db)), (RecordSet{0}));
    // No key equals "ab", and a search with no match answers null rather than an empty node.
    EXPECT_EQ(QardoSearchKey(t, "ab", 0, 0, db), nullptr);
    // An empty key is refused.
    EXPECT_EQ(QardoSearchKey(t, "", 0, 1, db), nullptr);
    EXPECT_EQ(QardoSearchKey(t, "abc", 7, 0, db), nullptr) << "no such index";
    // No key lies between "m" and "n".
    EXPECT_EQ(QardoSearchRange(t, "m", "n", 1, 0, db), nullptr);
    // "*" as the low bound leaves the range open below: the keys up to and including "b" are abc,
    // abcd, abd and b, that is records 0, 1, 2 and 5.
    EXPECT_EQ(ix.Take(QardoSearchRange(t, "*", "b", 1, 0, db)), (RecordSet{0, 1, 2, 5}));
    // The order in which the bounds are given does not matter.
    EXPECT_EQ(ix.Take(QardoSearchRange(t, "x", "abd", 1, 0, db)),
              ix.Take(QardoSearchRange(t, "abd", "x", 1, 0, db)));
    // Exclusive: strictly between "abd" and "x" lie only "b" and "k", records 5 and 3.
    EXPECT_EQ(ix.Take(QardoSearchRange(t, "abd", "x", 0, 0, db)), (RecordSet{3, 5}));
    // An open low bound together with an open high bound is refused, and so is an empty low bound.
    EXPECT_EQ(QardoSearchRange(t, "*", nullptr, 1, 0, db), nullptr);
    EXPECT_EQ(QardoSearchRange(t, "", "x", 1, 0, db), nullptr);
    // A null high bound leaves the range open above: b, k and x.
    EXPECT_EQ(ix.Take(QardoSearchRange(t, "b", nullptr, 1, 0, db)), (RecordSet{3, 4, 5}));
    // A trailing "*" matches any rest, here "abc" and "abcd".
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "abc*", 0, 0, db)), (RecordSet{0, 1}));
    // "?" stands for exactly one character, so "a?c" does not match "abcd".
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "a?c", 0, 0, db)), (RecordSet{0}));
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "a?d", 0, 0, db)), (RecordSet{2}));
    // A lone "?" matches exactly the single-character keys k, x and b.
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "?", 0, 0, db)), (RecordSet{3, 4, 5}));
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "abd", 0, 0, db)), (RecordSet{2}));
}

// Keys stored under one collation need not be in order under another: after the collation
// table or the compare function is replaced on an index that holds keys, a search answers what
// walking the stored entries with the new one answers.
TEST(QardoIndexSearch, AfterTheCollationIsReplacedSearchesAnswerAsTheWalk) {
    static const auto caseCounts = [] {
        // Each byte weighs its own value, so letter case counts: 'B' (66) sorts before 'a' (97).
        std::array<unsigned char, 256> t{};
        for (unsigned c = 0; c < 256; ++c)
            t[c] = static_cast<unsigned char>(c);
        return t;
    }();
    // "x" weighs what a key's end weighs: "b" equals "bx" and "bxb", while "bx" is below "bxb".
    static const auto endLikeX = [] {
        std::array<unsigned char, 256> t{};
        std::copy(T(), T() + 256, t.begin());
        // The weight of 'x' is set to the weight of byte 0.
        t['x'] = t[0];
        return t;
    }();
    struct Case {
        const char* name;
        uint8_t keyType;
        std::vector<std::vector<std::string>> keys;
        const unsigned char* table;
        QardoCompareFn compare;
        // Each exact key with the records it should find, and a low and high bound with the
        // records an inclusive range between them should find.
        std::vector<std::pair<std::string, RecordSet>> exact;
        std::string low, high;
        RecordSet range;
    };
    const std::vector<Case> cases = {
        {"letter case counts",
         QARDO_KEY_TEXT,
         {{"a"}, {"B"}, {"c"}},
         caseCounts.data(),
         nullptr,
         {{"B", {}}, {"a", {0}}, {"c", {2}}},
         "B",
         "c",
         {0, 1, 2}},
        {"a letter weighs as the end",
         QARDO_KEY_TEXT,
         {{"bx"}, {"bxb"}},
         endLikeX.data(),
         nullptr,
         {{"b", {0}}, {"bxb", {1}}},
         "b",
         "bxb",
         {0, 1}},
        {"integers compared as text",
         QARDO_KEY_INTEGER,
         {{"9"}, {"10"}, {"100"}},
         nullptr,
         QardoCompareTextN,
         {{"9", {0}}, {"10", {}}, {"100", {}}},
         "10",
         "9",
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kxtest::TempDir dir;
        OpenLog log(dir.str() + "c.vol", "");
        ASSERT_TRUE(log.ok());
        void* db = log.db();
        ASSERT_TRUE(AddEmptyRecords(log, uint32_t(c.keys.size())));
        // Opened without the slot count, so the log's own default applies.
        QardoIndex* ix = QardoCreateIndex(log.table, "k", c.keyType, nullptr, 0, db);
        ASSERT_NE(ix, nullptr);
        for (uint32_t r = 0; r < c.keys.size(); ++r)
            ASSERT_EQ(QardoAddKey(ix, c.keys[r][0].c_str(), r, db), 0);
        ASSERT_EQ(QardoCloseIndex(ix, 1, db), 0);
        // Searched once under the default, so that the nodes' kept order is made under it.
        QardoQueryNode* first = QardoSearchKey(log.table, c.keys[0][0].c_str(), 0, 0, db);
        ASSERT_NE(first, nullptr);
        QardoFreeNode(first, db);
        // Reopened so that the replacement is set on an index that already holds keys.
        ix = QardoOpenIndex(log.table, 0, db);
        ASSERT_NE(ix, nullptr);
        if (c.table) {
            ASSERT_EQ(QardoSetIndexCollation(ix, c.table, db), 0);
        }
        if (c.compare) {
            ASSERT_EQ(QardoSetIndexCompare(ix, c.compare, db), 0);
        }
        // Closed without the write flag, so the ranks are not numbered again under the
        // replacement.
        ASSERT_EQ(QardoCloseIndex(ix, 0, db), 0);
        // The reference walks the stored entries with the replacement if one was set, and
        // otherwise with the compare of the key type and the default collation.
        const IndexWalk walk(db, log.table, 0,
                             c.compare ? c.compare : QardoCompareForKeyType(c.keyType),
                             c.table ? c.table : T());
        ASSERT_TRUE(walk.ok());
        // Unlike Indexed::Take, this accepts a null answer, since several expected sets here are
        // empty.
        auto take = [&](QardoQueryNode* answer) {
            RecordSet got = RecordsOf(answer, db);
            if (answer)
                QardoFreeNode(answer, db);
            return got;
        };
        for (const auto& [key, records] : c.exact) {
            EXPECT_EQ(take(QardoSearchKey(log.table, key.c_str(), 0, 0, db)), records) << key;
            EXPECT_EQ(walk.Key(key, false).records, records) << key;
        }
        EXPECT_EQ(take(QardoSearchRange(log.table, c.low.c_str(), c.high.c_str(), 1, 0, db)),
                  c.range);
        EXPECT_EQ(walk.Range(c.low.c_str(), c.high.c_str(), true).records, c.range);
        // Every answer was freed, so no query node may be left in use.
        EXPECT_EQ(QardoNodesInUse(db), 0);
    }
}

TEST(QardoIndexSearch, PatternNeedsNumberedRanks) {
    Indexed ix;
    // "aXc" has a capital letter in the middle, so "a?c" matches it.
    ix.Build({{"abc"}, {"aXc"}}, 0, false);
    void* db = ix.db();
    QardoTable* t = ix.log.table;
    // An error limit of 0 needs only the literal match.
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "a?c", 0, 0, db)), (RecordSet{0, 1}));
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "*c", 0, 0, db)), (RecordSet{0, 1}));
    // "ac" needs one edit.
    QardoIndex* index = QardoOpenIndex(t, 0, db);
    ASSERT_EQ(QardoAddKey(index, "ac", 2, db), 0);
    QardoCloseIndex(index, 0, db); // no renumbering: "ac" is not numbered yet
    // With an error limit of 1, only numbered keys are considered, so "ac" is still missing.
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "a?c", 0, 1, db)), (RecordSet{0, 1}));
    index = QardoOpenIndex(t, 0, db);
    // Closing with the write flag numbers "ac".
    QardoCloseIndex(index, 1, db);
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "a?c", 0, 1, db)), (RecordSet{0, 1, 2}));
    // With a limit of 0, "ac" misses "a?c" by one edit and stays out.
    EXPECT_EQ(ix.Take(QardoSearchPattern(t, "a?c", 0, 0, db)), (RecordSet{0, 1}));
}

TEST(QardoIndexSearch, TooManyMatches) {
    for (bool summaries : {false, true}) {
        SCOPED_TRACE(summaries ? "with summaries" : "without");
        Indexed ix;
        std::vector<std::vector<std::string>> perRecord;
        // 1001 keys "a100000" to "a101000", all under the prefix "a", plus one key "b".
        for (uint32_t i = 0; i < 1001; ++i)
            perRecord.push_back({"a" + std::to_string(100000 + i)});
        perRecord.push_back({"b"});
        // A maxPrefix of 1 lets a summary cover the group of keys starting with "a".
        ix.Build(perRecord, 1, summaries);
        QardoQueryNode* answer = QardoSearchKey(ix.log.table, "a", 0, 1, ix.db());
        if (!summaries) {
            // 1001 separate matches are more than one answer may gather, so the search gives up
            // with QARDO_E_TOO_MANY.
            EXPECT_EQ(answer, nullptr);
            EXPECT_EQ(QardoGetLastError(ix.db()), QARDO_E_TOO_MANY);
            EXPECT_EQ(QardoNodesInUse(ix.db()), 0) << "partial answers are freed";
        } else {
            // The summary entry of "a" answers the whole group.
            RecordSet got = ix.Take(answer);
            // Records 0 to 1000; the "b" record 1001 is excluded.
            EXPECT_EQ(got.size(), 1001u);
            EXPECT_EQ(got.back(), 1000u);
        }
    }
}

// Reads every run of an answer: its records, and the status that ended the reading (-1018 once
// all were read).
struct ReadWhole {
    RecordSet records;
    int16_t end = 0;
};
// Each run reported is an inclusive span from..to, and reading continues while the status is 0.
ReadWhole ReadAll(QardoQueryNode* answer, void* db) {
    ReadWhole out;
    uint32_t from = 0, to = 0;
    out.end = QardoFirstRun(answer, &from, &to, kQardoNoRecord, db);
    // r is 64-bit, so a run that ends at the largest uint32_t cannot wrap around and loop forever.
    for (; out.end == 0; out.end = QardoNextRun(answer, &from, &to, kQardoNoRecord, db))
        for (uint64_t r = from; r <= to; ++r)
            out.records.push_back(uint32_t(r));
    return out;
}

// The records 0 to n-1, in order.
RecordSet Upto(uint32_t n) {
    RecordSet all(n);
    for (uint32_t r = 0; r < n; ++r)
        all[r] = r;
    return all;
}

// Every list kept open in an answer keeps its header and a page locked while the answer is read.
// An answer of more lists than the database can keep locked at once is read whole all the same:
// the records of the lists beyond are read into the answer at the search. The job log's 40
// slots, and 24, with which no list can stay open.
TEST(QardoIndexSearch, AnAnswerOfMoreListsThanCanBeLockedIsReadWhole) {
    struct Case {
        const char* name;
        uint32_t pairs, singles;
        uint16_t slots;
    };
    for (const Case& c : {Case{"160 keys of two records", 160, 0, kJobLogSlots},
                          Case{"150 keys of two records and 300 of one", 150, 300, kJobLogSlots},
                          Case{"150 keys of two records and 300 of one, 24 slots", 150, 300, 24}}) {
        SCOPED_TRACE(c.name);
        Indexed ix(c.slots);
        std::vector<std::vector<std::string>> perRecord;
        // Pair keys "k1000" upward, each carried by two neighbouring records (r / 2).
        for (uint32_t r = 0; r < 2 * c.pairs; ++r)
            perRecord.push_back({"k" + std::to_string(1000 + r / 2)});
        // Single keys from "k5000" upward sort after every pair key and follow their records.
        for (uint32_t r = 0; r < c.singles; ++r)
            perRecord.push_back({"k" + std::to_string(5000 + r)});
        ix.Build(perRecord, 0, false);
        QardoTable* t = ix.log.table;
        void* db = ix.db();
        // The prefix "k" covers every key.
        QardoQueryNode* all = QardoSearchKey(t, "k", 0, 1, db);
        ASSERT_NE(all, nullptr);
        const ReadWhole read = ReadAll(all, db);
        EXPECT_EQ(read.end, QARDO_E_END) << "every run can be read";
        // Every record exactly once, in order; for 150 pairs and 300 singles that is 0 to 599.
        EXPECT_EQ(read.records, Upto(2 * c.pairs + c.singles));
        QardoFreeNode(all, db);
        EXPECT_EQ(QardoNodesInUse(db), 0);
        // Ranges and patterns gather their answers the same way.
        EXPECT_EQ(ix.Take(QardoSearchRange(t, "k", "l", 1, 0, db)), Upto(2 * c.pairs + c.singles));
        EXPECT_EQ(ix.Take(QardoSearchPattern(t, "k?*", 0, 0, db)), Upto(2 * c.pairs + c.singles));
    }
}

// With the caller holding all but a few node slots, an answer of many lists still reads whole;
// with every slot held, the search refuses with -1024 and leaves nothing behind.
TEST(QardoIndexSearch, AnAnswerTakesNoMoreNodeSlotsThanTheCallerLeaves) {
    Indexed ix;
    std::vector<std::vector<std::string>> perRecord;
    // 100 keys of two records each, that is more lists than the few slots left below.
    for (uint32_t r = 0; r < 200; ++r)
        perRecord.push_back({"k" + std::to_string(1000 + r / 2)});
    ix.Build(perRecord, 0, false);
    QardoTable* t = ix.log.table;
    void* db = ix.db();
    std::vector<QardoQueryNode*> held;
    // Holds all but 12 slots with single-record nodes that only occupy them.
    while (QardoNodesInUse(db) < kQardoNodeSlots - 12) {
        held.push_back(QardoNewSingleNode(0, t, db));
        ASSERT_NE(held.back(), nullptr);
    }
    QardoQueryNode* answer = QardoSearchKey(t, "k", 0, 1, db);
    ASSERT_NE(answer, nullptr);
    const ReadWhole read = ReadAll(answer, db);
    EXPECT_EQ(read.end, QARDO_E_END);
    EXPECT_EQ(read.records, Upto(200));
    QardoFreeNode(answer, db);
    // Now every slot is taken.
    while (QardoNodesInUse(db) < kQardoNodeSlots)
        held.push_back(QardoNewSingleNode(0, t, db));
    QardoGetLastError(db);
    // With no slot left, even the first list cannot be opened, so the search refuses.
    EXPECT_EQ(QardoSearchKey(t, "k", 0, 1, db), nullptr);
    EXPECT_EQ(QardoGetLastError(db), QARDO_E_TOO_MANY);
    EXPECT_EQ(QardoNodesInUse(db), kQardoNodeSlots) << "nothing of the search is left";
    for (QardoQueryNode* n : held)
        QardoFreeNode(n, db);
    EXPECT_EQ(QardoNodesInUse(db), 0);
}

// Single-record keys gather in one set node: 1000 of them answer, though that is more entries
// than there are node slots.
TEST(QardoIndexSearch, SingleRecordKeysBeyondTheNodeSlotsAnswer) {
    Indexed ix;
    std::vector<std::vector<std::string>> perRecord;
    // Keys "k10000" to "k10999", one record each.
    for (uint32_t r = 0; r < 1000; ++r)
        perRecord.push_back({"k" + std::to_string(10000 + r)});
    ix.Build(perRecord, 0, false);
    EXPECT_EQ(ix.Take(QardoSearchKey(ix.log.table, "k", 0, 1, ix.db())), Upto(1000));
    // Open below up to "l" also covers every key.
    EXPECT_EQ(ix.Take(QardoSearchRange(ix.log.table, "*", "l", 1, 0, ix.db())), Upto(1000));
}

// Random keys over a small alphabet (many shared prefixes, summaries over up to 3 characters):
// every kind of search against the plain filter.
TEST(QardoIndexSearch, RandomSearchesMatchTheFilter) {
    // Twelve seeds, each building its own index from scratch.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Indexed ix;
        std::vector<std::vector<std::string>> perRecord;
        std::set<std::string> used;
        // Records are added until 140 distinct keys are in use.
        while (used.size() < 140) {
            std::vector<std::string> keys;
            // Each record gets one or two keys.
            for (int n = 1 + int(rng() % 2); n > 0; --n) {
                // Once more than 100 keys exist, half the picks reuse an existing key, so some
                // keys carry several records.
                std::string k = used.size() > 100 && rng() % 2
                                    ? *std::next(used.begin(), long(rng() % used.size()))
                                    : RandomKey(rng);
                // A key is not repeated within one record.
                if (std::find(keys.begin(), keys.end(), k) == keys.end())
                    keys.push_back(k);
            }
            used.insert(keys.begin(), keys.end());
            perRecord.push_back(keys);
        }
        // Summaries are built for every seed except 3, 6, 9 and 12, so both paths are covered.
        ix.Build(perRecord, 3, seed % 3 != 0);
        QardoTable* t = ix.log.table;
        void* db = ix.db();
        for (int q = 0; q < 40; ++q) {
            std::string a = RandomKey(rng), b = RandomKey(rng);
            SCOPED_TRACE(a + " / " + b);
            // An exact match under the collation, with letter case ignored.
            auto exact = ix.Expected([&](const std::string& k) { return Cmp(k, a) == 0; });
            EXPECT_EQ(ix.Take(QardoSearchKey(t, a.c_str(), 0, 0, db)), exact);
            // A prefix match: the key is at least as long as a, and its first a.size() characters
            // compare equal.
            auto prefix = ix.Expected([&](const std::string& k) {
                return k.size() >= a.size() && Cmp(k, a, uint16_t(a.size())) == 0;
            });
            EXPECT_EQ(ix.Take(QardoSearchKey(t, a.c_str(), 0, 1, db)), prefix);
            EXPECT_EQ(ix.Take(QardoSearchPattern(t, (a + "*").c_str(), 0, 0, db)), prefix);
            for (uint8_t inclusive : {uint8_t(0), uint8_t(1)}) {
                // The filter needs lo below hi under the collation, while the search is handed a
                // and b in either order.
                std::string lo = Cmp(a, b) <= 0 ? a : b, hi = Cmp(a, b) <= 0 ? b : a;
                auto range = ix.Expected([&](const std::string& k) {
                    return inclusive ? Cmp(k, lo) >= 0 && Cmp(k, hi) <= 0
                                     : Cmp(k, lo) > 0 && Cmp(k, hi) < 0;
                });
                EXPECT_EQ(ix.Take(QardoSearchRange(t, a.c_str(), b.c_str(), inclusive, 0, db)),
                          range)
                    << int(inclusive);
                auto below = ix.Expected([&](const std::string& k) {
                    return inclusive ? Cmp(k, hi) <= 0 : Cmp(k, hi) < 0;
                });
                // "*" leaves the low end open.
                EXPECT_EQ(ix.Take(QardoSearchRange(t, "*", hi.c_str(), inclusive, 0, db)), below);
                auto above = ix.Expected([&](const std::string& k) {
                    return inclusive ? Cmp(k, lo) >= 0 : Cmp(k, lo) > 0;
                });
                // A null high bound leaves the top open.
                EXPECT_EQ(ix.Take(QardoSearchRange(t, lo.c_str(), nullptr, inclusive, 0, db)),
                          above);
                // A prefix of hi, 1 to hi.size() characters long, followed by "*". With stem "ab",
                // an inclusive bound admits "abd", since its first two characters equal the stem,
                // while an exclusive one stops below every key starting with "ab".
                std::string star = hi.substr(0, 1 + rng() % hi.size()) + "*";
                auto starred = ix.Expected([&](const std::string& k) {
                    int c = Cmp(k, star.substr(0, star.size() - 1), uint16_t(star.size() - 1));
                    return Cmp(k, lo) >= (inclusive ? 0 : 1) && (inclusive ? c <= 0 : c < 0);
                });
                EXPECT_EQ(ix.Take(QardoSearchRange(t, lo.c_str(), star.c_str(), inclusive, 0, db)),
                          starred)
                    << star;
            }
            // Patterns with "?" and inner "*" under an error limit.
            std::string pattern = a;
            // One position becomes "?", and half the time a "*" is inserted anywhere, including at
            // the end.
            pattern[rng() % pattern.size()] = '?';
            if (rng() % 2)
                pattern.insert(rng() % (pattern.size() + 1), "*");
            // An error limit of 0 or 1.
            uint16_t k = uint16_t(rng() % 2);
            size_t wild = pattern.find_first_of("*?");
            // The part before the first wildcard must match byte for byte, not under the
            // collation, and the rest must be within k edits by QardoMatchApprox.
            std::string literal = pattern.substr(0, wild);
            auto matched = ix.Expected([&](const std::string& key) {
                return key.compare(0, literal.size(), literal) == 0 &&
                       QardoMatchApprox(key.c_str(), pattern.c_str(), k) <= k;
            });
            EXPECT_EQ(ix.Take(QardoSearchPattern(t, pattern.c_str(), 0, k, db)), matched)
                << pattern << " k=" << k;
        }
    }
}

// Keys of mixed case, umlauts and up to 20 characters, added in random order into a tree of
// several levels. After every key, finds of a known and of an unknown key match the plain
// filter, so searches meet nodes that were just split or grown; afterwards ranges of up to 300
// keys, whose records lie scattered, answer exactly their records in increasing order.
TEST(QardoIndexSearch, FindsAndRangesWhileKeysAreAddedMatchTheFilter) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "f.vol", "");
    ASSERT_TRUE(log.ok());
    void* db = log.db();
    // Enough keys for the tree to reach at least three levels.
    constexpr uint32_t kKeys = 3000;
    ASSERT_TRUE(AddEmptyRecords(log, kKeys));
    QardoIndex* ix = QardoCreateIndex(log.table, "k", QARDO_KEY_TEXT, nullptr, 0, db);
    ASSERT_NE(ix, nullptr);
    auto less = [](const std::string& a, const std::string& b) { return Cmp(a, b) < 0; };
    // Ordered by the same collation as the index, so lower_bound yields the first key the index
    // holds at or after a probe; keys equal under the collation share one map entry.
    std::map<std::string, std::set<uint32_t>, decltype(less)> keys(less);
    std::mt19937 rng(7);
    // Upper and lower case, a byte above 0x7F, punctuation and digits, so the collation has to
    // order more than plain letters.
    const char alphabet[] = {'a', 'A', 'b', 'B', '\x84', '_', '[', '0', '9'};
    auto randomKey = [&] {
        // Keys of 1 to 20 characters.
        std::string k(1 + rng() % 20, ' ');
        for (char& c : k)
            c = alphabet[rng() % sizeof alphabet];
        return k;
    };
    auto check = [&](const std::string& key) {
        // Both flags start at 9, so a flag left unwritten shows up as a mismatch.
        uint8_t prefix = 9, exact = 9;
        QardoIndexEntry* e = QardoFindEntry(ix, key.c_str(), &prefix, &exact, db);
        auto at = keys.lower_bound(key);
        // Exact must be set only when the first key at or after the probe equals it under the
        // collation.
        EXPECT_EQ(exact, at != keys.end() && Cmp(at->first, key) == 0) << key;
        // A probe above every key must find nothing; otherwise the find returns the first key at
        // or after it.
        if (at == keys.end())
            EXPECT_EQ(e, nullptr) << key;
        else if (e)
            EXPECT_EQ(std::string(QardoEntryKey(e)), at->first) << key;
        else
            ADD_FAILURE() << key << " found nothing";
        QardoReleaseEntry(ix, e, 0, db);
    };
    for (uint32_t r = 0; r < kKeys; ++r) {
        const std::string k = randomKey();
        ASSERT_EQ(QardoAddKey(ix, k.c_str(), r, db), 0);
        keys[k].insert(r);
        // After each add, a known key at random and an unknown random key are checked, so finds
        // run against freshly split nodes.
        check(std::next(keys.begin(), long(rng() % keys.size()))->first);
        check(randomKey());
    }
    uint16_t height = 0;
    QardoGetIndexStats(ix, nullptr, &height, nullptr, db);
    EXPECT_GE(height, 3) << "the keys fill more than two levels";
    ASSERT_EQ(QardoCloseIndex(ix, 1, db), 0);

    for (int q = 0; q < 40; ++q) {
        // lo is a random key, and hi lies up to 299 keys further on, stopping at the last key.
        auto lo = std::next(keys.begin(), long(rng() % keys.size()));
        auto hi = lo;
        for (uint32_t n = rng() % 300; n > 0 && std::next(hi) != keys.end(); --n)
            ++hi;
        std::set<uint32_t> expected;
        // The records of every key from lo through hi; the set makes them unique and ascending.
        for (auto k = lo; k != std::next(hi); ++k)
            expected.insert(k->second.begin(), k->second.end());
        QardoQueryNode* answer =
            QardoSearchRange(log.table, lo->first.c_str(), hi->first.c_str(), 1, 0, db);
        ASSERT_NE(answer, nullptr) << lo->first << " / " << hi->first;
        EXPECT_EQ(RecordsOf(answer, db), RecordSet(expected.begin(), expected.end()))
            << lo->first << " / " << hi->first;
        // The count of the answer equals the number of distinct records, with no duplicates
        // counted.
        EXPECT_EQ(QardoCountRecords(answer, db), expected.size());
        QardoFreeNode(answer, db);
    }
    // Every answer was freed.
    EXPECT_EQ(QardoNodesInUse(db), 0);
}
