/*
 * Stores variable-sized objects inside cached blocks and tracks which of them are locked. Each
 * block has a header and a data area. The header holds the bytes used, the object count, the
 * free-list head, the kind, the block number and the next block of the same kind. The data area is
 * made of chunks, each a 2-byte size followed by its bytes; a free chunk keeps the next free
 * offset in its first two data bytes. QardoFindSpace picks an id: the tail of a block without
 * holes, a hole it claims and records in db->claimedHole, or a block not yet made.
 * QardoAllocObject must then be given that id. A lock lives as an entry in db->locked plus a pin
 * on the block's slot; QardoReleaseObject or QardoFreeObject removes both.
 */
#include "components/store/QardoObject.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoStatus.h"
#include "platform/ByteOrder.h"

#include <cstring>

using namespace qardo;

namespace {

constexpr uint16_t kSizeMask = 0x7FFF;
// Caps a free-list walk at half the data area. Every chunk takes at least 4 bytes, so a longer
// walk can only mean the list loops.
constexpr uint32_t kMaxChunkWalk = kDataSize / 2;
// Blocks of a kind's chain that QardoFindSpace looks at before it takes a new block.
constexpr uint32_t kChainTries = 8;

unsigned char* Chunk(unsigned char* image, uint32_t offset) {
    return Data(image) + offset;
}

// A chunk's 2-byte size and its 2-byte next link must both lie inside the data area.
bool ValidChunkOffset(uint32_t offset) {
    return offset + 4 <= kDataSize;
}

// True when the free list is one chunk that runs to the end of the data area.
bool NoHoles(unsigned char* image) {
    // An empty or out-of-range head counts as holes, so a block with a bad free list never offers
    // its tail.
    uint16_t head = GetBE16(image + kHdrFreeHead);
    if (head == kNoChunk || !ValidChunkOffset(head))
        return false;
    unsigned char* c = Chunk(image, head);
    // The single chunk must end exactly at the data area's end: its offset plus 2 plus its size
    // equals kDataSize.
    return GetBE16(c + 2) == kNoChunk && head + 2u + (GetBE16(c) & kSizeMask) == kDataSize;
}

// The id of the object whose data starts at `data` in the block that slot `s` holds.
uint32_t IdInSlot(Db* db, uint16_t s, const unsigned char* data) {
    const unsigned char* image = SlotImage(db, s);
    // Subtracts the block header and the object's 2-byte size prefix to get the chunk offset, then
    // pairs it with the block number stored in the header.
    return MakeId(GetBE32(image + kHdrBlock), uint32_t(data - image) - kHeaderSize - 2);
}

// Linear search of the locked ids; -1 when the id is not locked.
int FindLocked(Db* db, uint32_t id) {
    for (int i = 0; i < db->lockedCount; ++i)
        if (db->locked[i] == id)
            return i;
    return -1;
}

// False when the locked table is full; nothing is added then.
bool Register(Db* db, uint32_t id) {
    if (db->lockedCount >= kMaxLockedObjects)
        return false;
    db->locked[db->lockedCount++] = id;
    return true;
}

void Unregister(Db* db, int at) {
    // The last entry moves into the hole, so the table's order is not kept and indices from an
    // earlier FindLocked go stale.
    db->locked[at] = db->locked[--db->lockedCount];
}

// Claims a free chunk of at least n bytes in a block with holes: 0 when none; the offset + 1.
uint32_t ClaimHole(unsigned char* image, uint32_t n) {
    uint32_t even = Even(n);
    // Free bytes still unseen. Each chunk that is too small is subtracted, so once fewer than n
    // remain no later chunk can fit and the walk stops early.
    int32_t remaining = int32_t(kMaxObjectSize) - GetBE16(image + kHdrUsed);
    uint16_t prev = kNoChunk;
    uint16_t pos = GetBE16(image + kHdrFreeHead);
    for (uint32_t steps = 0; pos != kNoChunk && remaining >= int32_t(n) && steps < kMaxChunkWalk;
         ++steps) {
        // A chunk past the data area ends the search as if no hole fitted.
        if (!ValidChunkOffset(pos))
            return 0;
        unsigned char* c = Chunk(image, pos);
        uint32_t size = GetBE16(c) & kSizeMask;
        uint16_t next = GetBE16(c + 2);
        if (pos + 2 + size > kDataSize)
            return 0;
        // First fit. Example: a chunk at 100 of size 40 with n = 11 (even 12) leaves a free chunk
        // at 114 of size 26 in its place on the list. With a remainder under 2 bytes, the whole
        // chunk is taken and unlinked.
        if (size >= n) {
            uint16_t replacement = next;
            uint32_t rest = pos + 2 + even;
            if (size > even && rest <= kMaxObjectOffset && size - even - 2 >= 2) {
                unsigned char* r = Chunk(image, rest);
                PutBE16(r, uint16_t(size - even - 2));
                PutBE16(r + 2, next);
                replacement = uint16_t(rest);
            }
            if (prev == kNoChunk)
                PutBE16(image + kHdrFreeHead, replacement);
            else
                PutBE16(Chunk(image, prev) + 2, replacement);
            // The exact size is written so QardoAllocObject can recognise the claimed chunk by it.
            PutBE16(c, uint16_t(n));
            // The offset is returned plus 1, so a hole at offset 0 is not mistaken for "none".
            return pos + 1u;
        }
        remaining -= int32_t(size);
        prev = pos;
        pos = next;
    }
    return 0;
}

// Records the error for QardoGetLastError and yields the null that failing lock and alloc calls
// return.
unsigned char* Fail(Db* db, int16_t code) {
    db->lastError = code;
    return nullptr;
}

unsigned char* Lock(uint32_t id, uint8_t* alreadyLocked, void* state) {
    Db* db = DbOf(state);
    if (!db)
        return nullptr;
    uint32_t offset = OffsetOfId(id);
    if (offset > kMaxObjectOffset)
        return Fail(db, QARDO_E_MEMORY);
    int at = FindLocked(db, id);
    // A second lock is refused unless the caller asked to be told about it through alreadyLocked.
    if (at >= 0 && !alreadyLocked)
        return Fail(db, QARDO_E_ALREADY_LOCKED);
    uint16_t s = QardoGetBlock(state, BlockOfId(id));
    if (!s)
        return nullptr;
    unsigned char* c = Chunk(SlotImage(db, s), offset);
    uint32_t size = GetBE16(c) & kSizeMask;
    // A stored size that runs past the data area marks the block damaged.
    if (offset + 2 + size > kDataSize)
        return Fail(db, QARDO_E_CHECKSUM);
    // An object already locked is handed back without registering or pinning again, so only the
    // first lock needs a release.
    if (at >= 0) {
        *alreadyLocked = 1;
        return c + 2;
    }
    if (alreadyLocked)
        *alreadyLocked = 0;
    if (!Register(db, id))
        return Fail(db, QARDO_E_MEMORY);
    // The pin keeps the block cached while its data pointer is out.
    ++db->info[s].locks;
    return c + 2;
}

// A block that a free gives room back to but that lies deeper in its kind's chain than the
// space search looks moves to the chain's head; left there, its room would never be used again
// and every rewrite would grow the volume. Only frees pay for the walk: appending never frees.
void MoveToHeadWhenDeep(Db* db, uint16_t s, uint8_t kind, uint32_t block, void* state) {
    const uint32_t head = KindHead(db, kind);
    if (head == kNotInChain || head == 0 || head == block)
        return;
    ++db->info[s].locks; // the walk loads blocks and must not evict this one
    uint32_t prev = kNotInChain;
    uint32_t cur = head;
    uint32_t depth = 0;
    const uint32_t limit = BlocksInUse(db); // a chain longer than that loops
    // Walks from the head counting depth until the freed block is found; a kind mismatch or an
    // unloadable block stops the walk without changes.
    for (; cur != block && depth <= limit; ++depth) {
        uint16_t cs = cur == 0 || cur == kNotInChain ? 0 : QardoGetBlock(state, cur);
        if (!cs || SlotImage(db, cs)[kHdrKind] != kind) {
            cur = 0; // the end, or a broken chain: left as it is
            break;
        }
        prev = cur;
        cur = GetBE32(SlotImage(db, cs) + kHdrNext);
    }
    // Example: found at depth 10 (at least kChainTries). The previous block's next becomes this
    // block's next, this block points to the old head, and it becomes the head. Both slots are
    // marked changed.
    if (cur == block && depth >= kChainTries) {
        if (uint16_t ps = QardoGetBlock(state, prev)) {
            unsigned char* image = SlotImage(db, s);
            PutBE32(SlotImage(db, ps) + kHdrNext, GetBE32(image + kHdrNext));
            db->info[ps].changes = 1;
            PutBE32(image + kHdrNext, head);
            db->info[s].changes = 1;
            SetKindHead(db, kind, block);
        }
    }
    // Drops the pin taken above, leaving the slot's pin count as it was.
    --db->info[s].locks;
}

} // namespace

