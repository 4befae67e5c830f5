// Frame building, receiving and acknowledgement handling of the packet transport.
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/PktTable.h"
#include "link/Rle.h"
#include "link/TP_Frame.h"
#include "link/TP_State.h"
#include "link/TraceTime.h"
#include "platform/ByteOrder.h"

#include "components/codec/Crc16.h"
#include "components/codec/QardoLzo.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const unsigned char kPreamble2[] = {0xFF, 0xA5, 0xA5, 0xA5};
const unsigned char kPreamble4[] = {'S', 'F'};

constexpr uint16_t kRunCodeFrom = 31; // shorter chunks go plain
constexpr uint8_t kKind2Status = 2;   // engraver frames, protocol type 2
constexpr uint8_t kCodingPlain = 0;
constexpr uint8_t kCodingRle = 1;
constexpr uint8_t kCodingLzo = 3;
// Kinds of engraver frames, protocol type 4: acknowledgements, the request to hold.
constexpr uint8_t kKind4FirstAck = 0x80;
constexpr uint8_t kKind4LastAck = 0x88;
constexpr uint8_t kKind4Idle = 0x90;

// Tagged records in the immediate part of an engraver frame (protocol type 4).
enum Tag4 : uint8_t {
    kTagStatus = 0x11,      // run state and three status bytes
    kTagInformation = 0x21, // one engraver information record: its tag and an 8-byte value
    kTagHeadXY = 0x2D,      // head X and Y
    kTagHeadZ = 0x2F,       // head Z
    kTagStartKey = 0x43,    // the Start key was pressed
};

// Bytes of value behind each tag byte.
constexpr size_t kTagStatusSize = 4;      // run state, status bytes 2, 3 and 4
constexpr size_t kTagInformationSize = 9; // the information record's own tag and its value
constexpr size_t kTagHeadXYSize = 8;      // two 32-bit positions
constexpr size_t kTagHeadZSize = 4;       // one 32-bit position

// 0 for the start key, which carries no value, and for unknown tags.
size_t TagSize(uint8_t tag) {
    switch (tag) {
    case kTagStatus:
        return kTagStatusSize;
    case kTagHeadZ:
        return kTagHeadZSize;
    case kTagInformation:
        return kTagInformationSize;
    case kTagHeadXY:
        return kTagHeadXYSize;
    default:
        return 0;
    }
}

// Engraver status from the run state (protocol type 4).
constexpr uint8_t kRunStateIdle = 0;
constexpr uint8_t kRunStateBusy = 4;
constexpr uint16_t kStatusIdle = 8;
constexpr uint16_t kStatusBusy = 16;
constexpr uint16_t kStatusOther = 1;

uint16_t Crc(const unsigned char* data, uint32_t length) {
    return Crc16Update(data, length, 1);
}

const unsigned char* Preamble() {
    return TP_IsType4() ? kPreamble4 : kPreamble2;
}

bool IsAckKind(uint8_t kind) {
    return kind >= kKind4FirstAck && kind <= kKind4LastAck;
}

// Type 2 ids run through 16 bits, type 4 ids through 8.
uint16_t NextId(uint16_t id) {
    return TP_IsType4() ? uint16_t((id + 1) & 0xFF) : uint16_t(id + 1);
}

// The status the engraver reports through its run state (protocol type 4).
uint16_t StatusFromRunState(uint8_t runState) {
    return runState == kRunStateIdle   ? kStatusIdle
           : runState == kRunStateBusy ? kStatusBusy
                                       : kStatusOther;
}

// Protocol type 4: a frame with neither immediate commands nor data, which is what the engraver
// sends as an acknowledgement.
bool Empty4(const unsigned char* frame) {
    return frame[4] == 0 && GetBE16(frame + 5) == 0;
}

