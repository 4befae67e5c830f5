// Random tables searched in every way (exact, prefix, ranges with open, closed and starred ends,
// patterns with error limits), each answer read to its end and compared with the stored tree
// walked as the record store's text describes it, and with a plain filter of the keys wherever
// the stored order follows the collation in use and the summaries are current: after the first
// build, after keys were added, after the database was opened again, after the collation table
// or the compare function was replaced on the index that holds the keys, after keys were added
// under the replacement, and after the index was built again under it. Text keys of 1 to 255
// characters with long shared prefixes and code-page bytes, and integer keys. Fixed seeds.
#include "IndexWalk.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <random>
#include <set>

using namespace storetest;

namespace {

using Answer = IndexWalk::Answer;

// Tables that stand in for a caller's own collation; they must outlive the database that
// remembers them.
using Table = std::array<unsigned char, 256>;

const Table& DefaultTable() {
    static const Table table = [] {
        Table t{};
        std::copy(QardoDefaultCollation(), QardoDefaultCollation() + 256, t.begin());
        return t;
    }();
    return table;
}

Table CaseCounts() {
    Table t{};
    for (unsigned c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c);
    return t;
}

// Characters in reverse order; the marker bytes of summary keys keep their low weights, so that
// a summary still sorts behind its prefix.
Table Reversed() {
    Table t = CaseCounts();
    for (unsigned c = kQardoLastMarker + 1; c < 256; ++c)
        t[c] = static_cast<unsigned char>(255 - (c - kQardoLastMarker - 1));
    return t;
}

// Digits weigh alike, and so do a and b: keys that differed become equal.
Table Coarse() {
    Table t = DefaultTable();
    for (unsigned c = '0'; c <= '9'; ++c)
        t[c] = '0';
    t['b'] = t['B'] = t['a'];
    return t;
}

// "e" weighs what a key's end weighs.
Table EndLikeE() {
    Table t = DefaultTable();
    t['e'] = t['E'] = t[0];
    return t;
}

int16_t ReversedText(const unsigned char* table, const char* a, const char* b, uint16_t n) {
    return int16_t(-QardoCompareTextN(table, a, b, n));
}

// What replaces the key type's collation on an index that holds keys.
struct Replacement {
    const char* name;
    const unsigned char* table; // null: the default table stays
    QardoCompareFn compare;     // null: the key type's compare stays
    bool ordersAsTheDefault;    // stored keys stay in order and summaries mean the same
    bool isAnOrder;             // a fresh build under it answers as the plain filter
    bool otherKeyType;          // the compare of the other key type replaces
};

const std::vector<Replacement>& Replacements() {
    static const Table caseCounts = CaseCounts(), reversed = Reversed(), coarse = Coarse(),
                       endLikeE = EndLikeE(), copy = DefaultTable();
    static const std::vector<Replacement> all = {
        {"letter case counts", caseCounts.data(), nullptr, false, true, false},
        {"weights reversed", reversed.data(), nullptr, false, true, false},
        {"digits and a, b alike", coarse.data(), nullptr, false, true, false},
        {"e weighs as the end", endLikeE.data(), nullptr, false, false, false},
        {"the same weights", copy.data(), nullptr, true, true, false},
        {"text compared backwards", nullptr, ReversedText, false, false, false},
        {"the other key type's compare", nullptr, nullptr, false, false, true},
    };
    return all;
}

const char kAlphabet[] = "abexABEX019_[ \x84\x8E\x94\xE1\xC4\xFF";

std::string RandomText(std::mt19937& rng, size_t length) {
    std::string s(length, ' ');
    for (char& c : s)
        c = kAlphabet[rng() % (sizeof kAlphabet - 1)];
    return s;
}

struct Fixture {
    kxtest::TempDir dir;
    std::string path = dir.str() + "d.vol";
    std::optional<OpenLog> log;
    std::mt19937 rng;
    uint8_t keyType;
    uint16_t maxPrefix;
    std::vector<std::string> stems;
    std::vector<std::vector<std::string>> perRecord;
    std::map<std::string, std::set<uint32_t>> keys;
    // The index's entries as a plain filter sees them: keys that compare equal share the entry of
    // the first of them, and patterns match that key's bytes.
    struct Group {
        std::string key;
        std::set<uint32_t> records;
    };
    std::vector<Group> groups;
    QardoCompareFn compare;
    const unsigned char* collation = QardoDefaultCollation();

