/*
 * Checks QardoLzoDecompress on a block that fixtures::LzoBlock builds from repetitive text. A
 * full-size destination gets the exact text back. A half-size one makes the call return a negative
 * code without touching the bytes past the stated capacity. Damaged input ends in an error code or
 * a length within the buffer.
 */
#include "LzoBlock.h"

#include "components/codec/QardoLzo.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <string>
#include <vector>

TEST(QardoLzo, DecompressesWithinTheCapacity) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "engrave line " + std::to_string(i % 7) + ";";
    std::vector<unsigned char> block = fixtures::LzoBlock({text.begin(), text.end()});

    std::vector<unsigned char> out(text.size());
    // length goes in as the destination's capacity and comes back as the number of bytes written.
    uint32_t length = out.size();
    ASSERT_EQ(QardoLzoDecompress(out.data(), block.data(), &length), LZO_E_OK);
    EXPECT_EQ(std::string(out.begin(), out.begin() + length), text);

    // Too small a destination fails without writing past it.
    std::vector<unsigned char> small(text.size() / 2 + 16, 0xEE);
    // Only half the text fits, and small carries 16 guard bytes of 0xEE beyond that capacity, so
    // any overrun changes a guard byte.
    length = text.size() / 2;
    EXPECT_LT(QardoLzoDecompress(small.data(), block.data(), &length), 0);
    for (size_t i = text.size() / 2; i < small.size(); ++i)
        ASSERT_EQ(small[i], 0xEE) << i;

    // Damaged data is refused, never a crash.
    block[10] ^= 0xFF;
    block[11] ^= 0x5A;
    length = out.size();
    int rc = QardoLzoDecompress(out.data(), block.data(), &length);
    // The damaged block may still decode to something; the test only requires a failing code or a
    // length that stays within out.
    EXPECT_TRUE(rc != LZO_E_OK || length <= out.size());
}
