// The public operations of the packet transport.
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/PktTable.h"
#include "link/TP_Frame.h"
#include "link/TP_State.h"
#include "link/TraceTime.h"

#include "components/codec/Crc16.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint16_t kWindowSlots = 5;
// Servicing the link ends after this many polls even while it still moves: more rounds than
// the window has frames to write and acknowledgements to take.
constexpr int kServiceRounds = 64;
constexpr uint32_t kIdleIntervalMs = 1000;
constexpr uint32_t kHoldIntervalMs = 500;
// Frames carry at least this much of a block, and blocks are at most this long, so that the
// 16-bit counts of a block's frames never overflow.
constexpr int32_t kMinChunk = 256;
constexpr int32_t kMaxBlockLength = 4 * 1024 * 1024;

TransportState* g_state = nullptr;

int16_t Internal(int line) {
    LinkTrace("%s, %s (%d) ret=TP_ERR_INTERNAL\n", GetTraceTime(), "PCCOMM", line);
    return TP_ERR_INTERNAL;
}

int32_t IdModulus() {
    return GetProtocolType() == KX_ProtocolType::Type4 ? kTpIdModulus4 : kTpIdModulus2;
}

// Immediate commands go behind those not yet read: in place of them, they would be lost where
// the frames that carried them were lost.
void AttachImmediate(const unsigned char* data, uint8_t length) {
    g_state->immediates.Add(data, length);
}

void TakeBlock(const unsigned char* data, int32_t length, const unsigned char* immediate,
               uint8_t immediateLength) {
    TransportState& st = *g_state;
    // Frames follow the protocol type of now, which may have become known since the open.
    int32_t chunkSize = TP_ChunkSize(GetProtocolType(), st.capacity);
    PktTable_SetIdModulus(IdModulus());
    st.chunkSize = uint16_t(chunkSize);
    st.block = data;
    st.blockLength = length;
    st.chunkCount = uint16_t(length <= chunkSize ? 1 : (length + chunkSize - 1) / chunkSize);
    st.chunksFramed = 0;
    st.chunkStart = 0;
    st.chunkEnd = 0;
    st.sending = 1;
    ++st.blocksTaken;
    st.outstanding = int16_t(st.outstanding + st.chunkCount);
    // Protocol-type-2 frames have no immediate part.
    if (immediateLength > 0 && immediate && TP_IsType4())
        AttachImmediate(immediate, immediateLength);
}

// Takes a block while frames of the one before may still wait for their acknowledgement; the
// poll that follows (protocol type 4) frames it.
int16_t TakeBehind(const unsigned char* data, int32_t length, const unsigned char* immediate,
                   uint8_t immediateLength) {
    TransportState& st = *g_state;
    LinkTrace("%s TP_ISSENDING OverTakeStream! Datasize = %d ImmediateSize = %u\n", GetTraceTime(),
              length, immediateLength);
    TakeBlock(data, length, immediate, immediateLength);
    st.statusWord = int16_t((st.statusWord & TP_DATARECEIVED) | TP_ISSENDING);
    return TP_IsType4() ? TP_Poll() : int16_t(TP_ISSENDING);
}

// A frame that can never fit a slot: the send ends with an error instead of waiting forever.
int16_t FailSend(int line) {
    TransportState& st = *g_state;
    TP_ResetWindow();
    TP_DropBlock();
    st.outstanding = 0;
    st.immediates.Clear();
    st.statusWord = Internal(line);
    return st.statusWord;
}

