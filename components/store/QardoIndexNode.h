#pragma once

#include "components/store/QardoIndex.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <string>
#include <vector>

// The stored layout of index headers, nodes and entries, and the index handle. Numbers stay
// big-endian in the cached blocks; every node is checked when it is loaded, so that the code
// above reads only offsets that lie inside its entry area.

struct QardoCollection;

namespace qardo {

// Index header (object kind 2, 94 bytes).
constexpr uint32_t kIxName = 0;
constexpr uint32_t kIxNameSize = 42;
constexpr uint32_t kIxCollation = 42; // memory only
constexpr uint32_t kIxCompare = 46;   // memory only
constexpr uint32_t kIxMarker = 50;
constexpr uint32_t kIxKeyType = 51;
constexpr uint32_t kIxAllKeys = 52;
constexpr uint32_t kIxAllKeysNode = 56; // memory only
constexpr uint32_t kIxTable = 60;       // memory only
constexpr uint32_t kIxRoot = 64;
constexpr uint32_t kIxHeight = 68;
constexpr uint32_t kIxKeys = 72;
constexpr uint32_t kIxNodes = 76;
constexpr uint32_t kIxCached = 80; // memory only
constexpr uint32_t kIxMaxPrefix = 84;
constexpr uint32_t kIxSortOrder = 86;
constexpr uint32_t kIxSortOpen = 90; // memory only
constexpr uint32_t kIxHeaderSize = 94;
// QardoGetIndexName copies this much of the header.
constexpr uint32_t kIxNameCopy = 63;

// Node (object kind 3, 2014 bytes, alone in its block).
constexpr uint32_t kNdBlock = 0;
constexpr uint32_t kNdRight = 4;
constexpr uint32_t kNdParent = 8;
constexpr uint32_t kNdCount = 12;
constexpr uint32_t kNdUsed = 14;
constexpr uint32_t kNdFirst = 16;
constexpr uint32_t kNdLast = 18;
constexpr uint32_t kNdLeaf = 20;
constexpr uint32_t kNdArea = 22;
constexpr uint32_t kNodeSize = 2014;
constexpr uint32_t kAreaSize = kNodeSize - kNdArea; // 1992
constexpr uint16_t kNoEntry = 0x1FFF;
constexpr uint32_t kParentShift = 13;

// Entry fields.
constexpr uint32_t kEnLeft = 0;
constexpr uint32_t kEnCount = 4;
constexpr uint32_t kEnRank = 8;
constexpr uint32_t kEnValue = 12;
constexpr uint32_t kEnPrev = 16;
constexpr uint32_t kEnNext = 18;
constexpr uint32_t kEnKey = 20;
constexpr uint32_t kEntryOverhead = 22;
// Keys whose length + 1 exceeds this are cut to kCutKey characters before they are stored.
constexpr uint32_t kLongestKey = 1970;
constexpr uint32_t kCutKey = 255;
// Deeper trees than this are taken for damage (a loop of child links).
constexpr uint32_t kMaxHeight = 64;

inline uint32_t ParentLink(uint32_t block, uint16_t offset) {
    return (block << kParentShift) | offset;
}
inline uint32_t LinkBlock(uint32_t link) {
    return link >> kParentShift;
}
inline uint16_t LinkOffset(uint32_t link) {
    return uint16_t(link & kNoEntry);
}

// Node and entry fields of a loaded node.
inline uint32_t NodeBlock(const unsigned char* n) {
    return GetBE32(n + kNdBlock);
}
inline uint32_t NodeRight(const unsigned char* n) {
    return GetBE32(n + kNdRight);
}
inline uint32_t NodeParent(const unsigned char* n) {
    return GetBE32(n + kNdParent);
}
inline uint16_t NodeCount(const unsigned char* n) {
    return GetBE16(n + kNdCount);
}
inline uint16_t NodeUsed(const unsigned char* n) {
    return GetBE16(n + kNdUsed);
}
inline uint16_t NodeFirst(const unsigned char* n) {
    return GetBE16(n + kNdFirst);
}
inline uint16_t NodeLast(const unsigned char* n) {
    return GetBE16(n + kNdLast);
}
inline bool NodeIsLeaf(const unsigned char* n) {
    return GetBE16(n + kNdLeaf) != 0;
}
inline unsigned char* EntryAt(unsigned char* n, uint16_t offset) {
    return n + kNdArea + offset;
}
inline const unsigned char* EntryAt(const unsigned char* n, uint16_t offset) {
    return n + kNdArea + offset;
}
inline uint32_t EntryLeft(const unsigned char* e) {
    return GetBE32(e + kEnLeft);
}
inline uint32_t EntryCount(const unsigned char* e) {
    return GetBE32(e + kEnCount);
}
inline uint32_t EntryRankOf(const unsigned char* e) {
    return GetBE32(e + kEnRank);
}
inline uint32_t EntryValue(const unsigned char* e) {
    return GetBE32(e + kEnValue);
}
inline uint16_t EntryPrev(const unsigned char* e) {
    return GetBE16(e + kEnPrev);
}
inline uint16_t EntryNext(const unsigned char* e) {
    return GetBE16(e + kEnNext);
}
inline const char* EntryKeyOf(const unsigned char* e) {
    return reinterpret_cast<const char*>(e + kEnKey);
}
inline bool KeyIsSummary(const char* key) {
    size_t n = std::strlen(key);
    return n && static_cast<unsigned char>(key[n - 1]) == kQardoSummaryMark;
}

// A loaded node pinned in the cache (one pin per call), checked; null with -1010 (damaged) or
// the cache's error in the last error.
unsigned char* PinNode(uint32_t block, void* state);
void UnpinNode(const unsigned char* node, bool dirty, void* state);
// The node that holds a pointer into it.
unsigned char* NodeOf(const void* pointer, void* state);
uint16_t OffsetIn(const unsigned char* node, const unsigned char* entry);
// A new empty node, pinned: null when no block can be had.
unsigned char* NewNode(bool leaf, void* state);

// The offsets of a pinned node's entries in key order, kept beside the cache for the slot that
// holds the node and made again after the slot is loaded or the node is changed. Searches halve
// it instead of walking the chain entry by entry, which finds what the walk finds only while the
// chain rises strictly under the index's collation and compare (text keys): it is checked under
// them whenever they differ from those of its last check. Null when the check fails (keys stored
// under another collation) or no memory can be had: the walk decides then.
const uint16_t* NodeOrder(const unsigned char* node, const QardoIndex* ix);
// Every change to a node's entries or their order says so here first.
void ForgetNodeOrder(unsigned char* node);
// A collation table or compare function was set: every kept order is checked again before use
// (a table changed in place and set again is a new one).
void CollationReplaced(void* state);
// Frees the kept orders when the database closes.
void FreeNodeOrders(void* state);

} // namespace qardo

