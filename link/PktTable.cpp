/*
 * Keeps one process-wide window of packet slots in g_table, made by PktTable_Create and removed by
 * PktTable_Destroy; while none exists, the calls answer -1, null or 0. A slot goes from free to
 * filled through MarkFilled, which lowers the free count, then to sent through MarkSent, and back
 * to free through Free or Reset, which keep the count in step. Calls may pass -1 for the current
 * slot, which SetCurrent and the oldest-filled and oldest-sent searches select. Slots are ordered
 * by id through SeqCompare with the id modulus and a window of 8, so ids just past a wrap sort
 * after those just before it.
 */
#include "link/PktTable.h"

#include "platform/MonotonicClock.h"

#include <cstring>
#include <new>

namespace {

// Ids within this many of the wrap, on either side, are ordered across it by SeqCompare.
constexpr int32_t kWindow = 8;

struct PktTable {
    // Seconds: FindTimedOut compares it with the milliseconds since sendTime times 0.001.
    double resendTimeout = 0;
    uint16_t current = 0;
    // Free slots, kept in step by MarkFilled, Free and Reset; FindFree answers -1 at once when it
    // is 0 or less.
    int16_t freeCount = 0;
    uint16_t slotCount = 0;
    uint16_t bufferSize = 0;
    int32_t idModulus = 256;
    PktSlot* slots = nullptr;
};

// The one window of the process; null before Create and after Destroy.
PktTable* g_table = nullptr;

// Slots not yet given a buffer hold null, which delete ignores, so Create may pass the full count
// after a partial failure; the table itself is left to the caller.
void FreeSlots(PktTable* table, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        delete table->slots[i].pending;
        delete[] table->slots[i].buffer;
    }
    delete[] table->slots;
}

// The slot index for an argument that may be -1 (the current slot); -1 when out of range.
int Resolve(int index) {
    if (!g_table)
        return -1;
    if (index == -1)
        index = g_table->current;
    return index >= 0 && index < g_table->slotCount ? index : -1;
}

// Keeps the slot in the state whose id SeqCompare places first, the lower index on ties. Example
// with modulus 256: for ids 254 and 2, SeqCompare(2, 254) turns 254 into -2, so 254 is the oldest.
int FindOldest(uint32_t state) {
    if (!g_table)
        return -1;
    int best = -1;
    for (int i = 0; i < g_table->slotCount; ++i) {
        const PktSlot& s = g_table->slots[i];
        if (s.state != state)
            continue;
        if (best < 0 ||
            SeqCompare(s.id, g_table->slots[best].id, g_table->idModulus, kWindow) == -1)
            best = i;
    }
    return best;
}

// The slot holding a frame with this id, sent or (without sentOnly) only filled. A free slot
// carries id 0 as well, but holds no frame.
int FindHeld(uint16_t id, bool sentOnly) {
    if (!g_table)
        return -1;
    for (int i = 0; i < g_table->slotCount; ++i) {
        const PktSlot& s = g_table->slots[i];
        if (s.id == id && (sentOnly ? s.state == PKT_SENT : s.state != PKT_FREE))
            return i;
    }
    return -1;
}

} // namespace

// An id above modulus - window - 1 facing one at most window + 1 is moved down by the modulus, so
// it counts as earlier. Example, modulus 256 and window 8: SeqCompare(250, 3) turns 250 into -6
// and gives -1, while SeqCompare(100, 3) gives 1.
int SeqCompare(int32_t a, int32_t b, int32_t modulus, int32_t window) {
    if (a > modulus - window - 1 && b <= window + 1)
        a -= modulus;
    if (b > modulus - window - 1 && a <= window + 1)
        b -= modulus;
    return a < b ? -1 : a > b ? 1 : 0;
}

// Cut to 32 bits, so the value wraps; differences taken by unsigned subtraction, as in
// FindTimedOut, stay right across the wrap.
uint32_t PktClockMs() {
    return uint32_t(platform::MonotonicMs());
}

