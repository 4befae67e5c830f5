// Creating, opening, redefining and closing indexes, adding keys, and the small accessors.
#include "components/store/QardoIndexNode.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoCollection.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoHandles.h"
#include "components/store/QardoIndexOverrides.h"
#include "components/store/QardoNodeTable.h"
#include "components/store/QardoObject.h"
#include "components/store/QardoStatus.h"

#include <new>

using namespace qardo;

namespace {

// QardoAddKey reads this header field as a big-endian value. A stored kQardoNoRecord there is
// treated as no lower bound on the next record.
constexpr uint32_t kListHighest = 4; // record-list header: highest record appended

// The kind byte is read from the image of the slot that holds `data`. The result is 0 when
// QardoSlotOf finds no slot, and Load rejects that case like any other kind that is not
// kKindIndex.
uint8_t BlockKind(const unsigned char* data, void* state) {
    uint16_t s = QardoSlotOf(state, data);
    return s ? SlotImage(DbOf(state), s)[kHdrKind] : 0;
}

// Defaults come from the key type, so keyType must already be set. Every caller runs this before
// QardoApplyIndexOverrides, which lets a registered collation or compare function replace these
// defaults.
void SetDefaults(QardoIndex* ix) {
    ix->collation = QardoDefaultCollation();
    ix->compare = QardoCompareForKeyType(ix->keyType);
}

// The whole name field is zeroed first and at most kIxNameSize - 1 bytes are copied, so a long
// name is cut but stays terminated. A null name leaves the field empty.
void SetName(unsigned char* header, const char* name) {
    std::memset(header + kIxName, 0, kIxNameSize);
    if (name)
        std::strncpy(reinterpret_cast<char*>(header + kIxName), name, kIxNameSize - 1);
}

// The handle is torn down in this order: the cached node is unpinned with `dirty`, then the
// all-keys list node and the sort-order collection are given up, then the handle is deleted. The
// header lock is not released here, so callers keep the header pointer and release it afterwards.
void FreeHandle(QardoIndex* ix, bool dirty) {
    void* state = ix->state;
    DropCached(ix, dirty);
    if (ix->allKeys)
        QardoFreeNode(ix->allKeys, state);
    if (ix->sortOrder)
        QardoCloseCollection(ix->sortOrder, 0, state);
    delete ix;
}

// A fresh root leaf and all-keys list for an emptied or new index.
bool FreshTree(QardoIndex* ix) {
    void* state = ix->state;
    unsigned char* root = NewNode(true, state);
    if (!root)
        return false;
    IxSet(ix, kIxRoot, NodeBlock(root));
    UnpinNode(root, true, state);
    // Height 1, zero keys and one node is exactly the state TreeEmpty tests, so redefining a
    // freshly created index keeps this tree.
    IxSet(ix, kIxHeight, 1);
    IxSet(ix, kIxKeys, 0);
    IxSet(ix, kIxNodes, 1);
    // Any previous list handle is given up before the new list's id replaces it in the header.
    if (ix->allKeys)
        QardoFreeNode(ix->allKeys, state);
    uint32_t listId = 0;
    // The new list's id goes into kIxAllKeys, which is where QardoOpenIndex and QardoRedefineIndex
    // reopen it from.
    ix->allKeys = QardoCreateRecordList(&listId, 0, ix->table, state);
    if (!ix->allKeys)
        return false;
    IxSet(ix, kIxAllKeys, listId);
    return true;
}

// The header of index `number`, locked and checked, in a new handle; `needMarker` false lets an
// index without the marker open (redefine).
QardoIndex* Load(QardoTable* table, uint16_t number, void* state) {
    // A handle is returned only after these checks pass: the number is in range, the element id is
    // non-zero, the lock succeeds, the object has at least kIxHeaderSize bytes, the block kind is
    // kKindIndex and the height is at most kMaxHeight. A header that fails a check is released
    // unchanged. The returned handle holds the header lock, which QardoCloseIndex or Fail must
    // release.
    Db* db = DbOf(state);
    if (!db || !table)
        return nullptr;
    if (number >= QardoGetIndexCount(table)) {
        db->lastError = QARDO_E_MEMORY;
        return nullptr;
    }
    uint32_t id = QardoGetElementId(table->indexes, number, state);
    unsigned char* header = id ? QardoLockObject(id, state) : nullptr;
    if (!header)
        return nullptr;
    if (QardoGetObjectSize(header) < kIxHeaderSize || BlockKind(header, state) != kKindIndex ||
        GetBE32(header + kIxHeight) > kMaxHeight) {
        QardoReleaseObject(header, 0, state);
        db->lastError = QARDO_E_CHECKSUM;
        return nullptr;
    }
    auto* ix = new (std::nothrow) QardoIndex{};
    if (!ix) {
        QardoReleaseObject(header, 0, state);
        db->lastError = QARDO_E_MEMORY;
        return nullptr;
    }
    ix->header = header;
    ix->headerId = id;
    ix->table = table;
    ix->state = state;
    header[kIxNameSize - 1] = 0;
    return ix;
}

// Only marked headers have a stored key type and all-keys list. QardoOpenIndex gives unmarked ones
// the text key type and no list, and QardoAddKey ignores them.
bool HasMarker(const QardoIndex* ix) {
    return ix->header[kIxMarker] == kQardoIndexMarker;
}

// The header pointer is saved before FreeHandle deletes the handle, and then released unchanged.
// Returning null lets callers write `return Fail(...)`.
QardoIndex* Fail(QardoIndex* ix, int16_t code, void* state) {
    if (ix) {
        unsigned char* header = ix->header;
        FreeHandle(ix, false);
        QardoReleaseObject(header, 0, state);
    }
    SetLastError(state, code);
    return nullptr;
}

// This matches exactly what FreshTree writes. QardoRedefineIndex uses it to keep a tree that has
// never taken a key.
bool TreeEmpty(const QardoIndex* ix) {
    return IxGet(ix, kIxHeight) == 1 && IxGet(ix, kIxKeys) == 0 && IxGet(ix, kIxNodes) == 1;
}

} // namespace

