// Commands on frames that go again: a laser table and the pause key, when the first copy of
// their frame never reached the engraver and when only its acknowledgement was lost. The
// engraver executes the immediate part of every frame it reads, repeats too: every command
// reaches it, and none comes back after a newer one. Against the strict simulated engraver.
#include "LinkFixture.h"

#include "link/KX_ProtocolType.h"
#include "link/PktTable.h"
#include "link/TP_Frame.h"
#include "link/TP_State.h"
#include "link/TP_Transport.h"

#include "RandomBytes.h"

#include <algorithm>
#include <functional>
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

bool Contains(const Bytes& data, const Bytes& part) {
    return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}

bool EndsWith(const Bytes& data, const Bytes& part) {
    return data.size() >= part.size() && std::equal(part.rbegin(), part.rend(), data.rbegin());
}

// The immediate commands the engraver read but the idle poll's, which a frame of commands alone
// carries once the engraver has read all it was built for.
Bytes WithoutPolls(const Bytes& immediates) {
    const Bytes& poll = kxtest::kPollImmediate4;
    Bytes rest;
    for (auto at = immediates.begin(); at != immediates.end();) {
        auto next = std::search(at, immediates.end(), poll.begin(), poll.end());
        rest.insert(rest.end(), at, next);
        at = next == immediates.end() ? next : next + std::ptrdiff_t(poll.size());
    }
    return rest;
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

// A link to the strict engraver that has delivered a first block, so that it has measured its
// round trip.
class StrictLink : public kxtest::LinkTest {
protected:
    kxsim::SimEngraver& Connect(int type) {
        Open(type);
        kxsim::SimConfig config;
        config.protocolType = type;
        config.strict = true;
        auto& sim = StartSim(config);
        const Bytes first = RandomBytes(500, 1);
        EXPECT_GT(TP_SendData(first.data(), int32_t(first.size()), nullptr, 0), 0);
        EXPECT_TRUE(Run([&] { return Ready(); }));
        sim.ClearDelivered();
        return sim;
    }
    bool Ready() const { return Status() > 0 && (Status() & TP_ISREADY); }
    // The result of the last poll: a lost protocol-type-4 link shows there alone.
    int16_t LastPoll() const { return results.empty() ? int16_t(TP_ISREADY) : results.back(); }
    // The controller's rhythm: time passes on the line, so that repeats come after their
    // waits, and a ready protocol-type-4 link is handed a poll block on every tick. True once
    // `done` holds with every frame acknowledged; false at once when the link fails.
    bool RunLikeTheController(const std::function<bool()>& done) {
        const Bytes poll = {0};
        const bool ended = Run(
            [&] {
                Advance(20);
                if (LastPoll() < 0)
                    return true;
                if (!Ready())
                    return false;
                if (done() && PktTable_FreeCount() == int16_t(PktTable_SlotCount()))
                    return true;
                if (GetProtocolType() == KX_ProtocolType::Type4)
                    TP_SendData(poll.data(), 1, nullptr, 0);
                return false;
            },
            100000);
        return ended && LastPoll() > 0;
    }
};

class CommandsOnRepeatedFrames : public StrictLink, public ::testing::WithParamInterface<Case> {};

TEST_P(CommandsOnRepeatedFrames, ArriveInOrderAndNoneIsLost) {
    const Case& c = GetParam();
    const bool type4 = c.type == 4;
    auto& sim = Connect(c.type);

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
        return Contains(immediate, target);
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
    ASSERT_TRUE(RunLikeTheController(
        [&] { return sim.injectedFaults() == 1 && sim.delivered().size() >= block.size(); }));

    EXPECT_EQ(sim.delivered(), block);
    EXPECT_EQ(sim.deviations(), 0u);
    if (c.fault == Fault::AckLost) {
        EXPECT_GE(sim.duplicates(), 1u); // the engraver had the repeated frame already
    }
    if (type4) {
        // Copies of the two commands and nothing else but the idle poll's, the pause key read
        // last: every frame written once it was given carried it behind the table; once both
        // were read, a frame with data carried nothing, one of commands alone the idle poll's.
        const Bytes done = WithoutPolls(sim.immediates());
        EXPECT_GE(Count(done, kTable4), 1u);
        EXPECT_GE(Count(done, kPause4), 1u);
        EXPECT_EQ(done.size(),
                  Count(done, kTable4) * kTable4.size() + Count(done, kPause4) * kPause4.size());
        EXPECT_TRUE(EndsWith(done, kPause4));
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
// carries, whose first copy was lost, still goes again and takes effect.
class EndOfABlock : public StrictLink {};

TEST_F(EndOfABlock, KeepsAFrameOfCommandsWhoseFirstCopyWasLost) {
    auto& sim = Connect(4);

    // A short block, then the pause key in a frame of its own, which is lost on the line.
    sim.faults().loseFrames = 1;
    sim.faults().which = [](const Bytes& immediate, const Bytes&) {
        return Contains(immediate, kPause4);
    };
    const Bytes poll = {0};
    ASSERT_GT(TP_SendData(poll.data(), 1, nullptr, 0), 0);
    ASSERT_EQ(TP_SetImmediateData(kPause4.data(), uint8_t(kPause4.size())), 1);
    ASSERT_TRUE(Run([&] { return Ready() && sim.injectedFaults() == 1; }));
    const int32_t lost = PktTable_LowestSentId();
    ASSERT_GE(lost, 0) << "the lost frame left the window";
    // Blocks fill the window behind it (the engraver keeps them for after the lost one), until
    // the last one's second frame may not be built.
    const size_t chunk = 3821;
    const Bytes block = RandomBytes(chunk + 100, 3);
    while (uint8_t(TP_State()->frameCounter + 1 - lost) < kTpOrderWindow - 1) {
        ASSERT_GT(TP_SendData(poll.data(), 1, nullptr, 0), 0);
        ASSERT_TRUE(Run([&] { return Ready(); }));
    }
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return TP_State()->outstanding == 1; })); // the first acknowledged
    TP_Progress progress{};
    ASSERT_TRUE(TP_GetProgress(&progress));
    ASSERT_EQ(progress.chunksFramed, 1);

    TP_EndBlock();
    EXPECT_TRUE(Ready());
    // The link goes on with the controller's polls; the frame goes again after its wait.
    ASSERT_TRUE(RunLikeTheController([&] { return sim.runState() == 1; }))
        << "the pause key never arrived";
    const Bytes done = WithoutPolls(sim.immediates());
    EXPECT_GE(Count(done, kPause4), 1u);
    EXPECT_EQ(done.size(), Count(done, kPause4) * kPause4.size());
    EXPECT_EQ(sim.delivered(), Bytes(block.begin(), block.begin() + chunk)); // the rest ended
    EXPECT_EQ(sim.deviations(), 0u);
}

