// Navigation over an index's B-tree: find, insert place, first, last, in-order successor, entry
// by rank and a walk of a subtree. Every step down checks that the child's parent link points
// back, every step up that the parent names the child, so a damaged tree ends a walk (null with
// -1010) instead of looping.
#include "components/store/QardoIndexNode.h"

#include "components/store/QardoCache.h"
#include "components/store/QardoNodeTable.h"
#include "components/store/QardoStatus.h"

#include <bit>
#include <cstddef>
#include <cstring>

using namespace qardo;

namespace {

QardoIndexEntry* Damaged(void* state) {
    SetLastError(state, QARDO_E_CHECKSUM);
    return nullptr;
}

// True when `offset` is one of the node's entries.
bool IsEntryOffset(const unsigned char* node, uint16_t offset) {
    uint16_t at = NodeFirst(node);
    for (uint16_t i = 0; i < NodeCount(node) && at != kNoEntry; ++i) {
        if (at == offset)
            return true;
        at = EntryNext(EntryAt(node, at));
    }
    return false;
}

// The child below an entry (kNoEntry: the rightmost child), pinned and checked to link back.
unsigned char* Child(const unsigned char* node, uint16_t offset, void* state) {
    uint32_t block = offset == kNoEntry ? NodeRight(node) : EntryLeft(EntryAt(node, offset));
    unsigned char* child = PinNode(block, state);
    if (!child)
        return nullptr;
    if (NodeParent(child) != ParentLink(NodeBlock(node), offset)) {
        UnpinNode(child, false, state);
        SetLastError(state, QARDO_E_CHECKSUM);
        return nullptr;
    }
    return child;
}

struct Candidate {
    uint32_t block = 0;
    uint16_t offset = kNoEntry;
};

QardoIndexEntry* HandleAt(Candidate c, void* state) {
    if (!c.block)
        return nullptr;
    unsigned char* node = PinNode(c.block, state);
    if (!node)
        return nullptr;
    QardoIndexEntry* h = Handle(node, c.offset, state);
    UnpinNode(node, false, state);
    return h;
}

// From a pinned node (given up here) down to the leftmost entry below it; an empty leaf leaves
// the answer to `candidate`, the nearest entry above whose left subtree was entered.
QardoIndexEntry* Leftmost(unsigned char* node, Candidate candidate, void* state) {
    for (uint32_t depth = 0; !NodeIsLeaf(node); ++depth) {
        uint16_t first = NodeFirst(node);
        if (first != kNoEntry)
            candidate = {NodeBlock(node), first};
        unsigned char* child = depth < kMaxHeight ? Child(node, first, state) : nullptr;
        UnpinNode(node, false, state);
        if (!child)
            return Damaged(state);
        node = child;
    }
    QardoIndexEntry* h = nullptr;
    if (NodeCount(node)) {
        h = Handle(node, NodeFirst(node), state);
        UnpinNode(node, false, state);
        return h;
    }
    UnpinNode(node, false, state);
    return candidate.block ? HandleAt(candidate, state) : nullptr;
}

// The first entry above a node (given up here) whose left subtree holds it: climbing by parent
// links; null at the root.
QardoIndexEntry* Climb(unsigned char* node, void* state) {
    for (uint32_t steps = 0; steps <= kMaxHeight; ++steps) {
        uint32_t link = NodeParent(node), block = NodeBlock(node);
        UnpinNode(node, false, state);
        if (link == 0)
            return nullptr;
        unsigned char* parent = PinNode(LinkBlock(link), state);
        if (!parent)
            return nullptr;
        uint16_t offset = LinkOffset(link);
        bool linked = offset == kNoEntry ? NodeRight(parent) == block
                                         : IsEntryOffset(parent, offset) &&
                                               EntryLeft(EntryAt(parent, offset)) == block;
        if (!linked) {
            UnpinNode(parent, false, state);
            return Damaged(state);
        }
        if (offset != kNoEntry) {
            QardoIndexEntry* h = Handle(parent, offset, state);
            UnpinNode(parent, false, state);
            return h;
        }
        node = parent;
    }
    return Damaged(state);
}

// The search key of a text index with eight zero bytes behind its end, so that it can be read
// eight bytes at a time; the keys of a node can be read so up to the node's end.
class TextSearchKey {
public:
    TextSearchKey(const QardoIndex* ix, const char* key)
        : m_table(ix->compare == QardoCompareTextN ? ix->collation : nullptr) {
        const size_t length = std::strlen(key);
        if (std::endian::native != std::endian::little || !m_table ||
            length >= sizeof m_bytes - kWord) {
            m_table = nullptr;
            return;
        }
        std::memcpy(m_bytes, key, length);
        std::memset(m_bytes + length, 0, kWord + 1);
    }
    // Whether the key is compared here; else the index's own compare function decides.
    bool Usable() const { return m_table != nullptr; }

