// The bytes the host puts on the wire, compared with frames built in the test from the layout.
#include "LinkFixture.h"

#include "link/KX_ProtocolType.h"
#include "link/TP_Frame.h"
#include "link/TP_State.h"
#include "link/TP_Transport.h"

#include <functional>
#include <numeric>

namespace {

using Bytes = std::vector<unsigned char>;
using kxsim::HostFrame2;
using kxsim::HostFrame4;

Bytes Distinct(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(0x20 + (i * 7) % 0x30); // never 'Z', never three equal in a row
    return b;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class TransportFrames : public kxtest::LinkTest {
public:
    void Wait(uint64_t ms) { Advance(ms); }
};

struct FrameCase {
    const char* name;
    int type;
    std::function<void(TransportFrames&)> act; // what the host is asked to do
    Bytes expected;
};

TEST_F(TransportFrames, HostFramesByteForByte) {
    static const Bytes block10 = Distinct(10);
    static const Bytes run31(31, 'A');
    static const Bytes run30(30, 'A');
    static const Bytes distinct31 = Distinct(31);
    static const Bytes zs40(40, 'Z');
    static const Bytes poll = {0};
    static const Bytes pollImmediate = {0x10, 0x2C, 0x2E};

    auto send = [](const Bytes& data, const Bytes& immediate = {}) {
        return [data, immediate](TransportFrames&) {
            EXPECT_GT(TP_SendData(data.data(), int32_t(data.size()),
                                  immediate.empty() ? nullptr : immediate.data(),
                                  uint8_t(immediate.size())),
                      0);
        };
    };

    const std::vector<FrameCase> cases = {
        {"type 2 first poll: an idle frame after a second", 2,
         [](TransportFrames& t) {
             TP_Poll(); // starts the poll timer
             t.Wait(1001);
             EXPECT_EQ(TP_Poll(), 2);
         },
         HostFrame2(1, 0, 0x04, 0, {})},
        {"type 2 data frame", 2, send(block10), HostFrame2(1, 1, 0x01, 0, block10)},
        {"type 2 header flags in the high nibble", 2,
         [&](TransportFrames& t) {
             TP_SetExhaustFlag(1);
             TP_SetKeyFlag(1);
             send(block10)(t);
         },
         HostFrame2(1, 1, 0x61, 0, block10)},
        {"type 2 stop frame", 2, [](TransportFrames&) { EXPECT_EQ(TP_SendIdle(), 2); },
         HostFrame2(1, 0, 0x84, 0, {})},
        {"type 2 run of 31 is coded", 2, send(run31), HostFrame2(1, 1, 0x01, 1, {'Z', 'A', 31})},
        {"type 2 run of 30 goes plain", 2, send(run30), HostFrame2(1, 1, 0x01, 0, run30)},
        {"type 2 coding of equal length keeps the code", 2, send(distinct31),
         HostFrame2(1, 1, 0x01, 1, distinct31)},
        {"type 2 Z runs go plain", 2, send(zs40), HostFrame2(1, 1, 0x01, 0, zs40)},
        {"type 4 poll block with immediate commands", 4, send(poll, pollImmediate),
         HostFrame4(1, pollImmediate, poll)},
        {"type 4 data frame", 4, send(block10), HostFrame4(1, {}, block10)},
        {"type 4 never run-codes", 4, send(run31), HostFrame4(1, {}, run31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.type);
        c.act(*this);
        EXPECT_EQ(ReadWire(c.expected.size()), c.expected);
        TP_Close();
        DrainWire();
    }
}

TEST_F(TransportFrames, BlocksSplitAtTheChunkSize) {
    struct Case {
        int type;
        size_t length;
        size_t chunk;
    };
    // 4096-byte buffers: 4064 bytes per frame with type 2, 3821 with type 4.
    const Case cases[] = {{2, 4064, 4064}, {2, 4065, 4064}, {4, 3821, 3821}, {4, 3822, 3821}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " length " << c.length);
        Open(c.type);
        Bytes block = Distinct(c.length);
        ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
        TP_Progress progress{};
        ASSERT_TRUE(TP_GetProgress(&progress));
        size_t frames = (c.length + c.chunk - 1) / c.chunk;
        EXPECT_EQ(progress.chunkCount, frames);
        if (frames > 1 && c.type == 2)
            TP_Poll(); // type 4 frames the next chunk within TP_SendData already
        // Distinct bytes code to themselves: from 31 bytes on the code is kept.
        std::vector<Bytes> expected;
        for (size_t i = 0; i < frames; ++i) {
            Bytes chunk(block.begin() + std::ptrdiff_t(i * c.chunk),
                        block.begin() + std::ptrdiff_t(std::min(c.length, (i + 1) * c.chunk)));
            expected.push_back(c.type == 2 ? HostFrame2(uint16_t(i + 1), uint16_t(i + 1), 0x01,
                                                        chunk.size() >= 31, chunk)
                                           : HostFrame4(uint8_t(i + 1), {}, chunk));
        }
        Bytes all = Concat(expected);
        EXPECT_EQ(ReadWire(all.size()), all);
        TP_Close();
        DrainWire();
    }
}

TEST_F(TransportFrames, ImmediateCommandsRideOnEveryFrameUntilTheEngraverHasReadThem) {
    Open(4);
    Bytes block = Distinct(3821 * 3 + 5);
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 0);
    auto chunk = [&](size_t i) {
        return Bytes(block.begin() + std::ptrdiff_t(i * 3821),
                     block.begin() + std::ptrdiff_t(std::min(block.size(), (i + 1) * 3821)));
    };
    Bytes wire = ReadWire(2 * (3821 + 13));
    EXPECT_EQ(wire, Concat({HostFrame4(1, {}, chunk(0)), HostFrame4(2, {}, chunk(1))}));
    // Handed over while frames are outstanding (the busy link takes the poll block's as well):
    // each set goes behind those before, and every frame written carries them all.
    const Bytes table = {0x44, 0x02, 0x00, 0x00, 0x27, 0x10};
    const Bytes pause = {0x04, 0x10};
    const Bytes status = {0x10, 0x2C, 0x2E};
    const Bytes poll = {0};
    EXPECT_EQ(TP_SetImmediateData(table.data(), uint8_t(table.size())), 1);
    EXPECT_EQ(TP_SendData(poll.data(), 1, status.data(), uint8_t(status.size())), TP_ERR_BUSY);
    EXPECT_EQ(TP_SetImmediateData(pause.data(), uint8_t(pause.size())), 1);
    const Bytes all = Concat({table, status, pause});
    TP_Poll();
    Bytes third = HostFrame4(3, all, chunk(2));
    EXPECT_EQ(ReadWire(third.size()), third);
    TP_Poll();
    Bytes fourth = HostFrame4(4, all, chunk(3));
    EXPECT_EQ(ReadWire(fourth.size()), fourth);
    // The engraver acknowledges frame 3: it has read them. It holds frame 4, which goes again
    // without them.
    WriteWire(kxsim::EngraverFrame4(3, 0x80, {}));
    TP_Poll();
    WriteWire(kxsim::EngraverFrame4(4, 0x90, {}));
    TP_Poll();
    Wait(501);
    TP_Poll();
    Bytes again = HostFrame4(4, {}, chunk(3));
    EXPECT_EQ(ReadWire(again.size()), again);
}

// A frame the engraver holds goes again every half second; the engraver reads the immediate
// part of every copy, so a copy carries the commands not yet read, those handed over since
// included. The engraver's answers come in order, one for each copy it read: the n-th answer
// shows that it read what the n-th copy carried.
TEST_F(TransportFrames, AHeldFrameGoesAgainWithTheCommandsNotYetRead) {
    Open(4);
    const Bytes block = Distinct(100);
    const Bytes table = {0x44, 0x02, 0x00, 0x00, 0x27, 0x10};
    const Bytes stop = {0x02, 0x10};
    const Bytes pause = {0x04, 0x10};
    ASSERT_GT(TP_SendData(block.data(), int32_t(block.size()), table.data(), uint8_t(table.size())),
              0);
    const Bytes first = HostFrame4(1, table, block);
    EXPECT_EQ(ReadWire(first.size()), first);
    // The engraver holds frame 1: it has read the table.
    WriteWire(kxsim::EngraverFrame4(1, 0x90, {}));
    TP_Poll();
    EXPECT_EQ(TP_SetImmediateData(stop.data(), uint8_t(stop.size())), 1);
    Wait(501);
    TP_Poll();
    const Bytes withStop = HostFrame4(1, stop, block);
    EXPECT_EQ(ReadWire(withStop.size()), withStop);
    // No answer to that copy yet: the next one carries the stop and the pause behind it.
    EXPECT_EQ(TP_SetImmediateData(pause.data(), uint8_t(pause.size())), 1);
    Wait(501);
    TP_Poll();
    const Bytes withBoth = HostFrame4(1, Concat({stop, pause}), block);
    EXPECT_EQ(ReadWire(withBoth.size()), withBoth);
    // The second answer: the second copy, or the third, was read; the stop was.
    WriteWire(kxsim::EngraverFrame4(1, 0x90, {}));
    TP_Poll();
    Wait(501);
    TP_Poll();
    const Bytes withPause = HostFrame4(1, pause, block);
    EXPECT_EQ(ReadWire(withPause.size()), withPause);
}

TEST_F(TransportFrames, OpenComputesCapacityAndRefusesWhatCannotWork) {
    struct Case {
        int type;
        uint16_t buffer;
        uint16_t capacity;
    };
    const Case cases[] = {{2, 4096, 4080}, {4, 4096, 4087}, {0, 2048, 2046}, {2, 2048, 2032}};
    for (const auto& c : cases) {
        Open(c.type, c.buffer, 1);
        TP_Progress p{};
        ASSERT_TRUE(TP_GetProgress(&p));
        EXPECT_EQ(p.capacity, c.capacity);
        EXPECT_EQ(p.statusWord, TP_ISREADY);
        EXPECT_EQ(TP_Close(), 1);
    }
    EXPECT_EQ(TP_Close(), -1);
    EXPECT_EQ(TP_GetStatus(), 0xFFFF);
    EXPECT_EQ(TP_GetReceivedStatus(), nullptr);
    EXPECT_EQ(TP_Open("COM77", 57600, 4096, 2), 0); // no such device
    EXPECT_EQ(TP_Open("COM9", 57600, 8192, 2), -1); // queues beyond what the port takes
    EXPECT_EQ(TP_Open("COM9", 57600, 400, 2), -1);  // frames too small to carry a block
    Open(2);
    std::vector<unsigned char> huge(4 * 1024 * 1024 + 1);
    EXPECT_EQ(TP_SendData(huge.data(), int32_t(huge.size()), nullptr, 0), TP_ERR_INTERNAL);
    EXPECT_EQ(TP_SendData(huge.data(), 0, nullptr, 0), TP_ERR_INTERNAL);
    EXPECT_EQ(Status(), TP_ISREADY);
    TP_Close();
    // Before the engraver has told its protocol type, no block goes out.
    Open(0, 2048, 1);
    EXPECT_EQ(TP_SendData(huge.data(), 10, nullptr, 0), TP_ERR_INTERNAL);
    // Identified while the link is open: frames of the new type fit the slots.
    SetProtocolType(KX_ProtocolType::Type2);
    Bytes block = Distinct(5000);
    EXPECT_EQ(TP_SendData(block.data(), int32_t(block.size()), nullptr, 0), 2);
    EXPECT_EQ(ReadWire(2046).size(), 2046u);
    TP_Close();
    EXPECT_EQ(TP_GetReceivedStatus(), nullptr);
}

} // namespace

