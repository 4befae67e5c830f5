// The packet receiver fed bytes as the engraver would send them. The first byte picks the
// protocol type and the status form, the rest is the wire. The serial port is replaced at link
// time by the functions below, which serve those bytes and swallow what the host writes.
// Whatever arrives, no frame is taken whose header CRC fails, nor, with protocol type 2, whose
// payload CRC fails (type 4 takes its immediate part and data unchecked), and nothing taken
// outgrows the link's capacity.
#include "FuzzTarget.h"
#include "LzoBlock.h"
#include "tests/fixtures/Crc16Arc.h"
#include "tests/sim/SimFrames.h"

#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Frame.h"
#include "link/TP_State.h"
#include "link/TP_Transport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Wire {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool open = false;
};
Wire g_wire;

uint16_t BE16(const unsigned char* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

} // namespace

// The serial port of this program: the fuzz input.
int Comm_Open(const char*, uint32_t, uint16_t queueSize) {
    if (queueSize > 32767)
        return -1;
    g_wire.open = true;
    return 1;
}
int Comm_Close() {
    bool was = g_wire.open;
    g_wire.open = false;
    return was ? 1 : -1;
}
bool Comm_IsOpen() {
    return g_wire.open;
}
uint32_t Comm_Baud() {
    return g_wire.open ? 115200 : 0;
}
int32_t Comm_PollReceive() {
    return g_wire.open ? int32_t(g_wire.size - g_wire.at) : 0;
}
int Comm_Read(void* buffer, uint32_t* count) {
    size_t n = std::min<size_t>(*count, g_wire.size - g_wire.at);
    std::memcpy(buffer, g_wire.data + g_wire.at, n);
    g_wire.at += n;
    *count = uint32_t(n);
    return n > 0 ? 1 : -1;
}
int Comm_Write(PendingWrite** pending, const void*, uint16_t, bool) {
    if (!*pending)
        *pending = new PendingWrite;
    return 1;
}
int Comm_WaitPendingWrite(PendingWrite** pending, int) {
    delete *pending;
    *pending = nullptr;
    return 1;
}
void Comm_Purge() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const KX_ProtocolType type = (data[0] & 1) ? KX_ProtocolType::Type4 : KX_ProtocolType::Type2;
    const int16_t form = (data[0] & 2) ? TP_STATUS_LONG : TP_STATUS_SHORT;
    SetProtocolType(type);
    g_wire = {data + 1, 0, 0, false};
    KX_FUZZ_CHECK(TP_Open("COM9", 115200, 4096, form) == 1);
    // A frame in flight, so that acknowledgements find it; the engraver's bytes arrive after
    // it went out, so that every frame passes through the checks below.
    const unsigned char block[] = {0x55};
    TP_SendData(block, 1, nullptr, 0);
    g_wire.size = size - 1;

    TransportState& st = *TP_State();
    const TP_FrameLayout layout = TP_Layout(type);
    const size_t headerEnd = size_t(layout.preamble) + layout.header;
    for (int rounds = 0; rounds < 10000; ++rounds) {
        bool linkLost = false;
        const int16_t r = TP_ReceiveFrame(&linkLost);
        if (r == TP_RX_DROPPED)
            continue;
        if (r != TP_RX_COMPLETE)
            break;
        const unsigned char* f = st.frame.data();
        KX_FUZZ_CHECK(fixtures::Crc16Arc(f, headerEnd - 2) == BE16(f + headerEnd - 2));
        KX_FUZZ_CHECK(st.payloadLength <= st.capacity);
        if (type == KX_ProtocolType::Type2) {
            const uint16_t n = BE16(f + headerEnd - 4);
            KX_FUZZ_CHECK(fixtures::Crc16Arc(f + headerEnd, n) == BE16(f + headerEnd + n));
        }
        const int16_t acknowledged = TP_ProcessFrame();
        if (std::getenv("KX_FUZZ_VERBOSE"))
            std::fprintf(stderr, "frame kind %u, %u payload bytes%s\n", st.rxKind, st.payloadLength,
                         acknowledged == 1 ? ", acknowledged" : "");
        KX_FUZZ_CHECK(st.receivedData.size() <= st.capacity);
    }
    TP_Close();
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    using kxsim::Bytes;
    auto seed = [](uint8_t pick, std::vector<Bytes> frames) {
        std::string s(1, char(pick));
        for (const Bytes& f : frames)
            s.append(f.begin(), f.end());
        return s;
    };
    const Bytes longRecord = kxsim::StatusRecord2(1, 1, 0x4002, 0x10000, 0x20000);
    const Bytes shortRecord = kxsim::StatusRecord2(1, 1, 0x4002, 0x12, 0x34, false);
    Bytes withReply = longRecord;
    withReply.insert(withReply.end(), {'H', 'E', 'L', 'L', 'O'});
    Bytes damaged = kxsim::EngraverFrame2(1, 2, 0, longRecord);
    damaged[7] ^= 0x10;
    const Bytes runCoded = {0x00, 0x01, 0x01, 0x40, 0x02, 0x00, 0x5A, 0x00, 0x03,
                            0x01, 0x00, 0x00, 0x00, 0x02, 0x5A, 'x',  12};
    const Bytes tagged = {0x11, 3, 0, 0, 0,    0x2D, 0,    0, 1, 0, 0, 0, 2, 0, 0x2F,
                          0,    0, 0, 9, 0x43, 0x21, 0x05, 1, 2, 3, 4, 5, 6, 7, 8};
    Bytes lzoInput = longRecord;
    lzoInput.insert(lzoInput.end(), 300, 'q');
    return {
        seed(2, {kxsim::EngraverFrame2(1, 2, 3, fixtures::LzoBlock(lzoInput))}),
        seed(2, {kxsim::EngraverFrame2(1, 2, 0, longRecord),
                 kxsim::EngraverFrame2(1, 2, 0, withReply)}),
        seed(0, {kxsim::EngraverFrame2(1, 2, 0, shortRecord), damaged,
                 kxsim::EngraverFrame2(1, 2, 1, runCoded)}),
        seed(2, {{0xFF, 0xA5, 0xFF, 0xA5, 0xA5}, kxsim::EngraverFrame2(2, 2, 0, longRecord)}),
        seed(1, {kxsim::EngraverFrame4(1, 0x80, tagged), kxsim::EngraverFrame4(1, 0x90, {}),
                 kxsim::EngraverFrame4(2, 0x85, {0x11, 1, 2})}),
        seed(3, {{'S', 'x', 'S'}, kxsim::EngraverFrame4(1, 0x88, tagged)}),
    };
}