// Protocol type 4: gives a frame the immediate commands not yet read in place of those it
// holds, its data part moved behind them. Once all are read, a frame with data goes without
// any, and a frame without data (built for commands alone) carries the idle poll's. Slots hold a
// full chunk with the most immediate commands (TP_FrameNextChunk checks it).
void PutImmediate(PktSlot& slot) {
    const TransportState& st = *TP_State();
    const TP_ImmediateQueue& queue = st.immediates;
    slot.reach = queue.Reach();
    slot.first = queue.FrontFirst();
    const TP_FrameLayout layout = TP_Layout(KX_ProtocolType::Type4);
    unsigned char* f = slot.buffer;
    unsigned char* part = f + layout.preamble + layout.header;
    const uint8_t oldM = f[4];
    const uint16_t n = GetBE16(f + 5);
    const std::vector<unsigned char>& front =
        queue.Front().empty() && n == 0 ? st.pollImmediate : queue.Front();
    const auto m = uint8_t(front.size());
    if (oldM == m && std::equal(front.begin(), front.end(), part))
        return;
    const size_t oldSize = oldM ? oldM + 2u : 0u;
    const size_t size = m ? m + 2u : 0u;
    std::memmove(part + size, part + oldSize, n + 4u); // data, its CRC, the closing bytes
    f[4] = m;
    PutBE16(f + 7, Crc(f, 7));
    if (m) {
        std::memcpy(part, front.data(), m);
        PutBE16(part + m, Crc(front.data(), m));
    }
    slot.length = uint16_t(TP_FrameSize(KX_ProtocolType::Type4, n, m));
}

// Protocol type 4: an answer to a frame, acknowledgement or hold. The engraver answers a frame
// it has received, at most once for each write and in order, so the n-th answer belongs to the
// n-th write or a later one, which reached at least as far: that far, the commands were read.
// True when that write brought the watched set (TP_WatchImmediate) again after an answer to an
// earlier write had shown it read: the engraver read it twice.
bool TakeAnswer(PktSlot& slot) {
    if (slot.unanswered.empty())
        return false;
    TransportState& st = *TP_State();
    const PktSlot::Write write = slot.unanswered.front();
    slot.unanswered.pop_front();
    const uint32_t watched = st.watchedImmediate;
    const auto carries = [watched](const PktSlot::Write& w) {
        return watched != 0 && w.first != 0 && w.first <= watched && watched <= w.reach;
    };
    const bool again =
        carries(write) && (watched <= st.immediates.Settled() || st.watchedMaybeRead);
    // The answer may be to a later write of the frame, the earlier lost on the line: where that
    // write carried the watched set, the engraver may have read it now, though the reach it is
    // counted by stays short of it.
    if (carries(write) || std::any_of(slot.unanswered.begin(), slot.unanswered.end(), carries))
        st.watchedMaybeRead = true;
    st.immediates.Read(write.reach);
    return again;
}

// What the answer to the frame `id` brought can know of (TP_ReceivedStatus).
void NoteAnswered(TP_ReceivedStatus& rs, uint16_t id) {
    const TransportState::WhenSent& sent = TP_State()->whenSent[id % kTpIdModulus4];
    rs.statusBlock = sent.begun;
    rs.lineBlock = sent.onLine;
    rs.answeredWrite = sent.written;
    ++rs.statusAnswers;
    rs.statusArrivedMs = PktClockMs();
}

} // namespace

bool TP_IsType4() {
    return GetProtocolType() == KX_ProtocolType::Type4;
}

bool TP_ImmediateWaiting() {
    const TP_ImmediateQueue& queue = TP_State()->immediates;
    if (!TP_IsType4() || queue.Empty())
        return false;
    for (int i = 0; i < PktTable_SlotCount(); ++i) {
        const PktSlot& slot = *PktTable_Slot(i);
        if (slot.state == PKT_FILLED || (slot.state == PKT_SENT && slot.reach >= queue.Reach()))
            return false;
    }
    return true;
}

void TP_DropBlock() {
    TransportState& st = *TP_State();
    st.block = nullptr;
    st.blockLength = 0;
    st.sending = 0;
    st.chunksFramed = 0;
    st.chunkCount = 0;
    st.chunkStart = 0;
    st.chunkEnd = 0;
}

void TP_NoteAcknowledged(const PktSlot& slot) {
    if (slot.blockStart)
        TP_State()->startsAcknowledged.push_back({slot.id, slot.dataBlock});
}