    Fixture(uint32_t seed, uint8_t type)
        : rng(seed), keyType(type), compare(QardoCompareForKeyType(type)) {
        log.emplace(path, "");
        maxPrefix = uint16_t(rng() % 4);
        for (size_t length : {0, 3, 40, 180, 240})
            stems.push_back(RandomText(rng, length));
    }
    void* db() const { return log->db(); }
    QardoTable* table() const { return log->table; }

    void Note(const std::string& key, uint32_t record) {
        keys[key].insert(record);
        for (Group& g : groups)
            if (Cmp(g.key, key) == 0) {
                g.records.insert(record);
                return;
            }
        groups.push_back({key, {record}});
    }
    void Regroup() {
        groups.clear();
        keys.clear();
        for (uint32_t r = 0; r < perRecord.size(); ++r)
            for (const std::string& k : perRecord[r])
                Note(k, r);
    }

    std::string NewKey() {
        if (!keys.empty() && rng() % 10 < 3)
            return std::next(keys.begin(), long(rng() % keys.size()))->first;
        if (keyType == QARDO_KEY_INTEGER) {
            const uint32_t n = rng() % 8 == 0 ? rng() % 1000000000 : rng() % 400;
            const char* zeros = rng() % 3 == 0 ? "0" : rng() % 5 == 0 ? "00" : "";
            return zeros + std::to_string(n);
        }
        std::string k = stems[rng() % stems.size()] + RandomText(rng, 1 + rng() % 20);
        return k.substr(0, 255);
    }
    // Adds `records` records with one or two keys each.
    void AddRecords(uint32_t records) {
        const uint32_t first = uint32_t(perRecord.size());
        ASSERT_TRUE(AddEmptyRecords(*log, records));
        QardoIndex* ix = QardoOpenIndex(table(), 0, db());
        ASSERT_NE(ix, nullptr);
        for (uint32_t r = first; r < first + records; ++r) {
            std::vector<std::string> mine;
            for (int n = 1 + int(rng() % 2); n > 0; --n) {
                std::string k = NewKey();
                if (std::find(mine.begin(), mine.end(), k) != mine.end())
                    continue;
                ASSERT_EQ(QardoAddKey(ix, k.c_str(), r, db()), 0) << k;
                Note(k, r);
                mine.push_back(k);
            }
            perRecord.push_back(mine);
        }
        ASSERT_EQ(QardoCloseIndex(ix, 1, db()), 0);
    }
    // A new index (or the index emptied) and every record's keys in it; summaries built.
    void Build(bool fresh) {
        QardoIndex* ix = fresh ? QardoCreateIndex(table(), "k", keyType, nullptr, maxPrefix, db())
                               : QardoRedefineIndex(table(), "k", keyType, 0, maxPrefix, db());
        ASSERT_NE(ix, nullptr);
        for (uint32_t r = 0; r < perRecord.size(); ++r)
            for (const std::string& k : perRecord[r])
                ASSERT_EQ(QardoAddKey(ix, k.c_str(), r, db()), 0) << k;
        if (maxPrefix) {
            ASSERT_EQ(QardoBuildSummaries(ix, db()), 0);
        }
        ASSERT_EQ(QardoCloseIndex(ix, 1, db()), 0);
        Regroup();
    }
    void Reopen() {
        log.reset();
        log.emplace(path, "");
        ASSERT_TRUE(log->ok());
        compare = QardoCompareForKeyType(keyType);
        collation = QardoDefaultCollation();
    }
    void Replace(const Replacement& with) {
        QardoIndex* ix = QardoOpenIndex(table(), 0, db());
        ASSERT_NE(ix, nullptr);
        if (with.table) {
            collation = with.table;
            ASSERT_EQ(QardoSetIndexCollation(ix, collation, db()), 0);
        }
        if (with.compare || with.otherKeyType) {
            compare = with.compare                   ? with.compare
                      : keyType == QARDO_KEY_INTEGER ? QardoCompareTextN
                                                     : QardoCompareIntegerN;
            ASSERT_EQ(QardoSetIndexCompare(ix, compare, db()), 0);
        }
        ASSERT_EQ(QardoCloseIndex(ix, 0, db()), 0);
    }

