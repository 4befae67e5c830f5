#include "components/codec/Crc16.h"

#include "components/codec/Crc16Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Path { Folded, Sliced };

std::string PathName(const testing::TestParamInfo<Path>& info) {
    return info.param == Path::Folded ? "Folded" : "Sliced";
}

// Bit by bit from a running value: a reference that shares nothing with either path.
uint16_t Bitwise(uint16_t running, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        running ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            running = (running & 1) ? uint16_t((running >> 1) ^ 0xA001) : uint16_t(running >> 1);
    }
    return running;
}

std::vector<uint8_t> NoiseBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t seed = 12345;
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

} // namespace

// Every test of the registered state runs once on each path Crc16Update can take.
class Crc16 : public testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        ASSERT_EQ(Crc16Init(), 1);
        bool folding = Crc16UseFolding(GetParam() == Path::Folded);
        if (GetParam() == Path::Folded && !folding)
            GTEST_SKIP() << "this processor has no carry-less multiplication";
        ASSERT_EQ(folding, GetParam() == Path::Folded);
    }
    void TearDown() override {
        while (Crc16Release() == 1) {
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Paths, Crc16, testing::Values(Path::Folded, Path::Sliced), PathName);

TEST_P(Crc16, CheckValueAndTable) {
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

TEST_P(Crc16, SplitMessagesAndZeroLengths) {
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

TEST_P(Crc16, ReferenceCountedState) {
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
TEST_P(Crc16, WordStepsMatchTheTableByteByByte) {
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

// Folding takes 64 bytes a step, then single blocks of 16, then the tables for the rest; the
// lengths cover every way a message ends across those steps, with start addresses at every
// alignment of a block and running values that are not zero.
TEST(Crc16Folding, MatchesTheSlicedPathAtEveryLengthAndAlignment) {
    if (!Crc16FoldingSupported())
        GTEST_SKIP() << "this processor has no carry-less multiplication";
    std::vector<uint32_t> lengths;
    for (uint32_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (uint32_t n : {511u, 512u, 2016u, 2048u, 2049u, 4111u, 65536u + 7})
        lengths.push_back(n);
    const std::vector<uint8_t> bytes = NoiseBytes(lengths.back() + 16);
    for (uint32_t start = 0; start < 16; ++start) {
        for (uint32_t n : lengths) {
            for (uint16_t running : {uint16_t(0), uint16_t(0x8005), uint16_t(0xFFFF)}) {
                const uint8_t* p = bytes.data() + start;
                uint16_t expected = Bitwise(running, p, n);
                ASSERT_EQ(Crc16SlicedUpdate(running, p, n), expected)
                    << start << " " << n << " " << running;
                ASSERT_EQ(Crc16FoldedUpdate(running, p, n), expected)
                    << start << " " << n << " " << running;
            }
        }
    }
}

// A block's checksum built from pieces cut at every point, and at pairs of points around the
// steps' edges, equals the checksum of the whole block.
TEST_P(Crc16, ContinuationsSplitAnywhereGiveTheWholeValue) {
    const uint32_t n = 2048;
    const uint32_t starts[] = {0, 3, 32};
    const std::vector<uint8_t> bytes = NoiseBytes(n + 32);
    for (uint32_t start : starts) {
        const uint8_t* p = bytes.data() + start;
        const uint16_t whole = Bitwise(0, p, n);
        ASSERT_EQ(Crc16Update(p, n, 1), whole) << start;
        for (uint32_t split = 0; split <= n; ++split) {
            Crc16Update(p, split, 1);
            ASSERT_EQ(Crc16Update(p + split, n - split, 0), whole) << start << " " << split;
        }
        const uint32_t cuts[] = {1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 1000, 1985, 2047};
        for (uint32_t a : cuts) {
            for (uint32_t b : cuts) {
                if (b < a)
                    continue;
                Crc16Update(p, a, 1);
                Crc16Update(p + a, b - a, 0);
                ASSERT_EQ(Crc16Update(p + b, n - b, 0), whole) << start << " " << a << " " << b;
            }
        }
    }
}

TEST(Crc16Folding, CanBeTurnedOffOnlyWithAState) {
    EXPECT_FALSE(Crc16UseFolding(true)); // no state
    ASSERT_EQ(Crc16Init(), 1);
    EXPECT_EQ(Crc16UseFolding(true), Crc16FoldingSupported());
    EXPECT_FALSE(Crc16UseFolding(false));
    EXPECT_EQ(Crc16Update("123456789", 9, 1), 0xBB3D);
    EXPECT_EQ(Crc16Release(), 1);
}
