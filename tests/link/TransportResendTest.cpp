// Keeping the line busy: several frames per service, the next block behind the last one, and
// the early re-send of protocol type 4, against the strict simulated engraver.
#include "LinkFixture.h"

#include "link/PktTable.h"
#include "link/TP_RoundTrip.h"
#include "link/TP_State.h"
#include "link/TP_Transport.h"

#include "RandomBytes.h"

namespace {

using kxtest::RandomBytes;

using Bytes = std::vector<unsigned char>;

constexpr uint32_t kTimeOutMs = 5000;

TEST(RoundTrip, TheWaitStaysBetweenTheWindowsLineTimeAndTheTimeOut) {
    // Five slots of 4096 bytes at 460800 baud take 444 ms of line; at 57600 baud 3555 ms.
    EXPECT_EQ(TP_WindowLineMs(5, 4096, 460800, kTimeOutMs), 444u);
    EXPECT_EQ(TP_WindowLineMs(5, 4096, 57600, kTimeOutMs), 3555u);
    EXPECT_EQ(TP_WindowLineMs(5, 4096, 19200, kTimeOutMs), kTimeOutMs); // longer than the time-out
    EXPECT_EQ(TP_WindowLineMs(5, 4096, 0, kTimeOutMs), kTimeOutMs);

    TP_RoundTrip unknown;
    EXPECT_EQ(unknown.TimeoutMs(444, kTimeOutMs, 0), kTimeOutMs); // nothing measured yet

    struct Case {
        std::vector<uint32_t> samples;
        uint16_t earlyWrites;
        uint32_t expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, 444},         // a fast link waits the window's line time
        {{100, 100, 100}, 0, 444},   // still below the floor
        {{300}, 0, 900},             // the first sample and four times half of it
        {{3000}, 0, kTimeOutMs},     // 3000 + 4 x 1500 beyond the time-out
        {{0, 0, 0}, 1, 888},         // doubled for an early write
        {{0, 0, 0}, 3, 3552},        // and again
        {{0, 0, 0}, 4, kTimeOutMs},  // never beyond the time-out
        {{0, 0, 0}, 200, kTimeOutMs} // however often
    };
    for (const Case& c : cases) {
        TP_RoundTrip rt;
        for (uint32_t s : c.samples)
            rt.Sample(s);
        uint32_t wait = rt.TimeoutMs(444, kTimeOutMs, c.earlyWrites);
        EXPECT_EQ(wait, c.expected) << c.samples.front() << " " << c.earlyWrites;
        EXPECT_GE(wait, 444u);
        EXPECT_LE(wait, kTimeOutMs);
    }
}

class Type4Resend : public kxtest::LinkTest {
protected:
    kxsim::SimEngraver& Connect(unsigned faultPercent = 0) {
        Open(4);
        kxsim::SimConfig config;
        config.protocolType = 4;
        config.strict = true;
        config.faultPercent = faultPercent;
        config.seed = 35;
        return StartSim(config);
    }
    bool Ready() const { return Status() > 0 && (Status() & TP_ISREADY); }
    uint64_t Frames() const { return m_sim->framesReceived(); }
    // A block delivered without faults, so that the link has measured its round trip.
    void Measure() {
        Bytes first = RandomBytes(500, 1);
        ASSERT_GT(TP_SendData(first.data(), int32_t(first.size()), nullptr, 0), 0);
        ASSERT_TRUE(Run([&] { return Ready(); }));
        m_sim->ClearDelivered();
    }
    int SentSlots() const {
        int sent = 0;
        for (int i = 0; i < PktTable_SlotCount(); ++i)
            sent += PktTable_Slot(i)->state == PKT_SENT;
        return sent;
    }
};

TEST_F(Type4Resend, OneServiceWritesEveryFrameTheWindowTakes) {
    auto& sim = Connect();
    Bytes block = RandomBytes(3821 * 7, 2);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    EXPECT_LE(SentSlots(), 2); // the hand-over and its poll: a frame each
    TP_Service();
    EXPECT_EQ(SentSlots(), 5); // the whole window at once
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(sim.delivered(), block);
    EXPECT_EQ(sim.deviations(), 0u);
}

