// Frames from the engraver written raw to the wire: status records, reply data, codings and
// damaged frames.
#include "LinkFixture.h"
#include "LzoBlock.h"
#include "tests/fixtures/Crc16Arc.h"

#include "link/PktTable.h"
#include "link/TP_State.h"
#include "link/TP_Transport.h"

#include <algorithm>

namespace {

using Bytes = std::vector<unsigned char>;
using fixtures::LzoBlock;
using kxsim::EngraverFrame2;
using kxsim::EngraverFrame4;
using kxsim::HostFrame2;
using kxsim::HostFrame4;
using kxsim::StatusRecord2;

// Takes the first part by value, so the caller's bytes stay untouched; the result is a followed by
// b.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The frame that StartSending puts in flight.
const Bytes kFirstBlock = {0x55};
// Expected wire bytes for the one-byte block: frame 1 of type 2 with header byte 0x01 and no run
// coding, or type-4 frame 1 with no immediate commands.
Bytes FirstFrame(int type) {
    return type == 2 ? HostFrame2(1, 1, 0x01, 0, kFirstBlock) : HostFrame4(1, {}, kFirstBlock);
}

class TransportReceive : public kxtest::LinkTest {
protected:
    // Opens the link and puts one frame in flight, so that polls receive; the frame is taken
    // off the wire.
    void StartSending(int type, int16_t form = 2) {
        // The third argument is the record form the cases expect: 2 for the long status record, 1
        // for the short one.
        Open(type, 4096, form);
        // A failed assertion here returns only from this helper, so the calling test goes on and
        // reports its own failures too.
        ASSERT_GT(TP_SendData(kFirstBlock.data(), 1, nullptr, 0), 0);
        ASSERT_EQ(ReadWire(FirstFrame(type).size()), FirstFrame(type));
    }
    void Poll(int times = 1) {
        for (int i = 0; i < times; ++i)
            TP_Poll();
    }
    // Returned by value, so later polls cannot change bytes a test has already taken.
    Bytes Received() const { return TP_State()->receivedData; }
};

TEST_F(TransportReceive, Type2StatusRecordsAndTheirReplyData) {
    struct Case {
        const char* name;
        int16_t form;
        Bytes payload;
        uint8_t coding;
        bool acknowledged;
        Bytes replyData;
        bool sizeTrace;
    };
    const Bytes reply = {'H', 'E', 'L', 'L', 'O', 'H', 'E', 'L', 'L', 'O'};
    const Bytes longRecord = StatusRecord2(1, 1, 0x4002, 0x10000, 0x20000);
    const Bytes lzoRecord = LzoBlock(longRecord);
    Bytes shortRecord = {0, 1, 1, 0x40, 0x02, 0, 0x12, 0x34, 0x56, 0x78};
    // With the run coding the host frames use ('Z', byte, count), {0x5A, 0x00, 0x03} expands to
    // three zeros and {0x5A, 'x', 12} to twelve 'x'. The leading four bytes of an LZO payload hold
    // its length: 6 matches the six bytes behind it, while 0x00001000 (4096) claims more than the
    // frame carries.
    const std::vector<Case> cases = {
        {"long record", 2, longRecord, 0, true, {}, false},
        {"long record with reply data", 2, Cat(longRecord, reply), 0, true, reply, false},
        {"short record", 1, shortRecord, 0, true, {}, false},
        {"short form, nine bytes",
         1,
         Bytes(shortRecord.begin(), shortRecord.end() - 1),
         0,
         false,
         {},
         true},
        {"long form, short record", 2, shortRecord, 0, false, {}, true},
        {"run-coded record and data", 2,
         Cat({0x00, 0x01, 0x01, 0x40, 0x02, 0x00, 0x5A, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x02},
             {0x5A, 'x', 12}),
         1, true, Bytes(12, 'x'), false},
        {"LZO-coded record and data", 2, LzoBlock(Cat(longRecord, Bytes(300, 'q'))), 3, true,
         Bytes(300, 'q'), false},
        {"LZO length beyond the frame",
         2,
         Cat({0x00, 0x00, 0x10, 0x00}, Bytes(lzoRecord.begin() + 4, lzoRecord.end())),
         3,
         false,
         {},
         false},
        {"LZO data that do not decode",
         2,
         Cat({0, 0, 0, 6}, {0x20, 1, 2, 3, 4, 5}),
         3,
         false,
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the trace so that a size message from an earlier case cannot satisfy this one.
        m_trace.lines.clear();
        StartSending(2, c.form);
        WriteWire(EngraverFrame2(9, 2, c.coding, c.payload));
        Poll();
        // Status() is checked for being positive first, so a negative result is never read as
        // bits.
        EXPECT_EQ(Status() > 0 && (Status() & TP_ISREADY) != 0, c.acknowledged);
        EXPECT_EQ(Received(), c.replyData);
        EXPECT_EQ((Status() & TP_DATARECEIVED) != 0, !c.replyData.empty());
        EXPECT_EQ(m_trace.Contains("Size of received packet is bad!"), c.sizeTrace);
        if (c.acknowledged) {
            EXPECT_EQ(TP_GetStatus(), 0x4002);
            TP_ReceivedStatus* rs = TP_GetReceivedStatus();
            // The run-coded record is built by hand with its own positions, so only long uncoded
            // or LZO records are compared. The short record's bytes 0x12 0x34 and 0x56 0x78 give
            // head X 0x1234 and head Y 0x5678.
            if (c.form == 2 && c.coding != 1) {
                EXPECT_EQ(rs->headX, 0x10000u);
                EXPECT_EQ(rs->headY, 0x20000u);
            } else if (c.form == 1) {
                EXPECT_EQ(rs->headX, 0x1234u);
                EXPECT_EQ(rs->headY, 0x5678u);
            }
        }
        // Each case opens afresh in StartSending, so the link is closed here.
        TP_Close();
    }
}

TEST_F(TransportReceive, Type2DamagedFramesAreDroppedAndTheNextOneFound) {
    StartSending(2);
    Bytes good = EngraverFrame2(9, 2, 0, StatusRecord2(1, 1, 0x0002, 0, 0));
    Bytes badHeader = good;
    // Byte 12 follows the twelve header bytes that the hand-made frame below also checks, so
    // flipping it spoils the header check of an otherwise good frame.
    badHeader[12] ^= 0xFF;
    Bytes badPayload = EngraverFrame2(8, 2, 0, StatusRecord2(1, 1, 0x0002, 0, 0));
    // Here the header is intact and only the last payload byte is wrong.
    badPayload.back() ^= 0xFF;
    Bytes tooLong = {0xFF, 0xA5, 0xA5, 0xA5, 0, 7, 0, 0, 2, 0, 0xFF, 0xF0};
    // Its header check is correct, so only the length it declares can get it dropped.
    kxsim::AppendBE16(tooLong, fixtures::Crc16Arc(tooLong.data(), 12));
    // Two stray bytes, then the three damaged frames, then the good one: the reader has to skip
    // each and find the next preamble.
    WriteWire(Cat(Cat(Cat({0x00, 0xFF}, badHeader), Cat(badPayload, tooLong)), good));
    Poll(6);
    EXPECT_EQ(Status(), TP_ISREADY);
    // 0x0002 can only come from the good frame's record, the last one on the wire.
    EXPECT_EQ(TP_GetStatus(), 0x0002);
}

TEST_F(TransportReceive, Type2ReceivedDataStayWithinTheCapacity) {
    StartSending(2);
    Bytes chunk(4000, 0x33);
    for (int i = 0; i < 20; ++i) {
        WriteWire(EngraverFrame2(uint16_t(100 + i), 0, 0, chunk));
        Poll();
    }
    // 20 frames of 4000 bytes offer 80000, but only 4080 are kept, the capacity of type 2 with a
    // 4096-byte buffer.
    EXPECT_EQ(Received().size(), 4080u);
    EXPECT_EQ(Status() & TP_DATARECEIVED, 0); // data frames alone do not raise the bit
}

TEST_F(TransportReceive, Type2ReplyDataThatDoNotFitAreLeftOut) {
    StartSending(2);
    WriteWire(EngraverFrame2(100, 0, 0, Bytes(4000, 0x33)));
    Poll();
    Bytes record = StatusRecord2(1, 1, 0, 0, 0);
    WriteWire(EngraverFrame2(101, 2, 0, Cat(record, Bytes(100, 0x44))));
    Poll();
    EXPECT_EQ(Status(), TP_ISREADY); // acknowledged all the same
    // 4000 plus 100 exceeds 4080, so the 100 bytes are left out whole, not cut down to 80.
    EXPECT_EQ(Received(), Bytes(4000, 0x33));
}

TEST_F(TransportReceive, Type2NegativeAcknowledgementsStopAtTenRetries) {
    // Twelve refusals of the frame with id 1: the tenth is not resent; while the engraver
    // holds, its count starts again at 1 instead.
    for (bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "holding" : "not holding");
        StartSending(2);
        if (hold)
            TP_State()->engraverStatus = 0x8000;
        for (int i = 0; i < 12; ++i) {
            WriteWire(EngraverFrame2(uint16_t(50 + i), 2, 0, StatusRecord2(1, 0, 0, 0, 0)));
            Poll();
        }
        int slot = PktTable_FindSentById(1);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(PktTable_GetRetries(slot), hold ? 3 : 12);
        if (!hold) {
            // Nine frames are due; whatever else comes while the line stays quiet counts too.
            Bytes wire = ReadWire(9 * FirstFrame(2).size());
            wire = Cat(wire, DrainWire());
            const unsigned char preamble[] = {0xFF, 0xA5, 0xA5, 0xA5};
            int frames = 0;
            // Stepping one past each match moves the search on; the preamble cannot overlap
            // itself, so each frame is counted once.
            for (auto it = wire.begin();
                 (it = std::search(it, wire.end(), preamble, preamble + 4)) != wire.end(); ++it)
                ++frames;
            EXPECT_EQ(frames, 9);
        }
        TP_Close();
    }
}

TEST_F(TransportReceive, Type4TaggedRecordsAreReadOnlyWhereComplete) {
    struct Case {
        const char* name;
        Bytes tagged;
        uint32_t headX, headZ;
        uint8_t runState, startKey;
        size_t received;
        uint16_t engraverStatus;
    };
    // A cut record leaves its fields at zero, while the complete records before it still count:
    // the cut position case keeps run state 2 and engraver status 1.
    const std::vector<Case> cases = {
        {"all records",
         {0x11, 4, 1, 9, 0, 0x2D, 0, 0, 1, 0, 0, 0, 2, 0, 0x2F, 0, 0, 0, 5, 0x43},
         0x100,
         5,
         4,
         1,
         0,
         16},
        {"information records",
         {0x21, 0x52, 0, 0, 0, 0, 0, 0, 0, 9, 0x00, 0x21, 0x01, 0, 0, 0, 0, 0, 0, 0, 1},
         0,
         0,
         0,
         0,
         18,
         0},
        {"a cut information record is left out", {0x21, 0x52, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0},
        {"a cut position record is left out",
         {0x11, 2, 1, 0, 0, 0x2D, 0, 0, 1, 0},
         0,
         0,
         2,
         0,
         0,
         1},
        {"a run state of 0 without a status record", {0x2F, 0, 0, 0, 7}, 0, 7, 0, 0, 0, 0},
        {"a status record reporting 0", {0x11, 0, 1, 0, 0}, 0, 0, 0, 0, 0, 8},
        {"a cut status record is left out", {0x11, 0, 1}, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartSending(4);
        // Answer to frame 1, carrying the tagged records of the case.
        WriteWire(EngraverFrame4(1, 0x80, c.tagged));
        Poll();
        TP_ReceivedStatus* rs = TP_GetReceivedStatus();
        EXPECT_EQ(rs->headX, c.headX);
        EXPECT_EQ(rs->headZ, c.headZ);
        EXPECT_EQ(rs->runState, c.runState);
        EXPECT_EQ(rs->startKey, c.startKey);
        EXPECT_EQ(Received().size(), c.received);
        EXPECT_EQ(TP_GetStatus(), c.engraverStatus);
        // Unlike type 2, the bit is set in every case, including those that keep no received
        // bytes.
        EXPECT_EQ(Status(), TP_ISREADY | TP_DATARECEIVED); // acknowledged
        TP_Close();
    }
}

TEST_F(TransportReceive, Type4FrameKinds) {
    StartSending(4);
    // An error frame is dropped like a damaged one; an idle frame asks to hold; the
    // acknowledgement frees the frame.
    WriteWire(Cat(EngraverFrame4(1, 0x70, {}), EngraverFrame4(1, 0x90, {})));
    Poll(3);
    EXPECT_TRUE(m_trace.Contains("error_packet"));
    EXPECT_TRUE(m_trace.Contains("idle_packet"));
    // After the idle answer, frame 1 stays outstanding and held until an acknowledgement arrives.
    EXPECT_TRUE(TP_State()->lastWasIdle);
    EXPECT_EQ(TP_State()->outstanding, 1);
    // This acknowledgement frees frame 1 and clears the hold.
    WriteWire(EngraverFrame4(1, 0x81, {}));
    Poll(2);
    EXPECT_FALSE(TP_State()->lastWasIdle);
    EXPECT_EQ(TP_State()->outstanding, 0);
    EXPECT_EQ(TP_GetReceivedStatus()->ackForId, 1);
    EXPECT_TRUE(m_trace.Contains("ACK"));
}

} // namespace