// Gives -1 when a window already exists or any allocation fails, freeing what was allocated;
// otherwise the slot count. Buffers start zeroed.
int PktTable_Create(uint16_t slotCount, uint16_t bufferSize, double resendTimeout) {
    if (g_table)
        return -1;
    auto* table = new (std::nothrow) PktTable;
    if (!table)
        return -1;
    table->slots = new (std::nothrow) PktSlot[slotCount];
    if (!table->slots) {
        delete table;
        return -1;
    }
    for (uint16_t i = 0; i < slotCount; ++i) {
        table->slots[i].buffer = new (std::nothrow) unsigned char[bufferSize]();
        if (!table->slots[i].buffer) {
            FreeSlots(table, slotCount);
            delete table;
            return -1;
        }
    }
    // Fields are set only once every allocation has succeeded, so a failed Create leaves g_table
    // null.
    table->resendTimeout = resendTimeout;
    table->slotCount = slotCount;
    table->freeCount = int16_t(slotCount);
    table->bufferSize = bufferSize;
    g_table = table;
    return slotCount;
}

// Unlike Reset, it does not wait on pending writes before deleting their records.
int PktTable_Destroy() {
    if (!g_table)
        return -1;
    FreeSlots(g_table, g_table->slotCount);
    delete g_table;
    g_table = nullptr;
    return 1;
}

// Returns every slot to free, the current index to 0 and the free count to the slot count, waiting
// on each slot's pending write from the last slot to the first.
int PktTable_Reset() {
    if (!g_table)
        return -1;
    g_table->current = 0;
    g_table->freeCount = int16_t(g_table->slotCount);
    // Writes drain in order: once one has not completed within the time-out, the others get
    // no further time of their own, so a stuck line holds the caller up once, not per slot.
    int timeoutMs = 20000;
    for (int i = g_table->slotCount - 1; i >= 0; --i) {
        PktSlot& s = g_table->slots[i];
        if (s.pending && Comm_WaitPendingWrite(&s.pending, timeoutMs) != 1)
            timeoutMs = 0;
        // The whole buffer is zeroed, not only its frame's length.
        std::memset(s.buffer, 0, g_table->bufferSize);
        s.state = PKT_FREE;
        s.length = 0;
        s.kind = 0;
        s.id = 0;
        s.sendTime = 0;
        s.writeTime = 0;
        s.retries = 0;
        s.earlyResends = 0;
        s.reach = 0;
        s.first = 0;
        s.unanswered.clear();
    }
    return 1;
}

bool PktTable_Exists() {
    return g_table != nullptr;
}

// A new window starts at 256, so a modulus set before a later Create does not carry over.
void PktTable_SetIdModulus(int32_t modulus) {
    if (g_table)
        g_table->idModulus = modulus;
}

uint16_t PktTable_SlotCount() {
    return g_table ? g_table->slotCount : 0;
}
uint16_t PktTable_BufferSize() {
    return g_table ? g_table->bufferSize : 0;
}
int16_t PktTable_FreeCount() {
    return g_table ? g_table->freeCount : 0;
}

int PktTable_FindFree() {
    if (!g_table || g_table->freeCount <= 0)
        return -1;
    for (int i = 0; i < g_table->slotCount; ++i)
        if (g_table->slots[i].state == PKT_FREE)
            return i;
    return -1;
}

// Null for no window or an index out of range.
PktSlot* PktTable_Slot(int index) {
    int i = Resolve(index);
    return i < 0 ? nullptr : &g_table->slots[i];
}

PktSlot* PktTable_Current() {
    return PktTable_Slot(-1);
}

int PktTable_CurrentIndex() {
    return g_table ? g_table->current : -1;
}

// Here -1 is refused rather than read as the current slot.
int PktTable_SetCurrent(int index) {
    if (!g_table || index < 0 || index >= g_table->slotCount)
        return -1;
    g_table->current = uint16_t(index);
    return index;
}

int PktTable_FindById(uint16_t id) {
    return FindHeld(id, false);
}

int PktTable_FindSentById(uint16_t id) {
    return FindHeld(id, true);
}

