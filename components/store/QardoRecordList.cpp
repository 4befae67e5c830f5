// Record lists: a 16-byte header (count, highest record, first and last page) and a chain of
// pages whose code areas hold the sorted record numbers run-length coded. Every number stays
// big-endian in the cached block; every read of a page is checked against its object's size.
#include "components/store/QardoNodeTable.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoObject.h"
#include "components/store/QardoStatus.h"
#include "platform/ByteOrder.h"

#include <cstring>

using namespace qardo;

namespace {

// Header fields.
constexpr uint32_t kHdrRecords = 0;
// The highest record is kQardoNoRecord while the list is empty, as QardoCreateRecordList sets it,
// and AppendRecord compares against it.
constexpr uint32_t kHdrHighest = 4;
constexpr uint32_t kHdrFirstPage = 8;
constexpr uint32_t kHdrLastPage = 12;
constexpr uint32_t kHeaderBytes = 16;

// Page fields.
constexpr uint32_t kPgFirst = 0;
// The code area begins at kPgCodes. Capacity is the object's size less kPageOverhead. kPgPins
// holds the pin count of a pinned page.
constexpr uint32_t kPgLast = 4;
constexpr uint32_t kPgNext = 8;
constexpr uint32_t kPgPrev = 12;
constexpr uint32_t kPgPins = 16;
constexpr uint32_t kPgUsed = 18;
constexpr uint32_t kPgCodes = 20;
constexpr uint32_t kPageOverhead = 21;
constexpr uint32_t kMaxPageObject = 2014;
// Capacity of the pages that follow a full one grows up to this.
constexpr uint32_t kGrownCapacity = 232;

// A code is one to four bytes. The first holds kMore, the gap flag and the top 6 value bits. Each
// later byte holds 7 more bits, with kMore set on all but the last. So 6 + 3 * 7 = 27 bits give
// kMaxCodeValue.
constexpr uint8_t kMore = 0x80;
constexpr uint8_t kGapFlag = 0x40;
constexpr uint32_t kMaxCodeValue = (1u << 27) - 1;
// Room kept behind a gap code so that the run that may follow it reaches its longest form.
constexpr uint32_t kRunReserve = 4;

uint8_t BlockKind(const unsigned char* data, void* state) {
    uint16_t s = QardoSlotOf(state, data);
    return s ? SlotImage(DbOf(state), s)[kHdrKind] : 0;
}

uint32_t Capacity(const unsigned char* page) {
    return QardoGetObjectSize(page) - kPageOverhead;
}

// Bytes needed for v, for values of up to 6, 13, 20 or 27 bits; for example, 100 needs 2.
uint32_t CodeLength(uint32_t v) {
    return v < 0x40 ? 1 : v < 0x2000 ? 2 : v < 0x100000 ? 3 : 4;
}

// Writes the shortest code of v at p: its length.
uint32_t PutCode(unsigned char* p, uint32_t v, bool gap) {
    // High bits go first: 100 gives n = 2 and shift 7, so the bytes are 0x80 then 0x64. Callers
    // keep v at most kMaxCodeValue.
    uint32_t n = CodeLength(v);
    uint32_t shift = 7 * (n - 1);
    p[0] = uint8_t((n > 1 ? kMore : 0) | (gap ? kGapFlag : 0) | ((v >> shift) & 0x3F));
    for (uint32_t i = 1; i < n; ++i) {
        shift -= 7;
        p[i] = uint8_t((i + 1 < n ? kMore : 0) | ((v >> shift) & 0x7F));
    }
    return n;
}

struct Code {
    uint32_t value;
    bool gap;
    uint32_t length; // 0: damaged
};

// The code at `at` of a code area that uses `used` bytes.
Code GetCode(const unsigned char* codes, uint32_t at, uint32_t used) {
    // Decoding 0x80 0x64 gives 0, then (0 << 7) | 0x64 = 100, with length 2. A code that runs past
    // `used`, or whose fourth byte still has kMore set, comes back with length 0.
    Code c{0, false, 0};
    if (at >= used)
        return c;
    uint8_t b = codes[at];
    c.gap = (b & kGapFlag) != 0;
    c.value = b & 0x3F;
    uint32_t n = 1;
    while (b & kMore) {
        if (at + n >= used || n == 4)
            return c;
        b = codes[at + n++];
        c.value = (c.value << 7) | (b & 0x7F);
    }
    c.length = n;
    return c;
}

// Start of the last code of a non-empty code area.
uint32_t LastCodeStart(const unsigned char* codes, uint32_t used) {
    // Steps back over earlier bytes that carry kMore, at most three, because a code's last byte
    // never does. For codes 05 80 64 with used 3 it returns 1. Callers confirm the result with
    // GetCode.
    uint32_t at = used - 1;
    while (at > 0 && (codes[at - 1] & kMore) && used - at < 4)
        --at;
    return at;
}

int16_t Damaged(void* state) {
    SetLastError(state, QARDO_E_CHECKSUM);
    return QARDO_E_CHECKSUM;
}

// A page passes only if its size leaves a code area and stays within kMaxPageObject, its block is
// a record list page, and its used count fits its capacity.
bool PageSane(const unsigned char* page, void* state) {
    uint32_t size = QardoGetObjectSize(page);
    return size > kPageOverhead && size <= kMaxPageObject &&
           BlockKind(page, state) == kKindRecordListPage &&
           GetBE16(page + kPgUsed) <= size - kPageOverhead;
}

// position is the offset of the next code to read, so a newly set page starts at its first code.
void SetPage(QardoQueryNode* node, unsigned char* page, uint32_t id) {
    node->page = page;
    node->pageId = id;
    node->position = 0;
}

void DropPage(QardoQueryNode* node, void* state) {
    if (node->page)
        QardoUnpinPage(node->page, node->dirty, state);
    SetPage(node, nullptr, 0);
}

// Makes page `id` the node's current page.
bool UsePage(QardoQueryNode* node, uint32_t id, void* state) {
    // The current page is kept without taking another pin. Otherwise the old page is unpinned
    // first, and on failure the node is left with no page.
    if (node->page && node->pageId == id)
        return true;
    DropPage(node, state);
    unsigned char* page = QardoPinPage(id, state);
    if (!page)
        return false;
    SetPage(node, page, id);
    return true;
}

// A new empty page after `prevId`, pinned.
unsigned char* NewPage(uint32_t capacity, uint32_t prevId, uint32_t* id, void* state) {
    // First and last are set to kQardoNoRecord so that AppendRecord and PageFirstRun treat the
    // page as empty. The pin count starts at 1 for the caller.
    if (QardoFindSpace(id, capacity + kPageOverhead, kKindRecordListPage, 0, state) != 0)
        return nullptr;
    unsigned char* page =
        QardoAllocObject(*id, capacity + kPageOverhead, kKindRecordListPage, state);
    if (!page)
        return nullptr;
    PutBE32(page + kPgFirst, kQardoNoRecord);
    PutBE32(page + kPgLast, kQardoNoRecord);
    PutBE32(page + kPgPrev, prevId);
    PutBE16(page + kPgPins, 1);
    return page;
}

// Sets the node's run from the first code of its current page.
int16_t PageFirstRun(QardoQueryNode* node, void* state) {
    // A page's first code is a run, never a gap: first 10 with code 3 sets from 10, to 12 and
    // position 1. The check keeps `to` below kQardoNoRecord. An empty page gives QARDO_E_END.
    const unsigned char* page = node->page;
    uint32_t used = GetBE16(page + kPgUsed);
    uint32_t first = GetBE32(page + kPgFirst);
    if (used == 0 || first == kQardoNoRecord)
        return QARDO_E_END;
    Code c = GetCode(page + kPgCodes, 0, used);
    if (!c.length || c.gap || c.value == 0 || first > kQardoNoRecord - c.value)
        return Damaged(state);
    node->from = first;
    node->to = first + c.value - 1;
    node->position = uint16_t(c.length);
    return 0;
}

// Follows the chain from page `id` past pages that end below `minimum`, then takes the first
// run of the page reached. Pages must follow the records already passed.
int16_t ChainRun(QardoQueryNode* node, uint32_t id, uint32_t minimum, uint32_t after, void* state) {
    // `after` is the highest record on pages already left, so a page whose first record does not
    // exceed it, such as a cycle back to an earlier page, counts as damage. The last page is taken
    // even when it ends below minimum.
    for (;;) {
        if (id == 0)
            return QARDO_E_END;
        if (!UsePage(node, id, state)) {
            // Every lock taken (a large answer holds a page of each of its lists) is no damage:
            // that cause stands.
            if (QardoGetLastError(state) == QARDO_E_MEMORY)
                return QARDO_E_MEMORY;
            return Damaged(state);
        }
        const unsigned char* page = node->page;
        uint32_t first = GetBE32(page + kPgFirst), last = GetBE32(page + kPgLast);
        if (after != kQardoNoRecord && (first == kQardoNoRecord || first <= after))
            return Damaged(state);
        uint32_t next = GetBE32(page + kPgNext);
        if (minimum != kQardoNoRecord && last < minimum && next != 0) {
            after = last;
            id = next;
            continue;
        }
        return PageFirstRun(node, state);
    }
}

} // namespace