// Protocol type 4 has no negative acknowledgement: the oldest unacknowledged frame is written
// again once a round trip has passed without its acknowledgement, long before the time-out.
// The engraver takes a frame it already has once only, as it must when an acknowledgement is
// lost. The wait never falls below the time the line needs for a full window (the frames in
// front of it), never exceeds the time-out, and doubles with each early write of the frame.
void ResendEarly() {
    TransportState& st = *g_state;
    int32_t oldest = PktTable_LowestSentId();
    int index = oldest < 0 ? -1 : PktTable_FindSentById(uint16_t(oldest));
    if (index < 0)
        return;
    const PktSlot& slot = *PktTable_Slot(index);
    uint32_t floorMs =
        TP_WindowLineMs(PktTable_SlotCount(), PktTable_BufferSize(), st.baud, kTpResendTimeoutMs);
    uint32_t waitMs = st.roundTrip.TimeoutMs(floorMs, kTpResendTimeoutMs, slot.earlyResends);
    if (PktClockMs() - slot.writeTime >= waitMs)
        TP_RewriteSlot(index);
}

// The block is done: the window is emptied, but for protocol-type-4 frames of immediate
// commands alone that are not yet acknowledged. They are no part of the block, so readiness
// does not wait for them; dropped, a first copy that never arrived would lose its commands.
// They go again once the link sends again, and their acknowledgement frees them. While
// immediate commands not yet read wait for a frame the link stays sending. True when it is
// ready.
bool EndBlock() {
    TransportState& st = *g_state;
    if (TP_ImmediateWaiting())
        return false;
    if (!TP_IsType4() || PktTable_FreeCount() == int16_t(PktTable_SlotCount()))
        TP_ResetWindow();
    st.outstanding = 0;
    st.statusWord = int16_t((st.statusWord & TP_DATARECEIVED) | TP_ISREADY);
    return true;
}

// A slot whose acknowledgement is overdue: re-sent, or the link fails after ten tries.
int16_t HandleTimeOut(bool held, bool arrived) {
    TransportState& st = *g_state;
    int index = PktTable_FindTimedOut();
    if (index < 0) {
        if (!held && TP_IsType4())
            ResendEarly();
        return 2;
    }
    PktSlot* slot = PktTable_Slot(index);
    // While the engraver holds, data frames wait without using up their retries.
    if (!held || slot->kind == PKT_KIND_IDLE) {
        PktTable_AddRetries(index, 1);
        LinkTrace(arrived ? "\t\t%u retry %d(%s)\n" : "\t\t%u retry%d(%s)\n", slot->id,
                  slot->retries, GetTraceTime());
    }
    if (slot->retries >= kTpMaxRetries) {
        TP_ResetWindow();
        TP_DropBlock();
        st.outstanding = 0;
        return TP_ERR_LINK;
    }
    return TP_ResendSlot(index);
}

} // namespace

TransportState* TP_State() {
    return g_state;
}

int16_t TP_Open(const char* portId, uint32_t baud, uint16_t bufferSize, int16_t statusForm) {
    if (g_state)
        TP_Close();
    const KX_ProtocolType type = GetProtocolType();
    uint16_t overhead = TP_Layout(type).overhead;
    if (!portId || bufferSize < 2 * overhead + TP_IMMEDIATE_RESERVE + kMinChunk)
        return -1;
    auto* st = new (std::nothrow) TransportState;
    if (!st)
        return -1;
    st->capacity = TP_Capacity(type, bufferSize);
    st->statusForm = statusForm;
    st->statusRecordSize =
        statusForm == TP_STATUS_LONG ? kTpLongStatusRecord : kTpShortStatusRecord;
    st->baud = baud;
    st->port = portId;
    try {
        // The frame buffer holds preamble and header in front of the data part.
        st->frame.assign(st->capacity + 16u, 0);
        st->payload.assign(st->capacity, 0);
    } catch (const std::bad_alloc&) {
        delete st;
        return -1;
    }
    // Slots hold the largest frame of either protocol type: the type may become known, or
    // change, while the link is open.
    uint32_t slotSize = TP_SlotSize(type, st->capacity);
    uint32_t queueSize = (kWindowSlots + 1u) * slotSize;
    // Comm_Open refuses queues beyond its limit and then leaves nothing open.
    int r = Comm_Open(portId, baud, uint16_t(std::min<uint32_t>(queueSize, 0xFFFF)));
    if (r != 1) {
        delete st;
        return int16_t(r);
    }
    if (Crc16Init() != 1) {
        Comm_Close();
        delete st;
        return -2;
    }
    if (PktTable_Create(kWindowSlots, uint16_t(std::min<uint32_t>(slotSize, 0xFFFF)),
                        kTpResendTimeoutMs / 1000.0) < 0) {
        Crc16Release();
        Comm_Close();
        delete st;
        return -1;
    }
    PktTable_SetIdModulus(IdModulus());
    g_state = st;
    return 1;
}