namespace {

TEST(TransportFrameGeometry, SlotsHoldTheLargestFrameOfEitherType) {
    using T = KX_ProtocolType;
    for (T openType : {T::Unknown, T::Type2, T::Type4}) {
        for (uint32_t buffer = 600; buffer <= 8192; buffer += 7) {
            SCOPED_TRACE(testing::Message() << "type " << int(openType) << " buffer " << buffer);
            uint16_t capacity = TP_Capacity(openType, uint16_t(buffer));
            uint32_t slot = TP_SlotSize(openType, capacity);
            for (T type : {T::Type2, T::Type4}) {
                int32_t chunk = TP_ChunkSize(type, capacity);
                ASSERT_GT(chunk, 0);
                uint32_t most = type == T::Type4 ? TP_MAX_IMMEDIATE : 0;
                EXPECT_LE(TP_FrameSize(type, uint32_t(chunk), most), slot);
            }
            EXPECT_EQ(slot % 1024, 0u);
            EXPECT_GT(slot, uint32_t(capacity) + TP_Layout(openType).preamble);
        }
    }
    // Once the type is known at open, slots and queues keep their sizes: 4096 (queue 24576)
    // for a 4096-byte buffer, 2048 (12288) for 2048 bytes.
    for (T type : {T::Type2, T::Type4}) {
        EXPECT_EQ(TP_SlotSize(type, TP_Capacity(type, 4096)), 4096u);
        EXPECT_EQ(TP_SlotSize(type, TP_Capacity(type, 2048)), 2048u);
    }
    // The wire sizes of the layouts: 16 bytes around a type-2 payload; 13 around type-4 data,
    // 2 more with immediate commands.
    EXPECT_EQ(TP_FrameSize(T::Type2, 10, 0), 26u);
    EXPECT_EQ(TP_FrameSize(T::Type4, 10, 0), 23u);
    EXPECT_EQ(TP_FrameSize(T::Type4, 10, 3), 28u);
}

} // namespace
