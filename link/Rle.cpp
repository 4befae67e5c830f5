/*
 * Codes packet payloads with 'Z' marks: Rle_Encode writes 'Z', byte, count for runs of three or
 * more and escapes 'Z' as a run of one; Rle_Decode expands such triples until the source ends or
 * the limit would be reached.
 */
#include "link/Rle.h"

#include <cstring>

namespace {
constexpr unsigned char kMark = 'Z';
constexpr int32_t kMaxRun = 255;
} // namespace

int32_t Rle_Encode(const unsigned char* source, unsigned char* destination, int32_t length) {
    if (length <= 0)
        return 0;
    int32_t out = 0;
    int32_t i = 0;
    while (i < length) {
        // Each step adds at most 3 bytes to an output below length + 3, hence the length + 5
        // destination.
        if (out >= length + 3)
            return length + 1;
        unsigned char b = source[i];
        if (b == kMark) {
            destination[out++] = kMark;
            destination[out++] = kMark;
            destination[out++] = 1;
            ++i;
        } else if (i + 2 < length && source[i + 1] == b && source[i + 2] == b) {
            int32_t run = 3;
            while (i + run < length && source[i + run] == b && run < kMaxRun)
                ++run;
            destination[out++] = kMark;
            destination[out++] = b;
            destination[out++] = static_cast<unsigned char>(run);
            i += run;
        } else {
            destination[out++] = b;
            ++i;
        }
    }
    return out;
}

int32_t Rle_Decode(const unsigned char* source, unsigned char* destination, int32_t length,
                   int32_t limit) {
    if (length <= 0 || limit <= 0)
        return 0;
    int32_t out = 0;
    int32_t i = 0;
    while (i < length) {
        // Plain bytes copy one by one, and decoding stops once out reaches limit.
        if (source[i] != kMark) {
            destination[out++] = source[i++];
            if (out >= limit)
                break;
            continue;
        }
        // A mark with fewer than two bytes behind it ends decoding.
        if (length - i < 3)
            break;
        unsigned char value = source[i + 1];
        int32_t count = source[i + 2];
        // A run that would reach the limit is not written and ends decoding. Example: limit 100,
        // out 90, count 10 gives 100 ≥ 100, so decoding stops at 90.
        if (count + out >= limit)
            break;
        std::memset(destination + out, value, size_t(count));
        out += count;
        i += 3;
    }
    return out;
}
