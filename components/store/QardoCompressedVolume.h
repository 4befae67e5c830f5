#pragma once

#include "components/store/QardoHuffman.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Reader of a block-compressed volume (read-only): a 2048-byte header with the block count and
// optional Huffman weights, a table of record offsets, and one compressed record per block.
class QardoCompressedVolume {
public:
    // 0 and a new reader, or a status code (-1011 for a malformed header). `scrambledPassword`
    // is null for a volume without password.
    static int16_t Open(uint16_t volume, const unsigned char* scrambledPassword,
                        QardoCompressedVolume** reader);

    // Block i decompressed into 2048 bytes: 0, -1005 beyond the block count or the file, -1003
    // for I/O errors, -1010 for a record that does not decode to a block.
    int16_t ReadBlock(uint32_t i, unsigned char* out) const;

    // As an overlay: maps the database block numbers that its blocks carry to their records
    // (banner records skipped). 0 or the status of a record that does not decode.
    int16_t BuildBlockMap();
    // The record holding database block b, or -1.
    int64_t Mapped(uint32_t block) const;
    // The volume now holds a newer copy of block b.
    void Forget(uint32_t block);

private:
    uint16_t m_volume = 0;
    std::vector<uint32_t> m_offsets;
    std::unique_ptr<QardoHuffmanTree> m_tree; // own weights, else the built-in tree is used
    bool m_scrambled = false;
    unsigned char m_table[2048] = {};
    std::vector<std::pair<uint32_t, uint32_t>> m_map; // database block, record; sorted
};
