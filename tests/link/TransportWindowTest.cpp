// The send window against the simulated engraver on a pseudo-terminal, with faults injected.
#include "LinkFixture.h"

#include "link/KX_ProtocolType.h"
#include "link/PktTable.h"
#include "link/TP_State.h"
#include "link/TP_Transport.h"

#include <random>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Mixed(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b;
    while (b.size() < n) {
        unsigned char v = uint8_t(random());
        size_t run = random() % 4 == 0 ? 1 + random() % 80 : 1;
        b.insert(b.end(), std::min(run, n - b.size()), v);
    }
    return b;
}

class TransportWindow : public kxtest::LinkTest, public ::testing::WithParamInterface<int> {
protected:
    int type() const { return GetParam(); }
    kxsim::SimEngraver& Connect(kxsim::SimConfig config = {}) {
        config.protocolType = type();
        Open(type());
        return StartSim(config);
    }
    bool Ready() const { return Status() > 0 && (Status() & TP_ISREADY); }
    // Hands the block over and runs the link until the engraver has taken all of it.
    bool Deliver(const Bytes& block) {
        int16_t r = TP_SendData(block.data(), int32_t(block.size()), nullptr, 0);
        EXPECT_GT(r, 0);
        return Run([&] { return Ready() && m_sim->delivered().size() >= block.size(); });
    }
    uint64_t Frames() const { return m_sim->framesReceived(); }
};

TEST_P(TransportWindow, ABlockArrivesWholeAndInOrder) {
    auto& sim = Connect();
    Bytes block = Mixed(23000, 1);
    ASSERT_TRUE(Deliver(block));
    EXPECT_EQ(sim.delivered(), block);
    TP_Progress p{};
    TP_GetProgress(&p);
    EXPECT_EQ(p.outstanding, 0);
    EXPECT_EQ(PktTable_FreeCount(), 5);
    // A second block follows on the same link.
    sim.ClearDelivered();
    Bytes second = Mixed(9000, 2);
    ASSERT_TRUE(Deliver(second));
    EXPECT_EQ(sim.delivered(), second);
    EXPECT_FALSE(m_trace.Contains("retry"));
}

TEST_P(TransportWindow, ALostAcknowledgementIsResentAfterTheTimeOut) {
    auto& sim = Connect();
    sim.faults().dropAck = 1;
    Bytes block = Mixed(300, 3);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Frames() >= 1; }));
    // Without time passing nothing is resent and the block stays open.
    Run([] { return false; }, 30);
    EXPECT_EQ(Frames(), 1u);
    EXPECT_FALSE(Ready());
    Advance(5000);
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(Frames(), 2u);
    EXPECT_TRUE(m_trace.Contains("retry"));
    EXPECT_EQ(sim.delivered(), block); // the repeat is not executed twice
}

TEST_P(TransportWindow, TenTimeOutsOfOneFrameFailTheLink) {
    auto& sim = Connect();
    sim.faults().silent = true;
    Bytes block = Mixed(100, 4);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    int16_t last = 0;
    int timeOuts = 0;
    for (; timeOuts < 12 && last != TP_ERR_LINK; ++timeOuts) {
        Advance(5000);
        last = TP_Poll();
        sim.Service(1);
    }
    EXPECT_EQ(last, TP_ERR_LINK);
    EXPECT_EQ(timeOuts, 10);
    EXPECT_EQ(TP_Poll(), TP_ERR_LINK);
    EXPECT_EQ(TP_SendData(block.data(), 1, nullptr, 0), TP_ERR_LINK);
    EXPECT_EQ(PktTable_FreeCount(), 5);
    // Cleared, the link carries blocks again.
    EXPECT_EQ(TP_ClearError(), 1);
    sim.faults().silent = false;
    sim.ClearDelivered();
    Bytes next = Mixed(50, 5);
    if (type() == 4)
        Run([&] { return false; }, 5); // let stray repeats of the failed frame arrive
    ASSERT_TRUE(Deliver(next));
    EXPECT_EQ(Bytes(sim.delivered().end() - 50, sim.delivered().end()), next);
}

TEST_P(TransportWindow, NoiseBeforeAReplyDoesNotCostTheReply) {
    auto& sim = Connect();
    sim.faults().noiseBytes = 3; // ends with the first preamble byte
    Bytes block = Mixed(200, 6);
    ASSERT_TRUE(Deliver(block));
    EXPECT_EQ(Frames(), 1u); // answered without a time-out
}

