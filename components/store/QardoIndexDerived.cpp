// What an index derives from its keys: ranks, summary entries for prefix groups, and the
// sort-order collection with the sorts of query nodes that read it.
#include "components/store/QardoIndexNode.h"

#include "components/store/QardoBlock.h"
#include "components/store/QardoCollection.h"
#include "components/store/QardoNodeTable.h"
#include "components/store/QardoObject.h"
#include "components/store/QardoStatus.h"

#include <algorithm>
#include <vector>

using namespace qardo;

namespace {

// Groups with more entries and records than this get a summary entry.
constexpr uint32_t kSummaryThreshold = 9;
constexpr uint32_t kMaxSortRecords = 1000000;

// Text keys keep their first `length` bytes and then the mark. Other key types keep the group's
// whole first key, then length as one byte, then the mark. Example: length 3 and group key "apple"
// give "app" followed by the mark.
std::string SummaryKey(const QardoIndex* ix, const std::string& first, uint16_t length) {
    if (ix->keyType == QARDO_KEY_TEXT || ix->keyType == QARDO_KEY_TEXT_WIDE)
        return first.substr(0, length) + char(kQardoSummaryMark);
    return first + char(length) + char(kQardoSummaryMark);
}

// Inserts a summary entry with a new list of the records: 0 or a status.
int16_t InsertSummary(QardoIndex* ix, const std::string& key, const std::vector<uint32_t>& records,
                      uint32_t tableRecords) {
    void* state = ix->state;
    uint32_t listId = 0;
    QardoQueryNode* list = QardoCreateRecordList(&listId, 0, ix->table, state);
    if (!list)
        return QARDO_E_TOO_MANY;
    int16_t rc = 0;
    // The caller passes records sorted ascending, so the first number at or past the table's
    // record count ends the copy for every number after it.
    for (uint32_t r : records) {
        if (r >= tableRecords)
            break;
        if ((rc = QardoAppendRecord(r, list, state)) != 0)
            break;
    }
    uint32_t appended = list->count;
    QardoFreeNode(list, state);
    if (rc)
        return rc;
    uint8_t prefix = 0, exact = 0;
    QardoIndexEntry* at = QardoFindInsertPlace(ix, key.c_str(), &prefix, &exact, state);
    if (exact) {
        QardoReleaseEntry(ix, at, 0, state);
        return 0; // made by an earlier build
    }
    const EntryPlace where = NewKeyPlace(ix, at, state);
    if (!where.block)
        return QARDO_E_NO_ENTRY;
    // A summary of one record names it directly, like any entry.
    uint32_t value = appended == 1 ? records.front() : listId;
    EntryPlace place =
        InsertEntry(ix, where.block, where.offset, key.c_str(), appended, 0, value, kQardoNoRecord);
    if (!place.block)
        return QARDO_E_NO_ENTRY;
    // The header's key count rises by one for the summary.
    IxSet(ix, kIxKeys, IxGet(ix, kIxKeys) + 1);
    ix->changed = true;
    return 0;
}

// Builds the summaries of one prefix length.
int16_t BuildLength(QardoIndex* ix, uint16_t length, uint32_t tableRecords) {
    void* state = ix->state;
    QardoIndexEntry* e = QardoFirstEntry(ix, state);
    std::string groupKey;
    uint32_t groupEntries = 0;
    std::vector<uint32_t> records;
    // A summary is made only when the group has more than nine entries and, after sorting and
    // removing duplicates, more than nine distinct records. The group is reset either way.
    auto endGroup = [&](const char* ending) -> int16_t {
        if (groupEntries > kSummaryThreshold) {
            std::sort(records.begin(), records.end());
            records.erase(std::unique(records.begin(), records.end()), records.end());
            if (records.size() > kSummaryThreshold) {
                std::string resume = ending ? ending : "";
                // The held entry is given back before inserting, since the insert may split and
                // rewrite the node it sits in.
                if (e)
                    QardoReleaseEntry(ix, e, 0, state);
                e = nullptr;
                int16_t rc =
                    InsertSummary(ix, SummaryKey(ix, groupKey, length), records, tableRecords);
                if (rc)
                    return rc;
                // The walk goes on at the entry that ended the group, found again.
                if (ending) {
                    uint8_t p = 0, x = 0;
                    e = QardoFindEntry(ix, resume.c_str(), &p, &x, state);
                }
            }
        }
        groupEntries = 0;
        records.clear();
        groupKey.clear();
        return 0;
    };
    while (e) {
        std::string key = QardoEntryKey(e);
        if (key.size() < length) {
            e = QardoNextEntry(ix, e, 0, state);
            continue;
        }
        // Compare over the first `length` bytes decides membership in the group; a differing entry
        // closes the current group before it starts a new one.
        if (groupEntries && Compare(ix, key.c_str(), groupKey.c_str(), length) != 0) {
            if (int16_t rc = endGroup(key.c_str())) {
                if (e)
                    QardoReleaseEntry(ix, e, 0, state);
                return rc;
            }
            // After a summary insert, the walk resumes at the first entry not below the ending
            // key. That entry may be null, and key is reread because the entry found may differ.
            if (!e)
                break;
            key = QardoEntryKey(e);
        }
        if (!groupEntries)
            groupKey = key;
        ++groupEntries;
        if (int16_t rc = GatherEntryRecords(EntryBytes(e), ix, records)) {
            QardoReleaseEntry(ix, e, 0, state);
            return rc;
        }
        // Lengths are built from the longest down, so longer summaries already exist here.
        // Skipping the entries a summary covers keeps them out of groupEntries, while the
        // summary's own records stand for them.
        if (KeyIsSummary(key.c_str())) {
            // The entries a summary covers are counted in it.
            uint16_t covered = SummaryLength(ix, key.c_str());
            e = QardoNextEntry(ix, e, 0, state);
            while (e && Compare(ix, QardoEntryKey(e), key.c_str(), covered) == 0)
                e = QardoNextEntry(ix, e, 0, state);
        } else {
            e = QardoNextEntry(ix, e, 0, state);
        }
    }
    return endGroup(nullptr);
}

// One sort is remembered for the whole process: the node whose array was built, the header of its
// index and the direction last applied. A build for another node replaces it.
struct SortMemory {
    const QardoQueryNode* node = nullptr;
    uint32_t index = 0;
    bool descending = false;
};
SortMemory g_sort;

void Order(QardoRecordArray* a, bool ascending) {
    auto* begin = a->data;
    auto* end = a->data + a->count;
    if (ascending)
        std::stable_sort(begin, end,
                         [](const auto& x, const auto& y) { return x.value < y.value; });
    else
        std::stable_sort(begin, end,
                         [](const auto& x, const auto& y) { return x.value > y.value; });
    // Stable sorts keep records with equal values in cursor order, and position restarts at 0.
    a->position = 0;
}

int16_t Build(QardoQueryNode* node, QardoIndex* ix, void* state) {
    uint32_t sortId = IxGet(ix, kIxSortOrder);
    if (!sortId)
        return QARDO_E_QUERY;
    // The old array is freed first, so a node with fewer than two records is left with none.
    if (node->array) {
        QardoFreeRecordArray(node->array);
        node->array = nullptr;
    }
    uint32_t count = QardoCountRecords(node, state);
    if (count < 2)
        return 0;
    if (count >= kMaxSortRecords)
        return QARDO_E_MEMORY;
    QardoRecordArray* array = QardoNewRecordArray(count);
    if (!array)
        return QARDO_E_NO_STATE;
    QardoCollection* order = QardoOpenCollection(sortId, state);
    if (!order) {
        QardoFreeRecordArray(array);
        return QARDO_E_CHECKSUM;
    }
    uint32_t n = 0;
    for (uint32_t r = QardoFirstRecord(node, state); r != kQardoNoRecord && n < count;
         r = QardoNextRecord(node, state)) {
        uint32_t value = 0;
        if (unsigned char* element = QardoGetElement(order, r, state)) {
            value = GetBE32(element);
            QardoReleaseElement(element, 0, state);
        }
        // A record's value is its 4-byte big-endian element in the sort-order collection. A
        // missing element or kQardoNoRecord sorts as 0, alongside the record placed at 0.
        array->data[n++] = {r, value == kQardoNoRecord ? 0 : value};
    }
    QardoGetLastError(state); // the cursor's end
    QardoCloseCollection(order, 0, state);
    array->count = n;
    Order(array, true);
    node->array = array;
    g_sort = {node, ix->headerId, false};
    return 0;
}

// A node counts as remembered only while it still has its array and matches both the node and the
// index header recorded in g_sort.
bool Remembered(const QardoQueryNode* node, const QardoIndex* ix) {
    return node->array && g_sort.node == node && g_sort.index == ix->headerId;
}

} // namespace

