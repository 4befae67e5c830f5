#include "components/store/QardoCache.h"

#include "components/codec/Crc16.h"
#include "components/store/QardoCompressedVolume.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoStatus.h"
#include "components/store/QardoVolume.h"
#include "platform/ByteOrder.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

using namespace qardo;

namespace {

const char kBanner[] = "QARDO - Korvex record store 5.0";
const char kCompressedHeader[] = "QARDO Co";

// Shared by every open database.
int32_t g_accessCounter = 0;

int16_t ReadPhysical(Db* db, uint32_t physical, unsigned char* out) {
    if (db->compressed)
        return db->compressed->ReadBlock(physical, out);
    return QardoReadVolumeBlock(db->volume, physical, out);
}

// --- use list ---

void Unlink(Db* db, uint16_t s) {
    SlotInfo& i = db->info[s];
    if (i.prev)
        db->info[i.prev].next = i.next;
    else
        db->mru = i.next;
    if (i.next)
        db->info[i.next].prev = i.prev;
    else
        db->lru = i.prev;
    i.next = i.prev = 0;
}

void InsertBefore(Db* db, uint16_t s, uint16_t before) {
    SlotInfo& i = db->info[s];
    if (!before) { // at the tail
        i.prev = db->lru;
        i.next = 0;
        if (db->lru)
            db->info[db->lru].next = s;
        else
            db->mru = s;
        db->lru = s;
        return;
    }
    i.next = before;
    i.prev = db->info[before].prev;
    if (i.prev)
        db->info[i.prev].next = s;
    else
        db->mru = s;
    db->info[before].prev = s;
}

// --- directory ---

// The recent-blocks entry that `block` uses.
uint16_t& RecentEntry(Db* db, uint32_t block) {
    return db->recent[block % kRecentBlocks];
}

// Whether a recent-blocks entry names the slot that holds `block`: entries are overwritten by
// other blocks with the same low bits, so the slot's image decides.
bool NamesBlock(Db* db, uint16_t slot, uint32_t block) {
    return slot && GetBE32(SlotImage(db, slot) + kHdrBlock) == block;
}

// The first entry not below `block`. Every block access asks, and the blocks asked for follow
// no pattern a branch predictor could learn, so the halving step is a select, not a branch.
uint16_t DirFind(Db* db, uint32_t block, bool* found) {
    const DirEntry* first = db->dir;
    uint32_t n = db->dirCount;
    while (n > 1) {
        uint32_t half = n / 2;
        first += size_t(first[half - 1].block < block) * half;
        n -= half;
    }
    if (n == 1 && first->block < block)
        ++first;
    uint16_t at = uint16_t(first - db->dir);
    *found = at < db->dirCount && first->block == block;
    return at;
}

void DirInsert(Db* db, uint32_t block, uint16_t slot) {
    RecentEntry(db, block) = slot;
    bool found;
    uint16_t at = DirFind(db, block, &found);
    if (found) {
        db->dir[at].slot = slot;
        return;
    }
    std::memmove(&db->dir[at + 1], &db->dir[at], sizeof(DirEntry) * (db->dirCount - at));
    db->dir[at] = DirEntry{block, slot, 0};
    ++db->dirCount;
}

void DirRemove(Db* db, uint32_t block) {
    uint16_t& recent = RecentEntry(db, block);
    if (NamesBlock(db, recent, block))
        recent = 0;
    bool found;
    uint16_t at = DirFind(db, block, &found);
    if (!found)
        return;
    std::memmove(&db->dir[at], &db->dir[at + 1], sizeof(DirEntry) * (db->dirCount - at - 1));
    --db->dirCount;
}

uint16_t CacheSlots(const Db* db) {
    return uint16_t(db->totalSlots - db->firstCache);
}

// A slot to load a block into: a never-used one while any remains, else the least recent
// unlocked one, written back first when changed. 0 with the last error set when none can be had.
uint16_t TakeSlot(Db* db) {
    if (db->usedCache < CacheSlots(db)) {
        uint16_t s = uint16_t(db->totalSlots - 1 - db->usedCache);
        ++db->usedCache;
        return s;
    }
    uint16_t victim = db->lru;
    while (victim && db->info[victim].locks)
        victim = db->info[victim].prev;
    if (!victim) {
        db->lastError = QARDO_E_MEMORY;
        return 0;
    }
    if (db->info[victim].changes) {
        int16_t rc = QardoStoreBlock(db, victim);
        if (rc) {
            db->lastError = rc;
            return 0;
        }
    }
    DirRemove(db, GetBE32(SlotImage(db, victim) + kHdrBlock));
    Unlink(db, victim);
    return victim;
}

void PutAtHead(Db* db, uint16_t s, uint32_t block) {
    db->info[s] = SlotInfo{};
    InsertBefore(db, s, db->mru);
    DirInsert(db, block, s);
}

void Touch(Db* db, uint16_t s) {
    if (++g_accessCounter < 0)
        g_accessCounter = 0;
    if (g_accessCounter == 0) {
        for (uint16_t u = db->mru; u; u = db->info[u].next)
            db->info[u].stamp = 0;
        g_accessCounter = 1;
    }
    SlotInfo& i = db->info[s];
    i.stamp = uint32_t(g_accessCounter);
    if (++i.hits > uint32_t(INT32_MAX)) {
        for (uint16_t u = db->mru; u; u = db->info[u].next)
            db->info[u].hits = 1;
        ++i.hits;
    }
    // A slot moves ahead only of a neighbour that is markedly older or markedly less used.
    while (uint16_t p = i.prev) {
        int64_t older = int64_t(i.stamp) - int64_t(db->info[p].stamp);
        int64_t moreUsed = int64_t(i.hits) - int64_t(db->info[p].hits);
        if (older <= int64_t(db->totalSlots) * 10 && moreUsed <= db->totalSlots / 500)
            break;
        Unlink(db, s);
        InsertBefore(db, s, p);
    }
}

int16_t WriteBanner(Db* db) {
    unsigned char block[kQardoBlockSize] = {};
    std::memcpy(block, kBanner, sizeof kBanner - 1);
    return QardoWriteVolumeBlock(db->volume, 0, block);
}

// ISO 9660 numbers are stored both-endian; the little-endian copy comes first.
uint32_t IsoNumber(const unsigned char* p) {
    return GetLE<uint32_t>(p);
}

// Finds the volume inside an ISO 9660 image: base block or a status code.
int16_t LocateInIso(Db* db, uint32_t* base) {
    unsigned char sector[kQardoBlockSize];
    if (QardoReadVolumeBlock(db->volume, 16, sector) != 0)
        return QARDO_E_NOT_VOLUME;
    if (sector[0] != 1 || sector[6] != 1 || std::memcmp(sector + 1, "CD001", 5) != 0)
        return QARDO_E_NOT_VOLUME;
    uint32_t rootExtent = IsoNumber(sector + 158);
    if (QardoReadVolumeBlock(db->volume, rootExtent, sector) != 0)
        return QARDO_E_NOT_VOLUME;
    char name[16];
    std::snprintf(name, sizeof name, "qardo%03u.vol", unsigned(db->volume));
    size_t nameLength = std::strlen(name);
    uint32_t pos = 0;
    while (pos < kQardoBlockSize) {
        uint32_t length = sector[pos];
        if (length == 0 || pos + length > kQardoBlockSize || length < 34)
            return QARDO_E_NOT_VOLUME;
        uint32_t idLength = sector[pos + 32];
        if (33 + idLength <= length && idLength >= nameLength &&
            std::memcmp(sector + pos + 33, name, nameLength) == 0) {
            uint32_t extent = IsoNumber(sector + pos + 2);
            unsigned char banner[kQardoBlockSize];
            if (QardoReadVolumeBlock(db->volume, extent, banner) != 0 ||
                std::memcmp(banner, kBanner, 8) != 0)
                return QARDO_E_NOT_VOLUME;
            *base = extent + 1;
            return 0;
        }
        pos += length;
    }
    return QARDO_E_NOT_VOLUME;
}

// Step list of locating the database when a volume is opened.
int16_t Locate(Db* db, uint8_t flags) {
    unsigned char block[kQardoBlockSize];
    int16_t rc = QardoReadVolumeBlock(db->volume, 0, block);
    if (rc != 0) {
        // Only a new, empty file becomes a volume; anything else that is too short is refused.
        if (QardoGetVolumeSize(db->volume) != 0)
            return QARDO_E_NOT_VOLUME;
        if (flags || db->readOnly)
            return rc;
        rc = WriteBanner(db);
        if (rc)
            return rc == QARDO_E_READ_ONLY ? int16_t(QARDO_E_IO) : rc;
        db->base = 1;
        return 0;
    }
    if (std::memcmp(block, kBanner, 8) == 0) {
        db->base = 1;
        return 0;
    }
    if (std::memcmp(block, kCompressedHeader, 8) == 0) {
        if (!flags)
            return QARDO_E_NOT_VOLUME;
        rc = QardoCompressedVolume::Open(db->volume, PasswordCopy(db), &db->compressed);
        if (rc)
            return rc;
        db->base = 1;
        db->readOnly = true;
        return 0;
    }
    uint32_t base = 0;
    rc = LocateInIso(db, &base);
    if (rc)
        return rc;
    db->base = base;
    db->readOnly = true;
    db->readOnlyVolume = true;
    return 0;
}

} // namespace

