/*
 * Hands out query nodes from a fixed table for each open database, made on first use and kept by
 * address inside slot 3's image. A node is free while the block of its id is 0; firstFree is where
 * searches start and used counts the nodes handed out. Freeing the table releases the record
 * arrays of live nodes first.
 */
#include "components/store/QardoNodeTable.h"

#include "components/store/QardoDb.h"
#include "components/store/QardoStatus.h"

#include <cstring>
#include <new>

namespace qardo {

namespace {

// Where in the state buffer the table's address is kept (slot 3 is reserved for it).
constexpr uint16_t kNodeSlot = 3;

NodeTable** Anchor(Db* db) {
    return reinterpret_cast<NodeTable**>(SlotImage(db, kNodeSlot) + kHeaderSize);
}

} // namespace

void SetLastError(void* state, int16_t code) {
    if (Db* db = DbOf(state))
        db->lastError = code;
}

NodeTable* NodesOf(void* state) {
    Db* db = DbOf(state);
    if (!db)
        return nullptr;
    NodeTable** anchor = Anchor(db);
    // A failed allocation leaves the anchor null and sets a memory error, so the next call tries
    // again.
    if (!*anchor) {
        *anchor = new (std::nothrow) NodeTable{};
        if (!*anchor)
            db->lastError = QARDO_E_MEMORY;
    }
    return *anchor;
}

QardoQueryNode* TakeNode(void* state) {
    NodeTable* t = NodesOf(state);
    if (!t)
        return nullptr;
    for (uint16_t i = t->firstFree; i < kQardoNodeSlots; ++i) {
        QardoQueryNode& n = t->nodes[i];
        if (BlockOfId(n.id) != 0)
            continue;
        n = QardoQueryNode{};
        n.from = n.to = n.current = kQardoNoRecord;
        ++t->used;
        // All slots before i + 1 are taken, so the next search can start past this one.
        t->firstFree = uint16_t(i + 1);
        return &n;
    }
    // There is no free slot from firstFree on, so later calls skip the scan until a node is given
    // back.
    t->firstFree = kQardoNodeSlots;
    SetLastError(state, QARDO_E_TOO_MANY);
    return nullptr;
}

void GiveBackNode(QardoQueryNode* node, void* state) {
    NodeTable* t = NodesOf(state);
    node->id = 0;
    if (!t)
        return;
    if (t->used)
        --t->used;
    auto slot = uint16_t(node - t->nodes);
    if (slot < t->firstFree)
        t->firstFree = slot;
}

void FreeNodeTable(void* state) {
    Db* db = DbOf(state);
    if (!db)
        return;
    NodeTable** anchor = Anchor(db);
    if (!*anchor)
        return;
    for (QardoQueryNode& n : (*anchor)->nodes) {
        if (BlockOfId(n.id) != 0 && n.array)
            QardoFreeRecordArray(n.array);
        if (BlockOfId(n.id) != 0 && n.set)
            QardoFreeRecordArray(n.set);
    }
    delete *anchor;
    *anchor = nullptr;
}

} // namespace qardo

uint16_t QardoNodesInUse(void* state) {
    if (!qardo::DbOf(state))
        return 0;
    qardo::NodeTable* t = qardo::NodesOf(state);
    return t ? t->used : 0;
}
