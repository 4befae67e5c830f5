#pragma once

#include "link/PktTable.h"
#include "link/TP_Immediate.h"
#include "link/TP_RoundTrip.h"
#include "link/TP_Transport.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The transport's state record, shared by its two source units (frames and public operations).

// Tries of one frame: after this many time-outs the link fails; after this many refusals the
// frame is not sent again.
constexpr uint16_t kTpMaxRetries = 10;
// An unacknowledged frame is sent again after this time-out at the latest; each counts as a try.
constexpr uint32_t kTpResendTimeoutMs = 5000;
// Protocol type 4: once no header has come for this long, each receive attempt that finds no
// preamble counts as silent; one more than this many silent attempts lose the link.
constexpr uint32_t kTpSilenceMs = 30000;
constexpr int16_t kTpSilentAttempts = 10;
// Frame ids of protocol type 4 wrap at 256; the window orders them with this span.
constexpr int32_t kTpIdModulus4 = 256;
constexpr int32_t kTpIdModulus2 = 65536;
constexpr int32_t kTpOrderWindow = 8;
// Status records of protocol type 2: 14 bytes in the long form (32-bit head position), 10 in
// the short one.
constexpr uint16_t kTpLongStatusRecord = 14;
constexpr uint16_t kTpShortStatusRecord = 10;

// Results of one attempt to receive a frame (besides TP_ERR_LINK and TP_ERR_INTERNAL).
enum : int16_t { TP_RX_COMPLETE = 1, TP_RX_NOTHING_YET = 2, TP_RX_DROPPED = -5 };

// Where the receiver stands in the frame it is reading.
enum class TP_ReceiveState : uint8_t {
    Preamble, // looking for the preamble; `preambleMatched` bytes of it seen so far
    Header,   // preamble complete, waiting until the whole header has arrived
    Data,     // header read and checked, waiting until the whole data part has arrived
};

struct TransportState {
    uint16_t capacity = 0;
    const unsigned char* block = nullptr;
    int32_t blockLength = 0;
    int16_t sending = 0;
    int16_t outstanding = 0;
    uint16_t chunksFramed = 0;
    uint16_t chunkCount = 0;
    int32_t chunkStart = 0;
    int32_t chunkEnd = 0;
    uint16_t chunkSize = 0;

    // The frame being received.
    TP_ReceiveState rxState = TP_ReceiveState::Preamble;
    uint8_t preambleMatched = 0;
    uint16_t rxId = 0;
    uint8_t rxKind = 0;
    uint8_t rxCoding = 0;
    uint8_t rxImmediateLength = 0;
    uint16_t rxLength = 0; // payload (type 2) or data (type 4) length of the header
    std::vector<unsigned char> frame;
    std::vector<unsigned char> payload;
    uint16_t payloadLength = 0;

    TP_ReceivedStatus received;
    bool headerEverReceived = false;
    uint32_t lastReceiveTime = 0;
    int16_t silence = 0;
    bool pollTimerSet = false;
    uint32_t pollTimer = 0;
    bool lastWasIdle = false; // protocol type 4: the engraver asks to hold

    std::vector<unsigned char> receivedData;
    int16_t statusWord = TP_ISREADY;
    uint8_t headerFlags = 0;
    uint16_t engraverStatus = 0;
    uint16_t frameCounter = 0;
    uint16_t dataCounter = 0;
    uint32_t baud = 0;
    std::string port;
    uint16_t highestAck = 0;
    int16_t statusForm = 0;
    uint16_t statusRecordSize = kTpShortStatusRecord;

    // Protocol type 4: the immediate commands handed over that the engraver has not read yet.
    TP_ImmediateQueue immediates;
    // Protocol type 4: the set of immediate commands whose reading again is counted
    // (TP_WatchImmediate); 0: none.
    uint32_t watchedImmediate = 0;
    // An answer came to a frame one of whose writes carried that set: it may have been read.
    bool watchedMaybeRead = false;
    // Protocol type 4: the idle poll's immediate commands (TP_SetPollImmediate).
    std::vector<unsigned char> pollImmediate;

