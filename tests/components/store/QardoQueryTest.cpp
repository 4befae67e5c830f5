// Record lists and query nodes: the stored codes byte for byte, and query trees against a plain
// set computation of the same records.
#include "StoreTestSupport.h"
#include "TempDir.h"

#include "components/store/QardoObject.h"
#include "components/store/QardoQuery.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

using namespace storetest;

namespace {

using Records = std::vector<uint32_t>;
using Bytes = std::vector<uint8_t>;

// One stored page of a record list, decoded big-endian from fixed offsets: first and last record
// at 0 and 4, next and previous page ids at 8 and 12, pins at 16, code length at 18 and the codes
// from 20.
struct Page {
    uint32_t first, last, next, prev;
    uint16_t pins;
    Bytes codes;
    // The object's size less 21, as Pages computes it, compared with each page's code count.
    uint32_t capacity;
};

// The stored pages of list `id`, read through the object layer.
std::vector<Page> Pages(void* db, uint32_t id) {
    std::vector<Page> pages;
    // The list's header object holds the first page's id at offset 8; it is released with 0
    // because it was only read, whereas the damage step further down releases with 1 after
    // writing.
    unsigned char* header = QardoLockObject(id, db);
    if (!header)
        return pages;
    uint32_t pageId = GetBE32(header + 8);
    QardoReleaseObject(header, 0, db);
    // Follows next ids until one is 0; the limit of 1000 pages ends the walk if a damaged chain
    // loops.
    while (pageId && pages.size() < 1000) {
        unsigned char* p = QardoLockObject(pageId, db);
        if (!p)
            break;
        // The code bytes are copied out before the release, because the pointer may not stay valid
        // once the object is unlocked.
        Page page{GetBE32(p),
                  GetBE32(p + 4),
                  GetBE32(p + 8),
                  GetBE32(p + 12),
                  GetBE16(p + 16),
                  Bytes(p + 20, p + 20 + GetBE16(p + 18)),
                  uint32_t(QardoGetObjectSize(p) - 21)};
        QardoReleaseObject(p, 0, db);
        pages.push_back(page);
        pageId = page.next;
    }
    return pages;
}

// A list of the records, made, filled and freed: its id.
uint32_t MakeList(const OpenLog& log, const Records& records, uint16_t capacity = 0) {
    // Creates the list through a node, appends each record expecting success, then frees the node;
    // the stored list outlives it and is opened again by id. Returns 0 if creation failed.
    uint32_t id = 0;
    QardoQueryNode* n = QardoCreateRecordList(&id, capacity, log.table, log.db());
    if (!n)
        return 0;
    for (uint32_t r : records)
        EXPECT_EQ(QardoAppendRecord(r, n, log.db()), 0) << r;
    QardoFreeNode(n, log.db());
    return id;
}

// Every run of a node, checked to be increasing and maximal.
std::vector<std::pair<uint32_t, uint32_t>> Runs(QardoQueryNode* n, void* db) {
    // Asks for runs from QardoFirstRun, then QardoNextRun until the code is non-zero, passing
    // kQardoNoRecord where a minimum record can go.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    uint32_t from = 0, to = 0;
    for (int16_t rc = QardoFirstRun(n, &from, &to, kQardoNoRecord, db); rc == 0;
         rc = QardoNextRun(n, &from, &to, kQardoNoRecord, db)) {
        EXPECT_LE(from, to);
        if (!runs.empty()) {
            // Adjacent runs must have been merged: runs {1,2} then {3,4} fail here, which is why
            // "OR touching" expects the single run {1,4}.
            EXPECT_GT(from, runs.back().second + 1) << "runs must be maximal and increasing";
        }
        runs.emplace_back(from, to);
        // Stops a node that never reports an end from looping forever.
        if (runs.size() > 100000)
            break;
    }
    return runs;
}

// Runs are inclusive at both ends: {{2,3},{9,9}} expands to 2, 3, 9.
Records Expand(const std::vector<std::pair<uint32_t, uint32_t>>& runs) {
    Records out;
    for (auto [from, to] : runs)
        for (uint32_t r = from; r <= to; ++r)
            out.push_back(r);
    return out;
}

// Creates and closes n empty records; with 5 records the all-node below yields the run 0 to 4, so
// numbering starts at 0.
void AddRecords(const OpenLog& log, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t number = 0;
        QardoRecord* r = QardoNewRecord(log.table, &number, log.db());
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(QardoCloseRecord(r, 1, log.table, log.db()), 0);
    }
}

} // namespace

