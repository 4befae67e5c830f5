/*
 * Keeps a record's fields back to back in one heap buffer. Each field is a 4-byte header (type,
 * id, big-endian 16-bit size) followed by its data. QardoAddField appends a zeroed field. The
 * setters and getters convert 2- and 4-byte types to and from big-endian and copy other types as
 * raw bytes. The walking functions step from header to header using the stored sizes.
 */
#include "components/store/Qardo.h"

#include "components/store/QardoDb.h"
#include "components/store/QardoHandles.h"
#include "components/store/QardoPool.h"
#include "platform/ByteOrder.h"

#include <cstring>

using namespace qardo;

namespace {

constexpr uint32_t kFieldHeader = 4;
constexpr uint32_t kMaxBufferLength = 0xFFFFFF;

unsigned char* Bytes(QardoField* f) {
    return reinterpret_cast<unsigned char*>(f);
}
const unsigned char* Bytes(const QardoField* f) {
    return reinterpret_cast<const unsigned char*>(f);
}
QardoField* AsField(unsigned char* p) {
    return reinterpret_cast<QardoField*>(p);
}

// The fixed data width of a type; 0 for types that take the size given.
uint32_t FixedWidth(uint8_t type) {
    switch (type) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
    case 3:
    case 5:
    case 6:
        return 4;
    default:
        return 0;
    }
}

uint16_t SizeOf(const QardoField* f) {
    return GetBE16(Bytes(f) + 2);
}

// The field after `f` inside the record's buffer, or null at its end.
QardoField* After(QardoRecord* r, QardoField* f) {
    if (!r || !r->buffer || !f)
        return nullptr;
    // The next header follows this field's header and data, and it is returned only if its whole
    // header lies within the record's length: at length 20, a field at offset 0 with size 12 gives
    // pos 16, and that header just fits.
    uint32_t pos = uint32_t(Bytes(f) - r->buffer) + kFieldHeader + SizeOf(f);
    return pos + kFieldHeader <= r->length ? AsField(r->buffer + pos) : nullptr;
}

} // namespace

QardoField* QardoAddField(QardoRecord* record, uint8_t type, uint8_t id, uint32_t size,
                          void* state) {
    Db* db = DbOf(state);
    if (!db || !record || db->readOnly)
        return nullptr;
    uint32_t width = FixedWidth(type);
    // Fixed-width types ignore size: type 1 always gets 2 bytes, while type 4 with size 10 gets
    // 10.
    uint32_t s = width ? width : size;
    // The field header holds a 16-bit size and the record a 24-bit length.
    if (s > 0xFFFF || record->length + kFieldHeader + s > kMaxBufferLength) {
        db->lastError = QARDO_E_MEMORY;
        return nullptr;
    }
    // The checks above hold here; e.g. length 0xFFFF00 plus 4 plus 0x100 makes 0x1000004 and was
    // refused.
    uint32_t grown = record->length + kFieldHeader + s;
    auto* buffer = static_cast<unsigned char*>(QardoReallocSized(record->buffer, grown));
    if (!buffer) {
        db->lastError = QARDO_E_MEMORY;
        return nullptr;
    }
    record->buffer = buffer;
    // The new field starts at the old length, so earlier fields keep their offsets.
    unsigned char* f = buffer + record->length;
    f[0] = type;
    f[1] = id;
    PutBE16(f + 2, uint16_t(s));
    std::memset(f + kFieldHeader, 0, s);
    record->length = grown;
    return AsField(f);
}

int16_t QardoSetFieldValue(QardoField* field, uint8_t type, const void* value, void* state) {
    Db* db = DbOf(state);
    // With a null state only the read-only check is skipped.
    if (db && db->readOnly)
        return QARDO_E_READ_ONLY;
    if (!field)
        return QARDO_E_NULL;
    unsigned char* f = Bytes(field);
    if (f[0] != type)
        return QARDO_E_FIELD_TYPE;
    if (!value)
        return QARDO_E_NULL;
    uint32_t size = SizeOf(field);
    uint32_t width = FixedWidth(type);
    unsigned char* data = f + kFieldHeader;
    // Fixed 2- and 4-byte values are stored big-endian from the caller's native value. Any other
    // field copies at most its size from value, so value must hold that many bytes.
    if (width == 2 && size >= 2) {
        uint16_t v;
        std::memcpy(&v, value, 2);
        PutBE16(data, v);
    } else if (width == 4 && size >= 4) {
        uint32_t v;
        std::memcpy(&v, value, 4);
        PutBE32(data, v);
    } else {
        std::memcpy(data, value, width && width < size ? width : size);
    }
    return 0;
}

int16_t QardoGetFieldValue(const QardoField* field, uint8_t type, void* buffer, void*) {
    if (!field)
        return QARDO_E_NULL;
    const unsigned char* f = Bytes(field);
    if (f[0] != type)
        return QARDO_E_FIELD_TYPE;
    if (!buffer)
        return QARDO_E_NULL;
    uint32_t size = SizeOf(field);
    uint32_t width = FixedWidth(type);
    const unsigned char* data = f + kFieldHeader;
    // Only a field exactly 2 or 4 bytes wide is converted back. Any other copies all its size
    // bytes, so buffer needs room for QardoGetFieldSize bytes.
    if (width == 2 && size == 2) {
        uint16_t v = GetBE16(data);
        std::memcpy(buffer, &v, 2);
    } else if (width == 4 && size == 4) {
        uint32_t v = GetBE32(data);
        std::memcpy(buffer, &v, 4);
    } else {
        std::memcpy(buffer, data, size);
    }
    return 0;
}

int16_t QardoReleaseField(QardoField*, uint8_t, void*) {
    return 0;
}

QardoField* QardoFirstField(QardoRecord* record) {
    // A record shorter than one header has no fields.
    if (!record || !record->buffer || record->length < kFieldHeader)
        return nullptr;
    return AsField(record->buffer);
}

QardoField* QardoNextField(QardoRecord* record, QardoField* field) {
    return After(record, field);
}

QardoField* QardoFindNextField(QardoRecord* record, QardoField* field, uint8_t id) {
    for (QardoField* f = After(record, field); f; f = After(record, f))
        if (Bytes(f)[1] == id)
            return f;
    return nullptr;
}

QardoField* QardoFindField(QardoRecord* record, uint8_t id, void*) {
    QardoField* first = QardoFirstField(record);
    // The first field is tested here because QardoFindNextField starts after the field it is
    // given.
    return first && Bytes(first)[1] == id ? first : QardoFindNextField(record, first, id);
}

QardoField* QardoGetField(QardoRecord* record, uint32_t position) {
    QardoField* f = QardoFirstField(record);
    // Positions start at 0; past the last field the result is null.
    for (; f && position > 0; --position)
        f = After(record, f);
    return f;
}

uint16_t QardoGetFieldSize(const QardoField* field, void*) {
    return field ? SizeOf(field) : 0;
}

uint8_t QardoGetFieldType(const QardoField* field) {
    return field ? Bytes(field)[0] : uint8_t(QARDO_FIELD_NONE);
}

uint8_t QardoGetFieldId(const QardoField* field) {
    return field ? Bytes(field)[1] : 0;
}
