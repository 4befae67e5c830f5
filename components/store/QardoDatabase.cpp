#include "components/store/Qardo.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoCompress.h"
#include "components/store/QardoCompressedVolume.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoHandles.h"
#include "components/store/QardoIndexNode.h"
#include "components/store/QardoIndexOverrides.h"
#include "components/store/QardoNodeTable.h"
#include "components/store/QardoObject.h"
#include "components/store/QardoPool.h"
#include "components/store/QardoVolume.h"
#include "platform/ByteOrder.h"

#include <cstring>

using namespace qardo;

namespace {

const char kVersionText[] = "Korvex record store 5.0";
constexpr uint32_t kNameSize = 64;

// The module's cancel flag: set, and nothing in the system clears it.
bool g_cancelFlag = true;

// Makes the root of a new database and its empty table collection.
int16_t CreateRoot(Db* db, const char* name, void* state) {
    unsigned char* root = QardoAllocObject(0, kRootSize, kKindRoot, state);
    if (!root)
        return QARDO_E_MEMORY;
    db->root = root;
    PutBE32(root + kRootBlocks, 1);
    PutBE32(root + kRootVersion, kVersion);
    std::strncpy(reinterpret_cast<char*>(root + kRootName), name, kNameSize);
    std::memcpy(root + kRootVersionText, kVersionText, sizeof kVersionText);
    std::memcpy(root + kRootPassword, db->password, kQardoPasswordSize);
    for (uint8_t k = 0; k < 16; ++k)
        PutBE32(root + kRootKindHeads + 4u * k, k == kKindRoot ? 0 : kNotInChain);
    QardoSetVolumeBlockCount(db->volume, db->base + 1);
    uint32_t id = 0;
    if (QardoFindSpace(&id, 28, kKindRecordHeader, 0, state) != 0)
        return QARDO_E_MEMORY;
    db->tables = QardoCreateCollection(id, 4, kKindRecordHeader, 0, state);
    if (!db->tables)
        return QARDO_E_MEMORY;
    PutBE32(root + kRootTables, id);
    RootChanged(db);
    return 0;
}

// Number of database blocks the volume holds.
int64_t DatabaseBlocks(Db* db) {
    return int64_t(QardoGetVolumeBlockCount(db->volume)) - int64_t(db->base);
}

// Locks and checks the existing root: 0 or the reason it cannot serve.
int16_t OpenRoot(Db* db, const char* name, void* state) {
    unsigned char* root = QardoLockObject(0, state);
    if (!root) {
        int16_t rc = QardoGetLastError(state);
        // A compressed volume's records are scrambled as a whole: with a wrong password its
        // root does not decode.
        if (db->compressed && rc == QARDO_E_CHECKSUM)
            return QARDO_E_PASSWORD;
        // A file that ends inside its root block has no database left in it.
        return rc && rc != QARDO_E_PAST_END ? rc : int16_t(QARDO_E_NOT_VOLUME);
    }
    db->root = root;
    uint16_t s = QardoSlotOf(state, root);
    if (SlotImage(db, s)[kHdrKind] != kKindRoot || QardoGetObjectSize(root) < kRootSize)
        return QARDO_E_NOT_VOLUME;
    if (GetBE32(root + kRootVersion) > kVersion)
        return QARDO_E_VERSION;
    size_t given = strnlen(name, kNameSize);
    if (std::memcmp(root + kRootName, name, given) != 0)
        return QARDO_E_NAME;
    if (std::memcmp(root + kRootPassword, db->password, kQardoPasswordSize) != 0)
        return QARDO_E_PASSWORD;
    // The root counts the blocks the database uses, and new blocks go after them. A file that
    // holds fewer (cut short by a copy broken off or a partial restore) is damaged: records
    // written into it could not be read back. Read-only, the blocks it still holds are read.
    const uint32_t blocks = BlocksInUse(db);
    const bool plain = !db->compressed && !db->overlay;
    if (plain && !db->readOnly && (blocks < 1 || int64_t(blocks) > DatabaseBlocks(db)))
        return QARDO_E_NOT_VOLUME;
    db->tables = QardoOpenCollection(GetBE32(root + kRootTables), state);
    if (!db->tables) {
        int16_t rc = QardoGetLastError(state);
        return rc && rc != QARDO_E_PAST_END ? rc : int16_t(QARDO_E_NOT_VOLUME);
    }
    return 0;
}

} // namespace

int16_t QardoInit() {
    return 0;
}

int16_t QardoExit() {
    QardoFreePool();
    return 0;
}

