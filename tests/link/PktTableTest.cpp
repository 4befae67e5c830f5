/*
 * Tests the packet slot table on a clock the fixture controls. Each test starts with a table of 5
 * slots whose time-out, as the time-out test shows, is 5000 ms. Fill takes a free slot and marks
 * it filled with a 16-byte data frame of the given id. The cases cover the free count through
 * fill, send and free, id order across the wrap, the exact time-out boundary, reset, and refusals
 * without a table.
 */
#include "link/PktTable.h"
#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

namespace {

class PktTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMonotonicClock([this] { return now; });
        ASSERT_EQ(PktTable_Create(5, 1024, 5.0), 5);
    }
    void TearDown() override {
        PktTable_Destroy();
        platform::SetMonotonicClock({});
    }
    int Fill(uint16_t id) {
        int i = PktTable_FindFree();
        EXPECT_GE(i, 0);
        EXPECT_EQ(PktTable_MarkFilled(i, 16, PKT_KIND_DATA, id), 1);
        return i;
    }
    uint64_t now = 100000;
};

TEST_F(PktTableTest, CreateRefusesASecondTable) {
    // The refused call leaves the first table as it was.
    EXPECT_EQ(PktTable_Create(5, 1024, 5.0), -1);
    EXPECT_EQ(PktTable_FreeCount(), 5);
}

TEST_F(PktTableTest, SlotsCycleAndTheFreeCountFollows) {
    int a = Fill(1), b = Fill(2);
    EXPECT_NE(a, b);
    EXPECT_EQ(PktTable_FreeCount(), 3);
    EXPECT_EQ(PktTable_MarkSent(a), 1);
    EXPECT_EQ(PktTable_FindSentById(1), a);
    EXPECT_EQ(PktTable_FindSentById(2), -1); // filled, not sent
    EXPECT_EQ(PktTable_FindById(2), b);
    EXPECT_EQ(PktTable_Free(a), 1);
    EXPECT_EQ(PktTable_Free(a), 1); // freeing twice does not count twice
    EXPECT_EQ(PktTable_FreeCount(), 4);
    EXPECT_EQ(PktTable_FindById(0), -1); // a free slot carries id 0 but holds no frame
    PktSlot* s = PktTable_Slot(a);
    EXPECT_EQ(s->id, 0);
    EXPECT_EQ(s->length, 0);
    // Index 5 lies past the last of 5 slots, 0 to 4.
    EXPECT_EQ(PktTable_SetCurrent(5), -1);
    EXPECT_EQ(PktTable_MarkSent(7), -1);
}

TEST_F(PktTableTest, OldestFollowsSendingOrderAcrossTheWrap) {
    struct Case {
        int32_t modulus;
        uint16_t ids[3];
        uint16_t oldest;
    };
    // With modulus 256, id 3 follows 255 and so was sent after 250 and 254, leaving 250 the
    // oldest; 65534 likewise precedes 0 and 1 under 65536.
    const Case cases[] = {
        {256, {3, 250, 254}, 250},
        {256, {20, 12, 15}, 12},
        {65536, {1, 65534, 0}, 65534},
        {65536, {300, 250, 301}, 250},
    };
    for (const auto& c : cases) {
        PktTable_Reset();
        PktTable_SetIdModulus(c.modulus);
        int slots[3];
        for (int i = 0; i < 3; ++i)
            slots[i] = Fill(c.ids[i]);
        int oldest = PktTable_FindOldestFilled();
        ASSERT_GE(oldest, 0);
        EXPECT_EQ(PktTable_GetId(oldest), c.oldest);
        // The table's current slot must be the oldest filled one, not the last filled.
        EXPECT_EQ(PktTable_CurrentIndex(), oldest);
        // Nothing is sent yet, so both sent-side lookups give -1.
        EXPECT_EQ(PktTable_FindOldestSent(), -1);
        EXPECT_EQ(PktTable_LowestSentId(), -1);
        for (int s : slots)
            PktTable_MarkSent(s);
        EXPECT_EQ(PktTable_LowestSentId(), c.oldest);
    }
}

TEST_F(PktTableTest, TimedOutTakesASlotSentExactlyTheTimeOutAgo) {
    int a = Fill(1);
    PktTable_MarkSent(a);
    now += 4999;
    EXPECT_EQ(PktTable_FindTimedOut(), -1);
    // At 5000 ms after sending, the slot counts as timed out; at 4999 ms it does not.
    now += 1;
    EXPECT_EQ(PktTable_FindTimedOut(), a);
}

TEST_F(PktTableTest, ResetClearsEverySlot) {
    int a = Fill(4);
    PktTable_MarkSent(a);
    PktTable_AddRetries(a, 3);
    PktTable_Slot(a)->buffer[10] = 0x55;
    Fill(5);
    ASSERT_EQ(PktTable_Reset(), 1);
    EXPECT_EQ(PktTable_FreeCount(), 5);
    for (int i = 0; i < 5; ++i) {
        const PktSlot* s = PktTable_Slot(i);
        EXPECT_EQ(s->state, PKT_FREE);
        EXPECT_EQ(s->retries, 0);
        EXPECT_EQ(s->id, 0);
        // Reset also zeroes buffer contents, not only the slot state.
        EXPECT_EQ(s->buffer[10], 0);
    }
    // After reset, the search for a free slot starts again at slot 0.
    EXPECT_EQ(PktTable_FindFree(), 0);
}

// No fixture here, so no table exists and every call refuses.
TEST(PktTableLifecycle, OperationsWithoutATableRefuse) {
    EXPECT_EQ(PktTable_Destroy(), -1);
    EXPECT_EQ(PktTable_Reset(), -1);
    EXPECT_EQ(PktTable_FindFree(), -1);
    EXPECT_EQ(PktTable_Slot(0), nullptr);
}

} // namespace