    // Blocks taken since the open (the number of the last one), and the newest block the
    // engraver has begun: the acknowledgement of the block's first frame has come, and so have
    // those of every frame before it, for the engraver takes frames in order. Blocks are framed
    // one after the other, so it has taken every block before that one too. First frames
    // acknowledged while a frame before them still waits for its acknowledgement wait here, by
    // their id.
    uint32_t blocksTaken = 0;
    uint32_t blockBegun = 0;
    struct BlockStart {
        uint16_t id;
        uint32_t block;
    };
    std::vector<BlockStart> startsAcknowledged;
    // The newest block of which a frame has gone out. Blocks are framed one after the other and
    // frames go out oldest first, so every frame before it has gone out too.
    uint32_t blockOnLine = 0;
    // By frame id (modulo kTpIdModulus4), when the frame with that id first went out: the newest
    // block the engraver had begun, and the newest block on the line. An answer to the frame, also
    // one to a copy written again after the first answer freed its slot, was given after the
    // engraver had begun the one and before it had any frame after the other; an id comes back
    // only after that many frames.
    struct WhenSent {
        uint32_t begun = 0;
        uint32_t onLine = 0;
        uint64_t written = 0; // the count of frames written with it (TP_Progress::written)
    };
    std::array<WhenSent, kTpIdModulus4> whenSent{};

    // Frames written and received since the open: whether servicing the link still moves.
    uint64_t framesWritten = 0;
    uint64_t framesReceived = 0;
    // Protocol type 4: the measured round trip, for writing a frame again before its time-out.
    TP_RoundTrip roundTrip;
};

// The open transport, or nullptr.
TransportState* TP_State();

// Frame layer (TP_Packet.cpp).
bool TP_IsType4();
// Frames the next chunk of the block into a free slot: its index, TP_FRAME_NONE when none is
// due or no slot is free, TP_FRAME_TOO_LARGE when the frame cannot fit a slot (the send must
// end then: it would never go out).
enum : int { TP_FRAME_NONE = -1, TP_FRAME_TOO_LARGE = -2 };
int TP_FrameNextChunk();
// Builds a protocol-type-2 idle frame; its slot index, or -1.
int TP_BuildIdle();
// Writes a slot's frame: kept for acknowledgement (no waiting, marked sent) or written once
// with waiting and freed. 2 written, -2 failure.
int16_t TP_WriteSlot(int index, bool keep);
// Makes the slot current and writes its frame again, kept for acknowledgement.
int16_t TP_ResendSlot(int index);
// Writes a sent slot's frame again ahead of its time-out: the time-out and the tries stay.
int16_t TP_RewriteSlot(int index);
// One attempt to receive a frame: TP_RX_COMPLETE, TP_RX_NOTHING_YET, TP_RX_DROPPED, TP_ERR_LINK
// for a read time-out or (protocol type 4) a lost link, TP_ERR_INTERNAL for a read error.
// *linkLost tells the link-loss case.
int16_t TP_ReceiveFrame(bool* linkLost);
// Evaluates the frame just received; 1 when it acknowledged a frame.
int16_t TP_ProcessFrame();
// Appends reply data so that the received data never exceed the capacity: cut at the capacity,
// or, with `whole`, left out entirely when they do not fit.
void TP_AppendReceived(const unsigned char* data, size_t length, bool whole);
// Protocol type 4: immediate commands not yet read wait for a frame: no frame in the window
// carries them (a frame built and not yet written takes them when it is written).
bool TP_ImmediateWaiting();
// Whether the engraver asks the host to hold its data.
bool TP_IsHeld();
// Drops the block being sent.
void TP_DropBlock();
// A frame was acknowledged, its slot not yet freed: the block it begins counts as begun once no
// frame before it waits for an acknowledgement any more.
void TP_NoteAcknowledged(const PktSlot& slot);
// Frames were acknowledged or dropped: the blocks whose first frames wait for nothing before
// them any more are begun.
void TP_SettleBegun();
// Empties the send window: frames not acknowledged yet are dropped and begin no block.
void TP_ResetWindow();
