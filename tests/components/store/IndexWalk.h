#pragma once

#include "IndexTestSupport.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace storetest {

// The searches of an index answered by walking its stored tree as the record store's text
// describes it: the tree is read straight from its node bytes, every node's entries are compared
// with the search key one by one in chain order, and each matching entry's records are read on
// their own. Whatever the stored order and the collation in use, this is what a search must
// answer; a plain filter of the keys answers the same only while the stored order follows the
// collation and the summaries are current.
class IndexWalk {
public:
    struct Answer {
        int16_t status = 0; // -1024 for too many matches
        RecordSet records;  // empty: no answer
        bool operator==(const Answer&) const = default;
    };

    // Reads index `number` of the table, to be searched with this compare and collation.
    IndexWalk(void* db, QardoTable* table, uint16_t number, QardoCompareFn compare,
              const unsigned char* collation);
    bool ok() const { return m_ok; }
    size_t keys() const { return m_entries.size(); }

    Answer Key(const std::string& key, bool prefix) const;
    // Null pointers are open bounds.
    Answer Range(const char* lower, const char* upper, bool inclusive) const;
    Answer Pattern(const std::string& pattern, uint16_t errors) const;

private:
    struct Entry {
        std::string key;
        uint32_t rank;
    };
    struct Node {
        bool leaf = true;
        uint32_t right = 0;
        std::vector<std::pair<size_t, uint32_t>> entries; // (position in key order, left child)
    };
    static constexpr size_t kNone = SIZE_MAX;

    bool Read(void* db, QardoTable* table, uint32_t block, uint32_t depth);
    int Compare(const std::string& a, const std::string& b, uint16_t n = 0xFFFF) const;
    size_t Find(const std::string& key, bool* exact) const;
    bool Covers(size_t at, const std::string& prefix) const;
    bool IsSummary(size_t at) const;
    // How many leading characters a summary key shares with the keys it stands for.
    uint16_t Covered(const std::string& summary) const;
    // The entry after a summary entry and every entry that equals it over that length.
    size_t PastSummary(size_t at) const;

    QardoCompareFn m_compare;
    const unsigned char* m_collation;
    uint8_t m_keyType = 0;
    uint32_t m_root = 0;
    bool m_ok = false;
    std::vector<Entry> m_entries;     // in key order as the walk visits them
    std::vector<RecordSet> m_records; // of each entry
    std::map<uint32_t, Node> m_nodes; // by block
};

} // namespace storetest
