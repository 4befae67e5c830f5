#pragma once

#include "StoreTestSupport.h"

#include "components/store/QardoIndex.h"

#include <cstdint>
#include <string>
#include <vector>

namespace storetest {

using RecordSet = std::vector<uint32_t>;

// Every record of a node, in run order (the node is left as it is).
RecordSet RecordsOf(QardoQueryNode* node, void* db);
// Adds n empty records to the table.
bool AddEmptyRecords(const OpenLog& log, uint32_t n);
// Every key in the order QardoFirstEntry and QardoNextEntry visit them.
std::vector<std::string> WalkKeys(QardoIndex* index, void* db);

// A node of an index as its bytes in the volume hold it: its entries in chain order.
struct NodeCopy {
    bool ok = false;
    uint32_t block = 0, right = 0, parent = 0;
    bool leaf = false;
    struct Entry {
        uint16_t offset;
        uint32_t left;
        std::string key;
        uint32_t count = 0, rank = 0, value = 0;
    };
    std::vector<Entry> entries;
};
NodeCopy ReadNode(void* db, uint32_t block);

// Checks the stored tree of an index straight from its node bytes: parent links, key order in
// and across nodes (default collation, text compare), leaves at one depth, entry counts and node
// count as the header says. `maxLevels` limits how deep below `block` it looks. Returns the
// problems found (empty when sound).
struct TreeReport {
    std::vector<std::string> problems;
    uint32_t keys = 0;
    uint32_t nodes = 0;
    uint32_t emptyNodes = 0;
};
TreeReport CheckTree(void* db, uint32_t rootBlock, uint32_t maxLevels = 1000);
// The block of the leaf where `key` lies or belongs, and the blocks above it.
std::vector<uint32_t> PathTo(void* db, uint32_t rootBlock, const std::string& key);

} // namespace storetest