namespace qardo {

uint32_t BlocksInUse(const Db* db) {
    return GetBE32(db->root + kRootBlocks);
}

uint32_t KindHead(const Db* db, uint8_t kind) {
    return GetBE32(db->root + kRootKindHeads + 4u * (kind & 15));
}

void SetKindHead(Db* db, uint8_t kind, uint32_t block) {
    PutBE32(db->root + kRootKindHeads + 4u * (kind & 15), block);
    RootChanged(db);
}

void RootChanged(Db* db) {
    QardoMarkChanged(db->root, db);
}

} // namespace qardo

int16_t QardoAttachVolume(uint16_t volume, const unsigned char* scrambledPassword, uint8_t flags,
                          uint16_t slots, void* state) {
    if (!state)
        return QARDO_E_NO_STATE;
    if (reinterpret_cast<uintptr_t>(state) % alignof(Db) != 0)
        return QARDO_E_MEMORY;
    if (!QardoIsVolumeOpen(volume))
        return QARDO_E_IO;
    Db* db = new (state) Db{};
    db->totalSlots = slots;
    db->firstCache =
        uint16_t(kFirstDirectorySlot +
                 (uint32_t(slots) * (sizeof(DirEntry) + sizeof(SlotInfo)) + 2047) / 2048);
    if (db->firstCache + 1 > slots)
        return QARDO_E_TOO_FEW_SLOTS;
    if (Crc16Init() != 1)
        return QARDO_E_MEMORY;
    db->crcHeld = true;
    for (uint16_t s = 1; s <= 3; ++s)
        InitBlock(SlotImage(db, s), 0, kKindEmpty, kModePlain);
    db->tableA = SlotImage(db, 1) + kHeaderSize;
    db->tableB = SlotImage(db, 2) + kHeaderSize;
    db->dir = reinterpret_cast<DirEntry*>(SlotImage(db, kFirstDirectorySlot));
    db->info =
        reinterpret_cast<SlotInfo*>(SlotImage(db, kFirstDirectorySlot) + sizeof(DirEntry) * slots);
    std::memset(db->info, 0, sizeof(SlotInfo) * slots);
    db->volume = volume;
    db->readOnlyVolume = QardoIsVolumeReadOnly(volume);
    db->readOnly = flags != 0 || db->readOnlyVolume;
    db->hasPassword = scrambledPassword != nullptr;
    if (scrambledPassword)
        std::memcpy(db->password, scrambledPassword, kQardoPasswordSize);
    db->magic = kDbMagic;
    db->self = state;
    int16_t rc = Locate(db, flags);
    if (rc) {
        QardoDetachVolume(state);
        return rc;
    }
    QardoDeriveScrambleTable(PasswordCopy(db), db->tableA, kDataSize);
    QardoDeriveScrambleTable(nullptr, db->tableB, kDataSize);
    return 0;
}

