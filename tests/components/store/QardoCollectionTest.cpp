// Persistent collections: pages, page lists, walking, and reopening.
#include "StoreTestSupport.h"
#include "TempDir.h"

#include "components/store/QardoBlock.h"
#include "components/store/QardoObject.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

using namespace storetest;

namespace {

// A 28-byte object is reserved on a record-list page, and the collection is created at that id; on
// either failure nullptr comes back.
QardoCollection* Create(void* db, uint16_t elementSize, bool pageList, uint32_t* id) {
    if (QardoFindSpace(id, 28, qardo::kKindRecordListPage, 0, db) != 0)
        return nullptr;
    return QardoCreateCollection(*id, elementSize, qardo::kKindRecordListPage, pageList, db);
}

// The index is preset to 0xFFFFFFFF, so a call that never sets it fails the check. The element is
// written big-endian and released with flag 1, while reads release with 0.
bool Append(void* db, QardoCollection* c, uint32_t value, uint32_t expectedIndex) {
    uint32_t index = 0xFFFFFFFF;
    unsigned char* e = QardoAppendElement(c, &index, db);
    if (!e)
        return false;
    PutBE32(e, value);
    QardoReleaseElement(e, 1, db);
    return index == expectedIndex;
}

// 0xFFFFFFFF marks a missing element; the stored values are multiples of 7 far below it, so they
// never clash.
uint32_t Value(void* db, QardoCollection* c, uint32_t index) {
    unsigned char* e = QardoGetElement(c, index, db);
    if (!e)
        return 0xFFFFFFFF;
    uint32_t v = GetBE32(e);
    QardoReleaseElement(e, 0, db);
    return v;
}

} // namespace

// With 4-byte elements a page holds 499 of them (indexes 0 to 498), so 1600 elements need four
// pages (3 × 499 = 1497 < 1600). Both layouts, with and without a page list, must behave the same.
TEST(QardoCollection, ElementsFillPagesOf499AndSurviveReopen) {
    for (bool pageList : {true, false}) {
        SCOPED_TRACE(pageList ? "with page list" : "without page list");
        kxtest::TempDir dir;
        std::string path = dir.str() + "c.vol";
        uint32_t id = 0;
        constexpr uint32_t kCount = 1600; // four pages
        {
            OpenLog log(path, "");
            ASSERT_TRUE(log.ok());
            QardoCollection* c = Create(log.db(), 4, pageList, &id);
            ASSERT_NE(c, nullptr);
            for (uint32_t i = 0; i < 499; ++i)
                ASSERT_TRUE(Append(log.db(), c, i * 7, i));
            // Reading past the element count yields nullptr, even where the page has room.
            EXPECT_EQ(QardoGetElement(c, 499, log.db()), nullptr);
            ASSERT_TRUE(Append(log.db(), c, 499 * 7, 499)); // starts the second page
            EXPECT_EQ(Value(log.db(), c, 499), 499u * 7);
            EXPECT_EQ(QardoGetElement(c, 500, log.db()), nullptr);
            for (uint32_t i = 500; i < kCount; ++i)
                ASSERT_TRUE(Append(log.db(), c, i * 7, i));
            // Closing with 1 and reopening in a fresh OpenLog shows that count, element size and
            // values were persisted.
            EXPECT_EQ(QardoCloseCollection(c, 1, log.db()), 0);
        }
        OpenLog log(path, "");
        ASSERT_TRUE(log.ok());
        QardoCollection* c = QardoOpenCollection(id, log.db());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(QardoGetElementCount(c), kCount);
        EXPECT_EQ(QardoGetElementSize(c), 4);
        for (uint32_t i : {0u, 1u, 498u, 499u, 500u, 998u, 1000u, 1500u, kCount - 1})
            EXPECT_EQ(Value(log.db(), c, i), i * 7) << i;
        EXPECT_EQ(QardoGetElement(c, kCount, log.db()), nullptr);

        // Walking across page boundaries both ways.
        unsigned char* e = QardoGetElement(c, 497, log.db());
        std::vector<uint32_t> walked;
        // Each element is released only after the next one is fetched from it.
        for (int step = 0; step < 4 && e; ++step) {
            walked.push_back(GetBE32(e));
            unsigned char* next = QardoNextElement(c, e, log.db());
            QardoReleaseElement(e, 0, log.db());
            e = next;
        }
        EXPECT_EQ(walked, (std::vector<uint32_t>{497 * 7, 498 * 7, 499 * 7, 500 * 7}));
        // The loop advanced once more after pushing 500 × 7, so e now holds element 501, and two
        // steps back reach 500 and then 499.
        unsigned char* back = QardoPrevElement(c, e, log.db());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(GetBE32(back), 500u * 7);
        unsigned char* across = QardoPrevElement(c, back, log.db());
        ASSERT_NE(across, nullptr);
        EXPECT_EQ(GetBE32(across), 499u * 7);
        // The three elements were held at the same time and are released together.
        for (unsigned char* p : {e, back, across})
            QardoReleaseElement(p, 0, log.db());
        unsigned char* last = QardoLastElement(c, log.db());
        ASSERT_NE(last, nullptr);
        // Next from the last element and previous from the first both yield nullptr.
        EXPECT_EQ(QardoNextElement(c, last, log.db()), nullptr);
        QardoReleaseElement(last, 0, log.db());
        unsigned char* first = QardoFirstElement(c, log.db());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(QardoPrevElement(c, first, log.db()), nullptr);
        QardoReleaseElement(first, 0, log.db());
        EXPECT_EQ(QardoCloseCollection(c, 0, log.db()), 0);
    }
}

TEST(QardoCollection, ElementSizesFrom1To1999) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "sizes.vol", "");
    ASSERT_TRUE(log.ok());
    uint32_t id;
    // Element sizes of 0 and 2000 are refused, while 1999 is accepted.
    EXPECT_EQ(Create(log.db(), 0, false, &id), nullptr);
    EXPECT_EQ(Create(log.db(), 2000, false, &id), nullptr);
    QardoCollection* c = Create(log.db(), 1999, true, &id);
    ASSERT_NE(c, nullptr);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(Append(log.db(), c, i + 1, i)); // one element per page
    EXPECT_EQ(Value(log.db(), c, 2), 3u);
    EXPECT_EQ(QardoCloseCollection(c, 1, log.db()), 0);
    // An object that is no collection does not open as one.
    EXPECT_EQ(QardoOpenCollection(qardo::MakeId(qardo::BlockOfId(id), 2012), log.db()), nullptr);
}