TEST_F(Type4Resend, ALostAcknowledgementIsWrittenAgainAfterTheWindowsLineTime) {
    auto& sim = Connect();
    Measure();
    sim.faults().dataFramesOnly = true;
    sim.faults().dropAck = 1;
    Bytes block = RandomBytes(300, 3);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    uint64_t frames = Frames();
    ASSERT_TRUE(Run([&] { return sim.injectedFaults() == 1; }));
    Advance(443); // not yet: the window's line time at 460800 baud is 444 ms
    Run([] { return false; }, 30);
    EXPECT_EQ(Frames(), frames + 1);
    EXPECT_FALSE(Ready());
    Advance(1);
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(Frames(), frames + 2);
    // Written again, not timed out: no try was counted, and the engraver took it once.
    EXPECT_FALSE(m_trace.Contains("retry"));
    EXPECT_TRUE(m_trace.Contains("send om"));
    EXPECT_EQ(sim.delivered(), block);
    EXPECT_EQ(sim.duplicates(), 1u);
    EXPECT_EQ(sim.deviations(), 0u);
}

TEST_F(Type4Resend, EarlyWritesBackOffAndLeaveTheTimeOutAndItsTries) {
    auto& sim = Connect();
    Measure();
    sim.faults().silent = true;
    Bytes block = RandomBytes(100, 4);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    PktSlot* slot = PktTable_Slot(PktTable_FindSentById(uint16_t(PktTable_LowestSentId())));
    ASSERT_NE(slot, nullptr);
    // Early writes back off from the window's line time: 444, 888 and 1776 ms after the one
    // before; the next would come after 3552 ms, beyond the time-out of 5 s.
    std::vector<int> writtenAt;
    for (int ms = 10; ms < 5000; ms += 10) {
        Advance(10);
        size_t before = m_trace.lines.size();
        ASSERT_GT(TP_Poll(), 0) << ms;
        for (size_t i = before; i < m_trace.lines.size(); ++i)
            if (m_trace.lines[i].find("send om") != std::string::npos)
                writtenAt.push_back(ms);
    }
    EXPECT_EQ(writtenAt, (std::vector<int>{450, 1340, 3120}));
    EXPECT_EQ(slot->retries, 0);
    EXPECT_FALSE(m_trace.Contains("retry"));
    // The time-out still runs from the first write and counts a try.
    Advance(10);
    TP_Poll();
    EXPECT_EQ(slot->retries, 1);
    EXPECT_TRUE(m_trace.Contains("retry"));
}

TEST_F(Type4Resend, StrictEngraverTakesEveryByteOnceAndInOrderDespiteFaults) {
    auto& sim = Connect(5);
    Measure();
    // Blocks handed over behind each other while the frames before still wait.
    std::vector<Bytes> blocks;
    for (unsigned i = 0; i < 12; ++i)
        blocks.push_back(RandomBytes(3821 + 997 * i, 10 + i));
    Bytes expected;
    size_t next = 0;
    int behind = 0;
    auto done = [&] {
        Advance(20); // time passes on the line
        if (next < blocks.size() && (Ready() || TP_TakesNextBlock())) {
            behind += !Ready();
            const Bytes& b = blocks[next++];
            EXPECT_GT(TP_SendNext(b.data(), int32_t(b.size()), nullptr, 0), 0);
            expected.insert(expected.end(), b.begin(), b.end());
            TP_Service();
        }
        return next == blocks.size() && Ready();
    };
    ASSERT_TRUE(Run(done, 100000));
    EXPECT_GT(behind, 0);
    EXPECT_EQ(sim.delivered(), expected);
    EXPECT_GT(sim.randomFaults(), 0u);
    EXPECT_GT(sim.duplicates(), 0u); // the early writes reached frames the engraver had
    EXPECT_EQ(sim.deviations(), 0u);
}

} // namespace
