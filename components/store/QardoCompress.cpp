/*
 * Counts the users of the shared compression models and, for each record, picks the smallest of a
 * Huffman, a DMC and an LZO encoding, falling back to a plain copy when none is shorter than the
 * record. Decoding dispatches on the method bits of the size word and checks that exactly the
 * record's length comes out.
 */
#include "components/store/QardoCompress.h"

#include "components/codec/QardoLzo.h"
#include "components/store/QardoDmc.h"
#include "components/store/QardoHuffman.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <lzo/lzo1x.h>
#include <vector>

uint8_t g_qardoCompressOnWrite = 0;
uint8_t g_qardoSkipHuffman = 0;
uint8_t g_qardoSkipDmc = 0;

namespace {

int g_references = 0;

} // namespace

void QardoInitModels() {
    // Only the first reference builds; later calls only count.
    if (g_references++ == 0) {
        QardoBuiltInTree();
        lzo_init();
    }
}

void QardoReleaseModels() {
    // Only the last release frees anything, and only the DMC model; a release with no references
    // left changes nothing.
    if (g_references > 0 && --g_references == 0)
        QardoDmcFreeModel();
}

int QardoModelReferences() {
    return g_references;
}

int32_t QardoCompress(unsigned char* destination, const unsigned char* source, uint32_t* sizeWord) {
    uint32_t length = QardoLengthOf(*sizeWord);
    uint32_t capacity = QardoStoredCapacity(length);
    auto stored = [&] {
        std::memcpy(destination, source, length);
        *sizeWord = length;
        return int32_t(length);
    };
    if (length < 16)
        return stored();
    // LZO's worst case exceeds twice the length for tiny inputs, so it works in its own buffer.
    std::vector<unsigned char> lzo(length + length / 16 + 64 + 7);
    int32_t lzoSize = QardoLzoCompress(lzo.data(), source, length);
    if (lzoSize < 0)
        lzoSize = int32_t(length + 10);
    // A trial that fails or is skipped counts as L + 10, so it can never beat the stored copy.
    int32_t huffmanSize = int32_t(length + 10);
    if (!g_qardoSkipHuffman) {
        int32_t n = QardoHuffmanEncode(destination, capacity, source, length);
        if (n >= 0)
            huffmanSize = n;
    }
    int32_t dmcSize = int32_t(length + 10);
    if (!g_qardoSkipDmc) {
        int32_t n = QardoDmcEncode(destination, capacity, source, length);
        if (n >= 0)
            dmcSize = n;
    }
    int32_t l = int32_t(length);
    if (huffmanSize >= l && dmcSize >= l && lzoSize >= l)
        return stored();
    // Huffman wins ties. Both trials wrote into `destination`, so a Huffman win is encoded again
    // over the DMC bytes, while a DMC win keeps what its trial left there. Example with L = 100:
    // sizes 60, 60 and 80 pick Huffman; 70, 70 and 65 pick LZO.
    if (huffmanSize <= dmcSize && huffmanSize <= lzoSize) {
        QardoHuffmanEncode(destination, capacity, source, length);
        *sizeWord = length | uint32_t(QARDO_METHOD_HUFFMAN) << 24;
        return huffmanSize;
    }
    if (dmcSize < lzoSize && dmcSize <= huffmanSize) {
        *sizeWord = length | uint32_t(QARDO_METHOD_DMC) << 24;
        return dmcSize;
    }
    std::memcpy(destination, lzo.data(), size_t(lzoSize));
    *sizeWord = length | uint32_t(QARDO_METHOD_LZO) << 24;
    return lzoSize;
}

int32_t QardoDecompress(unsigned char* destination, const unsigned char* source,
                        uint32_t sourceLength, uint32_t sizeWord) {
    uint32_t length = QardoLengthOf(sizeWord);
    switch (QardoMethodOf(sizeWord)) {
    case QARDO_METHOD_STORED:
        if (sourceLength < length)
            return -1;
        std::memcpy(destination, source, length);
        return 0;
    case QARDO_METHOD_HUFFMAN:
        return QardoHuffmanDecode(destination, length, source, sourceLength) == 0 ? 0 : -1;
    case QARDO_METHOD_DMC:
        return QardoDmcDecode(destination, length, source, sourceLength) == int32_t(length) ? 0
                                                                                            : -1;
    case QARDO_METHOD_LZO: {
        // The 4-byte big-endian value at the front of LZO data must not exceed the bytes that
        // follow it.
        if (sourceLength < 4 || GetBE32(source) > sourceLength - 4)
            return -1;
        uint32_t produced = length;
        int rc = QardoLzoDecompress(destination, source, &produced);
        return rc == LZO_E_OK && produced == length ? 0 : -1;
    }
    default:
        return -1;
    }
}