// Each case fits one page, so its codes are compared byte for byte with the stored code area;
// every list here is created with capacity 0 and gets a 43-byte first page.
TEST(QardoRecordList, CodesAsStored) {
    struct Case {
        const char* name;
        Records records;
        uint32_t first, last;
        Bytes codes;
    } cases[] = {
        {"runs and gaps", {5, 6, 7, 9, 12, 13}, 5, 13, {0x03, 0x41, 0x02, 0x02}},
        {"one record", {42}, 42, 42, {0x01}},
        {"63 in one byte",
         [] {
             Records r;
             for (uint32_t i = 0; i < 63; ++i)
                 r.push_back(i);
             return r;
         }(),
         0,
         62,
         {0x3F}},
        {"64 in two bytes",
         [] {
             Records r;
             for (uint32_t i = 0; i < 64; ++i)
                 r.push_back(i);
             return r;
         }(),
         0,
         63,
         {0x80, 0x40}},
        {"three-byte gap", {0, 100000}, 0, 100000, {0x01, 0xC6, 0x8D, 0x1F}},
        {"gap then run", {1, 3, 4, 5}, 1, 5, {0x01, 0x01, 0x03}},
        {"repeat kept once", {10, 10, 11}, 10, 11, {0x02}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kxtest::TempDir dir;
        OpenLog log(dir.str() + "l.vol", "");
        ASSERT_TRUE(log.ok());
        uint32_t id = MakeList(log, c.records);
        ASSERT_NE(id, 0u);
        auto pages = Pages(log.db(), id);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].first, c.first);
        EXPECT_EQ(pages[0].last, c.last);
        EXPECT_EQ(pages[0].codes, c.codes);
        EXPECT_EQ(pages[0].pins, 0) << "the stored page keeps 0 in its pin field";
        EXPECT_EQ(pages[0].capacity, 43u);
        // Header: count and highest record as appended.
        unsigned char* h = QardoLockObject(id, log.db());
        ASSERT_NE(h, nullptr);
        // The header's count counts distinct records: {10, 10, 11} stores 2, while the highest
        // record stays the last one appended.
        EXPECT_EQ(GetBE32(h), std::set<uint32_t>(c.records.begin(), c.records.end()).size());
        EXPECT_EQ(GetBE32(h + 4), c.records.back());
        QardoReleaseObject(h, 0, log.db());
    }
}

// 1000 even records, 0 to 1998, leave a gap before every record, which forces the list over
// several pages.
TEST(QardoRecordList, FullPagesChainWithGrowingCapacity) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "l.vol", "");
    ASSERT_TRUE(log.ok());
    Records even;
    for (uint32_t r = 0; r < 2000; r += 2)
        even.push_back(r);
    uint32_t id = MakeList(log, even);
    auto pages = Pages(log.db(), id);
    ASSERT_GE(pages.size(), 5u);
    // One run code and 38 flagged gaps fill the first page.
    EXPECT_EQ(pages[0].codes.size(), 39u);
    // 39 records fill the first page, 0, 2, ... 76, so the second page begins at 78.
    EXPECT_EQ(pages[0].last, 76u);
    EXPECT_EQ(pages[1].first, 78u);
    // Page capacity doubles from 43 to 86 to 172, then stops at 232 instead of reaching 344.
    const uint32_t capacities[] = {43, 86, 172, 232, 232};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(pages[i].capacity, capacities[i]) << i;
    for (size_t i = 1; i < pages.size(); ++i) {
        // Consecutive pages are contiguous in record order: with only even records, each page
        // starts 2 past the previous page's last record.
        EXPECT_EQ(pages[i].first, pages[i - 1].last + 2);
        EXPECT_LE(pages[i].codes.size(), pages[i].capacity);
    }
    // The list reads back whole, and the previous-page ids chain backwards.
    QardoQueryNode* n = QardoOpenRecordList(id, log.table, log.db());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(QardoCountRecords(n, log.db()), even.size());
    EXPECT_EQ(Expand(Runs(n, log.db())), even);
    // A minimum passes over whole pages.
    uint32_t from = 0, to = 0;
    // With a minimum of 1500 the first run returned starts after 1000 but no later than 1500, so
    // earlier pages are skipped whole while the page holding 1500 may start below it.
    ASSERT_EQ(QardoFirstRun(n, &from, &to, 1500, log.db()), 0);
    EXPECT_GT(from, 1000u);
    EXPECT_LE(from, 1500u);
    QardoFreeNode(n, log.db());
    // Freeing the opened list must give back its only node slot.
    EXPECT_EQ(QardoNodesInUse(log.db()), 0);
}