void QardoDetachVolume(void* state) {
    Db* db = static_cast<Db*>(state);
    if (!db || db->magic != kDbMagic)
        return;
    delete db->compressed;
    db->compressed = nullptr;
    delete db->overlay;
    db->overlay = nullptr;
    if (db->crcHeld)
        Crc16Release();
    db->crcHeld = false;
    db->magic = 0;
    db->self = nullptr;
}

int16_t QardoLoadBlock(void* state, uint32_t block, unsigned char* image) {
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    if (block > UINT32_MAX - db->base)
        return QARDO_E_PAST_END;
    int64_t overlaid = db->overlay ? db->overlay->Mapped(block) : -1;
    int16_t rc = QARDO_E_IO;
    for (int attempt = 0; attempt < 3; ++attempt) {
        rc = overlaid >= 0 ? db->overlay->ReadBlock(uint32_t(overlaid), image)
                           : ReadPhysical(db, db->base + block, image);
        if (rc == QARDO_E_IO)
            continue;
        if (rc)
            return rc;
        if (!ChecksumMatches(image)) {
            rc = QARDO_E_CHECKSUM;
            continue;
        }
        return DeserialiseBlock(image, block, db->hasPassword, db->tableA, db->tableB);
    }
    return rc;
}

int16_t QardoStoreBlock(void* state, uint16_t slot) {
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    if (db->readOnly)
        return QARDO_E_READ_ONLY;
    unsigned char out[kQardoBlockSize];
    const unsigned char* image = SlotImage(db, slot);
    SerialiseBlock(image, out, db->tableA, db->tableB);
    uint32_t block = GetBE32(image + kHdrBlock);
    int16_t rc = QardoWriteVolumeBlock(db->volume, db->base + block, out);
    if (!rc && db->overlay)
        db->overlay->Forget(block);
    return rc;
}

