#pragma once

#include "components/store/QardoQuery.h"

// The database's table of query-node slots. It lives on the heap from the first node made until
// the database closes; slot 3 of the state buffer holds its address.

namespace qardo {

struct Db;

struct NodeTable {
    uint16_t used;
    uint16_t firstFree; // no slot below this one is free
    QardoQueryNode nodes[kQardoNodeSlots];
};

// The node table of an open database, made on first use; null when memory runs out.
NodeTable* NodesOf(void* state);
// A free slot taken and cleared, or null (-1024 left in the last error when all are in use).
QardoQueryNode* TakeNode(void* state);
void GiveBackNode(QardoQueryNode* node, void* state);
// Frees the table at database close (nodes still open keep their objects locked).
void FreeNodeTable(void* state);
void SetLastError(void* state, int16_t code);

// Runs of a record list, decoded from its pages (the node's current run is set): 0, -1018 at the
// end, -1010 for a damaged page.
int16_t ListFirstRun(QardoQueryNode* node, uint32_t minimum, void* state);
int16_t ListNextRun(QardoQueryNode* node, uint32_t minimum, void* state);
// Lets go of a list's page and header (written back when records were appended).
void CloseList(QardoQueryNode* node, void* state);

} // namespace qardo
