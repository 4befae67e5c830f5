#include "components/store/Qardo.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoCompress.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoHandles.h"
#include "components/store/QardoObject.h"
#include "components/store/QardoPool.h"
#include "platform/ByteOrder.h"

#include <cstring>

using namespace qardo;

namespace {

// Record header fields.
constexpr uint32_t kRecordHeaderSize = 12;
constexpr uint32_t kFirstPiece = 0;
constexpr uint32_t kSizeWord = 4;
// Data pieces: the next piece's id, then at most 2010 stored bytes.
constexpr uint32_t kPieceNext = 0;
constexpr uint32_t kPieceData = 4;
constexpr uint32_t kMaxPieceData = 2010;

QardoRecord* Fail(Db* db, int16_t code) {
    db->lastError = code;
    return nullptr;
}

// Walks a record's piece chain, gathering its bytes when `gather` is given. Every piece holds at
// least one byte, so `capacity` bounds the walk: a chain that is longer or cyclic, leaves its
// pieces' blocks, or holds a piece that cannot be locked gives -1010 (or the lock's own error).
int16_t WalkChain(void* state, uint32_t first, uint32_t capacity, unsigned char* gather,
                  uint32_t* gathered) {
    Db* db = DbOf(state);
    uint32_t total = 0;
    for (uint32_t id = first; id != 0;) {
        unsigned char* piece = QardoLockObject(id, state);
        if (!piece) {
            int16_t rc = QardoGetLastError(state);
            return rc ? rc : int16_t(QARDO_E_CHECKSUM);
        }
        uint16_t size = QardoGetObjectSize(piece);
        uint16_t s = QardoSlotOf(state, piece);
        bool good = size > kPieceData && size <= kPieceData + kMaxPieceData &&
                    SlotImage(db, s)[kHdrKind] == kKindPiece &&
                    total + (size - kPieceData) <= capacity;
        if (good && gather)
            std::memcpy(gather + total, piece + kPieceData, size - kPieceData);
        uint32_t next = GetBE32(piece + kPieceNext);
        QardoReleaseObject(piece, 0, state);
        if (!good)
            return QARDO_E_CHECKSUM;
        total += size - kPieceData;
        id = next;
    }
    *gathered = total;
    return 0;
}

// Frees the pieces of a chain that is no longer referenced, once WalkChain has accepted it
// within `capacity` bytes; a damaged chain is left alone.
void FreeChain(void* state, uint32_t first, uint32_t capacity) {
    uint32_t gathered;
    if (WalkChain(state, first, capacity, nullptr, &gathered) != 0)
        return;
    for (uint32_t id = first; id != 0;) {
        unsigned char* piece = QardoLockObject(id, state);
        if (!piece)
            return;
        id = GetBE32(piece + kPieceNext);
        QardoFreeObject(piece, state);
    }
}

// True when the buffer is a whole number of fields, none running past its end.
bool FieldsFit(const unsigned char* buffer, uint32_t length) {
    uint32_t pos = 0;
    while (pos < length) {
        if (length - pos < 4 || GetBE16(buffer + pos + 2) > length - pos - 4)
            return false;
        pos += 4 + GetBE16(buffer + pos + 2);
    }
    return true;
}

QardoRecord* NewHandle(Db* db, unsigned char* header) {
    QardoRecord* r = NewRecordHandle(db);
    if (!r)
        return nullptr;
    r->header = header;
    r->oldFirst = GetBE32(header + kFirstPiece);
    r->oldSizeWord = GetBE32(header + kSizeWord);
    TrackRecord(db, r);
    return r;
}

// The locked header of record i, or null.
unsigned char* LockHeader(uint32_t number, QardoTable* table, void* state) {
    uint32_t id = QardoGetRecordId(number, table, state);
    unsigned char* h = id ? QardoLockObject(id, state) : nullptr;
    if (h && QardoGetObjectSize(h) < kRecordHeaderSize) {
        QardoReleaseObject(h, 0, state);
        DbOf(state)->lastError = QARDO_E_CHECKSUM;
        return nullptr;
    }
    return h;
}

// Stores `length` bytes in a new chain of pieces, built from its end so that each piece is
// written once: 0 and the first piece's id, or a status with every piece made so far freed.
int16_t WriteChain(void* state, const unsigned char* bytes, uint32_t length, uint32_t* first) {
    uint32_t next = 0;
    int16_t rc = 0;
    for (uint32_t end = length; end > 0;) {
        uint32_t n = end % kMaxPieceData ? end % kMaxPieceData : kMaxPieceData;
        uint32_t id = 0;
        rc = QardoFindSpace(&id, kPieceData + n, kKindPiece, 0, state);
        unsigned char* piece =
            rc ? nullptr : QardoAllocObject(id, kPieceData + n, kKindPiece, state);
        if (!piece) {
            if (!rc)
                rc = QardoGetLastError(state);
            if (!rc)
                rc = QARDO_E_MEMORY;
            break;
        }
        PutBE32(piece + kPieceNext, next);
        std::memcpy(piece + kPieceData, bytes + end - n, n);
        QardoReleaseObject(piece, 1, state);
        next = id;
        end -= n;
    }
    if (rc) {
        // Give back the pieces of the unfinished chain.
        FreeChain(state, next, length);
        return rc;
    }
    *first = next;
    return 0;
}

} // namespace