TEST(QardoRecordList, AppendRulesAndSlots) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "l.vol", "");
    ASSERT_TRUE(log.ok());
    uint32_t id = 0;
    QardoQueryNode* n = QardoCreateRecordList(&id, 0, log.table, log.db());
    ASSERT_NE(n, nullptr);
    // Appending the same record twice is accepted and stored once, but going below the last record
    // fails with QARDO_E_ORDER, hence the count of 1.
    EXPECT_EQ(QardoAppendRecord(10, n, log.db()), 0);
    EXPECT_EQ(QardoAppendRecord(10, n, log.db()), 0);
    EXPECT_EQ(QardoAppendRecord(9, n, log.db()), QARDO_E_ORDER);
    EXPECT_EQ(QardoCountRecords(n, log.db()), 1u);
    // A second open of a list in use is refused: its header is locked.
    EXPECT_EQ(QardoOpenRecordList(id, log.table, log.db()), nullptr);
    EXPECT_EQ(QardoGetLastError(log.db()), QARDO_E_ALREADY_LOCKED);
    QardoFreeNode(n, log.db());
    // A null node is not freed, but it sets QARDO_E_NULL as the last error.
    QardoFreeNode(nullptr, log.db());
    EXPECT_EQ(QardoGetLastError(log.db()), QARDO_E_NULL);

    // In-memory nodes take no records.
    QardoQueryNode* single = QardoNewSingleNode(3, log.table, log.db());
    // A single node exists only in memory, so appending to it returns QARDO_E_READ_ONLY.
    EXPECT_EQ(QardoAppendRecord(4, single, log.db()), QARDO_E_READ_ONLY);
    QardoFreeNode(single, log.db());

    // 377 slots: the 378th node is refused, and a freed slot serves again.
    std::vector<QardoQueryNode*> nodes;
    for (int i = 0; i < 377; ++i) {
        nodes.push_back(QardoNewEmptyNode(log.table, log.db()));
        ASSERT_NE(nodes.back(), nullptr) << i;
    }
    EXPECT_EQ(QardoNodesInUse(log.db()), 377);
    // With all 377 slots taken, both a stored list and an all-node are refused, since each needs a
    // node slot.
    EXPECT_EQ(QardoCreateRecordList(&id, 0, log.table, log.db()), nullptr);
    EXPECT_EQ(QardoNewAllNode(log.table, log.db()), nullptr);
    QardoFreeNode(nodes[100], log.db());
    // The freed slot at index 100 is handed out again, at the same address.
    QardoQueryNode* again = QardoNewAllNode(log.table, log.db());
    EXPECT_EQ(again, nodes[100]);
    nodes[100] = again;
    for (QardoQueryNode* node : nodes)
        QardoFreeNode(node, log.db());
    EXPECT_EQ(QardoNodesInUse(log.db()), 0);
}

