/*
 * Reads a compressed volume. Open parses the first block for the record count and 256 big-endian
 * Huffman weights, loads the big-endian record offsets that follow, and derives the scramble table
 * when a password is given. ReadBlock checks a record's 8-byte head, unscrambles the record and
 * decodes it into one block. BuildBlockMap decodes every record once to fill the sorted map that
 * Mapped and Forget search, so it must run before them.
 */
#include "components/store/QardoCompressedVolume.h"

#include "components/store/QardoCompress.h"
#include "components/store/QardoScramble.h"
#include "components/store/QardoStatus.h"
#include "components/store/QardoVolume.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Largest record body accepted; it also sizes ReadBlock's stack buffer, so the length check there
// keeps reads inside it.
constexpr uint32_t kMaxRecord = 2 * kQardoBlockSize + 256;
}

int16_t QardoCompressedVolume::Open(uint16_t volume, const unsigned char* scrambledPassword,
                                    QardoCompressedVolume** reader) {
    unsigned char header[kQardoBlockSize];
    int16_t rc = QardoReadVolumeBytes(volume, 0, header, kQardoBlockSize);
    if (rc)
        return rc == QARDO_E_PAST_END ? int16_t(QARDO_E_NOT_VOLUME) : rc;
    uint32_t count = GetBE32(header + 1020);
    uint64_t size = QardoGetVolumeSize(volume);
    // Counted in 64 bits so the count cannot wrap: the header block plus 4 bytes per record must
    // fit, e.g. 100 records need 400 bytes after the header block.
    if (uint64_t(count) * 4 + kQardoBlockSize > size)
        return QARDO_E_NOT_VOLUME;
    // The unique_ptr frees the half-built reader on each early return below.
    std::unique_ptr<QardoCompressedVolume> r(new (std::nothrow) QardoCompressedVolume);
    if (!r)
        return QARDO_E_MEMORY;
    r->m_volume = volume;
    uint32_t weights[256];
    bool own = false;
    for (int i = 0; i < 256; ++i) {
        weights[i] = GetBE32(header + 1024 + 4 * i);
        own |= weights[i] != 0;
    }
    // All-zero weights leave m_tree null, so ReadBlock passes every record to QardoDecompress.
    if (own) {
        r->m_tree.reset(new (std::nothrow) QardoHuffmanTree(weights));
        if (!r->m_tree)
            return QARDO_E_MEMORY;
    }
    std::vector<unsigned char> table(size_t(count) * 4);
    if (count) {
        rc = QardoReadVolumeBytes(volume, kQardoBlockSize, table.data(), count * 4);
        if (rc)
            return rc;
    }
    r->m_offsets.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        r->m_offsets[i] = GetBE32(&table[i * 4]);
    if (scrambledPassword) {
        r->m_scrambled = true;
        QardoDeriveScrambleTable(scrambledPassword, r->m_table, sizeof r->m_table);
    }
    *reader = r.release();
    return 0;
}

int16_t QardoCompressedVolume::ReadBlock(uint32_t i, unsigned char* out) const {
    if (i >= m_offsets.size())
        return QARDO_E_PAST_END;
    unsigned char head[8];
    int16_t rc = QardoReadVolumeBytes(m_volume, m_offsets[i], head, 8);
    if (rc)
        return rc;
    uint32_t sizeWord = GetBE32(head);
    uint32_t length = GetBE32(head + 4);
    // The size word must describe a whole block and the length must fit in data; either failure
    // reads as a checksum error.
    if (QardoLengthOf(sizeWord) != kQardoBlockSize || length > kMaxRecord)
        return QARDO_E_CHECKSUM;
    unsigned char data[kMaxRecord];
    rc = QardoReadVolumeBytes(m_volume, uint64_t(m_offsets[i]) + 8, data, length);
    if (rc)
        return rc;
    if (m_scrambled) {
        // The XOR mask joins the password table, repeated every sizeof m_table bytes, with one
        // byte taken from the record length.
        unsigned char b = QardoRecordScrambleByte(length);
        for (uint32_t k = 0; k < length; ++k)
            data[k] ^= m_table[k % sizeof m_table] ^ b;
    }
    int32_t ok = -1;
    if (QardoMethodOf(sizeWord) == QARDO_METHOD_HUFFMAN && m_tree)
        ok = m_tree->Decode(out, kQardoBlockSize, data, length);
    else
        ok = QardoDecompress(out, data, length, sizeWord);
    return ok == 0 ? int16_t(0) : int16_t(QARDO_E_CHECKSUM);
}

int16_t QardoCompressedVolume::BuildBlockMap() {
    m_map.clear();
    unsigned char block[kQardoBlockSize];
    for (uint32_t i = 0; i < m_offsets.size(); ++i) {
        int16_t rc = ReadBlock(i, block);
        if (rc)
            return rc;
        // Banner records carry no database block and stay out of the map.
        if (std::memcmp(block, "QARDO - ", 8) == 0)
            continue;
        m_map.emplace_back(GetBE32(block), i);
    }
    // Sorting by block, then by record, lets Mapped and Forget binary-search; a block carried
    // twice lists its lower record first.
    std::sort(m_map.begin(), m_map.end());
    return 0;
}

int64_t QardoCompressedVolume::Mapped(uint32_t block) const {
    // Pairing with record 0 makes lower_bound land on the first entry for this block.
    auto it = std::lower_bound(m_map.begin(), m_map.end(), std::make_pair(block, 0u));
    return it != m_map.end() && it->first == block ? int64_t(it->second) : -1;
}

void QardoCompressedVolume::Forget(uint32_t block) {
    auto it = std::lower_bound(m_map.begin(), m_map.end(), std::make_pair(block, 0u));
    // Only the first entry for the block is removed, so a later record carrying it would then be
    // found.
    if (it != m_map.end() && it->first == block)
        m_map.erase(it);
}
