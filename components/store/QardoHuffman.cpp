/*
 * Static Huffman coding over one fixed byte-weight table, which is filled once and merged into a
 * tree on first use; the free Encode and Decode functions share that tree. Leaves sit at node
 * indexes 0..255, equal to their byte value, and merged nodes sit at 256 upward, so Decode can
 * emit a leaf's index as the byte. Encode climbs parent links from leaf to root and writes the
 * path in reverse. Decode descends from the root by bits.
 */
#include "components/store/QardoHuffman.h"

#include <cstring>
#include <initializer_list>

namespace {

uint32_t g_weights[256];

const uint32_t* BuildWeights() {
    // Byte values 128..255 and nine rare control codes weigh 1 (137 values in all).
    for (int i = 0; i < 256; ++i)
        g_weights[i] = 1;
    for (int c : {9, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31})
        g_weights[c] = 2000;
    // These single assignments follow the loops, so they override the 2000 given to index 10 and
    // the 1 given to the others.
    g_weights[0] = 20000000;
    g_weights[4] = 9000000;
    g_weights[10] = 3596143;
    g_weights[13] = 3596143;
    g_weights[32] = 31992096;
    for (int c = 33; c < 48; ++c)
        g_weights[c] = 180000 + uint32_t(c) * 1000;
    // Worked numbers: the step is (9599187 - 2707948) / 9 = 765693 after integer division, so d =
    // 0 weighs 9599187 and d = 9 would weigh 2707950; the line after sets index 57 to exactly
    // 2707948.
    for (int d = 0; d < 10; ++d) // '0' most frequent, '9' least
        g_weights[48 + d] = 9599187 - uint32_t(d) * ((9599187 - 2707948) / 9);
    g_weights[57] = 2707948;
    for (int c = 58; c < 65; ++c)
        g_weights[c] = 150000 + uint32_t(c) * 1000;
    static const uint32_t kLetterOrder[26] = {
        3139272, 600000,  1100000, 1500000, 2900000, 800000,  700000, 1700000, 2500000,
        272397,  400000,  1400000, 900000,  2400000, 2600000, 750000, 280000,  2200000,
        2300000, 2700000, 1000000, 500000,  650000,  300000,  620000, 275000};
    for (int c = 0; c < 26; ++c) {
        g_weights[65 + c] = kLetterOrder[c];
        g_weights[97 + c] = kLetterOrder[c] * 2;
    }
    for (int c : {91, 92, 93, 94, 95, 96, 123, 124, 125, 126, 127})
        g_weights[c] = 90000;
    return g_weights;
}

} // namespace

QardoHuffmanTree::QardoHuffmanTree(const uint32_t weights[256]) {
    // Slots 0..255 hold the live nodes by byte value; merged nodes take the slot of the lighter.
    int16_t slot[256];
    // Zero-weight bytes never enter the tree and keep parent -1, so Encode finds no code for them.
    int live = 0;
    for (int i = 0; i < 256; ++i) {
        m_nodes[i] = Node{weights[i], -1, -1, -1};
        slot[i] = weights[i] ? int16_t(i) : int16_t(-1);
        live += weights[i] != 0;
    }
    if (live == 0)
        return;
    int16_t next = 256;
    while (live > 1) {
        int a = -1, b = -1;
        uint32_t wa = 0xFFFFFFFF, wb = 0xFFFFFFFF;
        for (int i = 0; i < 256; ++i) {
            if (slot[i] < 0)
                continue;
            uint32_t w = m_nodes[slot[i]].weight;
            // Keeps the two lightest live slots: a weight below the heavier of the pair replaces
            // that heavier one, and the strict comparisons let the earlier slot win ties.
            if (w < wa || w < wb) {
                if (wa < wb) {
                    b = a;
                    wb = wa;
                }
                a = i;
                wa = w;
            }
        }
        if (a < 0 || b < 0) { // weights that leave no second candidate: pair the first two live
            a = b = -1;
            for (int i = 0; i < 256 && b < 0; ++i)
                if (slot[i] >= 0)
                    (a < 0 ? a : b) = i;
        }
        int16_t na = slot[a], nb = slot[b];
        uint64_t sum = uint64_t(m_nodes[na].weight) + m_nodes[nb].weight;
        // Sums are capped at 0xFFFFFFFE so that a merged weight can still be picked by the search
        // above. Each merge removes one live slot, so 256 leaves need at most 255 merged nodes, at
        // indexes 256..510.
        m_nodes[next] = Node{sum > 0xFFFFFFFEu ? 0xFFFFFFFEu : uint32_t(sum), na, nb, -1};
        m_nodes[na].parent = next;
        m_nodes[nb].parent = next;
        slot[a] = next;
        slot[b] = -1;
        ++next;
        --live;
    }
    for (int i = 0; i < 256; ++i)
        if (slot[i] >= 0)
            m_root = slot[i];
}

int32_t QardoHuffmanTree::Encode(unsigned char* destination, uint32_t capacity,
                                 const unsigned char* source, uint32_t length) const {
    if (!Valid() || capacity == 0)
        return -1;
    // Zeroing is required because only the 1 bits are ORed in.
    std::memset(destination, 0, capacity);
    uint64_t bit = 0;
    unsigned char path[512];
    for (uint32_t i = 0; i < length; ++i) {
        int16_t n = source[i];
        if (m_nodes[n].parent < 0 && n != m_root)
            return -1;
        int depth = 0;
        // Path bits are gathered from leaf to root and then emitted from the root down; depth
        // never exceeds 255, which fits in path.
        for (; n != m_root; n = m_nodes[n].parent)
            path[depth++] = m_nodes[m_nodes[n].parent].right == n;
        if (bit + depth > uint64_t(capacity) * 8)
            return -1;
        while (depth > 0) {
            if (path[--depth])
                destination[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
            ++bit;
        }
    }
    // Example: 10 bits give 2 bytes. Empty input, or a tree with a single live byte, writes no
    // bits, yet 1 is returned.
    return bit == 0 ? 1 : int32_t((bit + 7) / 8);
}

int32_t QardoHuffmanTree::Decode(unsigned char* destination, uint32_t length,
                                 const unsigned char* source, uint32_t sourceLength) const {
    if (!Valid())
        return -1;
    uint64_t bit = 0, bits = uint64_t(sourceLength) * 8;
    for (uint32_t i = 0; i < length; ++i) {
        int16_t n = m_root;
        // With one live byte the root has no children, so each output byte costs no bits. Padding
        // bits in the last source byte are never read, because length sets the count.
        while (m_nodes[n].left >= 0) {
            if (bit >= bits)
                return -1;
            bool right = (source[bit / 8] >> (bit % 8)) & 1;
            ++bit;
            n = right ? m_nodes[n].right : m_nodes[n].left;
        }
        destination[i] = static_cast<unsigned char>(n);
    }
    return 0;
}

const uint32_t* QardoBuiltInWeights() {
    // Function-local statics run BuildWeights and the tree build once, on the first call.
    static const uint32_t* weights = BuildWeights();
    return weights;
}

const QardoHuffmanTree& QardoBuiltInTree() {
    static const QardoHuffmanTree tree(QardoBuiltInWeights());
    return tree;
}

int32_t QardoHuffmanEncode(unsigned char* destination, uint32_t capacity,
                           const unsigned char* source, uint32_t length) {
    return QardoBuiltInTree().Encode(destination, capacity, source, length);
}

int32_t QardoHuffmanDecode(unsigned char* destination, uint32_t length, const unsigned char* source,
                           uint32_t sourceLength) {
    return QardoBuiltInTree().Decode(destination, length, source, sourceLength);
}
