/*
 * Checks KX_DecodeRow and KX_DecodeRowAt, which write a run of n pixels from a packed source row
 * of 1, 4 or 8 bits per pixel into a line of one byte per pixel. The run starts at a source pixel
 * offset and a line position, may be mirrored, and the call reports whether any pixel fired.
 * Reference states the position rules one pixel at a time. The first test compares every decode
 * level this processor offers against it over many widths, offsets, lengths and starts, and the
 * second pins down worked cases.
 */
#include "jobs/KX_RowDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Position by position, as the rules read: pixel i of the run goes to start + i (mirrored:
// end - 1 - i); nothing lands below 0 or on the line's last byte.
bool Reference(const std::vector<uint8_t>& bytes, int depth, int offset, int n,
               std::vector<uint8_t>& out, int start, bool mirror, const uint8_t* mask) {
    const int width = static_cast<int>(out.size());
    // The run is clipped to width - 1, so the line's last byte is never written: width 4, start 0
    // and n 8 write positions 0 to 2.
    const int end = std::min(start + n, width - 1);
    const int pixels = static_cast<int>(bytes.size()) * 8 / depth;
    bool fired = false;
    for (int i = 0; start + i < end; ++i) {
        // Mirrored, the run is reversed between start and end: with n 4, start 0 and width 6,
        // source pixel 0 goes to position 3.
        int pos = mirror ? end - 1 - i : start + i;
        int p = offset + i;
        // A skipped position still uses up its source pixel, so with offset -2 and start 0 the
        // first real pixel lands on position 2.
        if (pos < 0 || pos >= width - 1 || p < 0 || p >= pixels) {
            continue;
        }
        int bit = p * depth;
        // Pixels are read from the most significant bit first: at depth 4, pixel 1 is the low
        // nibble of byte 0.
        int value =
            (bytes[static_cast<size_t>(bit / 8)] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
        if (depth == 1) {
            // At one bit, a 0 bit writes 1 and fires, while a 1 bit writes 0 without firing.
            out[static_cast<size_t>(pos)] = value ? 0 : 1;
            fired |= value == 0;
        } else if (depth == 4) {
            if (value != 0) {
                out[static_cast<size_t>(pos)] = static_cast<uint8_t>(value);
                fired = true;
            } else if (i == 0 && p % 2 == 1) {
                out[static_cast<size_t>(pos)] = 0;
            }
        } else {
            // Depth 8 goes through the 256-entry mask and fires when the entry is not 0.
            out[static_cast<size_t>(pos)] = mask[value];
            fired |= mask[value] != 0;
        }
    }
    return fired;
}

// Multiples of 3 map to 0 and other values to half their value: 3, 4 and 5 give 0, 2 and 2.
std::vector<uint8_t> Mask() {
    std::vector<uint8_t> mask(256);
    for (int i = 0; i < 256; ++i) {
        mask[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i / 2);
    }
    return mask;
}

// Both the vector and the portable decoder, over lines and runs long enough for whole vector
// steps, against the position rules.
TEST(RowDecoder, MatchesThePositionRulesEverywhere) {
    std::vector<uint8_t> bytes;
    // Multiplying by 73, an odd number, spreads the byte values, so pixels of every kind show up.
    for (int i = 0; i < 160; ++i) {
        bytes.push_back(static_cast<uint8_t>(i * 73 + 0x35));
    }
    // 0xFF and 0x00 fire at no depth: as white bits at depth 1, as zero nibbles at depth 4, and
    // through mask entries 255 and 0, both 0, at depth 8.
    bytes[4] = 0xFF; // pixels that do not fire
    bytes[5] = 0x00;
    bytes[6] = 0x00;
    const std::vector<uint8_t> mask = Mask();
    // Every level of instructions this processor has, down to the portable one.
    std::vector<std::pair<std::string, KX_DecodeLevel>> levels = {
        {"portable", KX_DecodeLevel::Portable}};
    // Levels beyond the portable one are tried only where KX_BestDecodeLevel reports them.
    if (KX_BestDecodeLevel() >= KX_DecodeLevel::Avx2) {
        levels.push_back({"avx2", KX_DecodeLevel::Avx2});
    }
    if (KX_BestDecodeLevel() >= KX_DecodeLevel::Avx512) {
        levels.push_back({"avx512", KX_DecodeLevel::Avx512});
    }
    for (const auto& [name, level] : levels) {
        for (int depth : {1, 4, 8}) {
            for (int width : {1, 2, 9, 40, 300}) {
                for (int offset = -3; offset <= 20; ++offset) {
                    // Run lengths just below, at and above 16, 32, 64 and 128, plus short and long
                    // ones.
                    for (int n : {0, 1, 3, 8, 16, 17, 31, 32, 33, 64, 65, 97, 128, 150, 290}) {
                        // Starts from -70 to 291 in steps of 19 fall before, inside and beyond the
                        // lines.
                        for (int start = -70; start <= 300; start += 19) {
                            for (bool mirror : {false, true}) {
                                // 0xEE marks untouched bytes, so a write where the rules allow
                                // none shows up as a mismatch.
                                std::vector<uint8_t> expected(static_cast<size_t>(width), 0xEE);
                                std::vector<uint8_t> got = expected;
                                bool want = Reference(bytes, depth, offset, n, expected, start,
                                                      mirror, mask.data());
                                bool fired = KX_DecodeRowAt(
                                    level, bytes.data(), static_cast<int32_t>(bytes.size()), depth,
                                    offset, n, got.data(), width, start, mirror, mask.data());
                                ASSERT_EQ(got, expected)
                                    << name << " " << depth << " bpp, width " << width << " offset "
                                    << offset << " n " << n << " start " << start << " mirror "
                                    << mirror;
                                ASSERT_EQ(fired, want);
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(RowDecoder, Examples) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int depth, offset, n, width, start;
        bool mirror;
        std::vector<uint8_t> expected; // the line was 9 everywhere
        bool fired;
    };
    // In the mid-byte case, 0xEF is 1110 1111, so pixels 3 to 5 are 0, 1 and 1 and write 1, 0 and
    // 0 at positions 1 to 3.
    const std::vector<Case> cases = {
        {"black writes 1, white 0", {0x60}, 1, 0, 4, 8, 2, false, {9, 9, 1, 0, 0, 1, 9, 9}, true},
        {"first wanted pixel mid-byte",
         {0xEF, 0xFF},
         1,
         3,
         3,
         8,
         1,
         false,
         {9, 1, 0, 0, 9, 9, 9, 9},
         true},
        {"white only does not fire",
         {0xFF},
         1,
         0,
         8,
         10,
         0,
         false,
         {0, 0, 0, 0, 0, 0, 0, 0, 9, 9},
         false},
        {"mirrored", {0x3F}, 1, 0, 4, 6, 0, true, {0, 0, 1, 1, 9, 9}, true},
        {"4 bit writes non-zero nibbles",
         {0x30, 0x0A},
         4,
         0,
         4,
         6,
         1,
         false,
         {9, 3, 9, 9, 10, 9},
         true},
        {"4 bit first low nibble is written",
         {0x30, 0x0A},
         4,
         1,
         3,
         6,
         0,
         false,
         {0, 9, 10, 9, 9, 9},
         true},
        {"8 bit through the mask", {3, 4, 5}, 8, 0, 3, 5, 0, false, {0, 2, 2, 9, 9}, true},
        {"start before the line", {0x0F}, 1, 0, 6, 4, -2, false, {1, 1, 0, 9}, true},
        {"mirrored start before the line", {0x0F}, 1, 0, 5, 4, -2, true, {1, 1, 1, 9}, true},
        {"the line's last byte stays", {0x00}, 1, 0, 8, 4, 0, false, {1, 1, 1, 9}, true},
        {"start beyond the line", {0x00}, 1, 0, 8, 4, 7, false, {9, 9, 9, 9}, false},
        {"offset before the row", {0x00}, 1, -2, 4, 6, 0, false, {9, 9, 1, 1, 9, 9}, true},
        {"offset beyond the row", {0x00}, 1, 6, 4, 6, 0, false, {1, 1, 9, 9, 9, 9}, true},
    };
    const std::vector<uint8_t> mask = Mask();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> line(static_cast<size_t>(c.width), 9);
        bool fired =
            KX_DecodeRow(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.depth, c.offset,
                         c.n, line.data(), c.width, c.start, c.mirror, mask.data());
        EXPECT_EQ(line, c.expected);
        EXPECT_EQ(fired, c.fired);
    }
    std::vector<uint8_t> line(4, 9);
    const uint8_t byte = 0;
    // With depth 2 and a zero byte the line stays 9 everywhere and no fire is reported, although a
    // mask lookup of 0 would have written 0.
    EXPECT_FALSE(KX_DecodeRow(&byte, 1, 2, 0, 4, line.data(), 4, 0, false, mask.data()));
    EXPECT_EQ(line, std::vector<uint8_t>(4, 9));
}

} // namespace
