// Commands that must take effect exactly once, on frames that go again: a laser table and the
// pause key, when the first copy of their frame never reached the engraver and when only its
// acknowledgement was lost. Against the strict simulated engraver.
#include "LinkFixture.h"

#include "link/PktTable.h"
#include "link/TP_State.h"
#include "link/TP_Transport.h"

#include "RandomBytes.h"

#include <algorithm>
#include <string>

namespace {

using kxtest::RandomBytes;

using Bytes = std::vector<unsigned char>;

size_t Count(const Bytes& in, const Bytes& part) {
    size_t count = 0;
    for (auto it = in.begin();
         (it = std::search(it, in.end(), part.begin(), part.end())) != in.end();
         it += std::ptrdiff_t(part.size()))
        ++count;
    return count;
}

bool StartsWith(const Bytes& data, const Bytes& part) {
    return data.size() >= part.size() && std::equal(part.begin(), part.end(), data.begin());
}

// Protocol type 4: a laser table of two entries (command 0x44) and the pause key with its
// commit, as immediate commands. Protocol type 2 has no immediate part: its laser table
// (command 0x06) rides in the job data, and its key is a header flag.
const Bytes kTable4 = {0x44, 0x02, 0x00, 0x00, 0x27, 0x10};
const Bytes kPause4 = {0x04, 0x10};
const Bytes kTable2 = {0x06, 0x02, 0x00, 0xFF};
constexpr uint8_t kKeyFlag = 0x40;

enum class Fault { FrameLost, AckLost };

struct Case {
    int type;
    Fault fault;
    bool onPause; // the fault hits the frame with the pause key, else the one with the table
    int chunks;   // frames of the block: with one, the pause key follows in a frame of its own
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    return "Type" + std::to_string(c.type) +
           (c.fault == Fault::FrameLost ? "_FrameLost" : "_AckLost") +
           (c.onPause ? "_Pause" : "_Table") + "_" + std::to_string(c.chunks) + "Frames";
}

class CommandsOnRepeatedFrames : public kxtest::LinkTest,
                                 public ::testing::WithParamInterface<Case> {
protected:
    kxsim::SimEngraver& Connect() {
        Open(GetParam().type);
        kxsim::SimConfig config;
        config.protocolType = GetParam().type;
        config.strict = true;
        return StartSim(config);
    }
    bool Ready() const { return Status() > 0 && (Status() & TP_ISREADY); }
};

TEST_P(CommandsOnRepeatedFrames, TakeEffectOnceAndNoneIsLost) {
    const Case& c = GetParam();
    const bool type4 = c.type == 4;
    auto& sim = Connect();
    // A block delivered first, so that the link has measured its round trip.
    const Bytes first = RandomBytes(500, 1);
    ASSERT_GT(TP_SendData(first.data(), int32_t(first.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Ready(); }));
    sim.ClearDelivered();

    const size_t chunk = type4 ? 3821 : 4064;
    Bytes block = RandomBytes(chunk * size_t(c.chunks), 2);
    if (!type4)
        std::copy(kTable2.begin(), kTable2.end(), block.begin());
    // The fault hits the frame that carries the chosen command, and that frame alone.
    const Bytes& target = c.onPause ? kPause4 : kTable4;
    auto& faults = sim.faults();
    faults.which = [&](const Bytes& immediate, const Bytes& data) {
        if (!type4)
            return StartsWith(data, kTable2);
        return immediate == target;
    };
    if (c.fault == Fault::FrameLost)
        faults.loseFrames = 1;
    else
        faults.dropAck = 1;

    // The table goes with the block; the pause key comes once the block's first frame is out.
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), type4 ? kTable4.data() : nullptr,
                          type4 ? uint8_t(kTable4.size()) : 0),
              0);
    if (type4)
        ASSERT_EQ(TP_SetImmediateData(kPause4.data(), uint8_t(kPause4.size())), 1);
    else
        TP_SetKeyFlag(1);
    // The controller's rhythm: time passes on the line, so that repeats come after their
    // waits, and a ready protocol-type-4 link is handed a poll block on every tick. Done once
    // the engraver has the block and every frame is acknowledged.
    const Bytes poll = {0};
    ASSERT_TRUE(Run(
        [&] {
            Advance(20);
            if (!Ready())
                return false;
            if (sim.injectedFaults() == 1 && sim.delivered().size() >= block.size() &&
                PktTable_FreeCount() == int16_t(PktTable_SlotCount()))
                return true;
            if (type4)
                TP_SendData(poll.data(), 1, nullptr, 0);
            return false;
        },
        100000));

    EXPECT_EQ(sim.delivered(), block);
    EXPECT_EQ(sim.deviations(), 0u);
    if (c.fault == Fault::AckLost) {
        EXPECT_GE(sim.duplicates(), 1u); // the engraver had the repeated frame already
    }
    if (type4) {
        const Bytes& done = sim.immediates();
        EXPECT_EQ(Count(done, kTable4), 1u);
        EXPECT_EQ(Count(done, kPause4), 1u);
        EXPECT_EQ(done.size(), kTable4.size() + kPause4.size());
        EXPECT_EQ(sim.runState(), 1); // paused by the key
    } else {
        EXPECT_EQ(Count(sim.delivered(), kTable2), 1u);
        EXPECT_EQ(sim.lastHeaderFlags() & kKeyFlag, kKeyFlag);
    }
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (Fault fault : {Fault::FrameLost, Fault::AckLost})
        for (int chunks : {1, 4}) {
            cases.push_back({2, fault, false, chunks});
            cases.push_back({4, fault, false, chunks});
            cases.push_back({4, fault, true, chunks});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, CommandsOnRepeatedFrames, ::testing::ValuesIn(Cases()), Name);

