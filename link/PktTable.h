#pragma once

#include "link/Comm.h"

#include <cstdint>
#include <deque>

// The send window: a few packet slots, each holding one complete frame with its state, retry
// count and send time. One window per process. Indices are slot numbers; operations that take
// an index accept -1 for the current slot; "not found" and refusals are -1.

enum PktSlotState : uint32_t { PKT_FREE = 0, PKT_FILLED = 1, PKT_SENT = 2 };
enum PktSlotKind : uint16_t { PKT_KIND_DATA = 1, PKT_KIND_IDLE = 4 };

struct PktSlot {
    uint32_t state = PKT_FREE;
    uint16_t length = 0;
    uint16_t kind = 0;
    uint16_t id = 0;
    unsigned char* buffer = nullptr; // the frame as written to the wire
    uint32_t sendTime = 0;           // process clock, ms; the re-send time-out runs from here
    uint32_t writeTime = 0;          // process clock, ms, of the last write, early re-sends too
    uint16_t retries = 0;
    uint16_t earlyResends = 0; // writes ahead of the time-out since the frame was sent
    // Protocol type 4: how far the immediate commands the frame holds reach and the first set
    // they begin with (0: none), and those of each write not yet answered, oldest first
    // (TP_ImmediateQueue).
    uint32_t reach = 0;
    uint32_t first = 0;
    struct Write {
        uint32_t reach;
        uint32_t first;
    };
    std::deque<Write> unanswered;
    // The block whose data the frame carries (0: none), and whether they are its first
    // (TP_State.h).
    uint32_t dataBlock = 0;
    bool blockStart = false;
    PendingWrite* pending = nullptr;
};

// -1 when a comes before b, 1 when after, 0 when equal, in a numbering that wraps at
// `modulus`; ids within `window` of the wrap on either side count across it.
int SeqCompare(int32_t a, int32_t b, int32_t modulus, int32_t window);

// The process clock in milliseconds, as the window stamps its slots.
uint32_t PktClockMs();

int PktTable_Create(uint16_t slotCount, uint16_t bufferSize, double resendTimeout);
int PktTable_Destroy();
int PktTable_Reset();
bool PktTable_Exists();
// Ids wrap at this value (256 unless set); the window orders its slots by it.
void PktTable_SetIdModulus(int32_t modulus);
uint16_t PktTable_SlotCount();
uint16_t PktTable_BufferSize();
int16_t PktTable_FreeCount();

int PktTable_FindFree();
PktSlot* PktTable_Slot(int index);
PktSlot* PktTable_Current();
int PktTable_CurrentIndex();
int PktTable_SetCurrent(int index);
// The slot holding a frame with this id; FindSentById looks at frames sent only.
int PktTable_FindById(uint16_t id);
int PktTable_FindSentById(uint16_t id);
int PktTable_FindOldestFilled();
int PktTable_FindOldestSent();
int32_t PktTable_LowestSentId();
int PktTable_FindTimedOut();
// A free slot whose frame has just been built: state filled, free count - 1.
int PktTable_MarkFilled(int index, uint16_t length, uint16_t kind, uint16_t id);
int PktTable_MarkSent(int index);
// A sent slot written again ahead of its time-out: its write time and early re-send count move
// on, while the time-out and the retry count stay.
int PktTable_MarkRewritten(int index);
int PktTable_Free(int index);
int32_t PktTable_GetId(int index);
int32_t PktTable_GetKind(int index);
int32_t PktTable_GetRetries(int index);
int PktTable_AddRetries(int index, int16_t value);
int PktTable_SetRetries(int index, uint16_t value);