uint32_t QardoNumberRanks(QardoIndex* index, void* state) {
    if (!index)
        return 0;
    // Ranks rise by one per plain entry in key order. QardoNextEntry gets dirty = 1 because the
    // ranks are written in place.
    uint32_t next = 0;
    for (QardoIndexEntry* e = QardoFirstEntry(index, state); e;
         e = QardoNextEntry(index, e, 1, state)) {
        unsigned char* bytes = EntryBytes(e);
        // A summary gets next minus the step, wrapping into the flag bits. With next = 5 its rank
        // is 0xF0000005, which carries kQardoRankFlags and the number of the next plain entry.
        if (std::strchr(EntryKeyOf(bytes), kQardoSummaryMark))
            PutBE32(bytes + kEnRank, next - kQardoSummaryRankStep);
        else
            PutBE32(bytes + kEnRank, next++);
    }
    index->changed = true;
    return next;
}

int16_t QardoBuildSummaries(QardoIndex* index, void* state) {
    if (!index || !index->allKeys)
        return 0;
    if (IxGet(index, kIxKeys) <= kSummaryThreshold)
        return 0;
    uint32_t tableRecords = QardoGetRecordCount(index->table, state);
    // Lengths run from the longest prefix down to 1, so each pass sees the summaries the longer
    // passes made. A pass ending with QARDO_E_END still lets the rest run.
    for (uint16_t length = GetBE16(index->header + kIxMaxPrefix); length >= 1; --length) {
        int16_t rc = BuildLength(index, length, tableRecords);
        if (rc && rc != QARDO_E_END)
            return rc;
    }
    return 0;
}