// A frame whose answer did not come goes again, with the engraver reading its immediate part
// once more: written after a newer laser table went out, it must not bring back the table that
// the newer one replaced. The frame with table A is lost, or its acknowledgement is; table B is
// handed over and goes out while time stands; then the frame of table A goes again.
class NewerTable : public StrictLink, public ::testing::WithParamInterface<Fault> {};

TEST_P(NewerTable, StaysInForceWhenAFrameOfTheOlderOneGoesAgain) {
    auto& sim = Connect(4);

    const Bytes& tableA = kTable4;
    const Bytes tableB = {0x44, 0x02, 0x00, 0x00, 0x13, 0x88};
    auto& faults = sim.faults();
    faults.which = [&](const Bytes& immediate, const Bytes&) {
        return Contains(immediate, tableA);
    };
    if (GetParam() == Fault::FrameLost)
        faults.loseFrames = 1;
    else
        faults.dropAck = 1;
    const Bytes block = RandomBytes(3821 * 4, 2);
    ASSERT_GT(
        TP_SendData(block.data(), int32_t(block.size()), tableA.data(), uint8_t(tableA.size())), 0);
    ASSERT_TRUE(Run([&] { return sim.injectedFaults() == 1; }));
    ASSERT_EQ(TP_SetImmediateData(tableB.data(), uint8_t(tableB.size())), 1);
    auto brought = [&](const Bytes& table) {
        const auto& frames = sim.framesRead();
        return std::any_of(frames.begin(), frames.end(), [&](const kxsim::SimFrameRead& f) {
            return Contains(f.immediate, table);
        });
    };
    ASSERT_TRUE(Run([&] { return brought(tableB); }));
    // Time passes: whatever was not answered goes again.
    ASSERT_TRUE(RunLikeTheController([&] { return sim.delivered().size() >= block.size(); }));

    EXPECT_EQ(sim.delivered(), block);
    EXPECT_EQ(sim.deviations(), 0u);
    EXPECT_TRUE(brought(tableA));
    EXPECT_TRUE(kxsim::SimStaysInForce(sim.framesRead(), tableA, tableB))
        << "a frame brought table A back after table B";
}