TEST_P(TransportWindow, ADamagedReplyHeaderIsSkippedAndTheNextReplyFound) {
    auto& sim = Connect();
    sim.faults().corruptHeader = 1;
    Bytes block = Mixed(type() == 4 ? 3821 * 3 : 4064 * 3, 7);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Frames() >= 3 && sim.delivered().size() == block.size(); }));
    if (type() == 2) {
        // The later acknowledgements show the gap: the frame is resent at once.
        ASSERT_TRUE(Run([&] { return Ready(); }, 600));
        EXPECT_EQ(sim.delivered(), block);
    } else {
        Advance(5000);
        ASSERT_TRUE(Run([&] { return Ready(); }));
        EXPECT_EQ(sim.delivered(), block);
    }
}

TEST_P(TransportWindow, HoldStopsDataAndIdlesEveryHalfSecond) {
    auto& sim = Connect();
    sim.faults().hold = true;
    if (type() == 2) {
        // The engraver's hold arrives with the acknowledgement of an idle frame.
        TP_Poll();
        Advance(1001);
        ASSERT_TRUE(Run([] { return (TP_GetStatus() & 0x8000) != 0; }));
        ASSERT_TRUE(Run([&] { return Ready(); }));
        uint64_t before = Frames();
        Bytes block = Mixed(500, 8);
        EXPECT_EQ(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 2);
        Run([] { return false; }, 20);
        EXPECT_TRUE(sim.delivered().empty());
        Advance(501);
        ASSERT_TRUE(Run([&] { return Frames() > before; }));
        EXPECT_TRUE(sim.delivered().empty()); // an idle frame, no data
        sim.faults().hold = false;
        Advance(501);
        ASSERT_TRUE(Run([&] { return Ready() && sim.delivered() == block; }));
    } else {
        Bytes block = Mixed(500, 8);
        TP_SendData(block.data(), int32_t(block.size()), nullptr, 0);
        ASSERT_TRUE(Run([&] { return Frames() >= 1; }));
        Run([] { return false; }, 20); // the idle reply arrives: held
        EXPECT_TRUE(sim.delivered().empty());
        uint64_t before = Frames();
        Advance(501);
        ASSERT_TRUE(Run([&] { return Frames() > before; })); // the frame again
        sim.faults().hold = false;
        Advance(501);
        ASSERT_TRUE(Run([&] { return Ready() && sim.delivered() == block; }));
    }
}

TEST_P(TransportWindow, ALateAcknowledgementIsStillTaken) {
    auto& sim = Connect();
    sim.faults().lateAcks = 1;
    sim.faults().lateAckMs = 200;
    Bytes block = Mixed(700, 15);
    ASSERT_TRUE(Deliver(block));
    EXPECT_EQ(Frames(), 1u);
    EXPECT_FALSE(m_trace.Contains("retry"));
}

TEST_P(TransportWindow, AFullEngraverHoldsTheHostUntilItHasWorkedOff) {
    kxsim::SimConfig config;
    config.highWater = 3000;
    config.drainBytesPerSecond = 40000;
    auto& sim = Connect(config);
    Bytes block = Mixed(type() == 4 ? 3821 * 4 : 4064 * 4, 16);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    bool held = false;
    // Time passes for the host as well, so that it polls the holding engraver.
    ASSERT_TRUE(Run([&] {
        Advance(25);
        held = held || TP_IsHeld();
        return Ready() && sim.delivered().size() == block.size();
    }));
    EXPECT_TRUE(held);
    EXPECT_EQ(sim.delivered(), block);
}

TEST_P(TransportWindow, EngraverStatusFollowsTheAcknowledgements) {
    auto& sim = Connect();
    sim.SetHead(0x12345, 0x23456, 0x777);
    Bytes block = {1, 2, 3};
    ASSERT_TRUE(Deliver(block));
    TP_ReceivedStatus* rs = TP_GetReceivedStatus();
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->headX, 0x12345u);
    EXPECT_EQ(rs->headY, 0x23456u);
    if (type() == 2) {
        EXPECT_EQ(rs->currentStatus, TP_GetStatus());
        EXPECT_TRUE(TP_GetStatus() & 0x4000); // busy with the block it was given
        EXPECT_EQ(rs->ackFlag, 1);
    } else {
        EXPECT_EQ(rs->headZ, 0x777u);
        EXPECT_EQ(rs->runState, 4);
        EXPECT_EQ(TP_GetStatus(), 16);
    }
    EXPECT_EQ(TP_ResetReceivedStatus(), 1);
    EXPECT_EQ(rs->headX, 0u);
}