namespace qardo {

// The entry's value means different things by count. With count 1 it is the record itself. With a
// larger count it is the id of a record list, which is the layout QardoAddKey writes. A count of 0
// yields null without setting an error.
QardoQueryNode* EntryRecords(const unsigned char* e, QardoIndex* ix, void* state) {
    uint32_t count = EntryCount(e);
    if (count == 0)
        return nullptr;
    if (count == 1)
        return QardoNewSingleNode(EntryValue(e), ix->table, state);
    return QardoOpenRecordList(EntryValue(e), ix->table, state);
}

int16_t GatherEntryRecords(const unsigned char* e, QardoIndex* ix, std::vector<uint32_t>& out) {
    void* state = ix->state;
    QardoQueryNode* n = EntryRecords(e, ix, state);
    if (!n) {
        if (!EntryCount(e))
            return 0;
        const int16_t why = QardoGetLastError(state); // a damaged list says so
        return why ? why : int16_t(QARDO_E_TOO_MANY);
    }
    uint32_t from = 0, to = 0;
    int16_t rc = QardoFirstRun(n, &from, &to, kQardoNoRecord, state);
    // Catching bad_alloc ensures the node is still freed, and the error is reported as
    // QARDO_E_MEMORY.
    try {
        for (; rc == 0; rc = QardoNextRun(n, &from, &to, kQardoNoRecord, state))
            for (uint64_t r = from; r <= to; ++r)
                out.push_back(uint32_t(r));
    } catch (const std::bad_alloc&) {
        rc = QARDO_E_MEMORY;
    }
    QardoFreeNode(n, state);
    return rc == QARDO_E_END ? 0 : rc;
}

} // namespace qardo