INSTANTIATE_TEST_SUITE_P(Faults, NewerTable, ::testing::Values(Fault::FrameLost, Fault::AckLost),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return info.param == Fault::FrameLost ? "FrameLost" : "AckLost";
                         });

// A frame of immediate commands alone (no data) goes again after the engraver has read its
// commands through a later frame: the first copy was lost on the line, or only its answer was.
// With nothing left to carry it takes the idle poll's commands: with neither commands nor data
// it would be what the engraver sends as an acknowledgement, and the engraver would leave it
// unanswered until the link is lost.
class CommandsAlone : public StrictLink, public ::testing::WithParamInterface<Fault> {
protected:
    // A poll block, then the pause key while the poll's frame waits for its answer: the key rides
    // on a frame of its own, whose first copy the fault hits. The frame's id.
    uint8_t SendThePauseKeyAlone(kxsim::SimEngraver& sim) {
        auto& faults = sim.faults();
        faults.which = [](const Bytes& immediate, const Bytes& data) {
            return data.empty() && Contains(immediate, kPause4);
        };
        if (GetParam() == Fault::FrameLost)
            faults.loseFrames = 1;
        else
            faults.dropAck = 1;
        const Bytes poll = {0};
        EXPECT_GT(TP_SendData(poll.data(), 1, nullptr, 0), 0);
        EXPECT_EQ(TP_SetImmediateData(kPause4.data(), uint8_t(kPause4.size())), 1);
        TP_Poll();
        const auto alone = uint8_t(TP_State()->frameCounter);
        const int slot = PktTable_FindSentById(alone);
        EXPECT_GE(slot, 0);
        EXPECT_EQ(PktTable_GetKind(slot), PKT_KIND_IDLE) << "the key rides on a frame with data";
        // The poll's frame is answered; the next poll block carries the key, unread, and its
        // answer tells that the engraver has read it. Time stands: nothing goes again yet.
        EXPECT_TRUE(Run([&] { return Ready(); }));
        EXPECT_EQ(sim.injectedFaults(), 1u);
        EXPECT_GT(TP_SendData(poll.data(), 1, nullptr, 0), 0);
        EXPECT_TRUE(Run([&] {
            TP_Progress progress{};
            return TP_GetProgress(&progress) && !progress.immediatePending;
        }));
        return alone;
    }
};

TEST_P(CommandsAlone, GoAgainWithTheIdlePollsCommandsOnceTheirOwnWereRead) {
    auto& sim = Connect(4);
    const uint8_t alone = SendThePauseKeyAlone(sim);

    ASSERT_TRUE(RunLikeTheController([] { return true; })) << "the link failed: " << LastPoll();
    EXPECT_EQ(sim.emptyFrames(), 0u);
    // The last copy the engraver read carried the poll's commands.
    const auto& frames = sim.framesRead();
    const auto last = std::find_if(frames.rbegin(), frames.rend(),
                                   [&](const kxsim::SimFrameRead& f) { return f.id == alone; });
    ASSERT_NE(last, frames.rend());
    EXPECT_EQ(last->immediate, kxtest::kPollImmediate4);
    EXPECT_EQ(sim.runState(), 1); // paused by the key
    const Bytes done = WithoutPolls(sim.immediates());
    EXPECT_EQ(done.size(), Count(done, kPause4) * kPause4.size());
    EXPECT_EQ(sim.deviations(), 0u);
}