    // As QardoCompareTextN without a limit. Eight bytes are compared at once and only the first
    // byte that differs is weighed: the byte-by-byte loop ends at a different place for every
    // entry, a branch the processor cannot learn, and a search compares dozens of entries.
    int16_t Compare(const char* entryKey, const unsigned char* nodeEnd) const {
        const auto* a = reinterpret_cast<const unsigned char*>(m_bytes);
        const auto* b = reinterpret_cast<const unsigned char*>(entryKey);
        while (nodeEnd - b >= kWord) {
            uint64_t wa, wb;
            std::memcpy(&wa, a, kWord);
            std::memcpy(&wb, b, kWord);
            const uint64_t zeroA = ZeroBytes(wa);
            const uint64_t differ = wa ^ wb;
            if (!differ) {
                if (zeroA)
                    return 0; // both ended alike
                a += kWord;
                b += kWord;
                continue;
            }
            const int at = FirstByte(differ);
            if (zeroA && FirstByte(zeroA) < at)
                return 0; // both ended before the first difference
            const unsigned char ca = a[at], cb = b[at];
            if (const int d = int16_t(m_table[ca] - m_table[cb]))
                return int16_t(d < 0 ? -1 : 1);
            if (ca == 0 || cb == 0)
                return 0;
            a += at + 1;
            b += at + 1;
        }
        return QardoCompareTextWhole(m_table, reinterpret_cast<const char*>(a),
                                     reinterpret_cast<const char*>(b));
    }

private:
    static constexpr std::ptrdiff_t kWord = 8;
    // The high bit of the lowest zero byte is set (bytes above it may be marked falsely).
    static uint64_t ZeroBytes(uint64_t w) {
        return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
    }
    // The first byte in memory order with a bit set in `bits` (words are read little-endian).
    static int FirstByte(uint64_t bits) { return std::countr_zero(bits) / 8; }