// What the benchmarks of the line's use count: the job bytes as they crossed the line, once a
// frame, beside the bytes delivered.
TEST_P(TransportWindow, TheEngraverCountsJobBytesOnceAsTheyCrossedTheLine) {
    auto& sim = Connect();
    // Runs of equal bytes, which protocol type 2 codes shorter on the line.
    const Bytes block = Mixed(23000, 1);
    ASSERT_TRUE(Deliver(block));
    EXPECT_EQ(sim.deliveredCount(), block.size());
    const uint64_t payload = sim.payloadLineBytes();
    if (type() == 2) {
        // A frame of either kind is its payload and 16 bytes more.
        EXPECT_EQ(payload, sim.lineBytesRead() - 16 * Frames());
        EXPECT_LT(payload, block.size());
    } else {
        EXPECT_EQ(payload, block.size());
    }
    // A frame written again after its acknowledgement was lost counts once.
    const uint64_t frames = Frames();
    sim.faults().dropAck = 1;
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Frames() > frames; }));
    Run([] { return false; }, 30); // the rest of the window goes out meanwhile
    Advance(5000);
    ASSERT_TRUE(Run([&] { return Ready() && sim.deliveredCount() == 2 * block.size(); }));
    EXPECT_GT(Frames(), 2 * frames);
    EXPECT_EQ(sim.payloadLineBytes(), 2 * payload);
}