// The steps run in this order: space and header object, handle, header fields, a fresh tree, then
// the header id appended to table->indexes. The element's position becomes `*number`, the index
// number Load later resolves through QardoGetElementId. A failure after the handle exists goes
// through Fail with the last error, or QARDO_E_MEMORY if none is set.
QardoIndex* QardoCreateIndex(QardoTable* table, const char* name, uint8_t keyType, uint16_t* number,
                             uint16_t maxPrefix, void* state) {
    Db* db = DbOf(state);
    if (!db || !table)
        return nullptr;
    if (db->readOnly) {
        db->lastError = QARDO_E_READ_ONLY;
        return nullptr;
    }
    uint32_t headerId = 0;
    unsigned char* header = nullptr;
    if (QardoFindSpace(&headerId, kIxHeaderSize, kKindIndex, 0, state) == 0)
        header = QardoAllocObject(headerId, kIxHeaderSize, kKindIndex, state);
    if (!header)
        return nullptr;
    auto* ix = new (std::nothrow) QardoIndex{};
    if (!ix) {
        QardoFreeObject(header, state);
        db->lastError = QARDO_E_MEMORY;
        return nullptr;
    }
    ix->header = header;
    ix->headerId = headerId;
    ix->table = table;
    ix->state = state;
    ix->keyType = keyType;
    SetName(header, name);
    header[kIxMarker] = kQardoIndexMarker;
    header[kIxKeyType] = keyType;
    PutBE16(header + kIxMaxPrefix, maxPrefix);
    IxSet(ix, kIxSortOrder, 0);
    if (!FreshTree(ix))
        return Fail(ix, db->lastError ? db->lastError : int16_t(QARDO_E_MEMORY), state);
    uint32_t at = 0;
    unsigned char* element = QardoAppendElement(table->indexes, &at, state);
    if (!element)
        return Fail(ix, db->lastError ? db->lastError : int16_t(QARDO_E_MEMORY), state);
    // The element stores the header id big-endian and is released dirty.
    PutBE32(element, headerId);
    QardoReleaseElement(element, 1, state);
    table->changed = true;
    if (number)
        *number = uint16_t(at);
    SetDefaults(ix);
    QardoApplyIndexOverrides(ix, state);
    return ix;
}

// For a marked header, a list that cannot be opened fails the whole open, with QARDO_E_CHECKSUM
// when no error was set.
QardoIndex* QardoOpenIndex(QardoTable* table, uint16_t number, void* state) {
    QardoIndex* ix = Load(table, number, state);
    if (!ix)
        return nullptr;
    if (HasMarker(ix)) {
        ix->keyType = ix->header[kIxKeyType];
        ix->allKeys = QardoOpenRecordList(IxGet(ix, kIxAllKeys), table, state);
        if (!ix->allKeys) {
            int16_t rc = QardoGetLastError(state);
            return Fail(ix, rc ? rc : int16_t(QARDO_E_CHECKSUM), state);
        }
    } else {
        ix->keyType = QARDO_KEY_TEXT;
    }
    SetDefaults(ix);
    QardoApplyIndexOverrides(ix, state);
    return ix;
}

// Load is used without a marker check, so any index header can be redefined. A marked index whose
// list cannot be read counts as unmarked. The tree is rebuilt unless the index is marked and
// empty. For example, a marked index holding 3 keys gets a fresh root and list. Name, key type and
// maximum prefix are then overwritten in every case.
QardoIndex* QardoRedefineIndex(QardoTable* table, const char* name, uint8_t keyType,
                               uint16_t number, uint16_t maxPrefix, void* state) {
    Db* db = DbOf(state);
    if (db && db->readOnly) {
        db->lastError = QARDO_E_READ_ONLY;
        return nullptr;
    }
    QardoIndex* ix = Load(table, number, state);
    if (!ix)
        return nullptr;
    bool marked = HasMarker(ix);
    if (marked) {
        ix->allKeys = QardoOpenRecordList(IxGet(ix, kIxAllKeys), table, state);
        marked = ix->allKeys != nullptr; // a list that cannot be read is replaced
    }
    if (!marked || !TreeEmpty(ix)) {
        // The old nodes and lists stay in the volume unused.
        ix->header[kIxMarker] = kQardoIndexMarker;
        if (!FreshTree(ix))
            return Fail(ix, QARDO_E_MEMORY, state);
    }
    SetName(ix->header, name);
    ix->keyType = keyType;
    ix->header[kIxKeyType] = keyType;
    PutBE16(ix->header + kIxMaxPrefix, maxPrefix);
    table->changed = true;
    SetDefaults(ix);
    QardoApplyIndexOverrides(ix, state);
    return ix;
}