    const unsigned char* m_table;
    char m_bytes[kCutKey + 1 + kWord];
};

bool StartsWith(const QardoIndex* ix, const char* entryKey, const char* key) {
    size_t n = std::strlen(key);
    return std::strlen(entryKey) > n && n < kQardoNoLimit &&
           Compare(ix, entryKey, key, uint16_t(n)) == 0;
}

QardoIndexEntry* Locate(QardoIndex* ix, const char* key, uint8_t* prefix, uint8_t* exact,
                        bool insert, void* state) {
    if (prefix)
        *prefix = 0;
    if (exact)
        *exact = 0;
    if (!ix || !key)
        return nullptr;
    DropCached(ix, false);
    unsigned char* node = PinNode(IxGet(ix, kIxRoot), state);
    if (!node)
        return nullptr;
    const TextSearchKey text(ix, key);
    Candidate candidate;
    for (uint32_t depth = 0;; ++depth) {
        if (int16_t rc = QardoCheckCancel(nullptr, nullptr, nullptr)) {
            UnpinNode(node, false, state);
            SetLastError(state, rc);
            return nullptr;
        }
        // The first entry not below the key: halving the kept order where it rises under the
        // index's collation, else walking the chain.
        uint16_t down = kNoEntry;
        int16_t found = 1;
        const uint16_t* order = text.Usable() ? NodeOrder(node, ix) : nullptr;
        if (order) {
            uint16_t low = 0, high = NodeCount(node);
            while (low < high && found != 0) {
                const uint16_t middle = uint16_t((low + high) / 2);
                found = text.Compare(EntryKeyOf(EntryAt(node, order[middle])), node + kNodeSize);
                if (found > 0)
                    low = uint16_t(middle + 1);
                else
                    high = middle;
            }
            if (found == 0)
                down = order[high];
            else if (low < NodeCount(node)) {
                down = order[low];
                found = -1;
            }
        } else {
            uint16_t at = NodeFirst(node);
            for (uint16_t i = 0; i < NodeCount(node); ++i) {
                const unsigned char* e = EntryAt(node, at);
                found = text.Usable() ? text.Compare(EntryKeyOf(e), node + kNodeSize)
                                      : Compare(ix, key, EntryKeyOf(e));
                if (found <= 0) {
                    down = at;
                    break;
                }
                at = EntryNext(e);
            }
        }
        if (found == 0) {
            if (prefix)
                *prefix = 1;
            if (exact)
                *exact = 1;
            QardoIndexEntry* h = Handle(node, down, state);
            UnpinNode(node, false, state);
            return h;
        }
        const bool below = found < 0;
        if (below && NodeIsLeaf(node)) {
            if (prefix)
                *prefix = StartsWith(ix, EntryKeyOf(EntryAt(node, down)), key) ? 1 : 0;
            QardoIndexEntry* h = Handle(node, down, state);
            UnpinNode(node, false, state);
            return h;
        }
        if (NodeIsLeaf(node)) {
            // Behind every key of this leaf.
            if (insert || !candidate.block) {
                ix->cached = node; // keeps its pin
                return nullptr;
            }
            UnpinNode(node, false, state);
            QardoIndexEntry* h = HandleAt(candidate, state);
            if (h && prefix)
                *prefix = StartsWith(ix, EntryKeyOf(EntryBytes(h)), key) ? 1 : 0;
            return h;
        }
        if (below)
            candidate = {NodeBlock(node), down};
        unsigned char* child = depth < kMaxHeight ? Child(node, down, state) : nullptr;
        UnpinNode(node, false, state);
        if (!child)
            return Damaged(state);
        node = child;
    }
}

} // namespace

namespace qardo {

QardoIndexEntry* Handle(unsigned char* node, uint16_t offset, void* state) {
    QardoPinBlock(node, state);
    return reinterpret_cast<QardoIndexEntry*>(EntryAt(node, offset));
}

unsigned char* EntryBytes(QardoIndexEntry* entry) {
    return reinterpret_cast<unsigned char*>(entry);
}

const unsigned char* EntryBytes(const QardoIndexEntry* entry) {
    return reinterpret_cast<const unsigned char*>(entry);
}

void DropCached(QardoIndex* ix, bool dirty) {
    if (ix->cached)
        UnpinNode(ix->cached, dirty, ix->state);
    ix->cached = nullptr;
}

} // namespace qardo

QardoIndexEntry* QardoFindEntry(QardoIndex* index, const char* key, uint8_t* prefix, uint8_t* exact,
                                void* state) {
    return Locate(index, key, prefix, exact, false, state);
}

QardoIndexEntry* QardoFindInsertPlace(QardoIndex* index, const char* key, uint8_t* prefix,
                                      uint8_t* exact, void* state) {
    return Locate(index, key, prefix, exact, true, state);
}

QardoIndexEntry* QardoFirstEntry(QardoIndex* index, void* state) {
    if (!index)
        return nullptr;
    unsigned char* root = PinNode(IxGet(index, kIxRoot), state);
    return root ? Leftmost(root, Candidate{}, state) : nullptr;
}

QardoIndexEntry* QardoLastEntry(QardoIndex* index, void* state) {
    if (!index)
        return nullptr;
    unsigned char* node = PinNode(IxGet(index, kIxRoot), state);
    if (!node)
        return nullptr;
    Candidate candidate;
    for (uint32_t depth = 0; !NodeIsLeaf(node); ++depth) {
        if (NodeCount(node))
            candidate = {NodeBlock(node), NodeLast(node)};
        unsigned char* child = depth < kMaxHeight ? Child(node, kNoEntry, state) : nullptr;
        UnpinNode(node, false, state);
        if (!child)
            return Damaged(state);
        node = child;
    }
    if (NodeCount(node)) {
        QardoIndexEntry* h = Handle(node, NodeLast(node), state);
        UnpinNode(node, false, state);
        return h;
    }
    UnpinNode(node, false, state);
    return HandleAt(candidate, state);
}

