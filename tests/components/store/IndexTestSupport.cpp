/*
 * Reads index nodes straight from their volume blocks and checks them, with small helpers for
 * records and key walks. ReadNode decodes one node's header and entry chain into a NodeCopy. Check
 * recurses from a node into every entry's left child and then the right child. Each child is
 * tested against the key bounds its parent hands down and against the parent link the child
 * stores. CheckTree starts this at the root and adds a same-depth test for leaves, and PathTo
 * follows the same descent for a single key.
 */
#include "IndexTestSupport.h"

#include "components/store/QardoObject.h"
#include "platform/ByteOrder.h"

#include <cstring>

namespace storetest {

namespace {

constexpr uint32_t kArea = 22;

} // namespace

NodeCopy ReadNode(void* db, uint32_t block) {
    NodeCopy n;
    // block * 8192 is block << 13, the same packing of block and offset that Check uses for parent
    // links, here with offset 0.
    unsigned char* p = QardoLockObject(block * 8192, db);
    if (!p)
        return n;
    n.block = GetBE32(p);
    n.right = GetBE32(p + 4);
    n.parent = GetBE32(p + 8);
    uint16_t count = GetBE16(p + 12), used = GetBE16(p + 14);
    n.leaf = GetBE16(p + 20) != 0;
    uint16_t at = GetBE16(p + 16);
    // used is capped at 1992, and each entry must fit its 22 bytes below used. A broken chain
    // therefore stops the loop rather than reading past the node. strnlen keeps the key, which
    // starts at e + 20, within used as well.
    bool ok = used <= 1992;
    for (uint16_t i = 0; ok && i < count; ++i) {
        if (at + 22u > used) {
            ok = false;
            break;
        }
        const unsigned char* e = p + kArea + at;
        n.entries.push_back(
            {at, GetBE32(e),
             std::string(reinterpret_cast<const char*>(e + 20),
                         strnlen(reinterpret_cast<const char*>(e + 20), used - at - 20)),
             GetBE32(e + 4), GetBE32(e + 8), GetBE32(e + 12)});
        // The link to the next entry sits at byte 18 of each entry.
        at = GetBE16(e + 18);
    }
    // The chain counts as sound only when it ends on 0x1FFF right after count entries. With count
    // 0, the header's first link itself must be 0x1FFF.
    n.ok = ok && at == 0x1FFF;
    QardoReleaseObject(p, 0, db);
    return n;
}

namespace {

int Cmp(const std::string& a, const std::string& b) {
    return QardoCompareTextN(QardoDefaultCollation(), a.c_str(), b.c_str(), 0xFFFF);
}

void Check(void* db, uint32_t block, uint32_t link, const std::string* lo, const std::string* hi,
           uint32_t depth, uint32_t maxLevels, std::vector<uint32_t>& leafDepths, TreeReport& r) {
    // More than 20 problems or a depth past 64 ends the recursion, so a looping or broken tree
    // cannot recurse without end.
    if (r.problems.size() > 20 || depth > 64)
        return;
    NodeCopy n = ReadNode(db, block);
    std::string where = "node " + std::to_string(block);
    if (!n.ok) {
        r.problems.push_back(where + " unreadable");
        return;
    }
    ++r.nodes;
    r.keys += uint32_t(n.entries.size());
    if (n.entries.empty())
        ++r.emptyNodes;
    if (n.block != block)
        r.problems.push_back(where + " names block " + std::to_string(n.block));
    // A child must store its parent's block shifted left 13 bits, with the entry offset below it,
    // or 0x1FFF for the right child. For example, an entry at offset 44 of block 5 gives (5 << 13)
    // | 44 = 41004.
    if (n.parent != link)
        r.problems.push_back(where + " parent link " + std::to_string(n.parent) + " want " +
                             std::to_string(link));
    for (size_t i = 0; i < n.entries.size(); ++i) {
        const std::string& k = n.entries[i].key;
        if (i && Cmp(n.entries[i - 1].key, k) >= 0)
            r.problems.push_back(where + " keys out of order at " + std::to_string(i));
        // Bounds are exclusive: every key must be strictly above lo and strictly below hi.
        if ((lo && Cmp(*lo, k) >= 0) || (hi && Cmp(k, *hi) >= 0))
            r.problems.push_back(where + " key outside its parent's bounds: " + k.substr(0, 20));
    }
    if (n.leaf) {
        leafDepths.push_back(depth);
        return;
    }
    // Inner nodes at the depth limit are counted and checked, but their children are not read.
    if (depth + 1 > maxLevels)
        return;
    // An entry's left child holds the keys between the previous entry's key and its own. The right
    // child holds the keys above the last entry, so the lower bound moves forward along the chain.
    const std::string* low = lo;
    for (const auto& e : n.entries) {
        Check(db, e.left, (block << 13) | e.offset, low, &e.key, depth + 1, maxLevels, leafDepths,
              r);
        low = &e.key;
    }
    Check(db, n.right, (block << 13) | 0x1FFF, low, hi, depth + 1, maxLevels, leafDepths, r);
}

} // namespace

RecordSet RecordsOf(QardoQueryNode* node, void* db) {
    RecordSet out;
    // Runs are inclusive, from..to. r is 64-bit so that to = UINT32_MAX cannot wrap the loop. At
    // most 2,000,000 records are collected.
    uint32_t from = 0, to = 0;
    for (int16_t rc = QardoFirstRun(node, &from, &to, kQardoNoRecord, db); rc == 0;
         rc = QardoNextRun(node, &from, &to, kQardoNoRecord, db))
        for (uint64_t r = from; r <= to && out.size() < 2000000; ++r)
            out.push_back(uint32_t(r));
    return out;
}

bool AddEmptyRecords(const OpenLog& log, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t number = 0;
        QardoRecord* r = QardoNewRecord(log.table, &number, log.db());
        // Stops at the first record that cannot be created or closed; records added before it
        // stay.
        if (!r || QardoCloseRecord(r, 1, log.table, log.db()) != 0)
            return false;
    }
    return true;
}