int16_t TP_Close() {
    if (!g_state)
        return -1;
    PktTable_Destroy();
    Crc16Release();
    Comm_Close();
    delete g_state;
    g_state = nullptr;
    return 1;
}

int16_t TP_Reset() {
    if (!g_state)
        return Internal(__LINE__);
    TransportState& st = *g_state;
    TP_ResetWindow();
    PktTable_SetIdModulus(IdModulus());
    st.receivedData.clear();
    TP_DropBlock();
    st.immediates.Clear();
    st.outstanding = 0;
    st.frameCounter = 0;
    st.dataCounter = 0;
    st.highestAck = 0;
    st.rxState = TP_ReceiveState::Preamble;
    st.preambleMatched = 0;
    st.payloadLength = 0;
    st.pollTimerSet = false;
    st.pollTimer = 0;
    st.headerEverReceived = false;
    st.lastReceiveTime = 0;
    st.silence = 0;
    st.lastWasIdle = false;
    st.headerFlags = 0;
    st.statusWord = TP_ISREADY;
    return 1;
}

int16_t TP_ResetReceivedStatus() {
    if (!g_state)
        return Internal(__LINE__);
    g_state->received = TP_ReceivedStatus{};
    return 1;
}

int16_t TP_ClearError() {
    if (!g_state)
        return Internal(__LINE__);
    g_state->statusWord = TP_ISREADY;
    g_state->headerFlags &= uint8_t(~TP_FLAG_STOP);
    return 1;
}

int16_t TP_SendData(const unsigned char* data, int32_t length, const unsigned char* immediate,
                    uint8_t immediateLength) {
    // Blocks travel only once the engraver has told which frames it speaks.
    if (!g_state || !data || length < 1 || length > kMaxBlockLength ||
        !KX_IsKnownProtocolType(GetProtocolType()))
        return Internal(__LINE__);
    TransportState& st = *g_state;
    bool type4 = TP_IsType4();
    bool held = TP_IsHeld();
    if (st.statusWord < 0)
        return type4 ? TP_Poll() : st.statusWord;
    int16_t dataBit = st.statusWord & TP_DATARECEIVED;
    if (st.statusWord & TP_ISREADY) {
        LinkTrace("%s TP_ISREADY OverTakeStream! Datasize = %d ImmediateSize = %u\n",
                  GetTraceTime(), length, immediateLength);
        TakeBlock(data, length, immediate, immediateLength);
        int16_t result = 2;
        if (!held) {
            int index = TP_FrameNextChunk();
            if (index == TP_FRAME_TOO_LARGE)
                return FailSend(__LINE__);
            if (index >= 0) {
                int oldest = PktTable_FindOldestFilled();
                result = TP_WriteSlot(oldest >= 0 ? oldest : index, true);
            }
        }
        st.statusWord = int16_t(dataBit | result);
        return type4 ? TP_Poll() : result;
    }
    if (st.outstanding > 0) {
        if (type4 && immediateLength > 0)
            TP_SetImmediateData(immediate, immediateLength);
        return TP_ERR_BUSY;
    }
    return TakeBehind(data, length, immediate, immediateLength);
}

bool TP_TakesNextBlock() {
    if (!g_state)
        return false;
    const TransportState& st = *g_state;
    // Frames copy their chunk, so the block is no longer needed once the last one is built.
    // Immediate commands waiting for a frame of their own go first.
    return st.statusWord > 0 && (st.statusWord & TP_ISSENDING) && !(st.statusWord & TP_ISREADY) &&
           st.outstanding > 0 && st.chunksFramed >= st.chunkCount && !TP_ImmediateWaiting() &&
           !TP_IsHeld();
}