INSTANTIATE_TEST_SUITE_P(Types, TransportWindow, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

class Type2Window : public kxtest::LinkTest {
protected:
    kxsim::SimEngraver& Connect() {
        Open(2);
        return StartSim({});
    }
    bool Ready() const { return Status() > 0 && (Status() & TP_ISREADY); }
};

TEST_F(Type2Window, ANegativeAcknowledgementResendsAtOnce) {
    auto& sim = Connect();
    sim.faults().nak = 1;
    Bytes block = Mixed(400, 9);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(sim.framesReceived(), 2u);
    EXPECT_EQ(sim.delivered(), block);
    EXPECT_TRUE(m_trace.Contains("Header-CRC of received packet is bad!"));
}

TEST_F(Type2Window, AnAcknowledgementBeyondTheNextIdResendsTheGap) {
    auto& sim = Connect();
    sim.faults().dropAck = 1;
    Bytes block = Mixed(4064 * 3, 10);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    // No time passes: the gap alone brings the repeat.
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(sim.framesReceived(), 4u);
    EXPECT_EQ(sim.delivered(), block);
}

TEST_F(Type2Window, IdsKeepTheirOrderWhereTheyWrap) {
    auto& sim = Connect();
    TP_State()->frameCounter = 65534;
    TP_State()->highestAck = 65534;
    sim.faults().dropAck = 1; // the acknowledgement of id 65535
    Bytes block = Mixed(4064 * 3, 11);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(sim.framesReceived(), 4u);
    EXPECT_EQ(sim.delivered(), block);
    EXPECT_EQ(TP_State()->highestAck, 1);
}

TEST_F(Type2Window, StopFlagsTheHeadersAndRestartsTheDataCount) {
    auto& sim = Connect();
    Bytes first = Mixed(4064 * 2, 12);
    ASSERT_GT(TP_SendData(first.data(), int32_t(first.size()), nullptr, 0), 0);
    EXPECT_EQ(TP_SendIdle(), 2);
    EXPECT_EQ(Status(), TP_ISREADY);
    ASSERT_TRUE(Run([&] { return (sim.statusWord() & 0x0004) != 0; }));
    EXPECT_EQ(sim.lastHeaderFlags() & 0x80, 0x80);
    // The next block counts from 0 and still carries the stop flag until it is cleared. It is a
    // new job, as a host sends after a stop (the status check and the begin command first),
    // which the stopped engraver takes.
    sim.ClearDelivered();
    Bytes next = {0x86, 0, 0, 0, 0, 0x01};
    const Bytes rest = Mixed(100, 13);
    next.insert(next.end(), rest.begin(), rest.end());
    ASSERT_GT(TP_SendData(next.data(), int32_t(next.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(sim.delivered(), next);
    TP_ClearStop();
    TP_SetExhaustFlag(1);
    sim.ClearDelivered();
    ASSERT_GT(TP_SendData(next.data(), int32_t(next.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(sim.lastHeaderFlags(), 0x20);
    EXPECT_EQ(TP_GetStatus() & 0x0088, 0x0088); // exhaust running and ready
}

TEST_F(Type2Window, ReplyDataAreReadInPieces) {
    auto& sim = Connect();
    (void)sim;
    const Bytes query = {0x09, 0x0A};
    ASSERT_GT(TP_SendData(query.data(), 2, nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Ready() && (Status() & TP_DATARECEIVED); }));
    unsigned char buffer[64];
    uint16_t length = 10;
    EXPECT_EQ(TP_ReadData(buffer, &length), 2);
    EXPECT_EQ(length, 10);
    length = 30;
    int16_t r = TP_ReadData(buffer + 10, &length);
    EXPECT_EQ(length, 22);
    EXPECT_EQ(r, TP_ISREADY);
    EXPECT_EQ(Status() & TP_DATARECEIVED, 0);
    EXPECT_EQ(buffer[7], 0x40); // 123456 = 0x0001E240, the X path's low word
    EXPECT_EQ(buffer[6], 0xE2);
    length = 5;
    EXPECT_EQ(TP_ReadData(buffer, &length), TP_ERR_INTERNAL); // nothing left
}

TEST_F(Type2Window, TheReadyLinkPollsWithAnIdleFrameEverySecond) {
    auto& sim = Connect();
    sim.SetStatusBit(6, true); // filter full
    TP_Poll();
    Run([] { return false; }, 10);
    EXPECT_EQ(sim.framesReceived(), 0u);
    for (int second = 1; second <= 3; ++second) {
        Advance(1001);
        ASSERT_TRUE(Run([&] { return sim.framesReceived() == uint64_t(second) && Ready(); }));
    }
    EXPECT_TRUE(TP_GetStatus() & 0x0040);
}

class Type4Window : public kxtest::LinkTest {
protected:
    kxsim::SimEngraver& Connect() {
        Open(4);
        kxsim::SimConfig config;
        config.protocolType = 4;
        return StartSim(config);
    }
    bool Ready() const { return Status() > 0 && (Status() & TP_ISREADY); }
};

TEST_F(Type4Window, SilenceOfThirtySecondsLosesTheLinkOnTheTwelfthAttempt) {
    auto& sim = Connect();
    const Bytes poll = {0};
    const Bytes status = {0x10, 0x2C, 0x2E};
    TP_SendData(poll.data(), 1, status.data(), 3);
    ASSERT_TRUE(Run([&] { return Ready(); })); // a first header has arrived
    sim.faults().silent = true;
    TP_SendData(poll.data(), 1, status.data(), 3);
    Advance(30000);
    for (int attempt = 1; attempt <= 11; ++attempt)
        ASSERT_NE(TP_Poll(), TP_ERR_LINK) << attempt;
    EXPECT_EQ(TP_Poll(), TP_ERR_LINK);
    EXPECT_GT(Status(), 0); // the status word itself is left as it was
}

TEST_F(Type4Window, InformationRequestsComeBackAsRecords) {
    auto& sim = Connect();
    const Bytes poll = {0};
    const Bytes request = {0x20, 0x01, 0x20, 0x52, 0x10};
    TP_SendData(poll.data(), 1, request.data(), uint8_t(request.size()));
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(sim.lastImmediate(), request);
    unsigned char buffer[32];
    uint16_t length = sizeof buffer;
    TP_ReadData(buffer, &length);
    ASSERT_EQ(length, 18);
    EXPECT_EQ(buffer[0], 0x01);
    EXPECT_EQ(buffer[9], 0x52);
    EXPECT_EQ(buffer[17], uint8_t((0x52 * 1000 + 7) & 0xFF));
}

TEST_F(Type4Window, ABusyWindowTakesImmediateCommandsForItsNextFrames) {
    auto& sim = Connect();
    Bytes block = Mixed(3821 * 4, 14);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    const Bytes pause = {0x04, 0x10};
    EXPECT_EQ(TP_SendData(block.data(), 1, pause.data(), 2), TP_ERR_BUSY);
    ASSERT_TRUE(Run([&] { return Ready(); }));
    EXPECT_EQ(sim.delivered(), block);
    // On the frames written until the engraver had read it, and nothing else.
    const Bytes& read = sim.immediates();
    ASSERT_GE(read.size(), pause.size());
    for (size_t at = 0; at + pause.size() <= read.size(); at += pause.size())
        EXPECT_EQ(Bytes(read.begin() + std::ptrdiff_t(at),
                        read.begin() + std::ptrdiff_t(at + pause.size())),
                  pause);
    EXPECT_EQ(read.size() % pause.size(), 0u);
    EXPECT_EQ(sim.runState(), 1); // paused by the key
}

} // namespace

namespace {

// The controller's rhythm: on every tick a poll block with the status requests is handed over
// (taken when the link is ready, else attached to the frames written next) while nothing the
// engraver has not read yet rides on the frames, then the link is polled. True once a poll
// reports the link ready.
bool TickUntilReady(kxsim::SimEngraver& sim, int ticks) {
    const Bytes poll = {0};
    const Bytes status = {0x10, 0x2C, 0x2E};
    for (int tick = 0; tick < ticks; ++tick) {
        TP_Progress before{};
        TP_GetProgress(&before);
        if (!before.immediatePending)
            TP_SendData(poll.data(), 1, status.data(), uint8_t(status.size()));
        int16_t polled = TP_Poll();
        sim.Service(1);
        TP_Progress p{};
        TP_GetProgress(&p);
        EXPECT_GE(p.outstanding, 0);
        if (polled > 0 && (polled & TP_ISREADY))
            return true;
    }
    return false;
}

} // namespace

TEST_F(Type4Window, PollingOnEveryTickLetsTheBlockFinish) {
    auto& sim = Connect();
    for (size_t length : {size_t(200), size_t(3821 * 3 + 100)}) {
        SCOPED_TRACE(length);
        sim.ClearDelivered();
        Bytes block = Mixed(length, 17);
        ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
        ASSERT_TRUE(TickUntilReady(sim, 2000));
        // Ready only once every frame of the block was acknowledged.
        EXPECT_EQ(sim.delivered(), block);
        EXPECT_EQ(sim.lastImmediate(), (Bytes{0x10, 0x2C, 0x2E})); // the polls went out
        Run([&] { return Ready(); });                              // the last poll block
    }
}

class TypeLearntWhileOpen : public kxtest::LinkTest {
protected:
    bool Ready() const { return Status() > 0 && (Status() & TP_ISREADY); }
};

// Frames follow the protocol type of the moment, which the identification may set or change
// while the link is open: each type's frames fit the slots.
TEST_F(TypeLearntWhileOpen, FramesOfEitherTypeFitTheSlotsAndArrive) {
    struct Case {
        int openType;
        uint16_t buffer;
        int sendType;
    };
    const Case cases[] = {{0, 2048, 4}, {0, 4096, 4}, {2, 4096, 4}, {0, 2048, 2}, {4, 4096, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opened at type " << c.openType << " with " << c.buffer
                                        << ", sending type " << c.sendType);
        SetProtocolType(KX_ProtocolType(c.openType));
        ASSERT_EQ(TP_Open("COM9", 460800, c.buffer, 2), 1);
        SetProtocolType(KX_ProtocolType(c.sendType));
        kxsim::SimConfig config;
        config.protocolType = c.sendType;
        auto& sim = StartSim(config);
        Bytes block = Mixed(9000, 18);
        ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
        ASSERT_TRUE(Run([&] { return Ready() && sim.delivered().size() == block.size(); }));
        EXPECT_EQ(sim.delivered(), block);
        TP_Close();
        DrainWire();
    }
}

TEST_F(Type4Window, AFrameThatCannotFitEndsTheSendWithAnError) {
    auto& sim = Connect();
    const uint16_t capacity = TP_State()->capacity;
    // More payload room than the slots were made for: no frame of this block could go out.
    TP_State()->capacity = uint16_t(capacity + 600);
    Bytes block = Mixed(6000, 19);
    EXPECT_EQ(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), TP_ERR_INTERNAL);
    EXPECT_EQ(TP_Poll(), TP_ERR_INTERNAL);
    EXPECT_EQ(Status(), TP_ERR_INTERNAL);
    EXPECT_EQ(PktTable_FreeCount(), 5);
    EXPECT_TRUE(DrainWire().empty());
    // Once cleared, a block the slots can hold goes out.
    TP_State()->capacity = capacity;
    EXPECT_EQ(TP_ClearError(), 1);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return Ready() && sim.delivered().size() == block.size(); }));
    EXPECT_EQ(sim.delivered(), block);
}
