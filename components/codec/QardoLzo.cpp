/*
 * Frames LZO1X-1 data behind a 4-byte big-endian length. Each function initialises LZO once
 * through its own static and fails for good if that failed. Compression writes the payload past
 * the header and then fills the header, and decompression reads the header to size the input it
 * hands to the safe decoder.
 */
#include "components/codec/QardoLzo.h"

#include "platform/ByteOrder.h"

#include <lzo/lzo1x.h>

#include <vector>

int32_t QardoLzoCompress(unsigned char* destination, const unsigned char* source, uint32_t length) {
    static const bool initialised = lzo_init() == LZO_E_OK;
    if (!initialised)
        return -1;
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint produced = 0;
    if (lzo1x_1_compress(source, length, destination + 4, &produced, work.data()) != LZO_E_OK)
        return -1;
    PutBE32(destination, uint32_t(produced));
    return int32_t(produced + 4);
}

int QardoLzoDecompress(unsigned char* destination, const unsigned char* source,
                       uint32_t* destinationLength) {
    static const bool initialised = lzo_init() == LZO_E_OK;
    if (!initialised)
        return LZO_E_ERROR;
    uint32_t compressed = GetBE32(source);
    lzo_uint produced = *destinationLength;
    int rc = lzo1x_decompress_safe(source + 4, compressed, destination, &produced, nullptr);
    *destinationLength = static_cast<uint32_t>(produced);
    return rc;
}
