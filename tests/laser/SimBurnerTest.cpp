// The simulated engraver's executing side takes a type-2 raster line apart by its runs, which
// are one to four bytes long, however the line arrives.
#include "tests/sim/SimBurner.h"
#include "tests/sim/SimBurnDecoder.h"
#include "tests/sim/SimOpcodes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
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

// The head travels a raster line while it burns: it stays at the line's start until the line's
// data have executed, then stands at its end (type 2: the move between the raster line command
// and its data names the end; type 4: the command's length, here B along +x and C along -y).
TEST(SimBurner, TheHeadReachesARasterLinesEndOnceTheLineHasBurnt) {
    const auto be32 = [](std::vector<unsigned char>& s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            s.push_back(uint8_t(v >> shift));
    };
    const auto move = [&](std::vector<unsigned char>& s, unsigned char opcode, uint32_t x,
                          uint32_t y) {
        s.push_back(opcode);
        be32(s, x);
        be32(s, y);
    };
    const unsigned char runs[] = {0x41, 0x05, 0x82, 0x00, 0x10, 0x00};
    const struct {
        int type;
        unsigned char letter;
        uint32_t endX, endY;
    } cases[] = {{2, 0x0F, 900, 200}, {2, 0x10, 100, 40}, {4, 0x8C, 900, 200}, {4, 0x8E, 100, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " command " << int(c.letter));
        std::vector<unsigned char> line, data;
        if (c.type == 2) {
            move(line, 0x50, 100, 200);
            line.push_back(c.letter);
            move(line, 0x50, c.endX, c.endY);
            data = {0x70, 0, 0, 0, 3};
            data.insert(data.end(), std::begin(runs), std::end(runs));
        } else {
            move(line, 0x9F, 100, 200);
            line.push_back(c.letter);
            be32(line, c.letter == 0x8C ? 800 : 160);
            data = {0xAA, 0, 0, 0, 2, 0x41, 0x05};
        }
        kxsim::SimBurner burner(c.type);
        burner.Feed(line.data(), line.size());
        burner.Execute(0, true);
        EXPECT_EQ(burner.HeadX(), 100u);
        EXPECT_EQ(burner.HeadY(), 200u);
        burner.Feed(data.data(), data.size());
        burner.Execute(0, true);
        EXPECT_EQ(burner.RasterLines(), 1u);
        EXPECT_EQ(burner.HeadX(), c.endX);
        EXPECT_EQ(burner.HeadY(), c.endY);
    }
}

// Both interpreters read commands by one table: every command of fixed length, one after the
// other, is taken apart alike by both, and the interpreter names a command cut short.
TEST(SimOpcodes, BothInterpretersTakeEveryFixedCommandAlike) {
    for (int type : {2, 4}) {
        SCOPED_TRACE(type);
        std::vector<unsigned char> stream;
        std::vector<uint8_t> opcodes;
        for (int code = 0; code < 256; ++code) {
            const kxsim::SimOpcode* op = kxsim::FindSimOpcode(type, uint8_t(code));
            // Raster line commands want the line they belong to; lists and data are measured.
            if (!op || op->form != kxsim::SimOperands::Fixed ||
                std::string(op->name).find("Raster") == 0)
                continue;
            stream.push_back(uint8_t(code));
            stream.insert(stream.end(), op->fixed, 0);
            opcodes.push_back(uint8_t(code));
        }
        ASSERT_GT(opcodes.size(), 20u);
        kxsim::SimBurner burner(type);
        burner.Feed(stream.data(), stream.size());
        burner.Execute(0, true);
        EXPECT_EQ(burner.UnknownBytes(), 0u);
        ASSERT_EQ(burner.Executed().size(), opcodes.size());
        kxsim::SimBurnDecoder decoder(type);
        EXPECT_TRUE(decoder.Execute(stream)) << decoder.Error();
        for (size_t i = 0; i < opcodes.size(); ++i) {
            EXPECT_EQ(burner.Executed()[i].opcode, opcodes[i]);
            EXPECT_EQ(decoder.Count(opcodes[i]), 1) << int(opcodes[i]);
        }
    }
    const unsigned char cut[] = {0x9E, 0, 0, 0, 1}; // LineTo wants eight bytes
    kxsim::SimBurnDecoder decoder(4);
    EXPECT_FALSE(decoder.Execute(cut, sizeof cut));
    EXPECT_EQ(decoder.Error(), "LineTo cut short at byte 0");
    kxsim::SimBurnDecoder unknown(2);
    const unsigned char none[] = {0xFF};
    EXPECT_FALSE(unknown.Execute(none, sizeof none));
    EXPECT_EQ(unknown.Error(), "no command of protocol type 2 at byte 0");
}

} // namespace
