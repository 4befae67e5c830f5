// Insertion into an index's B-tree: an entry goes behind the used part of its node's entry area
// and is linked into the key order; a full node splits around a median that goes up into the
// parent (a new root when the node was the root). Children's parent links follow every move.
#include "components/store/QardoIndexNode.h"

#include "components/store/QardoNodeTable.h"
#include "components/store/QardoStatus.h"

#include <vector>

using namespace qardo;

namespace {

// One entry lifted out of a node during a split. Its key is copied so the node can be cleared and
// refilled; Size is the bytes it takes in an entry area.
struct Item {
    std::string key;
    uint32_t left, count, value, rank;
    uint32_t Size() const { return kEntryOverhead + uint32_t(key.size()); }
};

// Writes a child node's parent link and marks the node changed; false when the child cannot be
// pinned.
bool SetParentOf(uint32_t child, uint32_t link, void* state) {
    unsigned char* node = PinNode(child, state);
    if (!node)
        return false;
    PutBE32(node + kNdParent, link);
    UnpinNode(node, true, state);
    return true;
}

// Places an entry into a node with room for it: its offset.
uint16_t Place(unsigned char* node, uint16_t before, const char* key, uint32_t length,
               uint32_t left, uint32_t count, uint32_t value, uint32_t rank) {
    // The entry is written at the end of the used area whatever its key; key order lives only in
    // the prev/next offsets, which link it before `before` or behind the last entry. Callers check
    // for room first.
    ForgetNodeOrder(node);
    uint16_t at = NodeUsed(node);
    unsigned char* e = EntryAt(node, at);
    PutBE32(e + kEnLeft, left);
    PutBE32(e + kEnCount, count);
    PutBE32(e + kEnRank, rank);
    PutBE32(e + kEnValue, value);
    uint16_t prev = before == kNoEntry ? NodeLast(node) : EntryPrev(EntryAt(node, before));
    PutBE16(e + kEnPrev, prev);
    PutBE16(e + kEnNext, before);
    if (prev == kNoEntry)
        PutBE16(node + kNdFirst, at);
    else
        PutBE16(EntryAt(node, prev) + kEnNext, at);
    if (before == kNoEntry)
        PutBE16(node + kNdLast, at);
    else
        PutBE16(EntryAt(node, before) + kEnPrev, at);
    std::memcpy(e + kEnKey, key, length);
    e[kEnKey + length] = 0;
    e[kEnKey + length + 1] = 0; // the spare byte
    PutBE16(node + kNdCount, uint16_t(NodeCount(node) + 1));
    PutBE16(node + kNdUsed, uint16_t(at + kEntryOverhead + length));
    return at;
}

// Empties the entry list and area but leaves the parent and right links as they were.
void Clear(unsigned char* node) {
    ForgetNodeOrder(node);
    PutBE16(node + kNdCount, 0);
    PutBE16(node + kNdUsed, 0);
    PutBE16(node + kNdFirst, kNoEntry);
    PutBE16(node + kNdLast, kNoEntry);
}

// Fills a cleared node with items[from, to) in order; children follow. The tracked item's place
// is noted.
bool Fill(unsigned char* node, const std::vector<Item>& items, size_t from, size_t to,
          size_t tracked, EntryPlace* place, void* state) {
    for (size_t i = from; i < to; ++i) {
        const Item& it = items[i];
        uint16_t at = Place(node, kNoEntry, it.key.data(), uint32_t(it.key.size()), it.left,
                            it.count, it.value, it.rank);
        // Each child that moves with an item gets its parent link pointed at the item's new
        // offset.
        if (it.left && !SetParentOf(it.left, ParentLink(NodeBlock(node), at), state))
            return false;
        if (i == tracked)
            *place = {NodeBlock(node), at};
    }
    return true;
}

// The median of a split: both halves must fit; they should both hold entries, and as far as
// that allows, the median is the one at the middle of the old entries.
size_t ChooseMedian(const std::vector<Item>& items, size_t added) {
    // Worked numbers: four old entries with the added one at 0 give k = 5, oldMiddle = 2 and
    // preferred = 3; the added one at 4 gives preferred = 2.
    const size_t k = items.size();
    const size_t oldMiddle = (k - 1) / 2;
    size_t preferred = oldMiddle + (added <= oldMiddle ? 1 : 0);
    // before[i] is the byte size of items[0, i), so fits(m) tests the left half items[0, m) and
    // the right half items[m + 1, k) against kAreaSize.
    std::vector<uint32_t> before(k + 1, 0);
    for (size_t i = 0; i < k; ++i)
        before[i + 1] = before[i] + items[i].Size();
    auto fits = [&](size_t m) {
        return before[m] <= kAreaSize && before[k] - before[m + 1] <= kAreaSize;
    };
    if (k >= 3 && preferred >= 1 && preferred <= k - 2 && fits(preferred))
        return preferred;
    size_t best = k;
    uint32_t bestGap = UINT32_MAX;
    // Otherwise the fitting median with the smallest byte difference between halves wins; with
    // fewer than three items either end may serve. If none fits, the added item is returned.
    for (size_t m = k >= 3 ? 1 : 0; m < (k >= 3 ? k - 1 : k); ++m) {
        if (!fits(m))
            continue;
        uint32_t l = before[m], r = before[k] - before[m + 1];
        uint32_t gap = l > r ? l - r : r - l;
        if (gap < bestGap) {
            best = m;
            bestGap = gap;
        }
    }
    return best < k ? best : added;
}

EntryPlace Split(QardoIndex* ix, unsigned char* node, uint16_t before, Item added) {
    void* state = ix->state;
    EntryPlace place{0, 0};
    std::vector<Item> items;
    items.reserve(NodeCount(node) + 1u);
    size_t addedAt = SIZE_MAX;
    // Items are read in key order along the next links. The added one goes just before the entry
    // at `before`, or at the end when no entry matches.
    for (uint16_t at = NodeFirst(node), i = 0; i < NodeCount(node); ++i) {
        if (at == before)
            addedAt = items.size(), items.push_back(added);
        const unsigned char* e = EntryAt(node, at);
        items.push_back(
            {EntryKeyOf(e), EntryLeft(e), EntryCount(e), EntryValue(e), EntryRankOf(e)});
        at = EntryNext(e);
    }
    if (addedAt == SIZE_MAX)
        addedAt = items.size(), items.push_back(added);
    const size_t m = ChooseMedian(items, addedAt);
    const bool leaf = NodeIsLeaf(node);
    const uint32_t block = NodeBlock(node);

    // A root that splits first gets a new internal root whose right child is this node. The parent
    // link read below therefore already names it, and height and node count each rise by one.
    if (NodeParent(node) == 0) {
        unsigned char* root = NewNode(false, state);
        if (!root)
            return place;
        PutBE32(root + kNdRight, block);
        PutBE32(node + kNdParent, ParentLink(NodeBlock(root), kNoEntry));
        IxSet(ix, kIxRoot, NodeBlock(root));
        IxSet(ix, kIxHeight, IxGet(ix, kIxHeight) + 1);
        IxSet(ix, kIxNodes, IxGet(ix, kIxNodes) + 1);
        UnpinNode(root, true, state);
    }
    unsigned char* sibling = NewNode(leaf, state);
    if (!sibling)
        return place;
    IxSet(ix, kIxNodes, IxGet(ix, kIxNodes) + 1);
    const uint32_t siblingBlock = NodeBlock(sibling);
    const uint32_t link = NodeParent(node);
    const uint32_t oldRight = NodeRight(node);
    PutBE32(sibling + kNdParent, link);

    // The node keeps items[0, m) and the new sibling takes items[m + 1, end); the median goes to
    // neither.
    Clear(node);
    bool ok = Fill(node, items, 0, m, addedAt, &place, state) &&
              Fill(sibling, items, m + 1, items.size(), addedAt, &place, state);
    // In an internal node, the median's left child becomes the node's rightmost child, and the
    // node's old rightmost child passes to the sibling.
    if (ok && !leaf) {
        PutBE32(node + kNdRight, items[m].left);
        PutBE32(sibling + kNdRight, oldRight);
        ok = SetParentOf(items[m].left, ParentLink(block, kNoEntry), state) &&
             SetParentOf(oldRight, ParentLink(siblingBlock, kNoEntry), state);
    }
    UnpinNode(sibling, true, state);
    if (!ok)
        return EntryPlace{0, 0};

    // The sibling takes the node's place in the parent; the median goes in before it.
    const uint32_t parentBlock = LinkBlock(link);
    const uint16_t parentOffset = LinkOffset(link);
    unsigned char* parent = PinNode(parentBlock, state);
    if (!parent)
        return EntryPlace{0, 0};
    // kNoEntry means the node was its parent's rightmost child.
    if (parentOffset == kNoEntry) {
        PutBE32(parent + kNdRight, siblingBlock);
    } else {
        unsigned char* e = EntryAt(parent, parentOffset);
        // A parent entry that does not name this node as its left child means a damaged tree;
        // nothing is changed and QARDO_E_CHECKSUM is set.
        if (EntryLeft(e) != block) {
            UnpinNode(parent, false, state);
            SetLastError(state, QARDO_E_CHECKSUM);
            return EntryPlace{0, 0};
        }
        PutBE32(e + kEnLeft, siblingBlock);
    }
    UnpinNode(parent, true, state);
    if (!SetParentOf(siblingBlock, ParentLink(parentBlock, parentOffset), state))
        return EntryPlace{0, 0};
    const Item& median = items[m];
    // The median goes into the parent before the sibling's slot, with the node as its left child;
    // this may split the parent in turn.
    EntryPlace up = InsertEntry(ix, parentBlock, parentOffset, median.key.c_str(), median.count,
                                block, median.value, median.rank);
    if (!up.block)
        return up;
    // When the added item was the median, its place is in the parent.
    return m == addedAt ? up : place;
}

} // namespace

