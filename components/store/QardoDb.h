#pragma once

#include "components/store/QardoBlock.h"
#include "components/store/QardoHandles.h"
#include "components/store/QardoScramble.h"

#include <cstdint>

// The working fields of an open database, kept in slot 0 of the caller's state buffer, and the
// arrangement of the rest of that buffer: slots 1 and 2 hold the scramble tables, slots 3 to 12
// are kept for the query-node table, the cache directory and the per-slot bookkeeping follow from
// slot 13, and the remaining slots hold cached blocks. Nothing here is ever written to a file.

class QardoCompressedVolume;

namespace qardo {

constexpr uint16_t kMinSlots = 20;
constexpr uint16_t kFirstDirectorySlot = 13;
constexpr uint16_t kMaxLockedObjects = 300;
// Record handles kept in the state, so that reading and writing records needs no heap.
constexpr uint16_t kRecordHandles = 8;

struct SlotInfo {
    uint32_t stamp;
    uint32_t hits;
    uint16_t changes; // non-zero: must be written
    uint16_t locks;   // objects and elements pinned in this block
    uint16_t next;    // toward the least recent end of the use list (0 = none)
    uint16_t prev;    // toward the most recent end
};

// Slots of recently found blocks by the block number's low bits, checked against the slot's
// image: most look-ups end here instead of in the directory's binary search.
constexpr uint32_t kRecentBlocks = 64;

struct DirEntry {
    uint32_t block;
    uint16_t slot;
    uint16_t unused;
};

struct Db {
    uint64_t magic;
    const void* self;
    uint32_t base;
    uint16_t volume;
    unsigned char password[kQardoPasswordSize]; // scrambled copy, all zero without password
    bool hasPassword; // from the password given at open, never from its scrambled copy
    bool readOnly;
    bool readOnlyVolume; // opened read-only because the volume allows nothing else
    unsigned char* root;
    QardoCollection* tables;
    uint16_t totalSlots;
    uint16_t firstCache;
    uint16_t usedCache;
    uint16_t mru;
    uint16_t lru;
    unsigned char* tableA;
    unsigned char* tableB;
    DirEntry* dir;
    uint16_t dirCount;
    uint16_t recent[kRecentBlocks]; // 0 = none
    SlotInfo* info;
    int16_t lastError;
    QardoCompressedVolume* compressed;
    QardoCompressedVolume* overlay; // newer copies of some blocks, read instead of the volume's
    bool modelsHeld;
    bool crcHeld;
    QardoTable* openTables;
    QardoRecord* openRecords;
    uint32_t claimedHole; // id of the hole QardoFindSpace handed out last, 0 = none
    uint16_t lockedCount;
    uint32_t locked[kMaxLockedObjects];
    QardoRecord records[kRecordHandles];
    bool recordInUse[kRecordHandles];
};

static_assert(sizeof(Db) <= 2048, "the working fields must fit into slot 0");

// Marks a state buffer that holds an attached database.
constexpr uint64_t kDbMagic = 0x4B58515244423031ull;

// The database of an attached state buffer; null for null or a buffer that is not attached.
// Every call into the store asks first, so it is inline.
inline Db* DbOf(void* state) {
    Db* db = static_cast<Db*>(state);
    return db && db->magic == kDbMagic && db->self == state ? db : nullptr;
}
inline unsigned char* SlotImage(Db* db, uint16_t slot) {
    return reinterpret_cast<unsigned char*>(db) + uint32_t(slot) * 2048;
}
// The cache slot that holds a pointer into a cached block; 0 when it points elsewhere.
inline uint16_t SlotHolding(const Db* db, const void* pointer) {
    const auto* p = static_cast<const unsigned char*>(pointer);
    const auto* base = reinterpret_cast<const unsigned char*>(db);
    if (!p || p < base + uint32_t(db->firstCache) * 2048 ||
        p >= base + uint32_t(db->totalSlots) * 2048)
        return 0;
    return uint16_t((p - base) / 2048);
}
// Lowers a slot's lock count; `dirty` also marks it changed.
inline void UnpinSlot(Db* db, uint16_t slot, bool dirty) {
    SlotInfo& i = db->info[slot];
    if (i.locks)
        --i.locks;
    if (dirty)
        i.changes = 1;
}
// The scrambled copy of the database's password, or null when it has none.
inline const unsigned char* PasswordCopy(const Db* db) {
    return db->hasPassword ? db->password : nullptr;
}
inline uint8_t Mode(const Db* db, uint32_t block) {
    if (!db->hasPassword)
        return kModePlain;
    return block == 0 ? kModeFixed : kModePassword;
}

// Root object fields.
constexpr uint32_t kRootSize = 268;
constexpr uint32_t kRootBlocks = 0;
constexpr uint32_t kRootVersion = 4;
constexpr uint32_t kRootName = 8;
constexpr uint32_t kRootVersionText = 72;
constexpr uint32_t kRootPassword = 168;
constexpr uint32_t kRootKindHeads = 200;
constexpr uint32_t kRootTables = 264;
constexpr uint32_t kVersion = 300;

uint32_t BlocksInUse(const Db* db);
uint32_t KindHead(const Db* db, uint8_t kind);
void SetKindHead(Db* db, uint8_t kind, uint32_t block);
// Marks the root's block changed.
void RootChanged(Db* db);

} // namespace qardo