int16_t QardoAttachOverlay(uint16_t overlayVolume, const unsigned char* scrambledPassword,
                           void* state) {
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    unsigned char header[8];
    if (QardoReadVolumeBytes(overlayVolume, 0, header, 8) != 0 ||
        std::memcmp(header, kCompressedHeader, 8) != 0)
        return QARDO_E_NOT_VOLUME;
    int16_t rc = QardoCompressedVolume::Open(overlayVolume, scrambledPassword, &db->overlay);
    if (!rc)
        rc = db->overlay->BuildBlockMap();
    return rc == QARDO_E_CHECKSUM && scrambledPassword ? int16_t(QARDO_E_PASSWORD) : rc;
}

void QardoInitBlock(void* state, uint16_t slot, uint32_t block, uint8_t kind) {
    Db* db = DbOf(state);
    if (db)
        InitBlock(SlotImage(db, slot), block, kind, Mode(db, block));
}

uint16_t QardoFindCachedBlock(void* state, uint32_t block) {
    Db* db = DbOf(state);
    if (!db)
        return 0;
    uint16_t& recent = RecentEntry(db, block);
    if (NamesBlock(db, recent, block))
        return recent;
    bool found;
    uint16_t at = DirFind(db, block, &found);
    if (!found)
        return 0;
    recent = db->dir[at].slot;
    return recent;
}

void QardoTouchSlot(void* state, uint16_t slot) {
    if (Db* db = DbOf(state))
        Touch(db, slot);
}

uint16_t QardoGetBlock(void* state, uint32_t block) {
    Db* db = DbOf(state);
    if (!db)
        return 0;
    if (uint16_t s = QardoFindCachedBlock(state, block)) {
        Touch(db, s);
        return s;
    }
    unsigned char image[kQardoBlockSize];
    int16_t rc = QardoLoadBlock(state, block, image);
    if (rc) {
        db->lastError = rc;
        return 0;
    }
    uint16_t s = TakeSlot(db);
    if (!s)
        return 0;
    std::memcpy(SlotImage(db, s), image, kQardoBlockSize);
    PutAtHead(db, s, block);
    Touch(db, s);
    return s;
}