// The open index: its locked header and what it uses while open.
struct QardoIndex {
    unsigned char* header;
    uint32_t headerId;
    QardoTable* table;
    void* state;
    const unsigned char* collation;
    QardoCompareFn compare;
    QardoQueryNode* allKeys;    // null for an index without the marker
    unsigned char* cached;      // a node kept pinned between calls, or null
    QardoCollection* sortOrder; // open while a sort reads it
    uint8_t keyType;
    bool changed; // keys were added: the header is written back at close whatever the flag
};

namespace qardo {

inline uint32_t IxGet(const QardoIndex* ix, uint32_t field) {
    return GetBE32(ix->header + field);
}
inline void IxSet(QardoIndex* ix, uint32_t field, uint32_t value) {
    PutBE32(ix->header + field, value);
}
inline int16_t Compare(const QardoIndex* ix, const char* a, const char* b,
                       uint16_t n = kQardoNoLimit) {
    return ix->compare(ix->collation, a, b, n);
}
// A whole-key comparison; text keys, the usual kind, are compared inline.
inline int16_t CompareWhole(const QardoIndex* ix, const char* a, const char* b) {
    if (ix->compare == QardoCompareTextN)
        return QardoCompareTextWhole(ix->collation, a, b);
    return ix->compare(ix->collation, a, b, kQardoNoLimit);
}
void DropCached(QardoIndex* ix, bool dirty);
// The entry handle of a node's entry, with one more pin on the node.
QardoIndexEntry* Handle(unsigned char* node, uint16_t offset, void* state);
unsigned char* EntryBytes(QardoIndexEntry* entry);
const unsigned char* EntryBytes(const QardoIndexEntry* entry);
// The entry's records as a node: a single record, the opened list, or null.
QardoQueryNode* EntryRecords(const unsigned char* entry, QardoIndex* ix, void* state);
// Appends every record of an entry to `out`, in increasing order: 0, or what stopped it (the
// list's status, -1024 when its node could not be had for no other cause, -1001 without memory).
int16_t GatherEntryRecords(const unsigned char* entry, QardoIndex* ix, std::vector<uint32_t>& out);
// Where an entry lies: its node's block and its offset.
struct EntryPlace {
    uint32_t block;
    uint16_t offset;
};
// Inserts an entry (before `before` in `node`, or at the node's end when it is kNoEntry),
// splitting nodes as needed: where the new entry lies afterwards, or block 0 on failure.
EntryPlace InsertEntry(QardoIndex* ix, uint32_t nodeBlock, uint16_t before, const char* key,
                       uint32_t count, uint32_t left, uint32_t value, uint32_t rank);
// Where a key that the index lacks goes, from the entry QardoFindInsertPlace found for it
// (given back here): before that entry, or at the end of the cached node when it found none.
// Block 0 when there is neither.
EntryPlace NewKeyPlace(QardoIndex* ix, QardoIndexEntry* found, void* state);
// How many leading characters a summary key shares with the keys it stands for.
inline uint16_t SummaryLength(const QardoIndex* ix, const char* key) {
    size_t n = std::strlen(key);
    if (ix->keyType == QARDO_KEY_TEXT || ix->keyType == QARDO_KEY_TEXT_WIDE)
        return uint16_t(n ? n - 1 : 0);
    auto before = static_cast<unsigned char>(n >= 3 ? key[n - 2] : 0);
    return n >= 3 && before <= kQardoLastMarker ? before : 1;
}

} // namespace qardo