void TP_SettleBegun() {
    TransportState& st = *TP_State();
    const int32_t waiting = PktTable_LowestSentId();
    const int32_t modulus = TP_IsType4() ? kTpIdModulus4 : kTpIdModulus2;
    std::erase_if(st.startsAcknowledged, [&](const TransportState::BlockStart& start) {
        if (waiting >= 0 && SeqCompare(waiting, start.id, modulus, kTpOrderWindow) < 0)
            return false;
        st.blockBegun = std::max(st.blockBegun, start.block);
        return true;
    });
}

void TP_ResetWindow() {
    PktTable_Reset();
    TP_State()->startsAcknowledged.clear();
}

bool TP_IsHeld() {
    TransportState& st = *TP_State();
    return TP_IsType4() ? st.lastWasIdle : (st.engraverStatus & TP_HOLD_BIT) != 0;
}

void TP_AppendReceived(const unsigned char* data, size_t length, bool whole) {
    TransportState& st = *TP_State();
    size_t room = st.capacity > st.receivedData.size() ? st.capacity - st.receivedData.size() : 0;
    if (whole && length > room)
        return;
    st.receivedData.insert(st.receivedData.end(), data, data + std::min(length, room));
}

int TP_FrameNextChunk() {
    TransportState& st = *TP_State();
    bool type4 = TP_IsType4();
    bool chunkLeft = st.chunksFramed < st.chunkCount;
    if (!type4 && !chunkLeft) {
        st.sending = 0;
        return TP_FRAME_NONE;
    }
    if (type4) {
        // The engraver takes ids up to the lowest unacknowledged one and the window behind it.
        int32_t lowest = PktTable_LowestSentId();
        uint16_t next = NextId(st.frameCounter);
        int32_t last = (lowest + kTpOrderWindow - 1) % kTpIdModulus4;
        if (lowest >= 0 && SeqCompare(next, last, kTpIdModulus4, kTpOrderWindow) == 1) {
            LinkTrace("PreparePacket: Sliding window violation! packet %d not prepared, "
                      "(minIdInBuffer=%d)\n",
                      next, int(lowest));
            return TP_FRAME_NONE;
        }
        if (!chunkLeft && !TP_ImmediateWaiting())
            return TP_FRAME_NONE;
    }
    // Frames of this block, with the most immediate commands that may ride on them, must fit
    // a slot; one that never can would never go out.
    const KX_ProtocolType type = type4 ? KX_ProtocolType::Type4 : KX_ProtocolType::Type2;
    if (TP_FrameSize(type, st.chunkSize, type4 ? TP_MAX_IMMEDIATE : 0) > PktTable_BufferSize())
        return TP_FRAME_TOO_LARGE;
    int index = PktTable_FindFree();
    if (index < 0)
        return TP_FRAME_NONE;
    PktSlot* slot = PktTable_Slot(index);
    unsigned char* f = slot->buffer;

    const unsigned char* chunk = nullptr;
    uint16_t n = 0;
    if (chunkLeft) {
        st.chunkStart = st.chunksFramed == 0 ? 0 : st.chunkEnd;
        n = uint16_t(std::min<int32_t>(st.blockLength - st.chunkStart, st.chunkSize));
        st.chunkEnd = st.chunkStart + n;
        chunk = st.block + st.chunkStart;
        ++st.chunksFramed;
    }
    // A frame that carries only immediate commands is a poll frame: it is no part of the block,
    // so it does not count as outstanding, and the block is done without its acknowledgement.
    uint16_t kind = chunkLeft ? PKT_KIND_DATA : PKT_KIND_IDLE;
    st.frameCounter = NextId(st.frameCounter);
    st.dataCounter = NextId(st.dataCounter);

    uint16_t length;
    if (!type4) {
        std::memcpy(f, kPreamble2, 4);
        PutBE16(f + 4, st.frameCounter);
        PutBE16(f + 6, st.dataCounter);
        f[8] = uint8_t((st.headerFlags & 0xF0) | PKT_KIND_DATA);
        uint8_t coding = kCodingPlain;
        uint16_t payload = n;
        if (n >= kRunCodeFrom) {
            std::vector<unsigned char> coded(n + 5u);
            int32_t codedLength = Rle_Encode(chunk, coded.data(), n);
            if (codedLength <= n) {
                coding = kCodingRle;
                payload = uint16_t(codedLength);
                std::memcpy(f + 14, coded.data(), payload);
            }
        }
        if (coding == kCodingPlain)
            std::memcpy(f + 14, chunk, n);
        f[9] = coding;
        PutBE16(f + 10, payload);
        PutBE16(f + 12, Crc(f, 12));
        PutBE16(f + 14 + payload, Crc(f + 14, payload));
        length = uint16_t(TP_FrameSize(type, payload, 0));
    } else {
        // Built without immediate commands; the ones not yet read go in below.
        f[0] = 'S';
        f[1] = 'F';
        f[2] = uint8_t(st.frameCounter);
        f[3] = 0;
        f[4] = 0;
        PutBE16(f + 5, n);
        PutBE16(f + 7, Crc(f, 7));
        const size_t at = 9;
        if (n)
            std::memcpy(f + at, chunk, n);
        PutBE16(f + at + n, Crc(f + at, n));
        // Two closing bytes; written as zeros.
        f[at + n + 2] = 0;
        f[at + n + 3] = 0;
        length = uint16_t(TP_FrameSize(type, n, 0));
    }
    PktTable_MarkFilled(index, length, kind, st.frameCounter);
    slot->dataBlock = chunkLeft ? st.blocksTaken : 0;
    slot->blockStart = chunkLeft && st.chunksFramed == 1;
    if (type4)
        PutImmediate(*slot);
    if (st.chunksFramed >= st.chunkCount)
        st.sending = 0;
    return index;
}