uint16_t QardoNewBlock(void* state, uint32_t block, uint8_t kind) {
    Db* db = DbOf(state);
    if (!db)
        return 0;
    if (db->readOnly) {
        db->lastError = QARDO_E_READ_ONLY;
        return 0;
    }
    uint16_t s = TakeSlot(db);
    if (!s)
        return 0;
    unsigned char* image = SlotImage(db, s);
    InitBlock(image, block, kind, Mode(db, block));
    PutAtHead(db, s, block);
    Touch(db, s);
    db->info[s].changes = 1;
    if (!db->root) {
        // The root's own block: the root names it as the head of kind 8's chain, which it ends.
        if (kind == kKindRoot)
            PutBE32(image + kHdrNext, 0);
        return s;
    }
    PutBE32(db->root + kRootBlocks, BlocksInUse(db) + 1);
    QardoSetVolumeBlockCount(db->volume, db->base + BlocksInUse(db));
    RootChanged(db);

    // The new block heads its kind's chain of blocks with free space. The old head, usually the
    // block that just filled up, leaves the chain when it has too little room; blocks further
    // down are dropped by QardoFindSpace as it meets them, so neither walks the whole chain.
    ++db->info[s].locks;
    uint32_t head = KindHead(db, kind);
    uint32_t next = head == kNotInChain ? 0 : head;
    if (next) {
        uint16_t hs = QardoGetBlock(state, next);
        unsigned char* hi = hs ? SlotImage(db, hs) : nullptr;
        if (!hi || hi[kHdrKind] != kind) {
            next = 0; // a broken chain is left behind
        } else if (GetBE16(hi + kHdrFreeHead) == kNoChunk ||
                   kMaxObjectSize - GetBE16(hi + kHdrUsed) < 100) {
            next = GetBE32(hi + kHdrNext) == kNotInChain ? 0 : GetBE32(hi + kHdrNext);
            PutBE32(hi + kHdrNext, kNotInChain);
            db->info[hs].changes = 1;
        }
    }
    PutBE32(image + kHdrNext, next);
    SetKindHead(db, kind, block);
    --db->info[s].locks;
    return s;
}

namespace {

// Writes every changed slot in use-list order and commits the file: 0, or the error of the
// first write that failed or of the commit. *lockedChanged tells whether a changed slot was
// still locked.
int16_t WriteChanged(Db* db, bool* lockedChanged) {
    // The volume holds overwrites back until the commit journals them all with one sync.
    for (uint16_t s = db->mru; s; s = db->info[s].next) {
        if (!db->info[s].changes)
            continue;
        *lockedChanged |= db->info[s].locks != 0;
        // The blocks belong together (a record, the list that counts it): without one of them
        // there is nothing to commit. The rest stay changed for the next flush.
        if (int16_t rc = QardoStoreBlock(db, s))
            return rc;
        db->info[s].changes = 0;
    }
    return QardoCommitVolume(db->volume);
}

} // namespace

int16_t QardoFlushDatabase(void* state) {
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    bool lockedChanged = false;
    return db->readOnly ? int16_t(0) : WriteChanged(db, &lockedChanged);
}

int16_t QardoCloseCache(void* state) {
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    bool lockedChanged = false;
    int16_t rc = db->readOnly ? int16_t(0) : WriteChanged(db, &lockedChanged);
    QardoDetachVolume(state);
    return lockedChanged ? int16_t(QARDO_E_LOCKED_AT_CLOSE) : rc;
}

uint16_t QardoSlotOf(void* state, const void* pointer) {
    Db* db = DbOf(state);
    return db ? SlotHolding(db, pointer) : 0;
}

uint32_t QardoBlockOf(const void* pointer, void* state) {
    uint16_t s = QardoSlotOf(state, pointer);
    return s ? GetBE32(SlotImage(DbOf(state), s) + kHdrBlock) : 0;
}

void QardoPinBlock(const void* pointer, void* state) {
    if (uint16_t s = QardoSlotOf(state, pointer))
        ++DbOf(state)->info[s].locks;
}

void QardoUnpinBlock(const void* pointer, uint8_t dirty, void* state) {
    if (uint16_t s = QardoSlotOf(state, pointer))
        UnpinSlot(DbOf(state), s, dirty != 0);
}

void QardoMarkChanged(const void* pointer, void* state) {
    if (uint16_t s = QardoSlotOf(state, pointer))
        DbOf(state)->info[s].changes = 1;
}

uint16_t QardoCacheSlotCount(void* state) {
    Db* db = DbOf(state);
    return db ? CacheSlots(db) : 0;
}

uint16_t QardoCacheSlotsUsed(void* state) {
    Db* db = DbOf(state);
    return db ? db->usedCache : 0;
}
