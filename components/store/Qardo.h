#pragma once

#include "components/store/QardoCollection.h"
#include "components/store/QardoStatus.h"

#include <cstdint>

// QARDO, the embedded record store: one database per volume file of 2048-byte blocks, numbered
// tables of numbered records made of typed fields. Functions on a database take its state, a
// buffer of at least `cacheSlots` × 2048 bytes that the caller allocates, as their last argument.
// Failures are a negative status (QardoStatus.h) or a null handle with the cause in
// QardoGetLastError.

struct QardoTable;
struct QardoRecord;
struct QardoField;

// Field types and their widths in the store.
enum : uint8_t {
    QARDO_FIELD_BYTE = 0,  // 1 byte
    QARDO_FIELD_SHORT = 1, // 2 bytes, big-endian
    QARDO_FIELD_LONG = 2,  // 4 bytes, big-endian (also 3, 5 and 6)
    QARDO_FIELD_TEXT = 4,  // the size given when added
    QARDO_FIELD_NONE = 7,  // reported for a missing field
};

// Module and volumes.
int16_t QardoInit();
int16_t QardoExit();
// A volume is locked while open: a second open, from this process or another, fails with -1003
// and QardoGetVolumeOpenFailure says why.
int16_t QardoOpenVolume(const char* path, uint16_t* volume);
const char* QardoGetVolumeOpenFailure();
// A clean close commits what was written (-1003 when it cannot); a discard takes it back.
int16_t QardoCloseVolume(uint16_t volume);
int16_t QardoDiscardVolume(uint16_t volume);
// Why the last write or sync of a volume or its journal failed, in words for the user ("" when
// none failed since QardoClearFileFailure).
const char* QardoGetFileFailure();
void QardoClearFileFailure();

// Databases. `flags` non-zero opens read-only. A volume cut short (its root counts more blocks
// than the file holds) is damaged: -1011 for a writable open, and read-only the records it still
// holds whole read back; a file cut inside its root or table list is no database (-1011).
int16_t QardoOpenDatabase(uint16_t volume, const char* name, const char* password, uint8_t flags,
                          uint16_t cacheSlots, void* state);
// As QardoOpenDatabase; the blocks that the block-compressed `overlayVolume` holds are read
// from it instead of the volume until they are written back.
int16_t QardoOpenDatabaseOverlay(uint16_t volume, uint16_t overlayVolume, const char* name,
                                 const char* password, const char* overlayPassword, uint8_t flags,
                                 uint16_t cacheSlots, void* state);
int16_t QardoCloseDatabase(void* state);
// Closes the database without writing anything: what changed since its last flush is dropped,
// with the tables and records still open. Discard its volume after it: a close would commit
// the blocks that the cache wrote on its own since then.
int16_t QardoDiscardDatabase(void* state);
// Writes every changed block and commits the volume file.
int16_t QardoFlushDatabase(void* state);
uint32_t QardoGetTableCount(void* state);
int16_t QardoGetLastError(void* state);
int16_t QardoCheckCancel(void* a, void* b, void* c);

// Tables.
QardoTable* QardoCreateTable(const char* name, uint16_t* number, void* state);
QardoTable* QardoOpenTable(uint16_t number, void* state);
QardoTable* QardoFindTable(const char* name, void* state);
int16_t QardoCloseTable(QardoTable* table, void* state);
int16_t QardoGetTableName(const QardoTable* table, char name[64]);
uint32_t QardoGetRecordCount(const QardoTable* table, void* state);
uint32_t QardoGetIndexCount(const QardoTable* table);

// Records.
QardoRecord* QardoNewRecord(QardoTable* table, uint32_t* number, void* state);
QardoRecord* QardoReadRecord(uint32_t number, QardoTable* table, void* state);
QardoRecord* QardoClearRecord(uint32_t number, QardoTable* table, void* state);
uint32_t QardoGetRecordId(uint32_t number, QardoTable* table, void* state);
int16_t QardoCloseRecord(QardoRecord* record, uint8_t write, QardoTable* table, void* state);

// Fields: they live in the record's field buffer until QardoCloseRecord with the write flag.
QardoField* QardoAddField(QardoRecord* record, uint8_t type, uint8_t id, uint32_t size,
                          void* state);
int16_t QardoSetFieldValue(QardoField* field, uint8_t type, const void* value, void* state);
int16_t QardoGetFieldValue(const QardoField* field, uint8_t type, void* buffer, void* state);
int16_t QardoReleaseField(QardoField* field, uint8_t flag, void* state);
QardoField* QardoFindField(QardoRecord* record, uint8_t id, void* state);
QardoField* QardoFindNextField(QardoRecord* record, QardoField* field, uint8_t id);
QardoField* QardoFirstField(QardoRecord* record);
QardoField* QardoNextField(QardoRecord* record, QardoField* field);
QardoField* QardoGetField(QardoRecord* record, uint32_t position);
uint16_t QardoGetFieldSize(const QardoField* field, void* state);
uint8_t QardoGetFieldType(const QardoField* field);
uint8_t QardoGetFieldId(const QardoField* field);