// Pins live in the page itself. A page already locked for write has its count raised, while the
// first lock checks the page and sets the count to 1.
unsigned char* QardoPinPage(uint32_t id, void* state) {
    uint8_t already = 0;
    unsigned char* page = QardoLockObjectForWrite(id, &already, state);
    if (!page)
        return nullptr;
    if (already) {
        PutBE16(page + kPgPins, uint16_t(GetBE16(page + kPgPins) + 1));
        return page;
    }
    if (!PageSane(page, state)) {
        QardoReleaseObject(page, 0, state);
        SetLastError(state, QARDO_E_CHECKSUM);
        return nullptr;
    }
    PutBE16(page + kPgPins, 1);
    return page;
}

// Each pin needs one unpin; only the last releases the object, with the caller's dirty flag.
void QardoUnpinPage(unsigned char* page, uint8_t dirty, void* state) {
    if (!page)
        return;
    uint16_t pins = GetBE16(page + kPgPins);
    if (pins > 1) {
        PutBE16(page + kPgPins, uint16_t(pins - 1));
        return;
    }
    PutBE16(page + kPgPins, 0); // the stored form keeps 0 here
    QardoReleaseObject(page, dirty, state);
}

// Capacity 0 takes the default, and larger values are clamped. If the first page cannot be made,
// the header is freed and the node given back. The node keeps the page pinned and marked dirty.
QardoQueryNode* QardoCreateRecordList(uint32_t* id, uint16_t capacity, QardoTable* table,
                                      void* state) {
    Db* db = DbOf(state);
    if (!db || !id)
        return nullptr;
    if (db->readOnly) {
        db->lastError = QARDO_E_READ_ONLY;
        return nullptr;
    }
    QardoQueryNode* node = TakeNode(state);
    if (!node)
        return nullptr;
    uint32_t cap = capacity == 0                      ? kQardoDefaultPageCapacity
                   : capacity > kQardoMaxPageCapacity ? kQardoMaxPageCapacity
                                                      : capacity;
    uint32_t headerId = 0, pageId = 0;
    unsigned char* header = nullptr;
    if (QardoFindSpace(&headerId, kHeaderBytes, kKindRecordList, 0, state) == 0)
        header = QardoAllocObject(headerId, kHeaderBytes, kKindRecordList, state);
    unsigned char* page = header ? NewPage(cap, 0, &pageId, state) : nullptr;
    if (!page) {
        if (header)
            QardoFreeObject(header, state);
        GiveBackNode(node, state);
        return nullptr;
    }
    PutBE32(header + kHdrRecords, 0);
    PutBE32(header + kHdrHighest, kQardoNoRecord);
    PutBE32(header + kHdrFirstPage, pageId);
    PutBE32(header + kHdrLastPage, pageId);
    node->table = table;
    node->header = header;
    node->id = headerId;
    node->kind = QARDO_NODE_LIST;
    node->dirty = 1;
    SetPage(node, page, pageId);
    *id = headerId;
    return node;
}

