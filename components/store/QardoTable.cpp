/*
 * Creates, opens, finds and closes tables, each an 88-byte object holding a marker, a name, a
 * record count and the ids of a record list and an index list, whose id sits in the database's
 * table collection at the table's number. Every handle carries the locked object, both open lists
 * and a changed flag; closing closes the lists and releases the object with that flag. Open table
 * and record handles are chained from the database so that DropOpenHandles can free whatever is
 * still open. Record handles come from a fixed pool in the database and from the heap once it is
 * full.
 */
#include "components/store/Qardo.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoHandles.h"
#include "components/store/QardoObject.h"
#include "components/store/QardoPool.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <new>

using namespace qardo;

namespace {

// Table object fields.
constexpr uint32_t kTableSize = 88;
constexpr uint32_t kMarker = 0;
constexpr uint32_t kName = 2;
constexpr uint32_t kNameSize = 64;
constexpr uint32_t kRecordCount = 66;
constexpr uint32_t kRecordList = 70;
constexpr uint32_t kIndexList = 74;
constexpr uint16_t kTableMarker = 3;

QardoTable* NewHandle(Db* db, unsigned char* object, QardoCollection* records,
                      QardoCollection* indexes, bool changed) {
    // Only a handle that was allocated is tracked; on null the caller undoes what it built.
    auto* t = new (std::nothrow) QardoTable{object, records, indexes, changed, nullptr, nullptr};
    if (t)
        TrackTable(db, t);
    return t;
}

// Creates an empty collection of 4-byte ids with a page list. Its header shares a block of its
// kind with other headers: open lists pin their blocks, and few pinned blocks let a small cache
// work.
QardoCollection* CreateIdList(uint8_t kind, void* state) {
    uint32_t id = 0;
    if (QardoFindSpace(&id, 28, kind, 0, state) != 0)
        return nullptr;
    return QardoCreateCollection(id, 4, kind, 1, state);
}

// The open handles of a kind form a list through their prevOpen and nextOpen links.
template <typename Handle> void Track(Handle*& head, Handle* h) {
    h->nextOpen = head;
    if (head)
        head->prevOpen = h;
    head = h;
}

template <typename Handle> void Untrack(Handle*& head, Handle* h) {
    // A handle without a predecessor is unlinked from the head only if it is the head, so an
    // untracked handle leaves the list alone.
    if (h->prevOpen)
        h->prevOpen->nextOpen = h->nextOpen;
    else if (head == h)
        head = h->nextOpen;
    if (h->nextOpen)
        h->nextOpen->prevOpen = h->prevOpen;
    // Cleared links make a second Untrack of the same handle do nothing.
    h->prevOpen = h->nextOpen = nullptr;
}

} // namespace

namespace qardo {

void TrackTable(Db* db, QardoTable* t) {
    Track(db->openTables, t);
}

void UntrackTable(Db* db, QardoTable* t) {
    Untrack(db->openTables, t);
}

void TrackRecord(Db* db, QardoRecord* r) {
    Track(db->openRecords, r);
}

void UntrackRecord(Db* db, QardoRecord* r) {
    Untrack(db->openRecords, r);
}

QardoRecord* NewRecordHandle(Db* db) {
    // Takes the first free pool slot and resets it; only when every slot is in use does it fall
    // back to the heap, which may return null.
    for (uint16_t i = 0; i < kRecordHandles; ++i) {
        if (!db->recordInUse[i]) {
            db->recordInUse[i] = true;
            db->records[i] = QardoRecord{};
            return &db->records[i];
        }
    }
    return new (std::nothrow) QardoRecord{};
}

void FreeRecordHandle(Db* db, QardoRecord* r) {
    // The address range tells a pool slot from a heap handle.
    if (r >= db->records && r < db->records + kRecordHandles)
        db->recordInUse[r - db->records] = false;
    else
        delete r;
}

void DropOpenHandles(Db* db) {
    // Each Untrack moves the head on, so the loop ends once the list is empty; lists and objects
    // are not closed here.
    while (QardoRecord* r = db->openRecords) {
        UntrackRecord(db, r);
        if (r->buffer)
            QardoFreeSized(r->buffer);
        FreeRecordHandle(db, r);
    }
    while (QardoTable* t = db->openTables) {
        UntrackTable(db, t);
        delete t;
    }
}

} // namespace qardo

