#pragma once

#include <cstdint>

// The packet transport to the engraver: byte blocks go out in numbered frames with CRC-16, a
// window of 5 frames, acknowledgements and re-sends; the engraver's status records and reply
// data come back. One transport per process, driven by the caller's TP_Poll. The wire format
// follows the process-wide protocol type (2 or 4).

// The link's status word: the state bits while the link works, a negative value once it failed
// (until TP_ClearError, TP_Reset or a new TP_Open); TP_ERR_BUSY is a result only.
enum TP_Status : int16_t {
    TP_ISREADY = 1,      // nothing to send
    TP_ISSENDING = 2,    // a block is being framed, or frames wait for acknowledgement
    TP_DATARECEIVED = 4, // reply data wait for TP_ReadData
    TP_ERR_INTERNAL = -2,
    TP_ERR_LINK = -3, // ten tries of one frame failed, or the link fell silent
    TP_ERR_BUSY = -4,
};

// Bit of the protocol-type-2 engraver status (TP_GetStatus) by which the engraver asks the host
// to hold its data.
constexpr uint16_t TP_HOLD_BIT = 0x8000;

// Header flags carried by protocol-type-2 frames.
enum : uint8_t { TP_FLAG_STOP = 0x80, TP_FLAG_KEY = 0x40, TP_FLAG_EXHAUST = 0x20 };

// Run states of the protocol-type-4 status record 0x11 (TP_ReceivedStatus::runState).
// TP_RUN4_NONE: no record had come.
enum TP_RunState4 : uint8_t {
    TP_RUN4_STOPPED = 0,
    TP_RUN4_PAUSED = 1,
    TP_RUN4_BUSY = 4,
    TP_RUN4_NONE = 0xFF
};

// Status forms of TP_Open.
enum : int16_t { TP_STATUS_SHORT = 1, TP_STATUS_LONG = 2 };

// What the engraver last reported.
struct TP_ReceivedStatus {
    uint16_t ackForId = 0;
    uint8_t ackFlag = 0;
    uint16_t currentStatus = 0; // protocol type 2: the engraver's status word
    uint8_t runState = 0;       // protocol type 4: the status record 0x11
    uint8_t statusByte2 = 0;
    uint8_t statusByte3 = 0;
    uint8_t statusByte4 = 0;
    uint8_t statusValid = 0; // a complete status record 0x11 arrived since the last clear
    // What the answer that brought the status (type 2: the status record, type 4: the record
    // 0x11) can know of: the newest block (TP_Progress::block) the engraver had begun when the
    // answered frame first went out, that is, whose first frame it had taken by then, with every
    // frame before it. The answer came after the engraver had taken that block's first data. 0:
    // none.
    uint32_t statusBlock = 0;
    // The other bound: the newest block of which a frame had gone out when the answered frame
    // first did. The engraver answers a frame as it takes it, so a head position in the answer
    // lies in data it was sent by then. 0: none.
    uint32_t lineBlock = 0;
    // And the host's frame it answers: the count of frames written (TP_Progress::written) when
    // that frame first went out. The engraver had that frame when it answered. 0: none.
    uint64_t answeredWrite = 0;
    // Answers that brought a status since the transport opened, and when the last of them
    // arrived (the link's clock, milliseconds): a new count is a new answer, and the engraver's
    // answers tell time only by their arrival.
    uint32_t statusAnswers = 0;
    uint32_t statusArrivedMs = 0;
    uint32_t headX = 0;
    uint32_t headY = 0;
    uint32_t headZ = 0;
    uint8_t startKey = 0;
    // Protocol type 4: answers to writes that brought the watched set of immediate commands
    // (TP_WatchImmediate) again after an answer to an earlier write had shown it read: each
    // time the engraver read those commands once more. The run state, head position and
    // statusBlock of the last such answer, and the run state the answer before it reported:
    // later answers of the same poll do not hide them.
    uint32_t watchedReadAgain = 0;
    uint8_t readAgainRunState = 0;
    uint8_t readAgainPriorRunState = 0;
    uint32_t readAgainHeadX = 0;
    uint32_t readAgainHeadY = 0;
    uint32_t readAgainBlock = 0;
};