std::vector<std::string> WalkKeys(QardoIndex* index, void* db) {
    std::vector<std::string> keys;
    for (QardoIndexEntry* e = QardoFirstEntry(index, db); e && keys.size() < 1000000;
         e = QardoNextEntry(index, e, 0, db))
        keys.emplace_back(QardoEntryKey(e));
    return keys;
}

TreeReport CheckTree(void* db, uint32_t rootBlock, uint32_t maxLevels) {
    TreeReport r;
    std::vector<uint32_t> depths;
    NodeCopy root = ReadNode(db, rootBlock);
    // The root is given its own stored parent as the expected link, so the root's link always
    // passes.
    Check(db, rootBlock, root.parent, nullptr, nullptr, 0, maxLevels, depths, r);
    // Leaf depths are compared only when the limit is at least 1000, as with the default. A lower
    // limit leaves some subtrees unread.
    if (maxLevels >= 1000)
        for (uint32_t d : depths)
            if (d != depths.front()) {
                r.problems.push_back("leaves at different depths");
                break;
            }
    return r;
}

std::vector<uint32_t> PathTo(void* db, uint32_t rootBlock, const std::string& key) {
    std::vector<uint32_t> path;
    uint32_t block = rootBlock;
    // Block 0 ends the walk, and at most 64 blocks are listed.
    while (block && path.size() < 64) {
        path.push_back(block);
        NodeCopy n = ReadNode(db, block);
        if (!n.ok || n.leaf)
            break;
        uint32_t next = n.right;
        for (const auto& e : n.entries) {
            int c = Cmp(key, e.key);
            // An equal key in an inner node ends the path there, since the key lies in that node.
            if (c == 0)
                return path;
            if (c < 0) {
                next = e.left;
                break;
            }
        }
        block = next;
    }
    return path;
}

} // namespace storetest