int16_t TP_ResendSlot(int index) {
    PktTable_SetCurrent(index);
    return TP_WriteSlot(index, true);
}

int TP_BuildIdle() {
    if (TP_IsType4())
        return -1;
    TransportState& st = *TP_State();
    int index = PktTable_FindFree();
    if (index < 0)
        return -1;
    unsigned char* f = PktTable_Slot(index)->buffer;
    st.frameCounter = NextId(st.frameCounter);
    std::memcpy(f, kPreamble2, 4);
    PutBE16(f + 4, st.frameCounter);
    PutBE16(f + 6, 0); // idle frames carry no data count
    f[8] = uint8_t((st.headerFlags & 0xF0) | PKT_KIND_IDLE);
    f[9] = kCodingPlain;
    PutBE16(f + 10, 0);
    PutBE16(f + 12, Crc(f, 12));
    PutBE16(f + 14, 0); // CRC of an empty payload
    PktTable_MarkFilled(index, 16, PKT_KIND_IDLE, st.frameCounter);
    PktSlot& slot = *PktTable_Slot(index);
    slot.dataBlock = 0;
    slot.blockStart = false;
    ++st.outstanding;
    return index;
}

namespace {

// Puts a slot's frame on the line as it stands now: protocol type 2 with the current header
// flags; protocol type 4 with the immediate commands not yet read. 2 written, -2 failure.
int16_t WriteFrame(PktSlot& slot, bool keep) {
    TransportState& st = *TP_State();
    if (slot.length == 0)
        return -2;
    unsigned char* f = slot.buffer;
    const bool type4 = TP_IsType4();
    if (!type4) {
        // The header flags may have changed since the frame was built.
        f[8] = uint8_t((st.headerFlags & 0xF0) | (f[8] & 0x0F));
        PutBE16(f + 12, Crc(f, 12));
    } else {
        PutImmediate(slot);
        if (Empty4(f))
            return -2;
    }
    bool resend = slot.state == PKT_SENT;
    int r = Comm_Write(&slot.pending, f, slot.length, keep);
    if (r != 1)
        return -2;
    if (type4)
        slot.unanswered.push_back({slot.reach, slot.first});
    if (!resend) {
        st.blockOnLine = std::max(st.blockOnLine, slot.dataBlock);
        st.whenSent[slot.id % kTpIdModulus4] = {st.blockBegun, st.blockOnLine,
                                                st.framesWritten + 1};
    }
    ++st.framesWritten;
    if (resend)
        LinkTrace("\t\t%d send om(%s)\n", slot.id, GetTraceTime());
    else
        LinkTrace("\t%d send %d(%s)\n", slot.id, slot.length, GetTraceTime());
    return 2;
}

} // namespace

