#include "components/codec/Crc16.h"

#include <gtest/gtest.h>

#include <cstring>

class Crc16 : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Crc16Init(), 1); }
    void TearDown() override {
        while (Crc16Release() == 1) {
        }
    }
};

TEST_F(Crc16, CheckValueAndTable) {
    EXPECT_EQ(Crc16Update("123456789", 9, 1), 0xBB3D);
    uint16_t* table = Crc16BuildTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], 0x0000);
    EXPECT_EQ(table[1], 0xC0C1);
    EXPECT_EQ(table[128], 0xA001);
    Crc16Model arc{16, 0x8005, 1};
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Crc16ModelTableEntry(arc, i), table[i]) << i;
    delete[] table;
}

TEST_F(Crc16, SplitMessagesAndZeroLengths) {
    const char* message = "The quick brown fox jumps over the lazy dog";
    uint32_t n = static_cast<uint32_t>(std::strlen(message));
    uint16_t whole = Crc16Update(message, n, 1);
    for (uint32_t split = 0; split <= n; split += 7) {
        Crc16Update(message, split, 1);
        EXPECT_EQ(Crc16Update(message + split, n - split, 0), whole) << split;
    }
    EXPECT_EQ(Crc16Update(message, 0, 0), whole);
    EXPECT_EQ(Crc16Update(message, 0, 1), 0);
}

TEST_F(Crc16, ReferenceCountedState) {
    uint16_t value = Crc16Update("abc", 3, 1);
    ASSERT_EQ(Crc16Init(), 1);
    EXPECT_EQ(Crc16Release(), 1);
    EXPECT_EQ(Crc16Update("", 0, 0), value); // state and running value survive
    EXPECT_EQ(Crc16Release(), 1);
    EXPECT_EQ(Crc16Update("abc", 3, 1), 0); // no state: 0, nothing touched
    EXPECT_EQ(Crc16Release(), -1);
    ASSERT_EQ(Crc16Init(), 1);
    EXPECT_EQ(Crc16Update("abc", 3, 1), value);
}

TEST(Crc16Reflect, ReversesLowBits) {
    struct Case {
        uint32_t value;
        int16_t bits;
        uint32_t expected;
    } cases[] = {
        {0x01, 8, 0x80},     {0x0001, 16, 0x8000}, {0xF0, 4, 0xF0},
        {0x1234, 0, 0x1234}, {0x1234, -3, 0x1234}, {0xA, 4, 0x5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc16Reflect(c.value, c.bits), c.expected) << c.value << "/" << c.bits;
}

// The update folds eight bytes at a step; every length and start alignment, with a tail of
// single bytes, must give what the table gives byte by byte.
TEST_F(Crc16, WordStepsMatchTheTableByteByByte) {
    uint8_t block[2048 + 16];
    uint32_t seed = 12345;
    for (uint8_t& b : block) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    uint16_t* table = Crc16BuildTable();
    ASSERT_NE(table, nullptr);
    auto bytewise = [table](const uint8_t* p, uint32_t n, uint16_t running) {
        for (uint32_t i = 0; i < n; ++i)
            running = static_cast<uint16_t>(table[(running ^ p[i]) & 0xFF] ^ (running >> 8));
        return running;
    };
    for (uint32_t start = 0; start < 8; ++start) {
        for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 2048u}) {
            EXPECT_EQ(Crc16Update(block + start, n, 1), bytewise(block + start, n, 0))
                << start << " " << n;
            // Continued from a running value that is not zero.
            uint16_t first = Crc16Update(block, 5, 1);
            EXPECT_EQ(Crc16Update(block + start, n, 0), bytewise(block + start, n, first))
                << start << " " << n;
        }
    }
    delete[] table;
}
