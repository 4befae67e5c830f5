// The store's memory pool, string and exception.
#include "components/store/QLExcept.h"
#include "components/store/QLString.h"
#include "components/store/QardoPool.h"
#include "components/store/QardoStatus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Nine allocations of 100 bytes: the in-use count climbs 1 to 8 and then stays at 8 for the ninth,
// so the pool holds eight buffers and the ninth block comes from the heap.
TEST(QardoPool, EightPoolBuffersThenTheHeap) {
    QardoFreePool();
    std::vector<void*> blocks;
    for (int i = 0; i < 9; ++i) {
        blocks.push_back(QardoAllocSized(100));
        ASSERT_NE(blocks.back(), nullptr);
        EXPECT_EQ(QardoSizeOf(blocks.back()), 100u);
        EXPECT_EQ(QardoPoolInUse(), i < 8 ? i + 1 : 8);
    }
    std::memset(blocks[0], 'k', 100);
    // Growing to 200 bytes must carry over the 100 'k' bytes written just before, whichever block
    // comes back.
    void* grown = QardoReallocSized(blocks[0], 200);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(QardoSizeOf(grown), 200u);
    EXPECT_EQ(std::string(static_cast<char*>(grown), 100), std::string(100, 'k'));
    blocks[0] = grown;
    EXPECT_EQ(QardoReallocSized(grown, 50), grown); // shrinking keeps the block
    EXPECT_EQ(QardoSizeOf(grown), 50u);
    // Frees all nine blocks, including the grown one now stored at index 0, so the pool count
    // falls back to 0.
    for (void* b : blocks)
        EXPECT_EQ(QardoFreeSized(b), 0);
    EXPECT_EQ(QardoPoolInUse(), 0);
    EXPECT_EQ(QardoFreeSized(nullptr), QARDO_E_NULL);
    EXPECT_EQ(QardoSizeOf(nullptr), 0u);
    // Reused, not made again; a large block bypasses the pool.
    void* again = QardoAllocSized(16379);
    // 16379 bytes is still taken from the pool (count 1), while 16380 leaves the count at 1, so
    // the pool's limit lies between these two sizes.
    EXPECT_EQ(QardoPoolInUse(), 1);
    void* large = QardoAllocSized(16380);
    EXPECT_EQ(QardoPoolInUse(), 1);
    QardoFreeSized(again);
    QardoFreeSized(large);
    // A block still handed out when the pool goes is freed from the heap later.
    void* late = QardoAllocSized(10);
    // The pool is dropped while `late` is still handed out; freeing it afterwards must still
    // return 0.
    QardoFreePool();
    EXPECT_EQ(QardoFreeSized(late), 0);
}

// Assignment rounds the capacity up to a multiple of ten (3 chars to 10, 11 chars to 20), whereas
// Format leaves exactly the length it wrote ("42" gives 2).
TEST(QLString, CapacityGrowsInTensAndTheTextEndsAtItsNul) {
    QLString s;
    // A default string points at the shared empty block rather than owning a buffer.
    EXPECT_TRUE(s.IsShared());
    EXPECT_EQ(s.GetLength(), 0u);
    s = "abc";
    EXPECT_EQ(s.GetCapacity(), 10u);
    EXPECT_EQ(s.GetLength(), 3u);
    s = "hello world";
    EXPECT_EQ(s.GetCapacity(), 20u);
    EXPECT_STREQ(s.GetText(), "hello world");
    s.Format("%d", 42);
    EXPECT_EQ(s.GetCapacity(), 2u);
    EXPECT_STREQ(s.GetText(), "42");
    // SetLength with true widens the capacity to 5 but keeps "42", since the text still ends at
    // its nul.
    s.SetLength(5, true);
    EXPECT_EQ(s.GetCapacity(), 5u);
    EXPECT_STREQ(s.GetText(), "42");
    s.Format("%s", "");
    EXPECT_EQ(s.GetCapacity(), 1030u); // nothing written: the reserve stays
    EXPECT_EQ(s.GetLength(), 0u);
    std::string longText(2000, 'L');
    // 2000 'L' characters are written, but only 1030 survive, the reserve that Format kept after
    // the empty write.
    s.Format("%s", longText.c_str());
    EXPECT_EQ(s.GetLength(), 1030u); // cut at the capacity
}

// Empty(), assigning "", assigning nullptr and SetLength(0, false) each put the string back on the
// shared block.
TEST(QLString, EmptyPointsBackAtTheSharedBlock) {
    QLString s;
    s = "text";
    s.Empty();
    EXPECT_TRUE(s.IsShared());
    EXPECT_STREQ(s.GetText(), "");
    s = "text";
    s = "";
    EXPECT_TRUE(s.IsShared());
    EXPECT_EQ(s.GetLength(), 0u);
    s = nullptr;
    EXPECT_STREQ(s.GetText(), "");
    s.SetLength(0, false);
    EXPECT_TRUE(s.IsShared());
    // Writing through GetAt never reaches the shared block.
    *s.GetAt(0) = 'x';
    QLString other;
    EXPECT_STREQ(other.GetText(), "");
}

TEST(QLString, IndexAboveTheCapacityThrows) {
    QLString s;
    s = "abcdefghij";
    EXPECT_EQ(*s.GetAt(3), 'd');
    // Index 10 on a ten-character string is accepted, being the nul's position; only 11, past the
    // capacity, throws.
    EXPECT_NO_THROW(s.GetAt(10));
    try {
        s.GetAt(11);
        FAIL() << "no exception";
    } catch (const QLExcept& e) {
        EXPECT_EQ(e.Code(), QARDO_E_CHECKSUM);
        EXPECT_STREQ(e.File(), "QLSTRING");
    }
}

// The path is cut after its last backslash; a name with no backslash, such as "plain", is kept
// whole.
TEST(QLExcept, FileIsThePartAfterTheLastBackslash) {
    QLExcept e(-1001, 77, "C:\\src\\kernel\\QLSTRING.CPP");
    EXPECT_STREQ(e.File(), "QLSTRING.CPP");
    EXPECT_STREQ(e.GetMessage(true),
                 "An error has occurred in line 77 of file \"QLSTRING.CPP\". (-1001)");
    // With false the message drops the line and file and keeps only the code.
    EXPECT_STREQ(e.GetMessage(false), "An error has occurred. (-1001)");
    QLExcept copy(e);
    EXPECT_EQ(copy.Line(), 77);
    EXPECT_STREQ(QLExcept(-1010, 1, "plain").File(), "plain");
}
