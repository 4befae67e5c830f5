#include "components/store/QardoLzo.h"

#include <lzo/lzo1x.h>

int QardoLzoDecompress(unsigned char* destination, const unsigned char* source,
                       uint32_t* destinationLength) {
    static const bool initialised = lzo_init() == LZO_E_OK;
    if (!initialised)
        return LZO_E_ERROR;
    uint32_t compressed = (uint32_t(source[0]) << 24) | (uint32_t(source[1]) << 16) |
                          (uint32_t(source[2]) << 8) | uint32_t(source[3]);
    lzo_uint produced = *destinationLength;
    int rc = lzo1x_decompress_safe(source + 4, compressed, destination, &produced, nullptr);
    *destinationLength = static_cast<uint32_t>(produced);
    return rc;
}