int16_t TP_SendNext(const unsigned char* data, int32_t length, const unsigned char* immediate,
                    uint8_t immediateLength) {
    if (!TP_TakesNextBlock() || !data || length < 1 || length > kMaxBlockLength ||
        !KX_IsKnownProtocolType(GetProtocolType()))
        return TP_SendData(data, length, immediate, immediateLength);
    return TakeBehind(data, length, immediate, immediateLength);
}

int16_t TP_Service() {
    if (!g_state)
        return Internal(__LINE__);
    TransportState& st = *g_state;
    int16_t result = TP_Poll();
    for (int round = 1; round < kServiceRounds && result > 0 && (result & TP_ISSENDING); ++round) {
        uint64_t moved = st.framesWritten + st.framesReceived;
        result = TP_Poll();
        if (st.framesWritten + st.framesReceived == moved)
            break;
    }
    return result;
}

int16_t TP_ReadData(unsigned char* buffer, uint16_t* length) {
    if (!g_state)
        return Internal(__LINE__);
    TransportState& st = *g_state;
    LinkTrace("%u TP_ReadData: \n", unsigned(uint16_t(st.statusWord)));
    if (!buffer || !length || *length == 0 || st.statusWord <= 0 ||
        !(st.statusWord & TP_DATARECEIVED))
        return Internal(__LINE__);
    uint16_t count = uint16_t(std::min<size_t>(*length, st.receivedData.size()));
    if (count > 0)
        std::memcpy(buffer, st.receivedData.data(), count);
    *length = count;
    if (count < st.receivedData.size()) {
        st.receivedData.erase(st.receivedData.begin(), st.receivedData.begin() + count);
        return 2;
    }
    st.receivedData.clear();
    st.statusWord &= int16_t(~TP_DATARECEIVED);
    return st.statusWord;
}

int16_t TP_Poll() {
    if (!g_state)
        return Internal(__LINE__);
    TransportState& st = *g_state;
    bool type4 = TP_IsType4();
    bool held = TP_IsHeld();
    if (st.statusWord < 0)
        return st.statusWord == TP_ERR_LINK ? TP_ERR_LINK : TP_ERR_INTERNAL;
    uint32_t now = PktClockMs();

    if (st.statusWord & TP_ISREADY) {
        int16_t result = TP_ISREADY;
        if (!st.pollTimerSet) {
            st.pollTimerSet = true;
            st.pollTimer = now;
        } else if (now - st.pollTimer > kIdleIntervalMs) {
            st.pollTimer = now;
            int index = TP_BuildIdle();
            if (index >= 0)
                result = TP_WriteSlot(index, true);
        }
        st.statusWord = int16_t((st.statusWord & TP_DATARECEIVED) | result);
        return st.statusWord;
    }

    if (!held) {
        if (TP_FrameNextChunk() == TP_FRAME_TOO_LARGE)
            return FailSend(__LINE__);
        // Block frames and poll frames alike: whatever waits is written, oldest first.
        int index = PktTable_FindOldestFilled();
        if (index >= 0)
            TP_WriteSlot(index, true);
    } else if (!st.pollTimerSet || now - st.pollTimer > kHoldIntervalMs) {
        st.pollTimerSet = true;
        st.pollTimer = now;
        if (!type4) {
            int index = TP_BuildIdle();
            if (index >= 0)
                TP_WriteSlot(index, true);
        } else {
            PktSlot* current = PktTable_Current();
            int index = current && current->length > 0 && current->state != PKT_FREE
                            ? PktTable_CurrentIndex()
                            : PktTable_FindOldestSent();
            if (index >= 0)
                TP_ResendSlot(index);
        }
    }

    bool linkLost = false;
    int16_t received = TP_ReceiveFrame(&linkLost);
    if (linkLost)
        return TP_ERR_LINK;
    bool arrived = received == TP_RX_COMPLETE;
    if (arrived)
        ++st.framesReceived;
    int16_t result = 2;
    bool finished = false;
    if (arrived) {
        if (!type4 && st.rxKind == 0) {
            TP_AppendReceived(st.payload.data(), st.payloadLength, false);
        } else {
            int16_t processed = TP_ProcessFrame();
            if (processed > 0 && (processed & 1) && st.outstanding <= 0 && EndBlock()) {
                result = TP_ISREADY;
                finished = true;
            }
        }
    }
    if (!finished && (!held || !arrived))
        result = HandleTimeOut(held, arrived);
    st.statusWord = int16_t((st.statusWord & TP_DATARECEIVED) | result);
    return st.statusWord;
}