int16_t QardoBuildSortOrder(QardoIndex* index, QardoTable* table, void* state) {
    if (!index || !table)
        return QARDO_E_NULL;
    uint32_t id = 0;
    int16_t rc = QardoFindSpace(&id, 28, kKindSortOrder, 0, state);
    if (rc)
        return rc;
    QardoCollection* order = QardoCreateCollection(id, 4, kKindSortOrder, 1, state);
    if (!order)
        return QARDO_E_MEMORY;
    uint32_t records = QardoGetRecordCount(table, state);
    // The collection gets one 4-byte element per table record. Each starts as kQardoNoRecord,
    // marking a record that no key reaches.
    for (uint32_t i = 0; i < records; ++i) {
        uint32_t at = 0;
        unsigned char* element = QardoAppendElement(order, &at, state);
        if (!element) {
            QardoCloseCollection(order, 1, state);
            return QARDO_E_MEMORY;
        }
        PutBE32(element, kQardoNoRecord);
        QardoReleaseElement(element, 1, state);
    }
    uint32_t position = 0;
    // Positions are handed out in key order. A record under several keys keeps the position of the
    // last one visited, and entries whose records cannot be gathered are skipped.
    for (QardoIndexEntry* e = QardoFirstEntry(index, state); e;
         e = QardoNextEntry(index, e, 0, state)) {
        std::vector<uint32_t> keyRecords;
        if (GatherEntryRecords(EntryBytes(e), index, keyRecords) != 0)
            continue;
        for (uint32_t r : keyRecords) {
            unsigned char* element = r < records ? QardoGetElement(order, r, state) : nullptr;
            if (!element)
                continue;
            PutBE32(element, position++);
            QardoReleaseElement(element, 1, state);
        }
    }
    QardoCloseCollection(order, 1, state);
    // The collection id is stored only once the collection is filled; an earlier failure leaves
    // the header unchanged.
    IxSet(index, kIxSortOrder, id);
    index->changed = true;
    return 0;
}

int16_t QardoBuildSortArray(QardoQueryNode* node, QardoIndex* index, void* state) {
    if (!node || !index)
        return QARDO_E_NULL;
    if (!IxGet(index, kIxSortOrder))
        return QARDO_E_QUERY;
    // Repeated calls for the remembered node flip the direction: the build sorts ascending, the
    // next call descending, the one after ascending again.
    if (Remembered(node, index)) {
        g_sort.descending = !g_sort.descending;
        Order(node->array, !g_sort.descending);
        return 0;
    }
    return Build(node, index, state);
}

int16_t QardoSortNode(QardoQueryNode* node, uint8_t ascending, QardoIndex* index, void* state) {
    if (!node || !index)
        return QARDO_E_NULL;
    if (!node->array && QardoCountRecords(node, state) < 2)
        return 0;
    // Unlike QardoBuildSortArray, the caller sets the direction here, and a rebuild happens only
    // for a node that is not remembered. A build that leaves no array means fewer than two
    // records.
    if (!Remembered(node, index)) {
        if (int16_t rc = Build(node, index, state))
            return rc;
        if (!node->array)
            return 0;
    }
    g_sort.descending = !ascending;
    Order(node->array, ascending != 0);
    return 0;
}