QardoTable* QardoCreateTable(const char* name, uint16_t* number, void* state) {
    Db* db = DbOf(state);
    if (!db || !name || !db->tables)
        return nullptr;
    if (db->readOnly) {
        db->lastError = QARDO_E_READ_ONLY;
        return nullptr;
    }
    // Table numbers are 16-bit, so the collection may hold at most 0xFFFF tables.
    if (QardoGetElementCount(db->tables) >= 0xFFFF) {
        db->lastError = QARDO_E_MEMORY;
        return nullptr;
    }
    uint32_t id = 0;
    if (QardoFindSpace(&id, kTableSize, kKindTable, 0, state) != 0)
        return nullptr;
    unsigned char* t = QardoAllocObject(id, kTableSize, kKindTable, state);
    if (!t)
        return nullptr;
    QardoCollection* records = CreateIdList(kKindRecordHeader, state);
    // Each step runs only when the one before succeeded, and the cleanup below undoes them in
    // reverse.
    QardoCollection* indexes = records ? CreateIdList(kKindIndex, state) : nullptr;
    uint32_t at = 0;
    unsigned char* e = indexes ? QardoAppendElement(db->tables, &at, state) : nullptr;
    QardoTable* handle = e ? NewHandle(db, t, records, indexes, true) : nullptr;
    if (!handle) {
        if (e)
            QardoReleaseElement(e, 0, state);
        if (indexes)
            QardoCloseCollection(indexes, 1, state);
        if (records)
            QardoCloseCollection(records, 1, state);
        QardoFreeObject(t, state);
        return nullptr;
    }
    // The table id goes into its element only once the handle exists, so a failure leaves no
    // element pointing at a half-built table.
    PutBE32(e, id);
    QardoReleaseElement(e, 1, state);
    PutBE16(t + kMarker, kTableMarker);
    // A name of 64 characters or more fills the field with no terminating NUL.
    std::strncpy(reinterpret_cast<char*>(t + kName), name, kNameSize);
    PutBE32(t + kRecordList, QardoCollectionId(records, state));
    PutBE32(t + kIndexList, QardoCollectionId(indexes, state));
    QardoMarkChanged(t, state);
    if (number)
        *number = uint16_t(at);
    return handle;
}

QardoTable* QardoOpenTable(uint16_t number, void* state) {
    Db* db = DbOf(state);
    // An id of 0 counts as no table.
    uint32_t id = db ? QardoGetElementId(db->tables, number, state) : 0;
    unsigned char* t = id ? QardoLockObject(id, state) : nullptr;
    if (!t)
        return nullptr;
    // Too small an object or a wrong marker is treated as damage; db is non-null here, since an id
    // was found.
    if (QardoGetObjectSize(t) < kTableSize || GetBE16(t + kMarker) != kTableMarker) {
        QardoReleaseObject(t, 0, state);
        db->lastError = QARDO_E_CHECKSUM;
        return nullptr;
    }
    QardoCollection* records = QardoOpenCollection(GetBE32(t + kRecordList), state);
    QardoCollection* indexes =
        records ? QardoOpenCollection(GetBE32(t + kIndexList), state) : nullptr;
    QardoTable* handle = indexes ? NewHandle(db, t, records, indexes, false) : nullptr;
    if (!handle) {
        if (indexes)
            QardoCloseCollection(indexes, 0, state);
        if (records)
            QardoCloseCollection(records, 0, state);
        QardoReleaseObject(t, 0, state);
    }
    return handle;
}

QardoTable* QardoFindTable(const char* name, void* state) {
    Db* db = DbOf(state);
    if (!db || !name)
        return nullptr;
    uint32_t count = QardoGetElementCount(db->tables);
    // Each table is opened in turn; the first match is returned open and the caller must close it.
    for (uint32_t i = 0; i < count && i <= 0xFFFF; ++i) {
        QardoTable* t = QardoOpenTable(uint16_t(i), state);
        if (!t)
            continue;
        // The extra zeroed byte ends a name that fills all 64 bytes.
        char stored[kNameSize + 1] = {};
        std::memcpy(stored, t->object + kName, kNameSize);
        if (std::strcmp(stored, name) == 0)
            return t;
        QardoCloseTable(t, state);
    }
    return nullptr;
}

int16_t QardoCloseTable(QardoTable* table, void* state) {
    Db* db = DbOf(state);
    if (!table)
        return QARDO_E_NULL;
    // Without a database state the handle is neither closed nor freed.
    if (!db)
        return QARDO_E_NO_STATE;
    QardoCloseCollection(table->indexes, 0, state);
    QardoCloseCollection(table->records, 0, state);
    // The release status is what the caller gets back.
    int16_t rc = QardoReleaseObject(table->object, table->changed, state);
    UntrackTable(db, table);
    delete table;
    return rc;
}

int16_t QardoGetTableName(const QardoTable* table, char name[64]) {
    if (!table || !name)
        return QARDO_E_NULL;
    // The copied name lacks a NUL when it fills all 64 bytes.
    std::memcpy(name, table->object + kName, kNameSize);
    return 0;
}

uint32_t QardoGetRecordCount(const QardoTable* table, void*) {
    if (!table)
        return 0;
    // A count beyond the record list (a damaged table) never reaches the caller.
    uint32_t count = GetBE32(table->object + kRecordCount);
    uint32_t listed = QardoGetElementCount(table->records);
    // For example, a stored count of 10 with 7 listed ids gives 7.
    return count < listed ? count : listed;
}

uint32_t QardoGetIndexCount(const QardoTable* table) {
    return table ? QardoGetElementCount(table->indexes) : 0;
}

namespace qardo {

void CountNewRecord(QardoTable* table, void* state) {
    // Setting the changed flag makes the close write the new count back.
    PutBE32(table->object + kRecordCount, GetBE32(table->object + kRecordCount) + 1);
    table->changed = true;
    QardoMarkChanged(table->object, state);
}

} // namespace qardo
