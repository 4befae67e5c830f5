#pragma once

#include "components/store/QardoCollation.h"
#include "components/store/QardoQuery.h"

#include <cstdint>

// Indexes of the record store's tables: B-trees of keys in volume objects (a 94-byte header and
// 2014-byte nodes, one per block), each entry naming the records that carry its key (one record
// number, or a record list). Keys are NUL-terminated 8-bit strings ordered by the index's compare
// function and collation table (QardoCollation.h).
//
// Ownership: an open index (QardoIndex*) keeps its header locked until QardoCloseIndex. An entry
// handle keeps its node loaded until it is given back with QardoReleaseEntry (or passed to
// QardoNextEntry). Query nodes handed out are the caller's, freed with QardoFreeNode.
// Failure: null results leave the cause in QardoGetLastError; a damaged node, list or header
// gives -1010 and is never read past its block. Changes reach the volume through the block cache
// and its journal.

struct QardoIndex;
struct QardoIndexEntry;

// Marker of an index that keeps an all-keys list and summary entries.
constexpr unsigned char kQardoIndexMarker = '!';
// A summary key ends with this byte.
constexpr unsigned char kQardoSummaryMark = 0x01;
// Ranks of summary entries, and of entries not yet numbered, carry these top bits.
constexpr uint32_t kQardoRankFlags = 0xF0000000;
constexpr uint32_t kQardoSummaryRankStep = 0x10000000;
// More matching entries than this end a search with -1024.
constexpr uint32_t kQardoMaxMatches = 1000;

// Maintenance.
QardoIndex* QardoCreateIndex(QardoTable* table, const char* name, uint8_t keyType, uint16_t* number,
                             uint16_t maxPrefix, void* state);
QardoIndex* QardoOpenIndex(QardoTable* table, uint16_t number, void* state);
QardoIndex* QardoRedefineIndex(QardoTable* table, const char* name, uint8_t keyType,
                               uint16_t number, uint16_t maxPrefix, void* state);
// With `write`, ranks are renumbered and the header written back.
int16_t QardoCloseIndex(QardoIndex* index, uint8_t write, void* state);
// Records must come in increasing order per key and overall: 0; -1021 for a record below the
// index's highest one; -1020 when no entry can be made; -1024 when no node slot is free.
int16_t QardoAddKey(QardoIndex* index, const char* key, uint32_t record, void* state);
int16_t QardoAddIndexKey(QardoIndex* index, const char* key, uint32_t record, void* state);
uint32_t QardoNumberRanks(QardoIndex* index, void* state);
int16_t QardoBuildSummaries(QardoIndex* index, void* state);
int16_t QardoBuildSortOrder(QardoIndex* index, QardoTable* table, void* state);
// A new empty leaf node, pinned (give it back with QardoUnpinBlock), its block in `block`; null
// when no block can be had. The index's node count is the caller's to keep.
unsigned char* QardoNewIndexNode(uint32_t* block, void* state);
// Inserts an entry into `*node` (a pinned node of the index) before `before` (null: at the end),
// splitting nodes as needed; `*node` is replaced by the node that holds the new entry, with a
// pin of its own for the caller (the pin on the node passed in stays the caller's as well). The
// entry's rank is unnumbered; the key count is the caller's to keep. The new entry, held, or null.
// `leftLink` and `unused` are accepted for callers of the old form and ignored: the left child's
// parent link is always set here.
QardoIndexEntry* QardoInsertEntry(QardoIndex* index, unsigned char** node, QardoIndexEntry* before,
                                  void* state, const char* key, uint32_t count, uint32_t left,
                                  uint32_t* leftLink, const uint32_t* value, uint32_t unused);

// Navigation: entry handles, or null.
QardoIndexEntry* QardoFirstEntry(QardoIndex* index, void* state);
QardoIndexEntry* QardoLastEntry(QardoIndex* index, void* state);
QardoIndexEntry* QardoNextEntry(QardoIndex* index, QardoIndexEntry* entry, uint8_t dirty,
                                void* state);
// The first entry whose key is not below `key`; exact: equal; prefix: the entry's key begins
// with the search key (under the compare function).
QardoIndexEntry* QardoFindEntry(QardoIndex* index, const char* key, uint8_t* prefix, uint8_t* exact,
                                void* state);
// As QardoFindEntry, but null where the key belongs behind the last entry of its leaf.
QardoIndexEntry* QardoFindInsertPlace(QardoIndex* index, const char* key, uint8_t* prefix,
                                      uint8_t* exact, void* state);
QardoIndexEntry* QardoEntryByRank(QardoIndex* index, uint32_t rank, void* state);
void QardoReleaseEntry(QardoIndex* index, QardoIndexEntry* entry, uint8_t dirty, void* state);
// Visits every entry below node `block` in key order; `visit` may be null.
void QardoWalkTree(QardoIndex* index, uint32_t block, void* state,
                   void (*visit)(QardoIndexEntry* entry, void* context) = nullptr,
                   void* context = nullptr);

// Accessors.
uint32_t QardoEntryRecordCount(const QardoIndexEntry* entry);
uint32_t QardoEntryRank(const QardoIndexEntry* entry);
bool QardoIsSummaryEntry(const QardoIndexEntry* entry);
const char* QardoEntryKey(const QardoIndexEntry* entry);
QardoQueryNode* QardoOpenEntryRecords(const QardoIndexEntry* entry, QardoIndex* index, void* state);
QardoQueryNode* QardoOpenIndexRecords(QardoIndex* index, void* state);
int16_t QardoGetIndexName(const QardoIndex* index, char* buffer);
int16_t QardoGetIndexNameAt(QardoTable* table, uint16_t number, char* buffer, void* state);
uint32_t QardoGetIndexStats(QardoIndex* index, uint32_t* keys, uint16_t* height, uint32_t* bytes,
                            void* state);
void QardoRankOfKey(QardoIndex* index, const char* key, uint32_t* rank, uint8_t* prefix,
                    uint8_t* exact, void* state);
uint8_t QardoIndexKeyType(const QardoIndex* index);
uint32_t QardoIndexRoot(const QardoIndex* index);

// Replacements of the collation table or compare function, remembered per database and index
// until the database closes (at most 50; beyond that they hold for the open index only).
int16_t QardoSetIndexCollation(QardoIndex* index, const unsigned char* table, void* state);
int16_t QardoSetIndexCompare(QardoIndex* index, QardoCompareFn compare, void* state);
int16_t QardoApplyIndexOverrides(QardoIndex* index, void* state);

// Searches; each opens and closes index `number` itself. The answer is the caller's.
QardoQueryNode* QardoSearchKey(QardoTable* table, const char* key, uint16_t number, uint8_t prefix,
                               void* state);
QardoQueryNode* QardoSearchRange(QardoTable* table, const char* lower, const char* upper,
                                 uint8_t inclusive, uint16_t number, void* state);
QardoQueryNode* QardoSearchPattern(QardoTable* table, const char* pattern, uint16_t number,
                                   uint16_t errors, void* state);
