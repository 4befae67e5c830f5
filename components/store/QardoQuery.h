#pragma once

#include "components/store/Qardo.h"

#include <cstdint>

// Record lists and query nodes of the record store. A record list is a stored, increasing set of
// record numbers of one table (a header object and a chain of run-length coded pages); a query
// node is a record list in use or an in-memory set (one record, all records, none, AND, OR, NOT).
// Every node takes one of the database's 377 node slots until QardoFreeNode. Evaluation yields
// a node's records as increasing maximal runs [from, to], computed on demand.
//
// Ownership: the caller owns every node it creates and frees it with QardoFreeNode; an operator
// node that owns its operands frees them with itself. An operand serves one parent at a time.
// Failure: constructors answer null (no free slot, the cause in QardoGetLastError); the run and
// count operations answer a status; the record cursor answers 0xFFFFFFFF with the status left in
// QardoGetLastError.

struct QardoIndex;

// Node kinds.
enum : uint8_t {
    QARDO_NODE_LIST = 0, // a record list, or a reference to its left operand
    QARDO_NODE_AND = 1,
    QARDO_NODE_OR = 2,
    QARDO_NODE_NOT = 5,
    QARDO_NODE_SINGLE = 9,
    QARDO_NODE_ALL = 10,
    QARDO_NODE_EMPTY = 11,
    QARDO_NODE_SET = 12, // in memory only: increasing, distinct records held in an array
};

constexpr uint32_t kQardoNoRecord = 0xFFFFFFFF;
constexpr uint16_t kQardoNodeSlots = 377;
// Default and largest capacity of a record-list page's code area.
constexpr uint16_t kQardoDefaultPageCapacity = 43;
constexpr uint16_t kQardoMaxPageCapacity = 1992;

// A sort of a node's records: (record, sort value) pairs and a cursor position.
struct QardoRecordArray {
    struct Element {
        uint32_t record;
        uint32_t value;
    };
    Element* data;
    uint32_t count;
    uint32_t position;
};

struct QardoQueryNode {
    uint32_t count;
    QardoTable* table;
    unsigned char* header; // the locked list header, null for in-memory nodes
    unsigned char* page;   // the locked current page, null when none
    uint32_t from;         // current run, kQardoNoRecord for none
    uint32_t to;
    uint32_t current;
    QardoQueryNode* left;
    QardoQueryNode* right;
    QardoRecordArray* array;
    QardoRecordArray* set; // the records of a set node (its position: the next one to yield)
    uint32_t id; // list header id; kQardoNodeInMemory for in-memory nodes; 0 for a free slot
    uint32_t pageId;
    uint16_t position; // of the next code in the current page
    uint8_t kind;
    uint8_t dirty;
    uint8_t ownsOperands;
};

constexpr uint32_t kQardoNodeInMemory = 0xFFFFE000;

// Record lists.
QardoQueryNode* QardoCreateRecordList(uint32_t* id, uint16_t capacity, QardoTable* table,
                                      void* state);
QardoQueryNode* QardoOpenRecordList(uint32_t id, QardoTable* table, void* state);
// 0 (also for the highest record again); -1021 below the highest; -1013 for an in-memory node.
int16_t QardoAppendRecord(uint32_t record, QardoQueryNode* node, void* state);
// Releases any node; a list writes its pages and header back when records were appended.
void QardoFreeNode(QardoQueryNode* node, void* state);
// Pins a record-list page (locked; a second pin counts), or null.
unsigned char* QardoPinPage(uint32_t id, void* state);
void QardoUnpinPage(unsigned char* page, uint8_t dirty, void* state);
// Number of node slots in use.
uint16_t QardoNodesInUse(void* state);

// In-memory nodes.
QardoQueryNode* QardoNewSingleNode(uint32_t record, QardoTable* table, void* state);
QardoQueryNode* QardoNewAllNode(QardoTable* table, void* state);
QardoQueryNode* QardoNewEmptyNode(QardoTable* table, void* state);
// A set of `count` increasing, distinct records (copied): null with -1024 (no free slot) or
// -1001 (no memory) in the last error.
QardoQueryNode* QardoNewSetNode(const uint32_t* records, uint32_t count, QardoTable* table,
                                void* state);
QardoQueryNode* QardoNewOperatorNode(QardoQueryNode* left, QardoQueryNode* right, uint8_t kind,
                                     uint8_t ownsOperands, void* state);

// Runs: 0, or -1018 when there is none; `minimum` (kQardoNoRecord for none) lets a list skip
// pages that end below it.
int16_t QardoFirstRun(QardoQueryNode* node, uint32_t* from, uint32_t* to, uint32_t minimum,
                      void* state);
int16_t QardoNextRun(QardoQueryNode* node, uint32_t* from, uint32_t* to, uint32_t minimum,
                     void* state);
uint32_t QardoCountRecords(QardoQueryNode* node, void* state);

// Record cursor.
uint32_t QardoFirstRecord(QardoQueryNode* node, void* state);
uint32_t QardoNextRecord(QardoQueryNode* node, void* state);
uint32_t QardoPrevRecord(QardoQueryNode* node, void* state);
uint32_t QardoRecordAt(QardoQueryNode* node, uint32_t position, void* state);

// Sorting by an index's sort order (QardoBuildSortOrder); the cursor then walks the array.
int16_t QardoSortNode(QardoQueryNode* node, uint8_t ascending, QardoIndex* index, void* state);
int16_t QardoBuildSortArray(QardoQueryNode* node, QardoIndex* index, void* state);
QardoRecordArray* QardoNewRecordArray(uint32_t count);
void QardoFreeRecordArray(QardoRecordArray* array);
QardoRecordArray::Element* QardoArrayData(QardoRecordArray* array);
uint32_t QardoArrayFirst(QardoRecordArray* array);
uint32_t QardoArrayNext(QardoRecordArray* array);
uint32_t QardoArrayPrev(QardoRecordArray* array);
uint32_t QardoArrayAt(QardoRecordArray* array, uint32_t position);