namespace qardo {

EntryPlace InsertEntry(QardoIndex* ix, uint32_t nodeBlock, uint16_t before, const char* key,
                       uint32_t count, uint32_t left, uint32_t value, uint32_t rank) {
    void* state = ix->state;
    DropCached(ix, true);
    size_t length = std::strlen(key);
    // A key too long for an entry is cut to kCutKey bytes.
    if (length + 1 > kLongestKey)
        length = kCutKey;
    unsigned char* node = PinNode(nodeBlock, state);
    if (!node)
        return EntryPlace{0, 0};
    // A `before` offset with no whole entry inside the used area marks damage, and the node is
    // given back unchanged.
    if (before != kNoEntry && before + kEntryOverhead > NodeUsed(node)) {
        UnpinNode(node, false, state);
        SetLastError(state, QARDO_E_CHECKSUM);
        return EntryPlace{0, 0};
    }
    EntryPlace place{0, 0};
    // The entry fits when the used area plus its overhead and key stays within kAreaSize;
    // otherwise the node splits.
    if (NodeUsed(node) + kEntryOverhead + length <= kAreaSize) {
        uint16_t at = Place(node, before, key, uint32_t(length), left, count, value, rank);
        place = {nodeBlock, at};
        if (left && !SetParentOf(left, ParentLink(nodeBlock, at), state))
            place = EntryPlace{0, 0};
    } else {
        place = Split(ix, node, before, Item{std::string(key, length), left, count, value, rank});
    }
    // The pin taken here is given back on both paths; Split pins the nodes it changes itself.
    UnpinNode(node, true, state);
    return place;
}

// With an entry found, the new key goes before it and the handle is released. With none, it goes
// at the end of the node in ix->cached. {0, 0} means no place is known.
EntryPlace NewKeyPlace(QardoIndex* ix, QardoIndexEntry* found, void* state) {
    if (found) {
        unsigned char* node = NodeOf(found, state);
        EntryPlace place{NodeBlock(node), OffsetIn(node, EntryBytes(found))};
        QardoReleaseEntry(ix, found, 0, state);
        return place;
    }
    if (ix->cached)
        return EntryPlace{NodeBlock(ix->cached), kNoEntry};
    return EntryPlace{0, 0};
}

} // namespace qardo