// Without the idle poll's commands the frame is never written empty: the link fails with an
// internal error instead.
TEST_P(CommandsAlone, AreNotWrittenEmptyWithoutTheIdlePollsCommands) {
    auto& sim = Connect(4);
    TP_State()->pollImmediate.clear();
    SendThePauseKeyAlone(sim);

    EXPECT_FALSE(RunLikeTheController([] { return true; }));
    EXPECT_EQ(LastPoll(), TP_ERR_INTERNAL);
    EXPECT_EQ(sim.emptyFrames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, CommandsAlone, ::testing::Values(Fault::FrameLost, Fault::AckLost),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return info.param == Fault::FrameLost ? "FrameLost" : "AckLost";
                         });

// Protocol type 4: the start key handed over while a frame waits for its answer goes in a frame
// of commands alone, and a poll written before the answer to that frame came brings it again.
// The engraver's Stop key pressed between the two reads ends at the second, and no answer
// reports the stop: the transport counts the watched start key read again, with what that
// answer reported (neither stopped nor busy: the run dropped) and what the answer before it did
// (busy), whatever answers come after them.
class StartKeyAgain : public StrictLink {
protected:
    // The strict engraver, busy with a first block for the whole test.
    void ConnectBusy() {
        Open(4);
        kxsim::SimConfig config;
        config.protocolType = 4;
        config.strict = true;
        config.drainBytesPerSecond = 50;
        auto& sim = StartSim(config);
        const Bytes block = RandomBytes(500, 1);
        ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
        ASSERT_TRUE(Run([&] { return Ready(); }));
        ASSERT_EQ(sim.runState(), TP_RUN4_BUSY);
    }
    const Bytes start = {0x06, 0x10};
};

TEST_F(StartKeyAgain, IsCountedWithWhatItsAnswerAndTheOneBeforeReported) {
    ASSERT_NO_FATAL_FAILURE(ConnectBusy());
    auto& sim = *m_sim;

    const Bytes poll = {0};
    ASSERT_GT(TP_SendData(poll.data(), 1, nullptr, 0), 0);
    ASSERT_EQ(TP_SetImmediateData(start.data(), uint8_t(start.size())), 1);
    TP_Progress progress{};
    ASSERT_TRUE(TP_GetProgress(&progress));
    ASSERT_EQ(TP_WatchImmediate(progress.immediateTaken), 1);
    ASSERT_TRUE(Run([&] { return Count(sim.immediates(), start) == 1; }));
    const TP_ReceivedStatus& status = *TP_GetReceivedStatus();
    EXPECT_EQ(status.watchedReadAgain, 0u) << "read once";
    sim.PressStopKey();
    // The controller's next poll, once the link is ready and before the answer to the start
    // key's frame came (the transport takes one answer a poll, in order).
    ASSERT_TRUE(Run([&] { return Ready(); }));
    ASSERT_TRUE(TP_GetProgress(&progress));
    ASSERT_TRUE(progress.immediatePending);
    ASSERT_GT(TP_SendData(poll.data(), 1, nullptr, 0), 0);
    ASSERT_TRUE(RunLikeTheController([&] { return status.watchedReadAgain > 0; }));
    EXPECT_EQ(Count(sim.immediates(), start), 2u);
    EXPECT_EQ(status.watchedReadAgain, 1u);
    EXPECT_EQ(status.readAgainPriorRunState, TP_RUN4_BUSY);
    EXPECT_NE(status.readAgainRunState, TP_RUN4_STOPPED);
    EXPECT_NE(status.readAgainRunState, TP_RUN4_BUSY);
    EXPECT_NE(status.readAgainRunState, TP_RUN4_PAUSED);
    EXPECT_EQ(sim.deviations(), 0u);
}