int16_t TP_WriteSlot(int index, bool keep) {
    TransportState& st = *TP_State();
    PktSlot* slot = PktTable_Slot(index);
    if (!slot || WriteFrame(*slot, keep) != 2)
        return -2;
    if (keep) {
        PktTable_MarkSent(index);
    } else {
        PktTable_Free(index);
        --st.outstanding;
    }
    return 2;
}

int16_t TP_RewriteSlot(int index) {
    PktSlot* slot = PktTable_Slot(index);
    if (!slot || slot->state != PKT_SENT || WriteFrame(*slot, true) != 2)
        return -2;
    PktTable_MarkRewritten(index);
    return 2;
}

int16_t TP_ReceiveFrame(bool* linkLost) {
    TransportState& st = *TP_State();
    *linkLost = false;
    bool type4 = TP_IsType4();
    const unsigned char* preamble = Preamble();
    TP_FrameLayout layout = TP_Layout(type4 ? KX_ProtocolType::Type4 : KX_ProtocolType::Type2);
    uint16_t pre = layout.preamble;
    uint16_t hdr = layout.header;
    unsigned char* f = st.frame.data();
    // A read failure: the time-out error fails the link, any other is internal.
    auto readFailed = [](int r) {
        return r == -1 ? int16_t(TP_ERR_LINK) : int16_t(TP_ERR_INTERNAL);
    };

    while (st.rxState != TP_ReceiveState::Data) {
        if (st.rxState == TP_ReceiveState::Preamble) {
            while (st.preambleMatched < pre && Comm_PollReceive() > 0) {
                unsigned char byte = 0;
                uint32_t count = 1;
                int r = Comm_Read(&byte, &count);
                if (r != 1 || count != 1)
                    return readFailed(r);
                if (byte == preamble[st.preambleMatched])
                    ++st.preambleMatched;
                else // a byte that breaks the match may begin the next preamble
                    st.preambleMatched = byte == preamble[0] ? 1 : 0;
            }
            if (st.preambleMatched < pre) {
                if (type4 && st.headerEverReceived &&
                    PktClockMs() - st.lastReceiveTime >= kTpSilenceMs) {
                    if (st.silence > kTpSilentAttempts) {
                        *linkLost = true;
                        return TP_ERR_LINK;
                    }
                    ++st.silence;
                }
                return TP_RX_NOTHING_YET;
            }
            st.rxState = TP_ReceiveState::Header;
        }
        if (Comm_PollReceive() < hdr)
            return TP_RX_NOTHING_YET;
        std::memcpy(f, preamble, pre);
        uint32_t count = hdr;
        int r = Comm_Read(f + pre, &count);
        st.preambleMatched = 0;
        st.rxState = TP_ReceiveState::Preamble;
        if (r != 1 || count != hdr)
            return readFailed(r);
        uint16_t crcAt = pre + hdr - 2;
        if (Crc(f, crcAt) != GetBE16(f + crcAt))
            continue; // a damaged header: look for the next frame
        if (type4) {
            st.rxId = f[2];
            st.rxKind = f[3];
            st.rxImmediateLength = f[4];
            st.rxLength = GetBE16(f + 5);
            st.silence = 0;
            st.lastReceiveTime = PktClockMs();
            st.headerEverReceived = true;
            if (IsAckKind(st.rxKind)) {
                LinkTrace("\t\t\t\t\t\t%u ack_packet(%s)\n", st.rxId, GetTraceTime());
            } else if (st.rxKind == kKind4Idle) {
                LinkTrace("\t\t\t\t\t\t%u idle_packet(%s)\n", st.rxId, GetTraceTime());
            } else {
                LinkTrace("\t\t\t\t\t\t%u error_packet(%s)\n", st.rxId, GetTraceTime());
                continue;
            }
        } else {
            st.rxId = GetBE16(f + 4);
            st.rxKind = f[8];
            st.rxCoding = f[9];
            st.rxLength = GetBE16(f + 10);
        }
        st.rxState = TP_ReceiveState::Data;
    }

    size_t start = size_t(pre) + hdr;
    size_t need = type4 ? (st.rxImmediateLength + st.rxLength == 0
                               ? 0
                               : size_t(st.rxImmediateLength) + st.rxLength + 2)
                        : size_t(st.rxLength) + 2;
    if (need > st.capacity) {
        // Longer than any frame this link carries: a damaged frame, not read.
        st.rxState = TP_ReceiveState::Preamble;
        return TP_RX_DROPPED;
    }
    if (need > 0) {
        if (size_t(Comm_PollReceive()) < need)
            return TP_RX_NOTHING_YET;
        uint32_t count = uint32_t(need);
        int r = Comm_Read(f + start, &count);
        if (r != 1 || count != need) {
            st.rxState = TP_ReceiveState::Preamble;
            return readFailed(r);
        }
    }
    st.rxState = TP_ReceiveState::Preamble;
    const unsigned char* data = f + start;
    if (type4) {
        st.payloadLength = uint16_t(need);
        std::memcpy(st.payload.data(), data, need);
        return TP_RX_COMPLETE;
    }
    uint16_t n = st.rxLength;
    if (Crc(data, n) != GetBE16(data + n))
        return TP_RX_DROPPED;
    switch (st.rxCoding) {
    case kCodingRle:
        st.payloadLength = uint16_t(Rle_Decode(data, st.payload.data(), n, st.capacity));
        break;
    case kCodingLzo: {
        // The stated compressed length must lie within the payload.
        if (n < 4 || GetBE32(data) > uint32_t(n - 4))
            return TP_RX_DROPPED;
        uint32_t produced = st.capacity;
        if (QardoLzoDecompress(st.payload.data(), data, &produced) != 0)
            return TP_RX_DROPPED;
        st.payloadLength = uint16_t(produced);
        break;
    }
    default:
        std::memcpy(st.payload.data(), data, n);
        st.payloadLength = n;
        break;
    }
    return TP_RX_COMPLETE;
}

