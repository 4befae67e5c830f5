// Searches by key, prefix, range and pattern. Each opens its index, gathers the records of the
// matching entries under OR nodes and closes the index again; summary entries answer whole
// prefix groups at once.
#include "components/store/QardoIndexNode.h"

#include "components/store/QardoLockRoom.h"
#include "components/store/QardoNodeTable.h"
#include "components/store/QardoStatus.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

using namespace qardo;

namespace {

constexpr size_t kMaxSearchText = 255;

// Sorts record numbers gathered in key order, which follow no order of their own: byte by byte
// from the lowest (a radix sort), with no comparisons whose outcome the processor could not
// foresee; a byte that all share takes no pass. False when no memory can be had.
bool SortRecords(std::vector<uint32_t>& records) {
    const size_t n = records.size();
    if (n < 2)
        return true;
    std::vector<uint32_t> scratch;
    try {
        scratch.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t* from = records.data();
    uint32_t* to = scratch.data();
    for (unsigned shift = 0; shift < 32; shift += 8) {
        size_t start[257] = {};
        for (size_t i = 0; i < n; ++i)
            ++start[((from[i] >> shift) & 0xFF) + 1];
        if (std::find(start + 1, start + 257, n) != start + 257)
            continue;
        for (unsigned b = 1; b < 257; ++b)
            start[b] += start[b - 1];
        for (size_t i = 0; i < n; ++i)
            to[start[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != records.data())
        std::copy(from, from + n, records.data());
    return true;
}

// What a record list kept open in an answer holds until the answer is freed, at worst: its
// header's object lock and cache slot from the start, its current page's while it is read; and
// two node slots, its own and the OR node that joins it.
constexpr uint32_t kPerOpenList = 2;
// Cache slots and object locks an answer leaves free for the search's own walk and for the
// caller's reads beside the answer.
constexpr uint32_t kAnswerReserve = 4;

// The answer being gathered. Entries of one record (most of them) are gathered in one set node;
// the record lists of the others are joined by OR nodes that own their operands, built as a
// balanced tree (pairs of equal depth are joined as they come) so that walking the answer costs
// a few steps per run, not one per entry. Lists stay open only while the database can hold
// them all locked while the answer is read; the records of further lists are read at once into
// the set. Fails as a whole with -1024 (too many matches), -1001 (no memory) or the status that
// stopped a list's reading.
struct Answer {
    Answer(QardoIndex* index, void* db, bool limit) : ix(index), state(db), limited(limit) {}
    QardoIndex* ix;
    void* state;
    bool limited;
    struct Part {
        QardoQueryNode* node;
        uint32_t level;
    };
    std::vector<Part> parts;
    std::vector<uint32_t> singles;
    uint32_t matches = 0;
    uint32_t openLists = 0;
    std::optional<LockRoom> room; // measured when the first list is met
    bool failed = false;
    int16_t cause = QARDO_E_TOO_MANY;

    bool Add(const QardoIndexEntry* entry) {
        if (limited && ++matches > kQardoMaxMatches)
            return Fail();
        const uint32_t count = QardoEntryRecordCount(entry);
        if (count == 0)
            return true;
        if (count == 1) {
            try {
                singles.push_back(EntryValue(EntryBytes(entry)));
            } catch (const std::bad_alloc&) {
                cause = QARDO_E_MEMORY;
                return Fail();
            }
            return true;
        }
        if (!RoomForOneMoreList()) {
            if (const int16_t rc = GatherEntryRecords(EntryBytes(entry), ix, singles)) {
                cause = rc;
                return Fail();
            }
            return true;
        }
        QardoQueryNode* records = QardoOpenEntryRecords(entry, ix, state);
        if (!records) {
            int16_t why = QardoGetLastError(state); // a damaged list says so
            if (why && why != QARDO_E_TOO_MANY)
                cause = why;
            return Fail();
        }
        ++openLists;
        parts.push_back({records, 0});
        while (parts.size() >= 2 && parts[parts.size() - 2].level == parts.back().level)
            if (!JoinLastTwo())
                return false;
        return true;
    }
    // Counted against the room there was when the first list was met: the lists kept open so far
    // and one more, with what each holds at worst, the set node, and the reserve.
    bool RoomForOneMoreList() {
        if (!room)
            room = FreeLockRoom(state);
        const uint32_t held = kPerOpenList * (openLists + 1);
        return held + kAnswerReserve <= room->slots && held + kAnswerReserve <= room->objects &&
               held + 1 <= room->nodes;
    }
    bool JoinLastTwo() {
        Part right = parts.back();
        parts.pop_back();
        Part& left = parts.back();
        QardoQueryNode* joined =
            QardoNewOperatorNode(left.node, right.node, QARDO_NODE_OR, 1, state);
        if (!joined) {
            QardoFreeNode(right.node, state);
            return Fail();
        }
        left = {joined, left.level + 1};
        return true;
    }
    bool Fail() {
        for (Part& p : parts)
            QardoFreeNode(p.node, state);
        parts.clear();
        singles.clear();
        failed = true;
        return false;
    }
    // The single records as one node: a single-record node for one, else a set node.
    void AddSingles() {
        if (failed || singles.empty())
            return;
        if (!SortRecords(singles)) {
            cause = QARDO_E_MEMORY;
            Fail();
            return;
        }
        singles.erase(std::unique(singles.begin(), singles.end()), singles.end());
        QardoQueryNode* node =
            singles.size() == 1
                ? QardoNewSingleNode(singles.front(), ix->table, state)
                : QardoNewSetNode(singles.data(), uint32_t(singles.size()), ix->table, state);
        if (!node) {
            if (int16_t why = QardoGetLastError(state))
                cause = why;
            Fail();
            return;
        }
        singles.clear();
        parts.push_back({node, 0});
    }
    QardoQueryNode* Finish() {
        AddSingles();
        while (!failed && parts.size() >= 2)
            JoinLastTwo();
        QardoCloseIndex(ix, 0, state);
        if (failed) {
            SetLastError(state, cause);
            return nullptr;
        }
        return parts.empty() ? nullptr : parts.front().node;
    }
};

std::string Copy(const char* text) {
    return std::string(text, strnlen(text, kMaxSearchText));
}

// The entry after a summary entry and every entry it covers.
QardoIndexEntry* PastSummary(QardoIndex* ix, QardoIndexEntry* e, void* state) {
    std::string summary = QardoEntryKey(e);
    uint16_t covered = SummaryLength(ix, summary.c_str());
    e = QardoNextEntry(ix, e, 0, state);
    while (e && Compare(ix, QardoEntryKey(e), summary.c_str(), covered) == 0)
        e = QardoNextEntry(ix, e, 0, state);
    return e;
}

bool CoversPrefix(const QardoIndex* ix, const char* key, const std::string& prefix) {
    return std::strlen(key) >= prefix.size() &&
           Compare(ix, key, prefix.c_str(), uint16_t(prefix.size())) == 0;
}

} // namespace

QardoQueryNode* QardoSearchKey(QardoTable* table, const char* key, uint16_t number, uint8_t prefix,
                               void* state) {
    if (!key || !key[0])
        return nullptr;
    std::string text = Copy(key);
    QardoIndex* ix = QardoOpenIndex(table, number, state);
    if (!ix)
        return nullptr;
    Answer answer(ix, state, true);
    uint8_t startsWith = 0, exact = 0;
    QardoIndexEntry* e = nullptr;
    bool wholeSummary = false;
    if (prefix) {
        // The summary entry of exactly this prefix answers at once.
        std::string summary = text + char(kQardoSummaryMark);
        e = QardoFindEntry(ix, summary.c_str(), &startsWith, &exact, state);
        wholeSummary = e && exact && QardoIsSummaryEntry(e);
        if (!wholeSummary) {
            QardoReleaseEntry(ix, e, 0, state);
            e = QardoFindEntry(ix, text.c_str(), &startsWith, &exact, state);
        }
    } else {
        e = QardoFindEntry(ix, text.c_str(), &startsWith, &exact, state);
    }
    if (!prefix) {
        // One entry at most: a single record answers at once, a list as in every answer.
        if (e && exact && QardoEntryRecordCount(e) == 1) {
            QardoQueryNode* single = QardoOpenEntryRecords(e, ix, state);
            QardoReleaseEntry(ix, e, 0, state);
            QardoCloseIndex(ix, 0, state);
            return single; // null: no node slot, the cause in the last error
        }
        if (e && exact)
            answer.Add(e);
        QardoReleaseEntry(ix, e, 0, state);
        return answer.Finish();
    }
    if (!e || !CoversPrefix(ix, QardoEntryKey(e), text)) {
        QardoReleaseEntry(ix, e, 0, state);
        return answer.Finish();
    }
    if (!answer.Add(e) || wholeSummary) {
        QardoReleaseEntry(ix, e, 0, state);
        return answer.Finish();
    }
    for (;;) {
        e = QardoIsSummaryEntry(e) ? PastSummary(ix, e, state) : QardoNextEntry(ix, e, 0, state);
        if (!e || !CoversPrefix(ix, QardoEntryKey(e), text))
            break;
        if (!answer.Add(e))
            break;
    }
    QardoReleaseEntry(ix, e, 0, state);
    return answer.Finish();
}

QardoQueryNode* QardoSearchRange(QardoTable* table, const char* lower, const char* upper,
                                 uint8_t inclusive, uint16_t number, void* state) {
    bool lowerOpen = !lower || lower[0] == '*';
    bool upperOpen = !upper || upper[0] == '*';
    if ((lowerOpen && upperOpen) || (lower && !lower[0]) || (upper && !upper[0]))
        return nullptr;
    std::string low = lowerOpen ? std::string() : Copy(lower);
    std::string high = upperOpen ? std::string() : Copy(upper);
    QardoIndex* ix = QardoOpenIndex(table, number, state);
    if (!ix)
        return nullptr;
    // An upper bound with "*" bounds by its text before the "*".
    uint16_t highLength = kQardoNoLimit;
    if (!upperOpen) {
        size_t star = high.find('*');
        if (star != std::string::npos) {
            high.resize(star);
            highLength = uint16_t(star);
        }
    }
    // Bounds in the wrong order are exchanged, judged by what the upper bound bounds.
    if (!lowerOpen && !upperOpen && Compare(ix, low.c_str(), high.c_str(), highLength) > 0) {
        std::swap(low, high);
        highLength = kQardoNoLimit;
    }
    Answer answer(ix, state, true);
    uint8_t p = 0, x = 0;
    QardoIndexEntry* e =
        lowerOpen ? QardoFirstEntry(ix, state) : QardoFindEntry(ix, low.c_str(), &p, &x, state);
    while (e && QardoIsSummaryEntry(e))
        e = QardoNextEntry(ix, e, 0, state);
    if (e && !inclusive && !lowerOpen && Compare(ix, QardoEntryKey(e), low.c_str()) == 0) {
        e = QardoNextEntry(ix, e, 0, state);
        while (e && QardoIsSummaryEntry(e))
            e = QardoNextEntry(ix, e, 0, state);
    }
    auto within = [&](const char* key) {
        if (upperOpen)
            return true;
        int16_t c = highLength == kQardoNoLimit ? CompareWhole(ix, key, high.c_str())
                                                : Compare(ix, key, high.c_str(), highLength);
        return inclusive ? c <= 0 : c < 0;
    };
    while (e && within(QardoEntryKey(e))) {
        if (QardoIsSummaryEntry(e)) {
            std::string key = QardoEntryKey(e);
            uint16_t covered = SummaryLength(ix, key.c_str());
            // A group that may reach past the bound is taken entry by entry.
            if (!upperOpen && Compare(ix, key.c_str(), high.c_str(), covered) == 0) {
                e = QardoNextEntry(ix, e, 0, state);
                continue;
            }
            if (!answer.Add(e))
                break;
            e = PastSummary(ix, e, state);
            continue;
        }
        if (!answer.Add(e))
            break;
        e = QardoNextEntry(ix, e, 0, state);
    }
    QardoReleaseEntry(ix, e, 0, state);
    return answer.Finish();
}

QardoQueryNode* QardoSearchPattern(QardoTable* table, const char* pattern, uint16_t number,
                                   uint16_t errors, void* state) {
    if (!pattern || !pattern[0])
        return nullptr;
    std::string text = Copy(pattern);
    size_t wild = text.find_first_of("*?");
    if (wild == std::string::npos)
        return QardoSearchKey(table, text.c_str(), number, 0, state);
    std::string literal = text.substr(0, wild);
    if (wild == text.size() - 1 && text[wild] == '*' && !literal.empty())
        return QardoSearchKey(table, literal.c_str(), number, 1, state);
    QardoIndex* ix = QardoOpenIndex(table, number, state);
    if (!ix)
        return nullptr;
    Answer answer(ix, state, !literal.empty());
    uint8_t p = 0, x = 0;
    QardoIndexEntry* e = literal.empty() ? QardoFirstEntry(ix, state)
                                         : QardoFindEntry(ix, literal.c_str(), &p, &x, state);
    while (e) {
        const char* key = QardoEntryKey(e);
        if (!literal.empty() && std::strncmp(key, literal.c_str(), literal.size()) != 0)
            break;
        // Summary entries and keys not yet numbered are passed over.
        if ((QardoEntryRank(e) & kQardoRankFlags) != kQardoRankFlags &&
            QardoMatchApprox(key, text.c_str(), errors) <= errors && !answer.Add(e))
            break;
        if (QardoCheckCancel(nullptr, nullptr, nullptr) != 0)
            break;
        e = QardoNextEntry(ix, e, 0, state);
    }
    QardoReleaseEntry(ix, e, 0, state);
    return answer.Finish();
}