// Also makes the found slot current, so later calls can pass -1 for it.
int PktTable_FindOldestFilled() {
    int i = FindOldest(PKT_FILLED);
    if (i >= 0)
        g_table->current = uint16_t(i);
    return i;
}

int PktTable_FindOldestSent() {
    int i = FindOldest(PKT_SENT);
    if (i >= 0)
        g_table->current = uint16_t(i);
    return i;
}

// Leaves the current index where it was.
int32_t PktTable_LowestSentId() {
    int i = FindOldest(PKT_SENT);
    return i < 0 ? -1 : g_table->slots[i].id;
}

// Gives the lowest-index sent slot that has timed out, not the oldest by id. Example: with a
// time-out of 1.5 s, a frame sent 1600 ms ago gives 1.6 ≥ 1.5 and is found. Early re-sends move
// only writeTime, so they do not delay it.
int PktTable_FindTimedOut() {
    if (!g_table)
        return -1;
    uint32_t now = PktClockMs();
    for (int i = 0; i < g_table->slotCount; ++i) {
        const PktSlot& s = g_table->slots[i];
        if (s.state == PKT_SENT && (now - s.sendTime) * 0.001 >= g_table->resendTimeout)
            return i;
    }
    return -1;
}

// Refuses a slot that is not free, so the free count drops once per frame; sendTime, writeTime,
// dataBlock and blockStart keep their old values.
int PktTable_MarkFilled(int index, uint16_t length, uint16_t kind, uint16_t id) {
    int i = Resolve(index);
    if (i < 0 || g_table->slots[i].state != PKT_FREE)
        return -1;
    PktSlot& s = g_table->slots[i];
    s.state = PKT_FILLED;
    s.length = length;
    s.kind = kind;
    s.id = id;
    s.retries = 0;
    s.earlyResends = 0;
    s.reach = 0;
    s.first = 0;
    s.unanswered.clear();
    --g_table->freeCount;
    return 1;
}

// Restarts the time-out on every call; it neither checks the state nor changes the free count.
int PktTable_MarkSent(int index) {
    int i = Resolve(index);
    if (i < 0)
        return -1;
    PktSlot& s = g_table->slots[i];
    s.state = PKT_SENT;
    s.sendTime = s.writeTime = PktClockMs();
    s.earlyResends = 0;
    return 1;
}

int PktTable_MarkRewritten(int index) {
    int i = Resolve(index);
    if (i < 0 || g_table->slots[i].state != PKT_SENT)
        return -1;
    PktSlot& s = g_table->slots[i];
    s.writeTime = PktClockMs();
    ++s.earlyResends;
    return 1;
}

// Kind and the send and write times stay; the buffer keeps its bytes.
int PktTable_Free(int index) {
    int i = Resolve(index);
    if (i < 0)
        return -1;
    PktSlot& s = g_table->slots[i];
    // Freeing a free slot again would break the count of free slots.
    if (s.state != PKT_FREE)
        ++g_table->freeCount;
    s.state = PKT_FREE;
    s.length = 0;
    s.retries = 0;
    s.earlyResends = 0;
    s.reach = 0;
    s.first = 0;
    s.unanswered.clear();
    s.id = 0;
    return 1;
}

// Real ids run from 0 to 65535, so -1 cannot be mistaken for one.
int32_t PktTable_GetId(int index) {
    PktSlot* s = PktTable_Slot(index);
    return s ? s->id : -1;
}

int32_t PktTable_GetKind(int index) {
    PktSlot* s = PktTable_Slot(index);
    return s ? s->kind : -1;
}

int32_t PktTable_GetRetries(int index) {
    PktSlot* s = PktTable_Slot(index);
    return s ? s->retries : -1;
}

// Wraps as a 16-bit count: adding -1 to 0 gives 65535.
int PktTable_AddRetries(int index, int16_t value) {
    PktSlot* s = PktTable_Slot(index);
    if (!s)
        return -1;
    s->retries = uint16_t(s->retries + value);
    return 1;
}

int PktTable_SetRetries(int index, uint16_t value) {
    PktSlot* s = PktTable_Slot(index);
    if (!s)
        return -1;
    s->retries = value;
    return 1;
}