// Node slots are checked before the header is locked. The record count is read once into the node;
// AppendRecord raises node->count and CloseList writes it back.
QardoQueryNode* QardoOpenRecordList(uint32_t id, QardoTable* table, void* state) {
    if (!DbOf(state))
        return nullptr;
    if (BlockOfId(id) == 0) {
        SetLastError(state, QARDO_E_CHECKSUM);
        return nullptr;
    }
    NodeTable* nodes = NodesOf(state);
    if (!nodes || nodes->used >= kQardoNodeSlots) {
        SetLastError(state, QARDO_E_TOO_MANY);
        return nullptr;
    }
    unsigned char* header = QardoLockObject(id, state);
    if (!header)
        return nullptr;
    if (QardoGetObjectSize(header) < kHeaderBytes || BlockKind(header, state) != kKindRecordList) {
        QardoReleaseObject(header, 0, state);
        SetLastError(state, QARDO_E_CHECKSUM);
        return nullptr;
    }
    QardoQueryNode* node = TakeNode(state);
    node->count = GetBE32(header + kHdrRecords);
    node->table = table;
    node->header = header;
    node->id = id;
    node->kind = QARDO_NODE_LIST;
    return node;
}

// Records must arrive in ascending order. Repeating the highest does nothing and returns 0, a
// lower record gives QARDO_E_ORDER, and kQardoNoRecord itself is refused. Only the last page is
// written.
int16_t QardoAppendRecord(uint32_t r, QardoQueryNode* node, void* state) {
    if (!node) {
        SetLastError(state, QARDO_E_NULL);
        return QARDO_E_NULL;
    }
    if (!node->header)
        return QARDO_E_READ_ONLY;
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    if (db->readOnly)
        return QARDO_E_READ_ONLY;
    unsigned char* header = node->header;
    uint32_t highest = GetBE32(header + kHdrHighest);
    if (highest != kQardoNoRecord && r == highest)
        return 0;
    if (highest != kQardoNoRecord && r < highest)
        return QARDO_E_ORDER;
    if (r == kQardoNoRecord)
        return QARDO_E_MEMORY;
    uint32_t lastId = GetBE32(header + kHdrLastPage);
    if (!UsePage(node, lastId, state))
        return Damaged(state);
    node->dirty = 1;
    unsigned char* page = node->page;
    unsigned char* codes = page + kPgCodes;
    uint32_t used = GetBE16(page + kPgUsed);
    uint32_t capacity = Capacity(page);
    uint32_t last = GetBE32(page + kPgLast);
    bool done = false;
    if (used == 0 || last == kQardoNoRecord) {
        PutBE32(page + kPgFirst, r);
        used = PutCode(codes, 1, false);
        done = true;
    } else {
        if (last >= r)
            return Damaged(state);
        uint32_t at = LastCodeStart(codes, used);
        Code c = GetCode(codes, at, used);
        if (!c.length || at + c.length != used)
            return Damaged(state);
        // A gap-flagged code stands for a gap followed by one record, as ListNextRun reads it.
        // Appending the next record clears the flag and adds a run of 2. Example: after 10, 11, 12
        // and 20 (run 3, then flagged gap 7), adding 21 gives gap 7 then run 2, read back as 20 to
        // 21.
        if (r == last + 1) {
            if (c.gap) {
                codes[at] = uint8_t(codes[at] & ~kGapFlag);
                if (used + 1 <= capacity) {
                    used += PutCode(codes + used, 2, false);
                    done = true;
                } else {
                    // With no byte free for the run, the flag is restored so the page still
                    // decodes, and r goes to a new page.
                    codes[at] = uint8_t(codes[at] | kGapFlag);
                }
            } else if (c.value < kMaxCodeValue && at + CodeLength(c.value + 1) <= capacity) {
                // The last run grows in place and may need one more byte, which must still fit the
                // capacity.
                used = at + PutCode(codes + at, c.value + 1, false);
                done = true;
            }
        } else {
            // Otherwise r follows a gap: 20 after 12 writes a flagged gap of 7.
            uint32_t gap = r - last - 1;
            if (gap <= kMaxCodeValue && used + CodeLength(gap) + kRunReserve <= capacity) {
                used += PutCode(codes + used, gap, true);
                done = true;
            }
        }
    }
    if (!done) {
        // The page is full: the next one grows up to 232 bytes of codes.
        uint32_t grown = capacity * 2 <= kGrownCapacity  ? capacity * 2
                         : capacity < kGrownCapacity + 1 ? kGrownCapacity
                                                         : capacity;
        // The capacity doubles while that stays within 232, else becomes 232, and a larger page
        // keeps its size: 100 gives 200, 150 gives 232, and 300 stays 300. The object is then kept
        // within kMaxPageObject.
        if (grown + kPageOverhead > kMaxPageObject)
            grown = kMaxPageObject - kPageOverhead;
        uint32_t newId = 0;
        unsigned char* fresh = NewPage(grown, lastId, &newId, state);
        // On failure the full page stays current and nothing is appended.
        if (!fresh)
            return db->lastError ? db->lastError : int16_t(QARDO_E_MEMORY);
        // The old page, still pinned, is linked to the new one before it is unpinned as dirty, and
        // the header's last page moves with it.
        PutBE32(page + kPgNext, newId);
        PutBE32(header + kHdrLastPage, newId);
        DropPage(node, state);
        SetPage(node, fresh, newId);
        page = fresh;
        PutBE32(page + kPgFirst, r);
        used = PutCode(page + kPgCodes, 1, false);
    }
    // used, last and highest are written on every path; the count reaches the header only in
    // CloseList.
    PutBE16(page + kPgUsed, uint16_t(used));
    PutBE32(page + kPgLast, r);
    PutBE32(header + kHdrHighest, r);
    ++node->count;
    return 0;
}

