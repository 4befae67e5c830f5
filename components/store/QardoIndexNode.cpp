// Loading, checking and making index nodes.
#include "components/store/QardoIndexNode.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoNodeTable.h"
#include "components/store/QardoObject.h"
#include "components/store/QardoStatus.h"

#include <memory>
#include <new>

namespace qardo {

namespace {

// A memory-only byte of the block header (cleared whenever the block is read from the file):
// set once the node in the block has been checked.
constexpr uint32_t kHdrNodeChecked = 28;
// Another memory-only byte: set while the slot's kept order matches the node.
constexpr uint32_t kHdrOrderKept = 29;
constexpr uint16_t kMaxEntries = kAreaSize / kEntryOverhead;

constexpr uint32_t kUnchecked = 0;

// The kept order of one cache slot, and under which collation and compare it was last checked.
struct KeptOrder {
    const unsigned char* collation;
    QardoCompareFn compare;
    uint32_t generation; // kUnchecked until it is checked
    bool sorted;         // the chain is strictly increasing under them
    uint16_t offsets[kMaxEntries];
};

// The kept orders of every slot, and a count that every replaced collation or compare raises.
struct KeptOrders {
    uint32_t generation = kUnchecked + 1;
    std::unique_ptr<KeptOrder[]> slots; // one per slot of the state buffer
};

// Where in the state buffer the address of the kept orders lies: in slot 3, reserved for the
// query-node table, behind that table's address.
KeptOrders** OrdersAnchor(Db* db) {
    return reinterpret_cast<KeptOrders**>(SlotImage(db, 3) + kHeaderSize + sizeof(void*));
}

KeptOrders* NewKeptOrders(uint16_t slots) {
    std::unique_ptr<KeptOrders> orders(new (std::nothrow) KeptOrders);
    if (!orders)
        return nullptr;
    orders->slots.reset(new (std::nothrow) KeptOrder[slots]());
    return orders->slots ? orders.release() : nullptr;
}

// Halving a node's entries finds the entry the walk finds (the first one not below the key)
// only where "not below the key" holds for no entry before it and for every entry after it:
// the chain must rise strictly, and the comparison must be a true order. The text compare is
// one unless a character weighs what the end of a key weighs: with "x" weighing so, "ab"
// equals "abx" and "abxa" while "abx" comes before "abxa".
bool HalvingAnswersAsTheWalk(const unsigned char* node, const uint16_t* offsets,
                             const QardoIndex* ix) {
    if (ix->compare != QardoCompareTextN)
        return false;
    for (unsigned c = 1; c < 256; ++c)
        if (ix->collation[c] == ix->collation[0])
            return false;
    for (uint16_t i = 1; i < NodeCount(node); ++i)
        if (CompareWhole(ix, EntryKeyOf(EntryAt(node, offsets[i - 1])),
                         EntryKeyOf(EntryAt(node, offsets[i]))) >= 0)
            return false;
    return true;
}

unsigned char* ImageOf(unsigned char* node) {
    return node - 2 - kHeaderSize;
}

// True when every offset of the node stays inside its entry area, its key order chain visits
// exactly `count` entries, and every key is terminated inside its entry.
bool NodeSane(const unsigned char* n, uint32_t block) {
    uint16_t count = NodeCount(n), used = NodeUsed(n);
    uint16_t leaf = GetBE16(n + kNdLeaf);
    if (NodeBlock(n) != block || count > kMaxEntries || used > kAreaSize || leaf > 1)
        return false;
    if (!leaf && NodeRight(n) == 0)
        return false;
    uint16_t prev = kNoEntry, at = NodeFirst(n);
    for (uint16_t i = 0; i < count; ++i) {
        if (at == kNoEntry || uint32_t(at) + kEntryOverhead > used)
            return false;
        const unsigned char* e = EntryAt(n, at);
        const void* end = std::memchr(e + kEnKey, 0, used - at - kEnKey);
        if (!end || static_cast<const unsigned char*>(end) + 2 > n + kNdArea + used)
            return false;
        if (EntryPrev(e) != prev || (!leaf && EntryLeft(e) == 0))
            return false;
        prev = at;
        at = EntryNext(e);
    }
    return at == kNoEntry && NodeLast(n) == prev;
}

} // namespace

unsigned char* PinNode(uint32_t block, void* state) {
    Db* db = DbOf(state);
    if (!db)
        return nullptr;
    if (block == 0) {
        db->lastError = QARDO_E_CHECKSUM;
        return nullptr;
    }
    uint16_t s = QardoGetBlock(state, block);
    if (!s)
        return nullptr;
    unsigned char* image = SlotImage(db, s);
    unsigned char* node = Data(image) + 2;
    if (!image[kHdrNodeChecked]) {
        if (image[kHdrKind] != kKindIndexNode || (GetBE16(Data(image)) & 0x7FFF) != kNodeSize ||
            !NodeSane(node, block)) {
            db->lastError = QARDO_E_CHECKSUM;
            return nullptr;
        }
        image[kHdrNodeChecked] = 1;
    }
    QardoPinBlock(node, state);
    return node;
}

void UnpinNode(const unsigned char* node, bool dirty, void* state) {
    if (node)
        QardoUnpinBlock(node, dirty ? 1 : 0, state);
}

unsigned char* NodeOf(const void* pointer, void* state) {
    uint16_t s = QardoSlotOf(state, pointer);
    return s ? Data(SlotImage(DbOf(state), s)) + 2 : nullptr;
}

const uint16_t* NodeOrder(const unsigned char* node, const QardoIndex* ix) {
    Db* db = DbOf(ix->state);
    const uint16_t slot = db ? SlotHolding(db, node) : 0;
    if (!slot)
        return nullptr;
    KeptOrders** anchor = OrdersAnchor(db);
    if (!*anchor && !(*anchor = NewKeptOrders(db->totalSlots)))
        return nullptr;
    KeptOrder& kept = (*anchor)->slots[slot];
    unsigned char* image = SlotImage(db, slot);
    if (!image[kHdrOrderKept]) {
        // PinNode checked the chain: it visits exactly the node's count of entries.
        uint16_t at = NodeFirst(node);
        for (uint16_t i = 0; i < NodeCount(node); ++i) {
            kept.offsets[i] = at;
            at = EntryNext(EntryAt(node, at));
        }
        kept.generation = kUnchecked;
        image[kHdrOrderKept] = 1;
    }
    // The stored order need not follow the collation in use: keys added under another one, or
    // one replaced since. Checked again whenever either differs from the last check.
    const uint32_t generation = (*anchor)->generation;
    if (kept.generation != generation || kept.collation != ix->collation ||
        kept.compare != ix->compare) {
        kept.sorted = HalvingAnswersAsTheWalk(node, kept.offsets, ix);
        kept.collation = ix->collation;
        kept.compare = ix->compare;
        kept.generation = generation;
    }
    return kept.sorted ? kept.offsets : nullptr;
}

void ForgetNodeOrder(unsigned char* node) {
    ImageOf(node)[kHdrOrderKept] = 0;
}

void CollationReplaced(void* state) {
    if (Db* db = DbOf(state))
        if (KeptOrders* orders = *OrdersAnchor(db))
            if (++orders->generation == kUnchecked)
                ++orders->generation;
}

void FreeNodeOrders(void* state) {
    if (Db* db = DbOf(state)) {
        KeptOrders** anchor = OrdersAnchor(db);
        delete *anchor;
        *anchor = nullptr;
    }
}

uint16_t OffsetIn(const unsigned char* node, const unsigned char* entry) {
    return uint16_t(entry - node - kNdArea);
}

unsigned char* NewNode(bool leaf, void* state) {
    uint32_t id = 0;
    if (QardoFindSpace(&id, kNodeSize, kKindIndexNode, 1, state) != 0)
        return nullptr;
    unsigned char* node = QardoAllocObject(id, kNodeSize, kKindIndexNode, state);
    if (!node)
        return nullptr;
    uint32_t block = BlockOfId(id);
    PutBE32(node + kNdBlock, block);
    PutBE16(node + kNdFirst, kNoEntry);
    PutBE16(node + kNdLast, kNoEntry);
    PutBE16(node + kNdLeaf, leaf ? 1 : 0);
    // Nodes are held by pins, not by object locks.
    QardoPinBlock(node, state);
    QardoReleaseObject(node, 1, state);
    ImageOf(node)[kHdrNodeChecked] = 1;
    ForgetNodeOrder(node);
    return node;
}

} // namespace qardo