int16_t QardoFindSpace(uint32_t* id, uint32_t size, uint8_t kind, uint8_t newBlock, void* state) {
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    if (db->readOnly)
        return QARDO_E_READ_ONLY;
    // Without a root no space is searched; objects larger than one block's limit are refused.
    if (!db->root || size > kMaxObjectSize)
        return QARDO_E_MEMORY;
    // A block numbered BlocksInUse does not exist yet; QardoAllocObject makes it when given this
    // id.
    uint32_t fresh = MakeId(BlocksInUse(db), 0);
    uint32_t cur = KindHead(db, kind);
    // An empty chain (kNotInChain or 0) or a request for a new block goes straight to a fresh
    // block.
    if (newBlock || cur == kNotInChain || cur == 0) {
        *id = fresh;
        return 0;
    }
    // A few blocks of the chain are tried; blocks with too little room left are dropped from it
    // on the way.
    uint32_t prev = kNotInChain;
    for (uint32_t tried = 0; cur != 0 && cur != kNotInChain && tried < kChainTries; ++tried) {
        uint16_t s = QardoGetBlock(state, cur);
        if (!s)
            break;
        unsigned char* image = SlotImage(db, s);
        // A block of another kind means the chain is broken; the search stops and falls back to a
        // fresh block.
        if (image[kHdrKind] != kind)
            break;
        uint32_t next = GetBE32(image + kHdrNext);
        uint16_t used = GetBE16(image + kHdrUsed);
        if (kDataSize - used >= size + 2) {
            // With one trailing free chunk nothing is written now; QardoAllocObject carves the
            // object from the tail.
            if (NoHoles(image)) {
                *id = MakeId(cur, GetBE16(image + kHdrFreeHead));
                return 0;
            }
            if (uint32_t claimed = ClaimHole(image, size)) {
                db->info[s].changes = 1;
                *id = MakeId(cur, claimed - 1);
                // Remembered so QardoAllocObject accepts this id even though the block has holes.
                db->claimedHole = *id;
                return 0;
            }
        }
        // Blocks with no free chunk, or with fewer than 100 bytes left, leave the chain. Their
        // next is set to kNotInChain, which QardoFreeObject later reads as "not linked". A chain
        // ends with next 0.
        if (GetBE16(image + kHdrFreeHead) == kNoChunk || kMaxObjectSize - used < 100) {
            uint32_t rest = next == kNotInChain ? 0 : next;
            PutBE32(image + kHdrNext, kNotInChain);
            db->info[s].changes = 1;
            if (prev == kNotInChain) {
                SetKindHead(db, kind, rest ? rest : kNotInChain);
            } else if (uint16_t ps = QardoGetBlock(state, prev)) {
                PutBE32(SlotImage(db, ps) + kHdrNext, rest);
                db->info[ps].changes = 1;
            }
        } else {
            // prev only moves past blocks that stay, so unlinking splices around dropped blocks.
            prev = cur;
        }
        cur = next;
    }
    *id = fresh;
    return 0;
}

