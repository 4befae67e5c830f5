#pragma once

#include <cstdint>

// The 2048-byte block: a 32-byte header and a 2016-byte data area. In the cache a block image
// keeps its file layout (big-endian header numbers, objects as stored) with the data area
// unscrambled; everything that exists in memory only lives beside the image.

namespace qardo {

constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDataSize = 2016;
constexpr uint32_t kMaxObjectSize = 2014;
constexpr uint32_t kMaxObjectOffset = 2012; // 2013 and above is no object position
constexpr uint16_t kNoChunk = 0xFFFF;
constexpr uint32_t kNotInChain = 0xFFFFFFFF;
constexpr uint32_t kIdBlockFactor = 8192;

// Header offsets.
constexpr uint32_t kHdrBlock = 0;
constexpr uint32_t kHdrNext = 4;
constexpr uint32_t kHdrCount = 16;
constexpr uint32_t kHdrUsed = 18;
constexpr uint32_t kHdrFreeHead = 20;
constexpr uint32_t kHdrCrc = 24;
constexpr uint32_t kHdrKind = 30;
constexpr uint32_t kHdrMode = 31;

// Object kinds.
enum Kind : uint8_t {
    kKindPiece = 1,
    kKindIndex = 2,
    kKindIndexNode = 3,
    kKindRecordListPage = 4,
    kKindRecordHeader = 5,
    kKindSortOrder = 6,
    kKindEmpty = 7,
    kKindRoot = 8,
    kKindPageList = 9,
    kKindTable = 10,
    kKindRecordList = 11,
};

// Scramble modes.
constexpr uint8_t kModePlain = 0;
constexpr uint8_t kModePassword = 1;
constexpr uint8_t kModeFixed = 2;

inline uint32_t BlockOfId(uint32_t id) {
    return id / kIdBlockFactor;
}
inline uint32_t OffsetOfId(uint32_t id) {
    return id % kIdBlockFactor;
}
inline uint32_t MakeId(uint32_t block, uint32_t offset) {
    return block * kIdBlockFactor + offset;
}
inline uint32_t Even(uint32_t n) {
    return n + (n & 1);
}

// A fresh block: one free chunk of 2014 bytes at offset 0 (kind 7: no chunk, data zero), not in
// any chain.
void InitBlock(unsigned char* image, uint32_t block, uint8_t kind, uint8_t mode);

// The file form of an image: memory-only header fields cleared, data area scrambled by the
// block's mode, CRC-16/ARC of bytes 32..2047 at offset 24. The CRC module must be registered.
void SerialiseBlock(const unsigned char* image, unsigned char* out, const unsigned char* tableA,
                    const unsigned char* tableB);

// True when the stored checksum is 0 or matches bytes 32..2047.
bool ChecksumMatches(const unsigned char* raw);

// Turns a block read from the file into an image: checks that it is block `block`, that its
// scramble mode can be undone (-1007 otherwise) and that its header is sane (-1010 otherwise),
// unscrambles its data area and clears the memory-only fields.
int16_t DeserialiseBlock(unsigned char* raw, uint32_t block, bool hasPassword,
                         const unsigned char* tableA, const unsigned char* tableB);

// Data-area accessors of an image (offsets relative to the data area).
inline unsigned char* Data(unsigned char* image) {
    return image + kHeaderSize;
}

} // namespace qardo