namespace qardo {

int16_t ListFirstRun(QardoQueryNode* node, uint32_t minimum, void* state) {
    // No record has been passed yet, so the order check does not apply to the first page.
    return ChainRun(node, GetBE32(node->header + kHdrFirstPage), minimum, kQardoNoRecord, state);
}

int16_t ListNextRun(QardoQueryNode* node, uint32_t minimum, void* state) {
    // Every code after a page's first run begins with a gap counted from node->to. An unflagged
    // gap is followed by a run; a flagged one stands for a single record. A page that is used up,
    // or that ends below minimum, hands over to its next page with node->to as the bound.
    if (!node->page || node->from == kQardoNoRecord)
        return QARDO_E_END;
    const unsigned char* page = node->page;
    uint32_t used = GetBE16(page + kPgUsed);
    const unsigned char* codes = page + kPgCodes;
    uint32_t at = node->position;
    bool skipPage = minimum != kQardoNoRecord && GetBE32(page + kPgLast) < minimum;
    if (at >= used || skipPage)
        return ChainRun(node, GetBE32(page + kPgNext), minimum, node->to, state);
    Code gap = GetCode(codes, at, used);
    if (!gap.length)
        return Damaged(state);
    at += gap.length;
    // Sums are taken in 64 bits, so a damaged gap cannot wrap past kQardoNoRecord. For example, to
    // 12 with gap 7 gives from 20.
    uint64_t from = uint64_t(node->to) + gap.value + 1, to = from;
    if (!gap.gap) {
        Code run = GetCode(codes, at, used);
        if (!run.length || run.gap || run.value == 0)
            return Damaged(state);
        at += run.length;
        to = from + run.value - 1;
    }
    if (to >= kQardoNoRecord)
        return Damaged(state);
    node->from = uint32_t(from);
    node->to = uint32_t(to);
    node->position = uint16_t(at);
    return 0;
}

void CloseList(QardoQueryNode* node, void* state) {
    // The page is dropped first. The header then gets the node's count and is released with the
    // node's dirty flag.
    DropPage(node, state);
    if (node->header) {
        PutBE32(node->header + kHdrRecords, node->count);
        QardoReleaseObject(node->header, node->dirty, state);
        node->header = nullptr;
    }
}

} // namespace qardo
