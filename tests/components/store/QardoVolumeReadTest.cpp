// Blocks read back in order come through a window of several blocks: what a read returns is
// always what the file holds, whatever was written in between.
#include "FileSizeLimit.h"
#include "TempDir.h"

#include "components/store/QardoStatus.h"
#include "components/store/QardoVolume.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Filled(unsigned char value) {
    return std::vector<unsigned char>(kQardoBlockSize, value);
}

} // namespace

TEST(QardoVolumeRead, InOrderReadsSeeEveryWriteAndStopAtTheEnd) {
    kxtest::TempDir dir;
    const std::string path = dir.str() + "READ.VOL";
    uint16_t volume = 0;
    ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
    constexpr uint32_t kBlocks = 40; // more than one window, the last one cut by the file's end
    for (uint32_t b = 0; b < kBlocks; ++b)
        ASSERT_EQ(QardoWriteVolumeBlock(volume, b, Filled(uint8_t(b)).data()), 0);

    std::vector<unsigned char> got(kQardoBlockSize);
    for (uint32_t b = 0; b < 3; ++b) {
        ASSERT_EQ(QardoReadVolumeBlock(volume, b, got.data()), 0);
        EXPECT_EQ(got, Filled(uint8_t(b))) << "block " << b;
    }
    // Blocks the window already holds are overwritten, once after a read, once before it.
    ASSERT_EQ(QardoWriteVolumeBlock(volume, 2, Filled(0xA2).data()), 0);
    ASSERT_EQ(QardoWriteVolumeBlock(volume, 7, Filled(0xA7).data()), 0);
    ASSERT_EQ(QardoWriteVolumeBlock(volume, 35, Filled(0xB5).data()), 0);
    for (uint32_t b = 2; b < kBlocks; ++b) {
        ASSERT_EQ(QardoReadVolumeBlock(volume, b, got.data()), 0);
        unsigned char expected = b == 2 ? 0xA2 : b == 7 ? 0xA7 : b == 35 ? 0xB5 : uint8_t(b);
        EXPECT_EQ(got, Filled(expected)) << "block " << b;
    }
    EXPECT_EQ(QardoReadVolumeBlock(volume, kBlocks, got.data()), QARDO_E_PAST_END);
    // A block appended after the window was filled is read from the file.
    ASSERT_EQ(QardoWriteVolumeBlock(volume, kBlocks, Filled(0xC0).data()), 0);
    ASSERT_EQ(QardoReadVolumeBlock(volume, kBlocks, got.data()), 0);
    EXPECT_EQ(got, Filled(0xC0));
    EXPECT_EQ(QardoCloseVolume(volume), 0);
}

// Blocks appended since the last commit reach the file in runs: until then every read sees them,
// a commit or close writes them, and a failed write keeps them for the next try.
TEST(QardoVolumeRead, AppendedBlocksAreReadBeforeTheyReachTheFileAndNoneIsLost) {
    kxtest::TempDir dir;
    const std::string path = dir.str() + "APPEND.VOL";
    uint16_t volume = 0;
    ASSERT_EQ(QardoOpenVolume(path.c_str(), &volume), 0);
    constexpr uint32_t kBlocks = 45;
    std::string expected;
    for (uint32_t b = 0; b < kBlocks; ++b) {
        ASSERT_EQ(QardoWriteVolumeBlock(volume, b, Filled(uint8_t(b)).data()), 0);
        expected += std::string(kQardoBlockSize, char(b));
    }
    // Out of order, a rewrite of the last block, and bytes across several blocks.
    std::vector<unsigned char> got(kQardoBlockSize);
    for (uint32_t b : {44u, 3u, 40u, 41u, 0u}) {
        ASSERT_EQ(QardoReadVolumeBlock(volume, b, got.data()), 0);
        EXPECT_EQ(got, Filled(uint8_t(b))) << "block " << b;
    }
    ASSERT_EQ(QardoWriteVolumeBlock(volume, 44, Filled(0xE4).data()), 0);
    expected.replace(44 * kQardoBlockSize, kQardoBlockSize, kQardoBlockSize, char(0xE4));
    std::vector<unsigned char> span(3 * kQardoBlockSize);
    ASSERT_EQ(
        QardoReadVolumeBytes(volume, 42 * kQardoBlockSize, span.data(), uint32_t(span.size())), 0);
    EXPECT_TRUE(std::string(span.begin(), span.end()) ==
                expected.substr(42 * kQardoBlockSize, span.size()));
    ASSERT_EQ(QardoCommitVolume(volume), 0);
    EXPECT_TRUE(kxtest::ReadFile(path) == expected);

    // A run that cannot be written stays held: the commit fails, the blocks still read back,
    // and the next commit writes them.
    {
        kxtest::FileSizeLimit limit(expected.size());
        for (uint32_t b = kBlocks; b < kBlocks + 3; ++b) {
            ASSERT_EQ(QardoWriteVolumeBlock(volume, b, Filled(uint8_t(0x80 + b)).data()), 0);
            expected += std::string(kQardoBlockSize, char(0x80 + b));
        }
        EXPECT_EQ(QardoCommitVolume(volume), QARDO_E_IO);
        ASSERT_EQ(QardoReadVolumeBlock(volume, kBlocks + 1, got.data()), 0);
        EXPECT_EQ(got, Filled(uint8_t(0x80 + kBlocks + 1)));
    }
    ASSERT_EQ(QardoCommitVolume(volume), 0);
    EXPECT_TRUE(kxtest::ReadFile(path) == expected);
    // Closing without a commit writes what is held, as a direct write would have.
    ASSERT_EQ(QardoWriteVolumeBlock(volume, kBlocks + 3, Filled(0xF0).data()), 0);
    expected += std::string(kQardoBlockSize, char(0xF0));
    EXPECT_EQ(QardoCloseVolume(volume), 0);
    EXPECT_TRUE(kxtest::ReadFile(path) == expected);
}
