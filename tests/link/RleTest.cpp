/*
 * Tests the link's run-length coder, its sequence-number ordering and its trace timestamp.
 * Encoding is checked against a table of expected byte strings. Decoding is checked against output
 * limits and runs cut off at the end. Random data is round-tripped through both the simulated
 * engraver's decoder and Rle_Decode. Every encode call gets an output buffer five bytes longer
 * than its input.
 */
#include "link/Rle.h"
#include "link/PktTable.h"
#include "link/TraceTime.h"
#include "tests/sim/SimEngraver.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Encode(const Bytes& in) {
    Bytes out(in.size() + 5);
    int32_t n = Rle_Encode(in.data(), out.data(), int32_t(in.size()));
    // A negative count would wrap to a huge size_t in resize, so it is clamped to zero.
    out.resize(size_t(std::max(n, 0)));
    return out;
}

Bytes Repeat(unsigned char b, size_t n) {
    return Bytes(n, b);
}

struct EncodeCase {
    const char* name;
    Bytes input;
    Bytes expected; // empty with giveUp
    bool giveUp;
};

TEST(Rle, EncodesByTheTable) {
    Bytes distinct;
    for (int i = 0; i < 30; ++i)
        distinct.push_back(uint8_t(0x20 + i));
    // Runs are written as 0x5A, byte, count, with a count of at most 255. So 300 bytes of 0x33
    // become a run of 255 and a run of 45. For 257 ones, the two bytes left over stay literal, as
    // any pair does.
    const EncodeCase cases[] = {
        {"run of four then a literal",
         {0x41, 0x41, 0x41, 0x41, 0x42},
         {0x5A, 0x41, 0x04, 0x42},
         false},
        {"single Z", {'Z'}, {0x5A, 0x5A, 0x01}, false},
        {"pair stays literal", {7, 7, 1}, {7, 7, 1}, false},
        {"run of three", {9, 9, 9}, {0x5A, 9, 3}, false},
        {"run of 300", Repeat(0x33, 300), {0x5A, 0x33, 255, 0x5A, 0x33, 45}, false},
        {"run of 257 leaves two literals", Repeat(1, 257), {0x5A, 1, 255, 1, 1}, false},
        {"thirty distinct bytes", distinct, distinct, false},
        {"Z runs are not run-coded", Repeat('Z', 40), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.input.size() + 5);
        int32_t n = Rle_Encode(c.input.data(), out.data(), int32_t(c.input.size()));
        if (c.giveUp) {
            // Giving up shows as a count one past the input length: forty Z bytes return 41.
            EXPECT_EQ(n, int32_t(c.input.size()) + 1);
        } else {
            out.resize(size_t(n));
            EXPECT_EQ(out, c.expected);
        }
    }
    unsigned char dummy[4];
    EXPECT_EQ(Rle_Encode(dummy, dummy, 0), 0);
    // Zero and negative lengths both return 0.
    EXPECT_EQ(Rle_Encode(dummy, dummy, -3), 0);
}

TEST(Rle, DecodeStopsAtTheLimitAndAtCutRuns) {
    struct Case {
        const char* name;
        Bytes input;
        int32_t limit;
        Bytes expected;
    };
    // A run is dropped whole if it would make the output reach the limit. In {1, 0x5A, 2, 4} with
    // limit 5, the output 1+4 reaches 5, so only {1} is left. With a count of 3 the output is 4,
    // below the limit, and the run is kept.
    const Case cases[] = {
        {"zero count produces nothing", {0x5A, 0x41, 0x00}, 100, {}},
        {"run that would reach the limit is left out", {1, 0x5A, 2, 4}, 5, {1}},
        {"run that stays below the limit", {1, 0x5A, 2, 3}, 5, {1, 2, 2, 2}},
        {"literal reaching the limit ends it", {1, 2, 3, 4}, 2, {1, 2}},
        {"cut run at the end", {1, 0x5A, 2}, 100, {1}},
        {"Z escape", {0x5A, 0x5A, 1, 7}, 100, {'Z', 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(256);
        int32_t n = Rle_Decode(c.input.data(), out.data(), int32_t(c.input.size()), c.limit);
        out.resize(size_t(n));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Rle, RoundTripsMixedDataThroughTheEngraversDecoder) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        Bytes in;
        size_t length = 31 + random() % 600;
        while (in.size() < length) {
            // The five candidates include the escape byte 0x5A, a zero and 0xFF.
            unsigned char b = "ZAB\0\xFF"[random() % 5];
            // Each run is 1 to 300 bytes long, clipped so the input ends at exactly `length`.
            in.insert(in.end(), std::min<size_t>(1 + random() % 300, length - in.size()), b);
        }
        Bytes coded = Encode(in);
        if (coded.size() > in.size())
            continue; // the coder gave up; such chunks go plain
        EXPECT_EQ(kxsim::SimRleDecode(coded.data(), coded.size()), in);
        Bytes back(in.size() + 1);
        int32_t n =
            Rle_Decode(coded.data(), back.data(), int32_t(coded.size()), int32_t(in.size()) + 1);
        back.resize(size_t(n));
        EXPECT_EQ(back, in);
    }
}

TEST(SeqCompare, OrdersAcrossTheWrap) {
    struct Case {
        int32_t a, b, modulus, expected;
    };
    // With modulus 256, 248 orders before 9 but 247 after it. With modulus 65536, 250 simply
    // follows 3.
    const Case cases[] = {
        {250, 3, 256, -1},  {3, 250, 256, 1},      {5, 5, 256, 0},        {10, 11, 256, -1},
        {247, 9, 256, 1},   {248, 9, 256, -1},     {65534, 1, 65536, -1}, {1, 65534, 65536, 1},
        {250, 3, 65536, 1}, {300, 301, 65536, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeqCompare(c.a, c.b, c.modulus, 8), c.expected)
            << c.a << " vs " << c.b << " mod " << c.modulus;
}

} // namespace

namespace {

TEST(GetTraceTime, IsTheTimeOfDayWithMilliseconds) {
    std::string text = GetTraceTime();
    // The expected format is HH:MM:SS.mmm, twelve characters.
    ASSERT_EQ(text.size(), 12u) << text;
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 9u, 10u, 11u})
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
    EXPECT_EQ(text[2], ':');
    EXPECT_EQ(text[5], ':');
    EXPECT_EQ(text[8], '.');
    EXPECT_LT(std::stoi(text.substr(0, 2)), 24);
}

} // namespace