unsigned char* QardoNewIndexNode(uint32_t* block, void* state) {
    unsigned char* node = NewNode(true, state);
    if (node && block)
        *block = NodeBlock(node);
    return node;
}

QardoIndexEntry* QardoInsertEntry(QardoIndex* index, unsigned char** node, QardoIndexEntry* before,
                                  void* state, const char* key, uint32_t count, uint32_t left,
                                  uint32_t*, const uint32_t* value, uint32_t) {
    if (!index || !node || !*node || !key)
        return nullptr;
    unsigned char* n = *node;
    // `before` must lie in *node; otherwise null is returned and nothing changes.
    uint16_t at = before ? OffsetIn(n, EntryBytes(before)) : kNoEntry;
    if (before && NodeOf(before, state) != n)
        return nullptr;
    index->changed = true;
    EntryPlace place =
        InsertEntry(index, NodeBlock(n), at, key, count, left, value ? *value : 0, kQardoNoRecord);
    if (!place.block)
        return nullptr;
    // After a split the entry may sit in another node, so the node that holds it is pinned afresh
    // and handed back through *node.
    unsigned char* holder = PinNode(place.block, state);
    if (!holder)
        return nullptr;
    QardoIndexEntry* entry = Handle(holder, place.offset, state);
    *node = holder;
    return entry;
}
