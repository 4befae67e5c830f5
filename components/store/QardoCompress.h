#pragma once

#include <cstdint>

// Record compression: a size word holds the method in bits 31..24 and the uncompressed length in
// bits 23..0. Writing stores records as they are unless the compress-on-write switch is on.

enum : uint8_t {
    QARDO_METHOD_STORED = 0x00,
    QARDO_METHOD_HUFFMAN = 0x02,
    QARDO_METHOD_DMC = 0x04,
    QARDO_METHOD_LZO = 0x08,
};

inline uint8_t QardoMethodOf(uint32_t sizeWord) {
    return uint8_t(sizeWord >> 24);
}
inline uint32_t QardoLengthOf(uint32_t sizeWord) {
    return sizeWord & 0xFFFFFF;
}

// Module switches, all off: compress on write, skip the Huffman trial, skip the DMC trial.
extern uint8_t g_qardoCompressOnWrite;
extern uint8_t g_qardoSkipHuffman;
extern uint8_t g_qardoSkipDmc;

// Reference-counted shared models: the first reference builds the Huffman tree and readies LZO;
// the last frees them (and the DMC model, which is made only when DMC is coded).
void QardoInitModels();
void QardoReleaseModels();
int QardoModelReferences();

// The most bytes a record of L bytes may take in the store, whatever its method: max(2 × L, 256).
inline uint32_t QardoStoredCapacity(uint32_t length) {
    return length * 2 > 256 ? length * 2 : 256;
}

// Compresses by the smallest of the methods into `destination` (at least
// QardoStoredCapacity(L) bytes); sets the method bits of *sizeWord and returns the stored
// length, or -1 on failure.
int32_t QardoCompress(unsigned char* destination, const unsigned char* source, uint32_t* sizeWord);
// Decodes `sourceLength` stored bytes into exactly L = QardoLengthOf(sizeWord) bytes: 0, or -1
// for an unknown method or stored bytes that do not decode to L bytes.
int32_t QardoDecompress(unsigned char* destination, const unsigned char* source,
                        uint32_t sourceLength, uint32_t sizeWord);