namespace {

// The password rules: empty, or 8 to 31 characters, checked on the caller's string.
bool PasswordAllowed(const char* password) {
    if (!password || !password[0])
        return true;
    size_t length = strnlen(password, kQardoPasswordSize);
    return length >= 8 && length <= 31;
}

int16_t OpenDatabase(uint16_t volume, int32_t overlayVolume, const char* name, const char* password,
                     const char* overlayPassword, uint8_t flags, uint16_t cacheSlots, void* state) {
    if (!state)
        return QARDO_E_NO_STATE;
    if (cacheSlots < kMinSlots)
        return QARDO_E_TOO_FEW_SLOTS;
    if (!name || DbOf(state)) // a state holds one open database at a time
        return QARDO_E_MEMORY;
    if (!PasswordAllowed(password) || !PasswordAllowed(overlayPassword))
        return QARDO_E_PASSWORD;
    // Whether there is a password follows from the password given, as a scrambled copy may
    // begin with a zero byte.
    unsigned char scrambled[kQardoPasswordSize];
    QardoScramblePassword(password, scrambled);
    bool hasPassword = password && password[0];
    int16_t rc =
        QardoAttachVolume(volume, hasPassword ? scrambled : nullptr, flags, cacheSlots, state);
    if (rc)
        return rc;
    Db* db = DbOf(state);
    QardoInitModels();
    db->modelsHeld = true;
    if (overlayVolume >= 0) {
        unsigned char overlayScrambled[kQardoPasswordSize];
        QardoScramblePassword(overlayPassword, overlayScrambled);
        bool overlayHasPassword = overlayPassword && overlayPassword[0];
        rc = QardoAttachOverlay(uint16_t(overlayVolume),
                                overlayHasPassword ? overlayScrambled : nullptr, state);
    }
    // A root is made only for a volume without database blocks; one that exists but cannot be
    // read fails the open and stays as it is.
    if (!rc) {
        // A file with part of a block after its banner was cut inside its root: not new.
        bool empty = DatabaseBlocks(db) <= 0 && !db->compressed &&
                     QardoGetVolumeSize(volume) <= uint64_t(db->base) * kQardoBlockSize &&
                     !(db->overlay && db->overlay->Mapped(0) >= 0);
        if (empty)
            rc = db->readOnly ? int16_t(QARDO_E_NOT_VOLUME) : CreateRoot(db, name, state);
        else
            rc = OpenRoot(db, name, state);
    }
    if (rc) {
        DropOpenHandles(db);
        QardoReleaseModels();
        QardoDetachVolume(state);
        return rc;
    }
    if (db->readOnlyVolume && !flags)
        return QARDO_READ_ONLY_OPEN;
    return 0;
}

} // namespace

int16_t QardoOpenDatabase(uint16_t volume, const char* name, const char* password, uint8_t flags,
                          uint16_t cacheSlots, void* state) {
    return OpenDatabase(volume, -1, name, password, nullptr, flags, cacheSlots, state);
}

int16_t QardoOpenDatabaseOverlay(uint16_t volume, uint16_t overlayVolume, const char* name,
                                 const char* password, const char* overlayPassword, uint8_t flags,
                                 uint16_t cacheSlots, void* state) {
    return OpenDatabase(volume, overlayVolume, name, password, overlayPassword, flags, cacheSlots,
                        state);
}

namespace {

// Lets go of the open handles, the root, the index overrides and the models; the cache stays.
void ReleaseDatabase(Db* db, void* state) {
    DropOpenHandles(db);
    if (db->tables)
        QardoCloseCollection(db->tables, 0, state);
    db->tables = nullptr;
    if (db->root)
        QardoReleaseObject(db->root, 0, state);
    db->root = nullptr;
    QardoDropIndexOverrides(state);
    FreeNodeTable(state);
    FreeNodeOrders(state);
    if (db->modelsHeld)
        QardoReleaseModels();
    db->modelsHeld = false;
}

} // namespace

int16_t QardoCloseDatabase(void* state) {
    if (!state)
        return QARDO_E_MEMORY;
    Db* db = DbOf(state);
    if (!db) // never attached, or closed already
        return 0;
    ReleaseDatabase(db, state);
    return QardoCloseCache(state);
}

int16_t QardoDiscardDatabase(void* state) {
    if (!state)
        return QARDO_E_MEMORY;
    Db* db = DbOf(state);
    if (!db)
        return 0;
    // The table collection and the root are released into the cache, which is dropped unwritten.
    ReleaseDatabase(db, state);
    QardoDetachVolume(state);
    return 0;
}

uint32_t QardoGetTableCount(void* state) {
    Db* db = DbOf(state);
    return db ? QardoGetElementCount(db->tables) : 0;
}

int16_t QardoGetLastError(void* state) {
    Db* db = DbOf(state);
    if (!db)
        return QARDO_E_NO_STATE;
    int16_t rc = db->lastError;
    db->lastError = 0;
    return rc;
}

int16_t QardoCheckCancel(void*, void*, void*) {
    return g_cancelFlag ? 0 : QARDO_E_CANCELLED;
}