TEST(QardoRecordList, ListsSurviveReopenAndDamageIsRefused) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "l.vol";
    // The gaps after 51, 2 and 70002 differ greatly in size, yet all records still fit on one
    // page, so the stored list is read back after the volume is closed and opened again.
    Records records{0, 1, 2, 50, 51, 70000, 70001, 70002, 4000000};
    uint32_t id = 0;
    {
        OpenLog log(path, "");
        ASSERT_TRUE(log.ok());
        id = MakeList(log, records);
    }
    OpenLog log(path, "");
    ASSERT_TRUE(log.ok());
    QardoQueryNode* n = QardoOpenRecordList(id, log.table, log.db());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Expand(Runs(n, log.db())), records);
    // Appending continues where the stored list ended.
    EXPECT_EQ(QardoAppendRecord(4000001, n, log.db()), 0);
    EXPECT_EQ(QardoAppendRecord(5, n, log.db()), QARDO_E_ORDER);
    QardoFreeNode(n, log.db());

    // A code area that claims more bytes than its page holds is refused, not read past.
    auto pages = Pages(log.db(), id);
    ASSERT_EQ(pages.size(), 1u);
    unsigned char* h = QardoLockObject(id, log.db());
    uint32_t pageId = GetBE32(h + 8);
    QardoReleaseObject(h, 0, log.db());
    unsigned char* p = QardoLockObject(pageId, log.db());
    ASSERT_NE(p, nullptr);
    // Writes a code length of 400 into the page and releases it with 1 so that the change is kept.
    PutBE16(p + 18, 400);
    QardoReleaseObject(p, 1, log.db());
    // Opening still succeeds, since only the header is read; the bad length shows up as
    // QARDO_E_CHECKSUM on the first read of runs and on the next append.
    n = QardoOpenRecordList(id, log.table, log.db());
    ASSERT_NE(n, nullptr);
    uint32_t from = 0, to = 0;
    EXPECT_EQ(QardoFirstRun(n, &from, &to, kQardoNoRecord, log.db()), QARDO_E_CHECKSUM);
    EXPECT_EQ(QardoAppendRecord(5000000, n, log.db()), QARDO_E_CHECKSUM);
    QardoFreeNode(n, log.db());
    // A header id that points at no list is refused.
    EXPECT_EQ(QardoOpenRecordList(pageId, log.table, log.db()), nullptr);
    EXPECT_EQ(QardoNodesInUse(log.db()), 0);
}