    int Cmp(const std::string& a, const std::string& b, uint16_t n = 0xFFFF) const {
        return compare(collation, a.c_str(), b.c_str(), n);
    }
    static Answer Joined(RecordSet records) {
        std::sort(records.begin(), records.end());
        records.erase(std::unique(records.begin(), records.end()), records.end());
        return {0, std::move(records)};
    }
    template <class Pred> Answer Filter(Pred matches) const {
        RecordSet out;
        for (const Group& g : groups)
            if (matches(g.key))
                out.insert(out.end(), g.records.begin(), g.records.end());
        return Joined(std::move(out));
    }
    // A pattern is matched against the keys in key order from its literal text on, while they
    // begin with that text byte for byte (letter case counts there).
    std::vector<const Group*> InKeyOrder() const {
        std::vector<const Group*> order;
        for (const Group& g : groups)
            order.push_back(&g);
        std::stable_sort(order.begin(), order.end(),
                         [&](const Group* a, const Group* b) { return Cmp(a->key, b->key) < 0; });
        return order;
    }
    Answer PatternFilter(const std::vector<const Group*>& order, const std::string& pattern,
                         uint16_t errors) const {
        const std::string literal = pattern.substr(0, pattern.find_first_of("*?"));
        RecordSet out;
        for (const Group* g : order) {
            if (!literal.empty() && Cmp(g->key, literal) < 0)
                continue;
            if (g->key.compare(0, literal.size(), literal) != 0)
                break;
            if (QardoMatchApprox(g->key.c_str(), pattern.c_str(), errors) <= errors)
                out.insert(out.end(), g->records.begin(), g->records.end());
        }
        return Joined(std::move(out));
    }

    // Every record of an answer, read to its end; a null answer gives its status.
    Answer Take(QardoQueryNode* node) const {
        Answer a;
        if (!node) {
            a.status = QardoGetLastError(db());
            return a;
        }
        uint32_t from = 0, to = 0;
        int16_t rc = QardoFirstRun(node, &from, &to, kQardoNoRecord, db());
        for (; rc == 0; rc = QardoNextRun(node, &from, &to, kQardoNoRecord, db()))
            for (uint64_t r = from; r <= to; ++r)
                a.records.push_back(uint32_t(r));
        EXPECT_EQ(rc, QARDO_E_END) << "every run of an answer can be read";
        QardoFreeNode(node, db());
        EXPECT_EQ(QardoNodesInUse(db()), 0);
        return a;
    }

    std::string Probe() {
        auto known = [&] { return std::next(keys.begin(), long(rng() % keys.size()))->first; };
        switch (rng() % 6) {
        case 0:
        case 1:
            return known();
        case 2: {
            std::string k = known();
            return k.substr(0, 1 + rng() % k.size());
        }
        case 3: {
            std::string k = known();
            k[rng() % k.size()] = kAlphabet[rng() % (sizeof kAlphabet - 1)];
            return k;
        }
        case 4:
            return stems[rng() % stems.size()].substr(0, rng() % 250) + RandomText(rng, 1);
        default:
            return NewKey();
        }
    }