int16_t TP_EndBlock() {
    if (!g_state)
        return Internal(__LINE__);
    TransportState& st = *g_state;
    const int32_t unframed = st.chunkCount > st.chunksFramed ? st.chunkCount - st.chunksFramed : 0;
    TP_DropBlock();
    st.outstanding = int16_t(std::max<int32_t>(0, st.outstanding - unframed));
    // As when the last acknowledgement of a block arrives.
    if (st.statusWord > 0 && (st.statusWord & TP_ISSENDING) && st.outstanding == 0)
        EndBlock();
    return 1;
}

uint16_t TP_GetStatus() {
    return g_state ? g_state->engraverStatus : 0xFFFF;
}

int16_t TP_SendIdle() {
    if (!g_state)
        return Internal(__LINE__);
    if (TP_IsType4())
        return 1;
    TransportState& st = *g_state;
    TP_DropBlock();
    st.outstanding = 0;
    TP_ResetWindow();
    st.headerFlags |= TP_FLAG_STOP;
    st.statusWord = TP_ISREADY;
    int index = TP_BuildIdle();
    int16_t result = index >= 0 ? TP_WriteSlot(index, false) : int16_t(TP_ERR_INTERNAL);
    // The next data frame counts from 0 again.
    st.dataCounter = 0xFFFF;
    return result;
}

int16_t TP_ClearStop() {
    if (!g_state)
        return Internal(__LINE__);
    g_state->headerFlags &= uint8_t(~TP_FLAG_STOP);
    return 1;
}

int16_t TP_SetKeyFlag(int16_t on) {
    if (!g_state)
        return Internal(__LINE__);
    if (on)
        g_state->headerFlags |= TP_FLAG_KEY;
    else
        g_state->headerFlags &= uint8_t(~TP_FLAG_KEY);
    return 1;
}

int16_t TP_SetExhaustFlag(int16_t on) {
    if (!g_state)
        return Internal(__LINE__);
    if (on)
        g_state->headerFlags |= TP_FLAG_EXHAUST;
    else
        g_state->headerFlags &= uint8_t(~TP_FLAG_EXHAUST);
    return 1;
}

int16_t TP_SetImmediateData(const unsigned char* data, uint8_t length) {
    if (!g_state || !TP_IsType4() || g_state->outstanding <= 0 || length == 0 || !data)
        return 0;
    AttachImmediate(data, length);
    return 1;
}

int16_t TP_SetPollImmediate(const unsigned char* data, uint8_t length) {
    if (!g_state || length == 0 || !data)
        return 0;
    g_state->pollImmediate.assign(data, data + length);
    return 1;
}

TP_ReceivedStatus* TP_GetReceivedStatus() {
    return g_state ? &g_state->received : nullptr;
}

bool TP_GetProgress(TP_Progress* progress) {
    if (!g_state)
        return false;
    *progress = {g_state->statusWord,          g_state->outstanding,       g_state->chunksFramed,
                 g_state->chunkCount,          g_state->capacity,          g_state->headerFlags,
                 !g_state->immediates.Empty(), g_state->blocksTaken,       g_state->blockBegun,
                 g_state->framesWritten,       g_state->immediates.Taken()};
    return true;
}

int16_t TP_WatchImmediate(uint32_t set) {
    if (!g_state)
        return 0;
    g_state->watchedImmediate = set;
    g_state->watchedMaybeRead = false;
    return 1;
}