// The table holds records 0 to 4, so NOT yields the complement within that range, and NOT of all
// is empty.
TEST(QardoQueryNodes, OperatorCases) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "q.vol", "");
    ASSERT_TRUE(log.ok());
    AddRecords(log, 5);
    void* db = log.db();
    // Stores the records as a list and opens it as a node in one step.
    auto list = [&](const Records& r) {
        return QardoOpenRecordList(MakeList(log, r), log.table, db);
    };
    using Run = std::pair<uint32_t, uint32_t>;
    struct Case {
        const char* name;
        std::function<QardoQueryNode*()> make;
        std::vector<Run> runs;
    } cases[] = {
        {"NOT of empty",
         [&] { return QardoNewOperatorNode(list({}), nullptr, QARDO_NODE_NOT, 1, db); },
         {{0, 4}}},
        {"NOT of 0,1,3",
         [&] {
             return QardoNewOperatorNode(list({0, 1, 3}), nullptr, QARDO_NODE_NOT, 1, db);
         },
         {{2, 2}, {4, 4}}},
        {"NOT of 2",
         [&] { return QardoNewOperatorNode(list({2}), nullptr, QARDO_NODE_NOT, 1, db); },
         {{0, 1}, {3, 4}}},
        {"NOT of all",
         [&] {
             return QardoNewOperatorNode(QardoNewAllNode(log.table, db), nullptr, QARDO_NODE_NOT, 1,
                                         db);
         },
         {}},
        {"OR touching",
         [&] {
             return QardoNewOperatorNode(list({1, 2}), list({3, 4}), QARDO_NODE_OR, 1, db);
         },
         {{1, 4}}},
        {"AND overlap",
         [&] {
             Records a, b;
             for (uint32_t i = 1; i <= 10; ++i)
                 a.push_back(i);
             for (uint32_t i = 5; i <= 20; ++i)
                 b.push_back(i);
             return QardoNewOperatorNode(list(a), list(b), QARDO_NODE_AND, 1, db);
         },
         {{5, 10}}},
        {"single", [&] { return QardoNewSingleNode(7, log.table, db); }, {{7, 7}}},
        {"all", [&] { return QardoNewAllNode(log.table, db); }, {{0, 4}}},
        {"empty", [&] { return QardoNewEmptyNode(log.table, db); }, {}},
        {"reference",
         [&] {
             return QardoNewOperatorNode(list({2, 3, 9}), nullptr, QARDO_NODE_LIST, 1, db);
         },
         {{2, 3}, {9, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QardoQueryNode* n = c.make();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(Runs(n, db), c.runs);
        QardoFreeNode(n, db);
        EXPECT_EQ(QardoNodesInUse(db), 0) << "owned operands go with their parent";
    }
    // Reserved operators answer -1019.
    QardoQueryNode* a = QardoNewAllNode(log.table, db);
    // Operator code 3 builds a node, but reading it returns QARDO_E_QUERY.
    QardoQueryNode* reserved = QardoNewOperatorNode(a, QardoNewAllNode(log.table, db), 3, 1, db);
    uint32_t from, to;
    EXPECT_EQ(QardoFirstRun(reserved, &from, &to, kQardoNoRecord, db), QARDO_E_QUERY);
    QardoFreeNode(reserved, db);
}

TEST(QardoQueryNodes, RecordCursor) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "c.vol", "");
    ASSERT_TRUE(log.ok());
    void* db = log.db();
    QardoQueryNode* single = QardoNewSingleNode(7, log.table, db);
    // On a single node the cursor yields 7 once; the next step returns kQardoNoRecord and sets
    // QARDO_E_END.
    EXPECT_EQ(QardoFirstRecord(single, db), 7u);
    EXPECT_EQ(QardoNextRecord(single, db), kQardoNoRecord);
    EXPECT_EQ(QardoGetLastError(db), QARDO_E_END);
    EXPECT_EQ(QardoRecordAt(single, 0, db), 7u);
    EXPECT_EQ(QardoRecordAt(single, 1, db), kQardoNoRecord);
    QardoFreeNode(single, db);

    // The list {2,3,4,8,9} forms two runs, {2,4} and {8,9}.
    QardoQueryNode* n = QardoOpenRecordList(MakeList(log, {2, 3, 4, 8, 9}), log.table, db);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(QardoFirstRecord(n, db), 2u);
    EXPECT_EQ(QardoNextRecord(n, db), 3u);
    EXPECT_EQ(QardoPrevRecord(n, db), 2u);
    EXPECT_EQ(QardoNextRecord(n, db), 3u);
    EXPECT_EQ(QardoNextRecord(n, db), 4u);
    EXPECT_EQ(QardoNextRecord(n, db), 8u);
    // Previous at the first record of the second run does not step back into the first run.
    EXPECT_EQ(QardoPrevRecord(n, db), kQardoNoRecord);
    EXPECT_EQ(QardoGetLastError(db), QARDO_E_QUERY);
    // Indexing counts records across runs: index 4 is 9 and index 2 is 4.
    EXPECT_EQ(QardoRecordAt(n, 4, db), 9u);
    EXPECT_EQ(QardoRecordAt(n, 2, db), 4u);
    // After the failed step back and the two indexed reads, the next step yields 8 again, not 9.
    EXPECT_EQ(QardoNextRecord(n, db), 8u);
    // Index 5 lies past the fifth record, so it returns kQardoNoRecord and sets QARDO_E_END.
    EXPECT_EQ(QardoRecordAt(n, 5, db), kQardoNoRecord);
    EXPECT_EQ(QardoGetLastError(db), QARDO_E_END);
    QardoFreeNode(n, db);
    // A null node returns kQardoNoRecord and records QARDO_E_NULL.
    EXPECT_EQ(QardoFirstRecord(nullptr, db), kQardoNoRecord);
    EXPECT_EQ(QardoGetLastError(db), QARDO_E_NULL);
}