unsigned char* QardoAllocObject(uint32_t id, uint32_t size, uint8_t kind, void* state) {
    Db* db = DbOf(state);
    if (!db)
        return nullptr;
    if (db->readOnly)
        return Fail(db, QARDO_E_READ_ONLY);
    uint32_t block = BlockOfId(id), offset = OffsetOfId(id);
    // The whole object must fit in the data area, and the block may be at most one past the last
    // block in use.
    if (offset > kMaxObjectOffset || offset + 2 + size > kDataSize ||
        (db->root && block > BlocksInUse(db)))
        return Fail(db, QARDO_E_MEMORY);
    // Before a root exists every object gets a new block; block == BlocksInUse also makes one.
    uint16_t s = (!db->root || block >= BlocksInUse(db)) ? QardoNewBlock(state, block, kind)
                                                         : QardoGetBlock(state, block);
    if (!s)
        return nullptr;
    unsigned char* image = SlotImage(db, s);
    unsigned char* c = Chunk(image, offset);
    uint32_t even = Even(size);
    // Only the tail chunk or the hole just claimed for this id take a new object.
    bool claimed = id == db->claimedHole && id != 0 && (GetBE16(c) & kSizeMask) == size;
    // The lock checks come before the block is touched, so a refused call leaves the block
    // unchanged.
    if (FindLocked(db, id) >= 0)
        return Fail(db, QARDO_E_ALREADY_LOCKED);
    if (db->lockedCount >= kMaxLockedObjects)
        return Fail(db, QARDO_E_MEMORY);
    if (claimed) {
        db->claimedHole = 0;
    } else if (GetBE16(image + kHdrFreeHead) != offset || !NoHoles(image)) {
        return Fail(db, QARDO_E_MEMORY);
    } else {
        // The tail chunk: the free head moves past the object.
        if ((GetBE16(c) & kSizeMask) < size)
            return Fail(db, QARDO_E_MEMORY);
        uint32_t head = offset + 2 + even;
        // The rest of the tail becomes the new single free chunk. When no 4-byte chunk fits, the
        // block is left full with an empty free list.
        if (head <= kMaxObjectOffset && head + 4 <= kDataSize) {
            PutBE16(Chunk(image, head), uint16_t(kMaxObjectSize - head));
            PutBE16(Chunk(image, head) + 2, kNoChunk);
            PutBE16(image + kHdrFreeHead, uint16_t(head));
        } else {
            PutBE16(image + kHdrFreeHead, kNoChunk);
        }
    }
    // Cannot fail here: room in the table was checked above.
    Register(db, id);
    PutBE16(c, uint16_t(size));
    // The used count takes the rounded size plus the 2-byte prefix, matching what QardoFreeObject
    // gives back.
    PutBE16(image + kHdrUsed, uint16_t(GetBE16(image + kHdrUsed) + even + 2));
    PutBE16(image + kHdrCount, uint16_t(GetBE16(image + kHdrCount) + 1));
    std::memset(c + 2, 0, size);
    ++db->info[s].locks;
    db->info[s].changes = 1;
    return c + 2;
}