// Ranks are numbered only when writing a tree that has a root and at least one key. The header is
// released dirty when `write` is set or the handle recorded a change.
int16_t QardoCloseIndex(QardoIndex* index, uint8_t write, void* state) {
    if (!index)
        return QARDO_E_NULL;
    if (write && IxGet(index, kIxRoot) && IxGet(index, kIxKeys))
        QardoNumberRanks(index, state);
    unsigned char* header = index->header;
    bool changed = write || index->changed;
    FreeHandle(index, changed);
    return QardoReleaseObject(header, changed ? 1 : 0, state);
}

// A null or empty key, a null handle, an unmarked index, a missing list, or a volume version above
// kVersion is treated as nothing to do, and the function returns 0.
int16_t QardoAddKey(QardoIndex* ix, const char* key, uint32_t record, void* state) {
    Db* db = DbOf(state);
    if (!key || !key[0] || !ix || !db || !HasMarker(ix) || !ix->allKeys ||
        GetBE32(db->root + kRootVersion) > kVersion)
        return 0;
    if (db->readOnly)
        return QARDO_E_READ_ONLY;
    // The key as it will be stored: overlong keys are cut before they are placed.
    char cut[kCutKey + 1];
    size_t length = std::strlen(key);
    // The key is shortened only when it needs more than kLongestKey bytes with its terminator, in
    // which case its first kCutKey bytes are kept.
    if (length + 1 > kLongestKey) {
        std::memcpy(cut, key, kCutKey);
        cut[kCutKey] = 0;
        key = cut;
    }
    // Records must arrive in non-decreasing order across the whole index. A lower record is
    // refused with QARDO_E_ORDER before the tree is touched, and kQardoNoRecord itself is refused
    // as a record value.
    uint32_t highest = GetBE32(ix->allKeys->header + kListHighest);
    if (highest != kQardoNoRecord && record < highest)
        return QARDO_E_ORDER;
    if (record == kQardoNoRecord)
        return QARDO_E_MEMORY;

    uint8_t prefix = 0, exact = 0;
    QardoIndexEntry* found = QardoFindInsertPlace(ix, key, &prefix, &exact, state);
    unsigned char* node = nullptr;
    uint16_t at = kNoEntry;
    // On an exact match, `found` is already a pinned handle on the existing entry, and it stays
    // pinned until QardoReleaseEntry below.
    if (exact) {
        node = NodeOf(found, state);
        at = OffsetIn(node, EntryBytes(found));
    } else {
        const EntryPlace where = NewKeyPlace(ix, found, state);
        if (!where.block)
            return db->lastError ? db->lastError : int16_t(QARDO_E_NO_ENTRY);
        ix->changed = true;
        // The new entry starts with count 0. Pinning its node to make a handle and then unpinning
        // once leaves `found` holding the only pin used below.
        EntryPlace place = InsertEntry(ix, where.block, where.offset, key, 0, 0, 0, kQardoNoRecord);
        if (!place.block)
            return QARDO_E_NO_ENTRY;
        IxSet(ix, kIxKeys, IxGet(ix, kIxKeys) + 1);
        node = PinNode(place.block, state);
        if (!node)
            return QARDO_E_NO_ENTRY;
        at = place.offset;
        found = Handle(node, at, state);
        UnpinNode(node, false, state);
    }
    ix->changed = true;
    unsigned char* e = EntryAt(node, at);
    uint32_t count = EntryCount(e);
    int16_t rc = 0;
    // The first record is stored inline and the count becomes 1.
    if (count == 0) {
        PutBE32(e + kEnCount, 1);
        PutBE32(e + kEnValue, record);
    } else if (count == 1) {
        uint32_t old = EntryValue(e);
        if (record < old) {
            rc = QARDO_E_ORDER;
        } else if (record > old) {
            uint32_t listId = 0;
            QardoQueryNode* list = QardoCreateRecordList(&listId, 0, ix->table, state);
            if (!list) {
                rc = QARDO_E_TOO_MANY;
            } else {
                rc = QardoAppendRecord(old, list, state);
                if (!rc)
                    rc = QardoAppendRecord(record, list, state);
                if (!rc && list->count == 2) {
                    PutBE32(e + kEnCount, 2);
                    PutBE32(e + kEnValue, listId);
                }
                QardoFreeNode(list, state);
            }
        }
    } else {
        QardoQueryNode* list = QardoOpenRecordList(EntryValue(e), ix->table, state);
        if (!list) {
            int16_t why = QardoGetLastError(state);
            rc = why ? why : int16_t(QARDO_E_TOO_MANY);
        } else {
            uint32_t before = list->count;
            rc = QardoAppendRecord(record, list, state);
            // Counted only when the record really joined the list.
            if (!rc && list->count == before + 1)
                PutBE32(e + kEnCount, count + 1);
            else if (!rc && list->count != count)
                PutBE32(e + kEnCount, list->count);
            QardoFreeNode(list, state);
        }
    }
    // The entry is released dirty on every path, including errors.
    QardoReleaseEntry(ix, found, 1, state);
    if (rc)
        return rc;
    // The record joins the index-wide list only after its entry took it.
    return QardoAppendRecord(record, ix->allKeys, state);
}

