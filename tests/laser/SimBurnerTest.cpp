// The simulated engraver's executing side takes a type-2 raster line apart by its runs, which
// are one to four bytes long, however the line arrives.
#include "tests/sim/SimBurner.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

// A raster line of three runs (two, three and one byte), then a move to (0x0102, 0x0304).
std::vector<unsigned char> LineThenMove(unsigned char opcode) {
    std::vector<unsigned char> stream = {opcode, 0, 0, 0, 3};
    const unsigned char runs[] = {0x41, 0x05, 0x82, 0x00, 0x10, 0x00};
    const unsigned char move[] = {0x50, 0, 0, 0x01, 0x02, 0, 0, 0x03, 0x04};
    stream.insert(stream.end(), std::begin(runs), std::end(runs));
    stream.insert(stream.end(), std::begin(move), std::end(move));
    return stream;
}

TEST(SimBurner, Type2RasterLineIsMeasuredByItsRunsAtEverySplit) {
    const unsigned char lineOpcodes[] = {0x70, 0x84}; // forward, reverse
    for (unsigned char opcode : lineOpcodes) {
        const std::vector<unsigned char> stream = LineThenMove(opcode);
        for (size_t split = 0; split <= stream.size(); ++split) {
            kxsim::SimBurner burner(2);
            burner.Feed(stream.data(), split);
            burner.Feed(stream.data() + split, stream.size() - split);
            burner.Execute(0, true);
            SCOPED_TRACE(testing::Message() << "opcode " << int(opcode) << " split " << split);
            EXPECT_EQ(burner.UnknownBytes(), 0u);
            EXPECT_EQ(burner.RasterLines(), 1u);
            ASSERT_EQ(burner.Executed().size(), 2u);
            EXPECT_EQ(burner.Executed()[0].opcode, opcode);
            EXPECT_EQ(burner.Executed()[0].operands,
                      std::vector<unsigned char>(stream.begin() + 1, stream.begin() + 11));
            EXPECT_EQ(burner.Executed()[1].opcode, 0x50);
            EXPECT_EQ(burner.HeadX(), 0x0102u);
            EXPECT_EQ(burner.HeadY(), 0x0304u);
            EXPECT_FALSE(burner.Busy());
        }
    }
}

// A line whose runs have not all arrived waits for them instead of reading on.
TEST(SimBurner, Type2RasterLineWaitsForItsLastRun) {
    const std::vector<unsigned char> stream = LineThenMove(0x70);
    kxsim::SimBurner burner(2);
    burner.Feed(stream.data(), 9); // the three-byte run is cut short
    burner.Execute(0, true);
    EXPECT_EQ(burner.RasterLines(), 0u);
    EXPECT_EQ(burner.UnknownBytes(), 0u);
    EXPECT_TRUE(burner.Executed().empty());
}

} // namespace
