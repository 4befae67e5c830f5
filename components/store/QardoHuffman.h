#pragma once

#include <cstdint>

// Static Huffman coding of record bytes: a tree built from 256 byte weights, codes 0 = left,
// 1 = right, bits packed from the least significant bit of each byte upward.

class QardoHuffmanTree {
public:
    // Builds the tree of the weights; Valid() is false when every weight is 0.
    explicit QardoHuffmanTree(const uint32_t weights[256]);

    bool Valid() const { return m_root >= 0; }
    // Encoded byte count (encoding nothing gives 1), or -1 when a byte has no code or the
    // destination is too small.
    int32_t Encode(unsigned char* destination, uint32_t capacity, const unsigned char* source,
                   uint32_t length) const;
    // Writes exactly `length` bytes; 0, or -1 when the input runs out or the tree is empty.
    int32_t Decode(unsigned char* destination, uint32_t length, const unsigned char* source,
                   uint32_t sourceLength) const;

private:
    struct Node {
        uint32_t weight;
        int16_t left, right, parent;
    };
    Node m_nodes[511];
    int16_t m_root = -1;
};

// The built-in weights of the store.
const uint32_t* QardoBuiltInWeights();
// The shared tree of the built-in weights (built on first use).
const QardoHuffmanTree& QardoBuiltInTree();

int32_t QardoHuffmanEncode(unsigned char* destination, uint32_t capacity,
                           const unsigned char* source, uint32_t length);
int32_t QardoHuffmanDecode(unsigned char* destination, uint32_t length, const unsigned char* source,
                           uint32_t sourceLength);