unsigned char* QardoLockObject(uint32_t id, void* state) {
    return Lock(id, nullptr, state);
}

unsigned char* QardoLockObjectForWrite(uint32_t id, uint8_t* alreadyLocked, void* state) {
    // With dummy standing in when the caller passes null, Lock always gets somewhere to report a
    // lock already held, so a repeated lock still succeeds.
    uint8_t dummy = 0;
    Db* db = DbOf(state);
    unsigned char* data = Lock(id, alreadyLocked ? alreadyLocked : &dummy, state);
    // Once a root exists, a zero-size object is refused as damaged. Only a lock taken by this call
    // is released; one held before stays.
    if (data && db && db->root && QardoGetObjectSize(data) == 0) {
        if (!(alreadyLocked ? *alreadyLocked : dummy))
            QardoReleaseObject(data, 0, state);
        return Fail(db, QARDO_E_CHECKSUM);
    }
    return data;
}

uint32_t QardoObjectIdOf(const unsigned char* data, void* state) {
    Db* db = DbOf(state);
    // 0 when data is not inside a cached slot.
    uint16_t s = db ? SlotHolding(db, data) : 0;
    return s ? IdInSlot(db, s, data) : 0;
}

int16_t QardoReleaseObject(unsigned char* data, uint8_t dirty, void* state) {
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    if (!data)
        return QARDO_E_NULL;
    // Every lock ends here, so the slot is found once and its bookkeeping done in place.
    uint16_t s = SlotHolding(db, data);
    int at = s ? FindLocked(db, IdInSlot(db, s, data)) : -1;
    if (at < 0)
        return QARDO_E_NOT_LOCKED;
    Unregister(db, at);
    UnpinSlot(db, s, dirty != 0);
    return 0;
}