int16_t TP_Open(const char* portId, uint32_t baud, uint16_t bufferSize, int16_t statusForm);
int16_t TP_Close();
int16_t TP_Reset();
int16_t TP_ResetReceivedStatus();
int16_t TP_ClearError();
// Protocol type 4: the immediate commands go behind those not yet read, also when the link is
// busy (TP_ERR_BUSY, the block not taken) and has frames outstanding.
int16_t TP_SendData(const unsigned char* data, int32_t length, const unsigned char* immediate,
                    uint8_t immediateLength);
int16_t TP_ReadData(unsigned char* buffer, uint16_t* length);
int16_t TP_Poll();
// Polls the link as long as it moves: every frame the window takes is written and every
// frame waiting is received. The status word of the last poll.
int16_t TP_Service();
// Whether a block handed over now would follow the block being sent at once: its frames are
// all built and wait only for their acknowledgement.
bool TP_TakesNextBlock();
// Hands a block over behind the block being sent when TP_TakesNextBlock holds (the caller
// keeps it alive until the transport is ready again, as with TP_SendData); otherwise the same
// as TP_SendData.
int16_t TP_SendNext(const unsigned char* data, int32_t length, const unsigned char* immediate,
                    uint8_t immediateLength);
// Ends the block being sent: its chunks not yet framed never go out; frames already written
// still wait for their acknowledgement. With none left to wait for, the link is ready.
int16_t TP_EndBlock();
uint16_t TP_GetStatus();
int16_t TP_SendIdle();
int16_t TP_ClearStop();
int16_t TP_SetKeyFlag(int16_t on);
int16_t TP_SetExhaustFlag(int16_t on);
// Protocol type 4 with frames outstanding: the commands go behind those not yet read. Every
// frame written (new frames, re-sends and frames the engraver holds alike) carries the commands
// not yet read, oldest first, as many as one frame takes, until an answer shows that the
// engraver has read them. 1 taken; 0 not taken (no frames outstanding).
int16_t TP_SetImmediateData(const unsigned char* data, uint8_t length);
// Protocol type 4: the set of immediate commands numbered `set` (TP_Progress::immediateTaken) is
// watched: every answer to a write that brought it again, once an answer to an earlier write had
// shown it read, counts in TP_ReceivedStatus::watchedReadAgain. 0 watches none. 1 taken; 0 no
// transport open.
int16_t TP_WatchImmediate(uint32_t set);

// Protocol type 4: the idle poll's immediate commands, harmless at any time and superseding
// nothing. A frame without data that has no command left unread when it is written carries them:
// a frame with neither immediate commands nor data is what the engraver sends as an
// acknowledgement, and it would take this one for one and leave it unanswered. Without them such
// a frame is not written. Kept until the transport closes. 1 taken; 0 not taken (no transport
// open, no commands).
int16_t TP_SetPollImmediate(const unsigned char* data, uint8_t length);

// The received status record; nullptr while no transport is open.
TP_ReceivedStatus* TP_GetReceivedStatus();

// Progress of the transport, for the controller's decisions.
struct TP_Progress {
    int16_t statusWord;
    int16_t outstanding;
    uint16_t chunksFramed;
    uint16_t chunkCount;
    uint16_t capacity;
    uint8_t headerFlags;
    bool immediatePending; // immediate commands handed over that the engraver has not read yet
    // The number of the block taken last: blocks are numbered from 1 as they are handed over.
    uint32_t block;
    // The newest block the engraver has begun: its first frame acknowledged, with every frame
    // before it.
    uint32_t begun;
    // Frames written since the open, each write counted (a frame written again too).
    uint64_t written;
    // Protocol type 4: the number of the set of immediate commands taken last (sets are
    // numbered from 1 as they are handed over); 0: none.
    uint32_t immediateTaken;
};
// False while no transport is open.
bool TP_GetProgress(TP_Progress* progress);