int16_t QardoAddIndexKey(QardoIndex* index, const char* key, uint32_t record, void* state) {
    return QardoAddKey(index, key, record, state);
}

// Each accessor accepts null and returns a neutral value for it: 0, kQardoNoRecord, false or
// nullptr.
uint32_t QardoEntryRecordCount(const QardoIndexEntry* entry) {
    return entry ? EntryCount(EntryBytes(entry)) : 0;
}

uint32_t QardoEntryRank(const QardoIndexEntry* entry) {
    return entry ? EntryRankOf(EntryBytes(entry)) : kQardoNoRecord;
}

bool QardoIsSummaryEntry(const QardoIndexEntry* entry) {
    return entry && KeyIsSummary(EntryKeyOf(EntryBytes(entry)));
}

const char* QardoEntryKey(const QardoIndexEntry* entry) {
    return entry ? EntryKeyOf(EntryBytes(entry)) : nullptr;
}

QardoQueryNode* QardoOpenEntryRecords(const QardoIndexEntry* entry, QardoIndex* index,
                                      void* state) {
    if (!entry || !index)
        return nullptr;
    return EntryRecords(EntryBytes(entry), index, state);
}

// An unmarked index or one without a list falls back to a node over every record of the table.
QardoQueryNode* QardoOpenIndexRecords(QardoIndex* index, void* state) {
    if (!index)
        return nullptr;
    if (index->allKeys && HasMarker(index)) {
        // The list stays the index's: the caller gets a reference to it.
        return QardoNewOperatorNode(index->allKeys, nullptr, QARDO_NODE_LIST, 0, state);
    }
    return QardoNewAllNode(index->table, state);
}

// The buffer must hold kIxNameCopy bytes. No terminator is forced here.
int16_t QardoGetIndexName(const QardoIndex* index, char* buffer) {
    if (!index || !buffer)
        return QARDO_E_NULL;
    std::memcpy(buffer, index->header, kIxNameCopy);
    return 0;
}

