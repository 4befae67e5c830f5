// Loading, checking and making index nodes.
#include "components/store/QardoIndexNode.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoDb.h"
#include "components/store/QardoNodeTable.h"
#include "components/store/QardoObject.h"
#include "components/store/QardoStatus.h"

namespace qardo {

namespace {

// A memory-only byte of the block header (cleared whenever the block is read from the file):
// set once the node in the block has been checked.
constexpr uint32_t kHdrNodeChecked = 28;
constexpr uint16_t kMaxEntries = kAreaSize / kEntryOverhead;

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
    (node - 2 - kHeaderSize)[kHdrNodeChecked] = 1;
    return node;
}

} // namespace qardo
