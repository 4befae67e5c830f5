#pragma once

#include <cstdint>

struct QardoCollection;

// An open table: its locked object, its two open lists and its changed flag.
struct QardoTable {
    unsigned char* object;
    QardoCollection* records;
    QardoCollection* indexes;
    bool changed;
    QardoTable* prevOpen;
    QardoTable* nextOpen;
};

// An open record: its locked header, the field buffer and the chain it had when opened.
struct QardoRecord {
    unsigned char* header;
    unsigned char* buffer; // pool block, null when empty
    uint32_t length;
    uint32_t oldFirst;
    uint32_t oldSizeWord;
    QardoRecord* prevOpen;
    QardoRecord* nextOpen;
};

namespace qardo {
struct Db;
void TrackTable(Db* db, QardoTable* table);
void UntrackTable(Db* db, QardoTable* table);
void TrackRecord(Db* db, QardoRecord* record);
void UntrackRecord(Db* db, QardoRecord* record);
// Frees every handle still open (at database close); their objects stay locked.
void DropOpenHandles(Db* db);
// A record handle from the state's own handles, else from the heap; null when memory runs out.
QardoRecord* NewRecordHandle(Db* db);
void FreeRecordHandle(Db* db, QardoRecord* record);
// Adds one to the table's record count.
void CountNewRecord(QardoTable* table, void* state);
} // namespace qardo