int16_t QardoGetIndexNameAt(QardoTable* table, uint16_t number, char* buffer, void* state) {
    if (!buffer)
        return QARDO_E_NULL;
    // The buffer is emptied first, so every return, including 0 for an out-of-range number, a
    // missing header or a short header, leaves it terminated.
    buffer[0] = 0;
    if (!table || number >= QardoGetIndexCount(table))
        return 0;
    uint32_t id = QardoGetElementId(table->indexes, number, state);
    unsigned char* header = id ? QardoLockObject(id, state) : nullptr;
    if (!header)
        return 0;
    if (QardoGetObjectSize(header) >= kIxHeaderSize) {
        std::memcpy(buffer, header, kIxNameCopy);
        buffer[kIxNameSize - 1] = 0;
    }
    QardoReleaseObject(header, 0, state);
    return 0;
}

uint32_t QardoGetIndexStats(QardoIndex* index, uint32_t* keys, uint16_t* height, uint32_t* bytes,
                            void* state) {
    if (!index)
        return 0;
    if (keys)
        *keys = IxGet(index, kIxKeys);
    if (height)
        *height = uint16_t(IxGet(index, kIxHeight));
    // The size is estimated as node count times 2048, so 3 nodes give 6144.
    if (bytes)
        *bytes = IxGet(index, kIxNodes) * 2048u;
    QardoIndexEntry* last = QardoLastEntry(index, state);
    if (!last)
        return 0;
    // The count is derived from the last entry's rank. Without a rank it falls back to the key
    // count. For a summary entry it is the rank without flag bits, and otherwise the rank plus
    // one, so a last rank of 9 gives 10. The result is 0 when no last entry is found, even though
    // the outputs above were already set.
    uint32_t rank = QardoEntryRank(last);
    uint32_t ranks = rank == kQardoNoRecord      ? IxGet(index, kIxKeys)
                     : QardoIsSummaryEntry(last) ? rank & ~kQardoRankFlags
                                                 : rank + 1;
    QardoReleaseEntry(index, last, 0, state);
    return ranks;
}

void QardoRankOfKey(QardoIndex* index, const char* key, uint32_t* rank, uint8_t* prefix,
                    uint8_t* exact, void* state) {
    uint8_t p = 0, x = 0;
    QardoIndexEntry* e = QardoFindEntry(index, key, &p, &x, state);
    // Summary entries are skipped forward. When no entry remains, the outputs are left untouched.
    while (e && QardoIsSummaryEntry(e))
        e = QardoNextEntry(index, e, 0, state);
    if (!e)
        return;
    if (rank)
        *rank = QardoEntryRank(e);
    if (prefix)
        *prefix = p;
    if (exact)
        *exact = x;
    QardoReleaseEntry(index, e, 0, state);
}

uint8_t QardoIndexKeyType(const QardoIndex* index) {
    return index ? index->keyType : 0;
}

uint32_t QardoIndexRoot(const QardoIndex* index) {
    return index ? IxGet(index, kIxRoot) : 0;
}

// The override is stored under the header id, so indexes opened later through
// QardoApplyIndexOverrides get it too. The compare function slot is passed as null, which leaves
// any stored compare function alone.
int16_t QardoSetIndexCollation(QardoIndex* index, const unsigned char* table, void* state) {
    if (!index || !table || !state)
        return QARDO_E_NULL;
    index->collation = table;
    QardoSetIndexOverride(state, index->headerId, table, nullptr);
    CollationReplaced(state);
    return 0;
}

int16_t QardoSetIndexCompare(QardoIndex* index, QardoCompareFn compare, void* state) {
    if (!index || !compare || !state)
        return QARDO_E_NULL;
    index->compare = compare;
    QardoSetIndexOverride(state, index->headerId, nullptr, compare);
    CollationReplaced(state);
    return 0;
}

int16_t QardoApplyIndexOverrides(QardoIndex* index, void* state) {
    if (!index || !state)
        return QARDO_E_NULL;
    // Only non-null override fields replace the defaults set just before this call.
    if (const QardoIndexOverride* o = QardoFindIndexOverride(state, index->headerId)) {
        if (o->compare)
            index->compare = o->compare;
        if (o->collation)
            index->collation = o->collation;
    }
    return 0;
}