QardoIndexEntry* QardoNextEntry(QardoIndex* index, QardoIndexEntry* entry, uint8_t dirty,
                                void* state) {
    if (!index || !entry)
        return nullptr;
    unsigned char* node = NodeOf(entry, state);
    if (!node)
        return Damaged(state);
    const unsigned char* e = EntryBytes(entry);
    uint16_t next = EntryNext(e);
    QardoPinBlock(node, state); // the walk holds the node while the handle goes
    QardoReleaseEntry(index, entry, dirty, state);
    if (NodeIsLeaf(node)) {
        if (next != kNoEntry) {
            QardoIndexEntry* h = Handle(node, next, state);
            UnpinNode(node, false, state);
            return h;
        }
        return Climb(node, state);
    }
    // An inner node: the successor is the leftmost entry of the subtree that follows.
    Candidate candidate;
    if (next != kNoEntry)
        candidate = {NodeBlock(node), next};
    unsigned char* child = Child(node, next, state);
    if (!child) {
        UnpinNode(node, false, state);
        return Damaged(state);
    }
    if (candidate.block) {
        UnpinNode(node, false, state);
        return Leftmost(child, candidate, state);
    }
    // Below the rightmost child: when its leftmost leaf is empty, the answer lies above.
    QardoIndexEntry* h = Leftmost(child, Candidate{}, state);
    if (h) {
        UnpinNode(node, false, state);
        return h;
    }
    return Climb(node, state);
}

void QardoReleaseEntry(QardoIndex*, QardoIndexEntry* entry, uint8_t dirty, void* state) {
    if (entry)
        QardoUnpinBlock(entry, dirty, state);
}

QardoIndexEntry* QardoEntryByRank(QardoIndex* index, uint32_t rank, void* state) {
    if (!index)
        return nullptr;
    unsigned char* node = PinNode(IxGet(index, kIxRoot), state);
    for (uint32_t depth = 0; node; ++depth) {
        uint16_t at = NodeFirst(node), down = kNoEntry;
        for (uint16_t i = 0; i < NodeCount(node); ++i) {
            const unsigned char* e = EntryAt(node, at);
            uint32_t r = EntryRankOf(e);
            bool summary = KeyIsSummary(EntryKeyOf(e));
            if (!summary && r == rank) {
                QardoIndexEntry* h = Handle(node, at, state);
                UnpinNode(node, false, state);
                return h;
            }
            if ((summary ? r & ~kQardoRankFlags : r) > rank) {
                down = at;
                break;
            }
            at = EntryNext(e);
        }
        if (NodeIsLeaf(node) || depth >= kMaxHeight) {
            UnpinNode(node, false, state);
            return nullptr;
        }
        unsigned char* child = Child(node, down, state);
        UnpinNode(node, false, state);
        node = child;
    }
    return nullptr;
}

namespace {

void Walk(QardoIndex* ix, uint32_t block, uint32_t depth, void* state,
          void (*visit)(QardoIndexEntry*, void*), void* context) {
    unsigned char* node = PinNode(block, state);
    if (!node)
        return;
    bool leaf = NodeIsLeaf(node);
    uint16_t at = NodeFirst(node);
    for (uint16_t i = 0; i < NodeCount(node); ++i) {
        const unsigned char* e = EntryAt(node, at);
        if (!leaf && depth < kMaxHeight)
            Walk(ix, EntryLeft(e), depth + 1, state, visit, context);
        if (visit)
            visit(reinterpret_cast<QardoIndexEntry*>(const_cast<unsigned char*>(e)), context);
        at = EntryNext(e);
    }
    if (!leaf && depth < kMaxHeight)
        Walk(ix, NodeRight(node), depth + 1, state, visit, context);
    UnpinNode(node, false, state);
}

} // namespace

void QardoWalkTree(QardoIndex* index, uint32_t block, void* state,
                   void (*visit)(QardoIndexEntry*, void*), void* context) {
    if (index)
        Walk(index, block, 0, state, visit, context);
}