// A frame of immediate commands alone is no part of a block. Ending the block being sent with
// nothing of it outstanding (a stop) leaves such a frame in the window: the pause key it
// carries, whose first copy was lost, still goes again and takes effect once.
class EndOfABlock : public kxtest::LinkTest {};

TEST_F(EndOfABlock, KeepsAFrameOfCommandsWhoseFirstCopyWasLost) {
    Open(4);
    kxsim::SimConfig config;
    config.protocolType = 4;
    config.strict = true;
    auto& sim = StartSim(config);
    auto ready = [] {
        TP_Progress p{};
        return TP_GetProgress(&p) && p.statusWord > 0 && (p.statusWord & TP_ISREADY);
    };
    const Bytes first = RandomBytes(500, 1);
    ASSERT_GT(TP_SendData(first.data(), int32_t(first.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run(ready)); // the round trip is measured
    sim.ClearDelivered();

    // A short block, then the pause key in a frame of its own, which is lost on the line.
    sim.faults().loseFrames = 1;
    sim.faults().which = [](const Bytes& immediate, const Bytes&) { return immediate == kPause4; };
    const Bytes poll = {0};
    ASSERT_GT(TP_SendData(poll.data(), 1, nullptr, 0), 0);
    ASSERT_EQ(TP_SetImmediateData(kPause4.data(), uint8_t(kPause4.size())), 1);
    ASSERT_TRUE(Run([&] { return ready() && sim.injectedFaults() == 1; }));
    const int32_t lost = PktTable_LowestSentId();
    ASSERT_GE(lost, 0) << "the lost frame left the window";
    // Blocks fill the window behind it (the engraver keeps them for after the lost one), until
    // the last one's second frame may not be built.
    const size_t chunk = 3821;
    const Bytes block = RandomBytes(chunk + 100, 3);
    while (uint8_t(TP_State()->frameCounter + 1 - lost) < kTpOrderWindow - 1) {
        ASSERT_GT(TP_SendData(poll.data(), 1, nullptr, 0), 0);
        ASSERT_TRUE(Run(ready));
    }
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return TP_State()->outstanding == 1; })); // the first acknowledged
    TP_Progress progress{};
    ASSERT_TRUE(TP_GetProgress(&progress));
    ASSERT_EQ(progress.chunksFramed, 1);

    TP_EndBlock();
    EXPECT_TRUE(ready());
    // The link goes on with the controller's polls; the frame goes again after its wait.
    ASSERT_TRUE(Run(
        [&] {
            Advance(20);
            if (ready())
                TP_SendData(poll.data(), 1, nullptr, 0);
            return sim.runState() == 1 && PktTable_FreeCount() == int16_t(PktTable_SlotCount());
        },
        20000))
        << "the pause key never arrived";
    EXPECT_EQ(Count(sim.immediates(), kPause4), 1u);
    EXPECT_EQ(sim.delivered(), Bytes(block.begin(), block.begin() + chunk)); // the rest ended
    EXPECT_EQ(sim.deviations(), 0u);
}

} // namespace
