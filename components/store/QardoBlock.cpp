/*
 * Converts 2048-byte blocks between their cache image and their file form. InitBlock lays out a
 * fresh image; SerialiseBlock copies an image, clears its memory-only header bytes, scrambles the
 * data area by the block's mode and stores a CRC over it. On reading, ChecksumMatches checks that
 * CRC first, then DeserialiseBlock checks the header and unscrambles in place. Scrambling is an
 * XOR, so one routine serves both directions.
 */
#include "components/store/QardoBlock.h"

#include "components/codec/Crc16.h"
#include "components/store/QardoScramble.h"
#include "components/store/QardoStatus.h"
#include "platform/ByteOrder.h"

#include <cstring>

namespace qardo {

namespace {

// Header bytes 8-15, 22-23 and 26-29 are cleared on both write and read, so their in-memory values
// never reach the file or a loaded image.
void ClearMemoryOnlyFields(unsigned char* image) {
    std::memset(image + 8, 0, 8);
    std::memset(image + 22, 0, 2);
    std::memset(image + 26, 0, 4);
}

// Password mode also XORs a byte taken from the block number, so identical data scrambles
// differently per block; other modes leave the data as it is.
void Scramble(unsigned char* image, const unsigned char* tableA, const unsigned char* tableB) {
    uint8_t mode = image[kHdrMode];
    unsigned char* data = image + kHeaderSize;
    if (mode == kModePassword) {
        unsigned char b = QardoBlockScrambleByte(GetBE32(image + kHdrBlock));
        for (uint32_t i = 0; i < kDataSize; ++i)
            data[i] ^= tableA[i] ^ b;
    } else if (mode == kModeFixed) {
        for (uint32_t i = 0; i < kDataSize; ++i)
            data[i] ^= tableB[i];
    }
}

} // namespace

void InitBlock(unsigned char* image, uint32_t block, uint8_t kind, uint8_t mode) {
    std::memset(image, 0, kHeaderSize + kDataSize);
    PutBE32(image + kHdrBlock, block);
    PutBE32(image + kHdrNext, kNotInChain);
    image[kHdrKind] = kind;
    image[kHdrMode] = mode;
    if (kind == kKindEmpty) {
        PutBE16(image + kHdrFreeHead, kNoChunk);
        return;
    }
    // One free chunk at data offset 0: bytes 0-1 give its size (2014), bytes 2-3 the next free
    // chunk (none).
    PutBE16(image + kHdrFreeHead, 0);
    PutBE16(Data(image), kMaxObjectSize);
    PutBE16(Data(image) + 2, kNoChunk);
}

void SerialiseBlock(const unsigned char* image, unsigned char* out, const unsigned char* tableA,
                    const unsigned char* tableB) {
    std::memcpy(out, image, kHeaderSize + kDataSize);
    ClearMemoryOnlyFields(out);
    Scramble(out, tableA, tableB);
    // The CRC covers the scrambled data area, matching the bytes actually written.
    PutBE16(out + kHdrCrc, Crc16Update(out + kHeaderSize, kDataSize, 1));
}

bool ChecksumMatches(const unsigned char* raw) {
    uint16_t stored = GetBE16(raw + kHdrCrc);
    // A stored 0 skips the check entirely.
    return stored == 0 || Crc16Update(raw + kHeaderSize, kDataSize, 1) == stored;
}

int16_t DeserialiseBlock(unsigned char* raw, uint32_t block, bool hasPassword,
                         const unsigned char* tableA, const unsigned char* tableB) {
    uint8_t mode = raw[kHdrMode];
    if (mode > kModeFixed || (mode == kModePassword && !hasPassword))
        return QARDO_E_PASSWORD;
    if (GetBE32(raw + kHdrBlock) != block)
        return QARDO_E_CHECKSUM;
    uint16_t used = GetBE16(raw + kHdrUsed);
    uint16_t freeHead = GetBE16(raw + kHdrFreeHead);
    uint16_t count = GetBE16(raw + kHdrCount);
    // A count above 1008 or a free head inside the last two bytes marks a corrupt header.
    if (used > kDataSize || count > kDataSize / 2 ||
        (freeHead != kNoChunk && freeHead > kMaxObjectSize))
        return QARDO_E_CHECKSUM;
    ClearMemoryOnlyFields(raw);
    Scramble(raw, tableA, tableB);
    return 0;
}

} // namespace qardo
