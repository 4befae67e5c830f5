/*
 * Builds an in-memory copy of an index and answers key, prefix, range and pattern searches from
 * it. The constructor opens the index only for its key type and root. Read then walks the tree in
 * order, so m_entries and m_records come out in key order, while m_nodes keeps each node's entry
 * positions and child blocks. Find descends m_nodes to a starting position. Each search then steps
 * forward through m_entries, taking or skipping summary keys (those ending in byte 1), and Gather
 * joins the records of the matches, sorted and without duplicates.
 */
#include "IndexWalk.h"

#include <algorithm>
#include <cstring>

namespace storetest {

namespace {

constexpr size_t kLongestSearchText = 255;
constexpr uint32_t kMostMatches = 1000;
constexpr uint32_t kRankFlags = 0xF0000000;

// Search texts are cut at the first NUL or after 255 bytes.
std::string Copy(const char* text) {
    return std::string(text, strnlen(text, kLongestSearchText));
}

// The records of the matching entries, joined; more than 1000 entries end it with -1024 where
// the search counts them.
struct Gather {
    Gather(const std::vector<RecordSet>& all, bool limit) : records(&all), limited(limit) {}
    const std::vector<RecordSet>* records;
    bool limited;
    uint32_t matches = 0;
    RecordSet out;
    int16_t status = 0;
    bool Add(size_t at) {
        // Only a limited gather counts matches. The 1001st match clears everything collected and
        // returns false, so the caller stops.
        if (limited && ++matches > kMostMatches) {
            status = QARDO_E_TOO_MANY;
            out.clear();
            return false;
        }
        out.insert(out.end(), (*records)[at].begin(), (*records)[at].end());
        return true;
    }
    IndexWalk::Answer Result() {
        // Entries can share records, so the joined list is sorted and duplicates are removed.
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return {status, std::move(out)};
    }
};

} // namespace

IndexWalk::IndexWalk(void* db, QardoTable* table, uint16_t number, QardoCompareFn compare,
                     const unsigned char* collation)
    : m_compare(compare), m_collation(collation) {
    QardoIndex* ix = QardoOpenIndex(table, number, db);
    if (!ix)
        return;
    m_keyType = QardoIndexKeyType(ix);
    m_root = QardoIndexRoot(ix);
    QardoCloseIndex(ix, 0, db);
    // Read runs only after the index opened; otherwise m_ok stays false.
    m_ok = Read(db, table, m_root, 0);
}

bool IndexWalk::Read(void* db, QardoTable* table, uint32_t block, uint32_t depth) {
    const NodeCopy n = ReadNode(db, block);
    if (!n.ok || depth > 64)
        return false;
    Node node;
    node.leaf = n.leaf;
    node.right = n.right;
    for (const NodeCopy::Entry& e : n.entries) {
        // Each left subtree is read before its entry, so an entry's position in m_entries is the
        // number of keys read so far. A root whose first left leaf holds 3 keys therefore puts its
        // first entry at position 3.
        if (!n.leaf && !Read(db, table, e.left, depth + 1))
            return false;
        node.entries.emplace_back(m_entries.size(), e.left);
        RecordSet records;
        // With count 1 the record number itself sits in value. With more records, value names a
        // record list that is read through. Count 0 gives no records.
        if (e.count == 1) {
            records.push_back(e.value);
        } else if (e.count > 1) {
            QardoQueryNode* list = QardoOpenRecordList(e.value, table, db);
            if (!list)
                return false;
            records = RecordsOf(list, db);
            QardoFreeNode(list, db);
        }
        m_entries.push_back({e.key, e.rank});
        m_records.push_back(std::move(records));
    }
    if (!n.leaf && !Read(db, table, n.right, depth + 1))
        return false;
    // A node is stored under its block only after its whole subtree read successfully.
    m_nodes.emplace(block, std::move(node));
    return true;
}

int IndexWalk::Compare(const std::string& a, const std::string& b, uint16_t n) const {
    return m_compare(m_collation, a.c_str(), b.c_str(), n);
}

// From the root down, each node's entries in chain order: an equal key is the answer; the
// first greater one is, in a leaf, else its left subtree is searched; behind every entry of an
// inner node the rightmost subtree is, and behind every entry of a leaf the entry that follows
// the leaf in key order.
size_t IndexWalk::Find(const std::string& key, bool* exact) const {
    *exact = false;
    // The result is the position of the first entry not below the key, or kNone when every key is
    // below it.
    auto node = m_nodes.find(m_root);
    for (uint32_t depth = 0; node != m_nodes.end() && depth <= 64; ++depth) {
        const Node& n = node->second;
        uint32_t down = n.right;
        bool below = false;
        for (const auto& [at, left] : n.entries) {
            const int c = Compare(key, m_entries[at].key);
            if (c == 0) {
                *exact = true;
                return at;
            }
            if (c < 0) {
                if (n.leaf)
                    return at;
                down = left;
                below = true;
                break;
            }
        }
        if (n.leaf) {
            if (below || n.entries.empty())
                return kNone;
            // Positions follow in-order, so the entry after a leaf's last entry is its in-order
            // successor. For example, a leaf ending at position 7 yields 8, unless 8 is past the
            // last entry.
            const size_t next = n.entries.back().first + 1;
            return next < m_entries.size() ? next : kNone;
        }
        node = m_nodes.find(down);
    }
    return kNone;
}

bool IndexWalk::Covers(size_t at, const std::string& prefix) const {
    const std::string& key = m_entries[at].key;
    // Only the prefix's length is compared, using the index's collation.
    return key.size() >= prefix.size() && Compare(key, prefix, uint16_t(prefix.size())) == 0;
}

bool IndexWalk::IsSummary(size_t at) const {
    const std::string& key = m_entries[at].key;
    // A summary key ends in byte 1.
    return !key.empty() && key.back() == '\x01';
}

uint16_t IndexWalk::Covered(const std::string& summary) const {
    const size_t n = summary.size();
    // For text keys, a summary covers everything but its trailing byte, so "ab" followed by byte 1
    // covers 2. For other key types, the byte before the trailing one gives the length when it is
    // at most kQardoLastMarker, and 1 otherwise.
    if (m_keyType == QARDO_KEY_TEXT || m_keyType == QARDO_KEY_TEXT_WIDE)
        return uint16_t(n - 1);
    const auto before = static_cast<unsigned char>(n >= 3 ? summary[n - 2] : 0);
    return n >= 3 && before <= kQardoLastMarker ? before : 1;
}

size_t IndexWalk::PastSummary(size_t at) const {
    const std::string& summary = m_entries[at].key;
    const uint16_t covered = Covered(summary);
    size_t next = at + 1;
    // Skips the entries that equal the summary over its covered length. With a text summary for
    // "ab" at position 4, where 5 and 6 begin "ab" and 7 begins "ac", the result is 7.
    while (next < m_entries.size() && Compare(m_entries[next].key, summary, covered) == 0)
        ++next;
    return next < m_entries.size() ? next : kNone;
}

IndexWalk::Answer IndexWalk::Key(const std::string& key, bool prefix) const {
    if (key.empty())
        return {};
    const std::string text = Copy(key.c_str());
    Gather found(m_records, true);
    bool exact = false, whole = false;
    size_t at = kNone;
    // A prefix search first looks for the summary key: the text followed by byte 1. If that key
    // exists exactly, its records stand for the whole group, and only it is taken.
    if (prefix) {
        at = Find(text + '\x01', &exact);
        whole = at != kNone && exact && IsSummary(at);
    }
    if (!whole)
        at = Find(text, &exact);
    if (!prefix) {
        if (at != kNone && exact)
            found.Add(at);
        return found.Result();
    }
    // Otherwise the search starts at the first key not below the text. It continues while keys
    // begin with the text, taking any summary met and skipping the keys that summary covers.
    if (at == kNone || !Covers(at, text) || !found.Add(at) || whole)
        return found.Result();
    for (;;) {
        at = IsSummary(at) ? PastSummary(at) : at + 1 < m_entries.size() ? at + 1 : kNone;
        if (at == kNone || !Covers(at, text) || !found.Add(at))
            break;
    }
    return found.Result();
}

IndexWalk::Answer IndexWalk::Range(const char* lower, const char* upper, bool inclusive) const {
    // A null bound or one starting with '*' is open. Two open bounds, or an empty bound, give no
    // answer.
    const bool lowerOpen = !lower || lower[0] == '*';
    const bool upperOpen = !upper || upper[0] == '*';
    if ((lowerOpen && upperOpen) || (lower && !lower[0]) || (upper && !upper[0]))
        return {};
    std::string low = lowerOpen ? std::string() : Copy(lower);
    std::string high = upperOpen ? std::string() : Copy(upper);
    uint16_t highLength = 0xFFFF;
    // A star in the upper bound cuts it there, and only that many characters are compared. For
    // example, with "ab*" inclusive, every key beginning "ab" lies within.
    if (!upperOpen && high.find('*') != std::string::npos) {
        high.resize(high.find('*'));
        highLength = uint16_t(high.size());
    }
    // Reversed bounds are swapped. The cut length is dropped, since high is now the former lower
    // bound.
    if (!lowerOpen && !upperOpen && Compare(low, high, highLength) > 0) {
        std::swap(low, high);
        highLength = 0xFFFF;
    }
    Gather found(m_records, true);
    bool exact = false;
    size_t at = lowerOpen ? (m_entries.empty() ? kNone : 0) : Find(low, &exact);
    auto next = [&](size_t from) { return from + 1 < m_entries.size() ? from + 1 : kNone; };
    // Summary keys at the start point are passed over, as are summaries after an equal key that is
    // skipped.
    while (at != kNone && IsSummary(at))
        at = next(at);
    // An exclusive lower bound skips a key equal to it.
    if (at != kNone && !inclusive && !lowerOpen && Compare(m_entries[at].key, low) == 0) {
        at = next(at);
        while (at != kNone && IsSummary(at))
            at = next(at);
    }
    auto within = [&](const std::string& key) {
        if (upperOpen)
            return true;
        const int c = Compare(key, high, highLength);
        return inclusive ? c <= 0 : c < 0;
    };
    while (at != kNone && within(m_entries[at].key)) {
        if (IsSummary(at)) {
            // A group that may reach past the bound is taken entry by entry.
            const std::string& key = m_entries[at].key;
            if (!upperOpen && Compare(key, high, Covered(key)) == 0) {
                at = next(at);
                continue;
            }
            if (!found.Add(at))
                break;
            at = PastSummary(at);
            continue;
        }
        if (!found.Add(at))
            break;
        at = next(at);
    }
    return found.Result();
}

IndexWalk::Answer IndexWalk::Pattern(const std::string& pattern, uint16_t errors) const {
    if (pattern.empty())
        return {};
    const std::string text = Copy(pattern.c_str());
    const size_t wild = text.find_first_of("*?");
    if (wild == std::string::npos)
        return Key(text, false);
    const std::string literal = text.substr(0, wild);
    if (wild == text.size() - 1 && text[wild] == '*' && !literal.empty())
        return Key(literal, true);
    // Only a pattern with a literal lead is limited to 1000 matches. A pattern that starts with a
    // wildcard scans every key without a limit.
    Gather found(m_records, !literal.empty());
    bool exact = false;
    size_t at = literal.empty() ? (m_entries.empty() ? kNone : 0) : Find(literal, &exact);
    for (; at != kNone && at < m_entries.size(); ++at) {
        const Entry& e = m_entries[at];
        // This compare is byte by byte, not by collation. The scan ends at the first key that does
        // not begin with the literal.
        if (e.key.compare(0, literal.size(), literal) != 0)
            break;
        // Entries whose rank has all four top bits set are left out. The rest match when they
        // differ from the pattern by at most errors.
        if ((e.rank & kRankFlags) != kRankFlags &&
            QardoMatchApprox(e.key.c_str(), text.c_str(), errors) <= errors && !found.Add(at))
            break;
    }
    return found.Result();
}

} // namespace storetest