// A data frame lost on the line goes again with the start key handed over meanwhile, and the
// engraver reads the key there first: its one answer is taken for the frame's first write, which
// came short of the key. The frame behind it, which first brought the key and was lost too, goes
// again after the engraver's Stop key: read again, the key ends the stop, and that frame's data
// are taken. The transport counts that read, with what its answer reported (busy, the head, the
// block it can know of) and what the answer before did (busy), whatever answers come after them.
TEST_F(StartKeyAgain, IsCountedWhenALostDataFrameSentAgainBroughtItFirst) {
    ASSERT_NO_FATAL_FAILURE(ConnectBusy());
    auto& sim = *m_sim;
    TP_Progress progress{};
    ASSERT_TRUE(TP_GetProgress(&progress));
    const uint32_t firstBlock = progress.block;

    // A block of three frames: the second and the third are lost the first time they come.
    const auto chunk = size_t(TP_ChunkSize(KX_ProtocolType::Type4, TP_State()->capacity));
    const Bytes block = RandomBytes(3 * chunk, 2);
    const Bytes second(block.begin() + std::ptrdiff_t(chunk),
                       block.begin() + std::ptrdiff_t(2 * chunk));
    const Bytes third(block.begin() + std::ptrdiff_t(2 * chunk), block.end());
    auto& faults = sim.faults();
    faults.which = [&](const Bytes&, const Bytes& data) { return data == second || data == third; };
    faults.loseFrames = 2;
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    ASSERT_TRUE(TP_GetProgress(&progress));
    ASSERT_EQ(progress.chunksFramed, 2) << "the third frame is the first to bring the key";
    ASSERT_EQ(TP_SetImmediateData(start.data(), uint8_t(start.size())), 1);
    ASSERT_TRUE(TP_GetProgress(&progress));
    ASSERT_EQ(TP_WatchImmediate(progress.immediateTaken), 1);
    ASSERT_TRUE(Run([&] { return sim.injectedFaults() == 2; }));
    ASSERT_EQ(Count(sim.immediates(), start), 0u);

    // The second frame goes again first, with the key.
    ASSERT_TRUE(Run([&] {
        Advance(1);
        return Count(sim.immediates(), start) == 1;
    }));
    ASSERT_TRUE(EndsWith(sim.delivered(), second));
    sim.PressStopKey();
    sim.SetHead(1200, 3400, 0);
    ASSERT_TRUE(Run([&] {
        Advance(1);
        return Ready();
    }));
    ASSERT_TRUE(EndsWith(sim.delivered(), third)) << "the key ended the stop";
    const TP_ReceivedStatus& status = *TP_GetReceivedStatus();
    const kxsim::SimAnswer told = sim.answers().back();
    EXPECT_EQ(Count(sim.immediates(), start), 2u);
    EXPECT_EQ(status.watchedReadAgain, 1u);
    EXPECT_EQ(status.readAgainPriorRunState, TP_RUN4_BUSY);
    EXPECT_EQ(status.readAgainRunState, TP_RUN4_BUSY);
    EXPECT_TRUE(told.busy);
    EXPECT_EQ(status.readAgainHeadX, told.headX);
    EXPECT_EQ(status.readAgainHeadY, told.headY);
    EXPECT_EQ(status.readAgainBlock, firstBlock) << "the third frame first went out before the "
                                                    "engraver was seen taking the block";

    // Later answers tell another head and block, and bring the key no more.
    sim.SetHead(5600, 7800, 0);
    const uint32_t answers = status.statusAnswers;
    ASSERT_TRUE(RunLikeTheController([&] { return status.statusAnswers > answers; }));
    EXPECT_EQ(status.headX, sim.answers().back().headX);
    EXPECT_NE(status.headX, status.readAgainHeadX);
    EXPECT_NE(status.statusBlock, firstBlock);
    EXPECT_EQ(Count(sim.immediates(), start), 2u);
    EXPECT_EQ(status.watchedReadAgain, 1u);
    EXPECT_EQ(status.readAgainRunState, TP_RUN4_BUSY);
    EXPECT_EQ(status.readAgainHeadX, told.headX);
    EXPECT_EQ(status.readAgainHeadY, told.headY);
    EXPECT_EQ(status.readAgainBlock, firstBlock);
    EXPECT_EQ(sim.deviations(), 0u);
}

} // namespace