// Random trees of AND, OR and NOT over random lists, compared with set arithmetic.
TEST(QardoQueryNodes, RandomTreesMatchSetArithmetic) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "r.vol", "");
    ASSERT_TRUE(log.ok());
    constexpr uint32_t kRecords = 300;
    AddRecords(log, kRecords);
    void* db = log.db();
    // Each seed fixes the random stream, so a failing tree can be rebuilt from the seed shown by
    // the trace.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::function<QardoQueryNode*(int, std::set<uint32_t>&)> build =
            [&](int depth, std::set<uint32_t>& out) -> QardoQueryNode* {
            // At depth 0 only leaves are drawn (choices 0 to 3); otherwise choice 4 is NOT, 5 and
            // 7 are AND, and 6 falls through to OR.
            int choice = depth == 0 ? int(rng() % 4) : int(rng() % 8);
            if (choice <= 1) {
                // Dense or sparse random list, records beyond the table included.
                double p = (rng() % 2) ? 0.7 : 0.08;
                Records r;
                std::bernoulli_distribution take(p);
                // Lists reach 20 records past the table; the expected NOT set ranges only over 0
                // to kRecords-1, so records outside the table must never come out of a NOT.
                for (uint32_t i = 0; i < kRecords + 20; ++i)
                    if (take(rng))
                        r.push_back(i);
                out.insert(r.begin(), r.end());
                return QardoOpenRecordList(MakeList(log, r), log.table, db);
            }
            if (choice == 2) {
                uint32_t r = rng() % kRecords;
                out.insert(r);
                return QardoNewSingleNode(r, log.table, db);
            }
            if (choice == 3) {
                // The empty node leaves `out` unchanged, while the all-node adds every record of
                // the table.
                if (rng() % 2)
                    return QardoNewEmptyNode(log.table, db);
                for (uint32_t i = 0; i < kRecords; ++i)
                    out.insert(i);
                return QardoNewAllNode(log.table, db);
            }
            std::set<uint32_t> a, b;
            // The left operand is built before the right one, and each set is filled from the same
            // random draws as its node, so the tree and the expected set cannot drift apart.
            QardoQueryNode* left = build(depth - 1, a);
            if (choice == 4) {
                for (uint32_t i = 0; i < kRecords; ++i)
                    if (!a.count(i))
                        out.insert(i);
                return QardoNewOperatorNode(left, nullptr, QARDO_NODE_NOT, 1, db);
            }
            QardoQueryNode* right = build(depth - 1, b);
            if (choice == 5 || choice == 7) {
                for (uint32_t i : a)
                    if (b.count(i))
                        out.insert(i);
                return QardoNewOperatorNode(left, right, QARDO_NODE_AND, 1, db);
            }
            // OR's expected set is the union of its two operands' sets.
            out = a;
            out.insert(b.begin(), b.end());
            return QardoNewOperatorNode(left, right, QARDO_NODE_OR, 1, db);
        };
        std::set<uint32_t> expected;
        // Depth 4 gives trees of at most five levels, with leaves at every level.
        QardoQueryNode* root = build(4, expected);
        ASSERT_NE(root, nullptr);
        Records got = Expand(Runs(root, db));
        EXPECT_EQ(got, Records(expected.begin(), expected.end()));
        // Counting must agree with the size of the expanded runs, not only the runs themselves.
        EXPECT_EQ(QardoCountRecords(root, db), expected.size());
        // The cursor walks the same records.
        Records walked;
        for (uint32_t r = QardoFirstRecord(root, db); r != kQardoNoRecord;
             r = QardoNextRecord(root, db))
            walked.push_back(r);
        EXPECT_EQ(walked, got);
        QardoFreeNode(root, db);
        // Asserts, rather than expects, so that a leaked node slot stops the test before later
        // seeds run out of slots.
        ASSERT_EQ(QardoNodesInUse(db), 0);
    }
}