int16_t QardoFreeObject(unsigned char* data, void* state) {
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    if (!data)
        return QARDO_E_NULL;
    uint16_t s = QardoSlotOf(state, data);
    // The lock check comes before the read-only check, so an unlocked pointer reports NOT_LOCKED
    // even on a read-only database.
    int at = s ? FindLocked(db, QardoObjectIdOf(data, state)) : -1;
    if (at < 0)
        return QARDO_E_NOT_LOCKED;
    if (db->readOnly)
        return QARDO_E_READ_ONLY;
    Unregister(db, at);
    // The lock and pin end first and the block is marked changed; the chunk is then rewritten in
    // the same slot image.
    QardoUnpinBlock(data, 1, state);
    unsigned char* image = SlotImage(db, s);
    unsigned char* c = data - 2;
    uint32_t offset = uint32_t(c - Data(image));
    uint32_t even = Even(GetBE16(c) & kSizeMask);
    uint16_t used = GetBE16(image + kHdrUsed);
    // Used and count are clamped at 0 so a damaged header cannot wrap.
    used = uint16_t(used > even + 2 ? used - even - 2 : 0);
    uint16_t count = GetBE16(image + kHdrCount);
    count = uint16_t(count ? count - 1 : 0);
    PutBE16(image + kHdrUsed, used);
    PutBE16(image + kHdrCount, count);
    // The last object gone: the whole data area becomes one free chunk at offset 0 and the old
    // free list is dropped.
    if (count == 0) {
        PutBE16(image + kHdrUsed, 0);
        PutBE16(image + kHdrFreeHead, 0);
        PutBE16(Data(image), kMaxObjectSize);
        PutBE16(Data(image) + 2, kNoChunk);
    } else if (even >= 2) {
        PutBE16(c, uint16_t(even));
        PutBE16(c + 2, GetBE16(image + kHdrFreeHead));
        PutBE16(image + kHdrFreeHead, uint16_t(offset));
    }
    uint8_t kind = image[kHdrKind];
    uint32_t block = GetBE32(image + kHdrBlock);
    // Block 0 is never chained. A block with at least 101 free bytes is linked in: pushed on the
    // head if it was out of the chain, otherwise moved up when it sits too deep.
    if (kDataSize - GetBE16(image + kHdrUsed) >= 101 && db->root && block != 0) {
        if (GetBE32(image + kHdrNext) == kNotInChain) {
            uint32_t head = KindHead(db, kind);
            // An empty chain's kNotInChain head becomes the 0 that ends a chain.
            PutBE32(image + kHdrNext, head == kNotInChain ? 0 : head);
            SetKindHead(db, kind, block);
        } else {
            MoveToHeadWhenDeep(db, s, kind, block, state);
        }
    }
    return 0;
}

uint16_t QardoGetObjectSize(const unsigned char* data) {
    // The top bit of the size prefix is masked off; null gives 0.
    return data ? uint16_t(GetBE16(data - 2) & kSizeMask) : 0;
}

bool QardoIsObjectLocked(const unsigned char* data, void* state) {
    Db* db = DbOf(state);
    return db && data && QardoSlotOf(state, data) &&
           FindLocked(db, QardoObjectIdOf(data, state)) >= 0;
}