    // `count` random searches: each against the walk, and against the filter where it applies.
    void Search(const char* phase, int count, bool filterApplies) {
        SCOPED_TRACE(phase);
        // An integer summary key equals the number it starts with over a prefix's length, so a
        // prefix search over integer keys takes a whole summary group: no filter of the keys
        // says so.
        const bool prefixFilterApplies =
            filterApplies && (keyType != QARDO_KEY_INTEGER || maxPrefix == 0);
        const IndexWalk walk(db(), table(), 0, compare, collation);
        ASSERT_TRUE(walk.ok());
        const std::vector<const Group*> order = InKeyOrder();
        QardoTable* t = table();
        void* d = db();
        int failures = 0;
        for (int q = 0; q < count && failures < 5; ++q) {
            const std::string a = Probe(), b = Probe();
            const uint8_t inclusive = uint8_t(rng() % 2);
            QardoGetLastError(d); // nothing older speaks for a null answer
            std::string what;
            Answer got, walked;
            std::optional<Answer> filtered;
            bool prefixSearch = false;
            auto prefixOf = [&](const std::string& p) {
                return Filter([&](const std::string& k) {
                    return k.size() >= p.size() && Cmp(k, p, uint16_t(p.size())) == 0;
                });
            };
            auto between = [&](const std::string* low, const std::string* high, uint16_t n) {
                return Filter([&](const std::string& k) {
                    const int l = low ? Cmp(k, *low) : 1;
                    const int h = high ? Cmp(k, *high, n) : -1;
                    return inclusive ? l >= 0 && h <= 0 : l > 0 && h < 0;
                });
            };
            switch (q % 8) {
            case 0:
                what = "exact " + a;
                got = Take(QardoSearchKey(t, a.c_str(), 0, 0, d));
                walked = walk.Key(a, false);
                filtered = Filter([&](const std::string& k) { return Cmp(k, a) == 0; });
                break;
            case 1:
                what = "prefix " + a;
                prefixSearch = true;
                got = Take(QardoSearchKey(t, a.c_str(), 0, 1, d));
                walked = walk.Key(a, true);
                filtered = prefixOf(a);
                break;
            case 2:
                what = "pattern " + a + "*";
                prefixSearch = true;
                got = Take(QardoSearchPattern(t, (a + "*").c_str(), 0, 0, d));
                walked = walk.Pattern(a + "*", 0);
                filtered = prefixOf(a);
                break;
            case 3: {
                what = "range " + a + " / " + b;
                got = Take(QardoSearchRange(t, a.c_str(), b.c_str(), inclusive, 0, d));
                walked = walk.Range(a.c_str(), b.c_str(), inclusive);
                const bool ordered = Cmp(a, b) <= 0;
                filtered = between(ordered ? &a : &b, ordered ? &b : &a, 0xFFFF);
                break;
            }
            case 4:
                what = "range * / " + a;
                got = Take(QardoSearchRange(t, "*", a.c_str(), inclusive, 0, d));
                walked = walk.Range("*", a.c_str(), inclusive);
                filtered = between(nullptr, &a, 0xFFFF);
                break;
            case 5:
                what = "range " + a + " / open";
                got = Take(QardoSearchRange(t, a.c_str(), nullptr, inclusive, 0, d));
                walked = walk.Range(a.c_str(), nullptr, inclusive);
                filtered = between(&a, nullptr, 0xFFFF);
                break;
            case 6: {
                const std::string stem = b.substr(0, 1 + rng() % b.size());
                const std::string star = stem + "*";
                what = "range " + a + " / " + star;
                got = Take(QardoSearchRange(t, a.c_str(), star.c_str(), inclusive, 0, d));
                walked = walk.Range(a.c_str(), star.c_str(), inclusive);
                if (Cmp(a, stem, uint16_t(stem.size())) <= 0)
                    filtered = between(&a, &stem, uint16_t(stem.size()));
                else
                    filtered = between(&stem, &a, 0xFFFF);
                break;
            }
            default: {
                std::string pattern = a.substr(0, 12);
                pattern[rng() % pattern.size()] = '?';
                if (rng() % 2)
                    pattern.insert(rng() % (pattern.size() + 1), "*");
                const uint16_t errors = uint16_t(rng() % 3);
                what = "pattern " + pattern + " errors " + std::to_string(errors);
                got = Take(QardoSearchPattern(t, pattern.c_str(), 0, errors, d));
                walked = walk.Pattern(pattern, errors);
                const size_t wild = pattern.find_first_of("*?");
                const std::string literal = pattern.substr(0, wild);
                prefixSearch = wild == pattern.size() - 1 && pattern[wild] == '*';
                filtered = prefixSearch ? prefixOf(literal) : PatternFilter(order, pattern, errors);
                break;
            }
            }
            const bool filtersApply = prefixSearch ? prefixFilterApplies : filterApplies;
            const bool same = got == walked && (!filtersApply || got == *filtered);
            if (!same) {
                ++failures;
                ADD_FAILURE() << what << ": answered " << got.records.size() << " records (status "
                              << got.status << "), the walk " << walked.records.size()
                              << " (status " << walked.status << "), the filter "
                              << filtered->records.size();
            }
        }
    }
};

constexpr int kSearchesPerPhase = 64;

void RunTable(uint32_t seed, uint8_t keyType, const Replacement& with) {
    SCOPED_TRACE(std::string(keyType == QARDO_KEY_INTEGER ? "integer" : "text") + " keys, seed " +
                 std::to_string(seed) + ", " + with.name);
    Fixture f(seed, keyType);
    ASSERT_TRUE(f.log->ok());
    const uint32_t records = 160 + f.rng() % 200;
    ASSERT_TRUE(AddEmptyRecords(*f.log, records));
    for (uint32_t r = 0; r < records; ++r) {
        std::vector<std::string> mine;
        for (int n = 1 + int(f.rng() % 2); n > 0; --n) {
            std::string k = f.NewKey();
            if (std::find(mine.begin(), mine.end(), k) == mine.end()) {
                mine.push_back(k);
                f.Note(k, r);
            }
        }
        f.perRecord.push_back(mine);
    }
    ASSERT_NO_FATAL_FAILURE(f.Build(true));
    f.Search("built", kSearchesPerPhase, true);
    // Summaries are snapshots: the keys added later are not in them.
    const bool noSummaries = f.maxPrefix == 0;
    ASSERT_NO_FATAL_FAILURE(f.AddRecords(records / 3));
    f.Search("keys added", kSearchesPerPhase, noSummaries);
    ASSERT_NO_FATAL_FAILURE(f.Reopen());
    f.Search("opened again", kSearchesPerPhase, noSummaries);
    ASSERT_NO_FATAL_FAILURE(f.Replace(with));
    f.Search("collation replaced", kSearchesPerPhase, noSummaries && with.ordersAsTheDefault);
    ASSERT_NO_FATAL_FAILURE(f.AddRecords(records / 4));
    f.Search("keys added under it", kSearchesPerPhase, noSummaries && with.ordersAsTheDefault);
    ASSERT_NO_FATAL_FAILURE(f.Build(false));
    f.Search("built again under it", kSearchesPerPhase, with.isAnOrder);
}

} // namespace

TEST(QardoIndexDifferential, TextKeysAnswerAsTheWalkAndTheFilter) {
    uint32_t seed = 5301;
    for (const Replacement& with : Replacements())
        RunTable(seed++, QARDO_KEY_TEXT, with);
}

TEST(QardoIndexDifferential, IntegerKeysAnswerAsTheWalkAndTheFilter) {
    uint32_t seed = 5401;
    for (const Replacement& with : Replacements())
        RunTable(seed++, QARDO_KEY_INTEGER, with);
}
