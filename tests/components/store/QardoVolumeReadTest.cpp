// Blocks read back in order come through a window of several blocks: what a read returns is
// always what the file holds, whatever was written in between.
#include "TempDir.h"

#include "components/store/QardoStatus.h"
#include "components/store/QardoVolume.h"

#include <gtest/gtest.h>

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