int16_t TP_ProcessFrame() {
    TransportState& st = *TP_State();
    TP_ReceivedStatus& rs = st.received;
    const unsigned char* p = st.payload.data();

    if (TP_IsType4()) {
        bool ack = IsAckKind(st.rxKind);
        st.lastWasIdle = st.rxKind == kKind4Idle;
        // Holding a frame or acknowledging it, the engraver has read its immediate commands.
        bool readAgain = false;
        const uint8_t priorRunState = rs.statusValid ? rs.runState : uint8_t(TP_RUN4_NONE);
        if (ack || st.lastWasIdle) {
            int answered = PktTable_FindSentById(st.rxId);
            if (answered >= 0)
                readAgain = TakeAnswer(*PktTable_Slot(answered));
        }
        if (ack || (st.rxImmediateLength == 0 && st.rxLength == 0)) {
            rs.ackForId = st.rxId;
            rs.ackFlag = 1;
        }
        // Tagged records of the immediate part; a record cut short ends the scan.
        size_t m = std::min<size_t>(st.rxImmediateLength, st.payloadLength);
        size_t i = 0;
        while (i < m) {
            uint8_t tag = p[i];
            size_t size = TagSize(tag);
            if (i + 1 + size > m)
                break;
            const unsigned char* v = p + i + 1;
            switch (tag) {
            case kTagStatus: {
                rs.runState = v[0];
                rs.statusByte2 = v[1];
                rs.statusByte3 = v[2];
                rs.statusByte4 = v[3];
                rs.statusValid = 1;
                NoteAnswered(rs, st.rxId);
                break;
            }
            case kTagInformation:
                TP_AppendReceived(v, kTagInformationSize, true);
                break;
            case kTagHeadXY:
                rs.headX = GetBE32(v);
                rs.headY = GetBE32(v + 4);
                break;
            case kTagHeadZ:
                rs.headZ = GetBE32(v);
                break;
            case kTagStartKey:
                rs.startKey = 1;
                break;
            default:
                break;
            }
            i += 1 + size;
        }
        if (readAgain) {
            ++rs.watchedReadAgain;
            rs.readAgainRunState = rs.runState;
            rs.readAgainPriorRunState = priorRunState;
            rs.readAgainHeadX = rs.headX;
            rs.readAgainHeadY = rs.headY;
            rs.readAgainBlock = rs.statusBlock;
        }
        st.statusWord |= TP_DATARECEIVED;
        if (!ack)
            return 0;
        int index = PktTable_FindSentById(st.rxId);
        if (index < 0)
            return 0;
        if (SeqCompare(st.rxId, st.highestAck, kTpIdModulus4, kTpOrderWindow) == 1)
            st.highestAck = st.rxId;
        LinkTrace("\t\t\t\t\t\t\t\t\t\t\t%u ACK(%s)\n", st.rxId, GetTraceTime());
        // A run state counts only once a complete status record has arrived.
        if (rs.statusValid)
            st.engraverStatus = StatusFromRunState(rs.runState);
        // A frame written once times the round trip; the answer to a repeated one may belong
        // to either write.
        const PktSlot& slot = *PktTable_Slot(index);
        if (slot.retries == 0 && slot.earlyResends == 0)
            st.roundTrip.Sample(PktClockMs() - slot.writeTime);
        // Only frames with block data count as outstanding (see TP_FrameNextChunk).
        bool blockData = slot.kind == PKT_KIND_DATA;
        TP_NoteAcknowledged(slot);
        PktTable_Free(index);
        if (blockData)
            --st.outstanding;
        TP_SettleBegun();
        return 1;
    }

    if (st.rxKind != kKind2Status)
        return 0;
    if (st.payloadLength < st.statusRecordSize) {
        LinkTrace("Size of received packet is bad!(%s)\n", GetTraceTime());
        return 0;
    }
    rs.ackForId = GetBE16(p);
    rs.ackFlag = p[2];
    rs.currentStatus = GetBE16(p + 3);
    NoteAnswered(rs, rs.ackForId);
    if (st.statusForm == TP_STATUS_LONG) {
        rs.headX = GetBE32(p + 6);
        rs.headY = GetBE32(p + 10);
    } else {
        rs.headX = GetBE16(p + 6);
        rs.headY = GetBE16(p + 8);
    }
    if (rs.ackFlag == 0) {
        LinkTrace("%s Header-CRC of received packet is bad! Data :\n", GetTraceTime());
        LinkTrace("\t ack_for_id = %d , current_status = %d \n", rs.ackForId, rs.currentStatus);
    }
    if (st.payloadLength > st.statusRecordSize) {
        size_t before = st.receivedData.size();
        TP_AppendReceived(p + st.statusRecordSize, st.payloadLength - st.statusRecordSize, true);
        if (st.receivedData.size() > before)
            st.statusWord |= TP_DATARECEIVED;
    }

    int index = PktTable_FindById(rs.ackForId);
    if (index < 0)
        return 0;
    // Ids compare modulo 65536, so the order holds where the 16-bit id wraps.
    uint16_t ahead = uint16_t(rs.ackForId - st.highestAck);
    constexpr uint16_t kHalfIdRange = 0x8000; // ids ahead by less than this lie in the future
    if (ahead > 1 && ahead < kHalfIdRange) {
        // Frames between the last acknowledged and this one were lost on the way.
        for (uint16_t id = uint16_t(st.highestAck + 1); id != rs.ackForId; ++id) {
            int gap = PktTable_FindSentById(id);
            if (gap >= 0 && PktTable_GetRetries(gap) < kTpMaxRetries) {
                PktTable_AddRetries(gap, 1);
                TP_ResendSlot(gap);
            }
        }
    }
    if (ahead > 0 && ahead < kHalfIdRange)
        st.highestAck = rs.ackForId;
    if (rs.ackFlag != 0) {
        st.engraverStatus = rs.currentStatus;
        TP_NoteAcknowledged(*PktTable_Slot(index));
        PktTable_Free(index);
        --st.outstanding;
        TP_SettleBegun();
        return 1;
    }
    PktTable_AddRetries(index, 1);
    if (PktTable_GetRetries(index) < kTpMaxRetries)
        TP_ResendSlot(index);
    else if (st.engraverStatus & TP_HOLD_BIT)
        PktTable_SetRetries(index, 1);
    return 0;
}