QardoRecord* QardoNewRecord(QardoTable* table, uint32_t* number, void* state) {
    Db* db = DbOf(state);
    if (!db || !table)
        return nullptr;
    if (db->readOnly)
        return Fail(db, QARDO_E_READ_ONLY);
    uint32_t id = 0;
    int16_t rc = QardoFindSpace(&id, kRecordHeaderSize, kKindRecordHeader, 0, state);
    if (rc)
        return Fail(db, rc);
    unsigned char* h = QardoAllocObject(id, kRecordHeaderSize, kKindRecordHeader, state);
    if (!h)
        return nullptr;
    // The header is not pinned while the record list grows: a new page of the list and its page
    // list take blocks of their own, and the smallest cache has just enough for them.
    QardoReleaseObject(h, 1, state);
    uint32_t at = 0;
    unsigned char* e = QardoAppendElement(table->records, &at, state);
    if (!e) {
        if ((h = QardoLockObject(id, state)) != nullptr)
            QardoFreeObject(h, state);
        return nullptr;
    }
    PutBE32(e, id);
    QardoReleaseElement(e, 1, state);
    CountNewRecord(table, state);
    h = QardoLockObject(id, state);
    QardoRecord* r = h ? NewHandle(db, h) : nullptr;
    if (!r) { // the list grew: the empty record stays, counted
        if (h)
            QardoReleaseObject(h, 1, state);
        return Fail(db, h ? int16_t(QARDO_E_MEMORY) : db->lastError);
    }
    if (number)
        *number = at;
    return r;
}

// A record opens like a cleared one; reading then fills its field buffer from its pieces.
QardoRecord* QardoReadRecord(uint32_t number, QardoTable* table, void* state) {
    QardoRecord* r = QardoClearRecord(number, table, state);
    if (!r)
        return nullptr;
    Db* db = DbOf(state);
    uint32_t first = r->oldFirst;
    uint32_t sizeWord = r->oldSizeWord;
    uint32_t length = QardoLengthOf(sizeWord);
    if (first == 0 || length == 0)
        return r;
    int16_t rc = 0;
    // Stored bytes cannot outnumber the database's blocks.
    if (QardoMethodOf(sizeWord) == QARDO_METHOD_STORED &&
        length > uint64_t(BlocksInUse(db)) * kDataSize)
        rc = QARDO_E_CHECKSUM;
    uint32_t capacity = QardoStoredCapacity(length);
    unsigned char* gather = nullptr;
    if (!rc) {
        r->buffer = static_cast<unsigned char*>(QardoAllocSized(length));
        gather = static_cast<unsigned char*>(QardoAllocSized(capacity));
        if (!r->buffer || !gather)
            rc = QARDO_E_MEMORY;
    }
    uint32_t gathered = 0;
    if (!rc)
        rc = WalkChain(state, first, capacity, gather, &gathered);
    if (!rc && QardoDecompress(r->buffer, gather, gathered, sizeWord) != 0)
        rc = QARDO_E_CHECKSUM;
    if (!rc && !FieldsFit(r->buffer, length))
        rc = QARDO_E_CHECKSUM;
    if (gather)
        QardoFreeSized(gather);
    if (rc) {
        QardoCloseRecord(r, 0, table, state);
        return Fail(db, rc);
    }
    r->length = length;
    return r;
}

QardoRecord* QardoClearRecord(uint32_t number, QardoTable* table, void* state) {
    Db* db = DbOf(state);
    unsigned char* h = LockHeader(number, table, state);
    if (!h)
        return nullptr;
    QardoRecord* r = NewHandle(db, h);
    if (!r) {
        QardoReleaseObject(h, 0, state);
        return Fail(db, QARDO_E_MEMORY);
    }
    return r;
}

uint32_t QardoGetRecordId(uint32_t number, QardoTable* table, void* state) {
    if (!DbOf(state) || !table)
        return 0;
    return QardoGetElementId(table->records, number, state);
}

int16_t QardoCloseRecord(QardoRecord* record, uint8_t write, QardoTable* table, void* state) {
    Db* db = DbOf(state);
    if (!record)
        return QARDO_E_NULL;
    if (!db)
        return QARDO_E_NO_STATE;
    int16_t rc = 0;
    bool switched = false;
    if (write && db->readOnly) {
        rc = QARDO_E_READ_ONLY;
    } else if (write) {
        // The new chain is complete before the header points at it; the old one goes after.
        uint32_t first = 0;
        if (record->length)
            rc = WriteChain(state, record->buffer, record->length, &first);
        if (!rc) {
            PutBE32(record->header + kFirstPiece, first);
            PutBE32(record->header + kSizeWord, record->length);
            switched = true;
        }
    }
    int16_t released = QardoReleaseObject(record->header, switched, state);
    if (switched) {
        if (record->oldFirst)
            FreeChain(state, record->oldFirst,
                      QardoStoredCapacity(QardoLengthOf(record->oldSizeWord)));
        if (table) {
            table->changed = true;
            QardoMarkChanged(table->object, state);
        }
    }
    if (record->buffer)
        QardoFreeSized(record->buffer);
    UntrackRecord(db, record);
    FreeRecordHandle(db, record);
    return rc ? rc : released;
}
