/*
 * Unpacks a length-prefixed LZO1X block into a bounded buffer.
 */
#include "components/store/QardoLzo.h"

#include "platform/ByteOrder.h"

#include <lzo/lzo1x.h>

int QardoLzoDecompress(unsigned char* destination, const unsigned char* source,
                       uint32_t* destinationLength) {
    // The library is set up once, on the first call; if that fails, every call fails.
    static const bool initialised = lzo_init() == LZO_E_OK;
    if (!initialised)
        return LZO_E_ERROR;
    uint32_t compressed = GetBE32(source);
    lzo_uint produced = *destinationLength;
    int rc = lzo1x_decompress_safe(source + 4, compressed, destination, &produced, nullptr);
    *destinationLength = static_cast<uint32_t>(produced);
    return rc;
}
