/*
 * Derives frame geometry from fixed per-type layouts: capacity and chunk subtract the overhead,
 * TP_FrameSize adds up the wire bytes, and TP_SlotSize sizes a slot for the larger of both types'
 * biggest frames.
 */
#include "link/TP_Frame.h"

#include <algorithm>

namespace {

constexpr TP_FrameLayout kLayout2{4, 10, 4 + 10 + 2};
constexpr TP_FrameLayout kLayout4{2, 7, 2 + 5 + 2};
constexpr TP_FrameLayout kLayoutUnknown{0, 0, 2};
constexpr uint32_t kSlotUnit = 1024;

} // namespace

TP_FrameLayout TP_Layout(KX_ProtocolType type) {
    return type == KX_ProtocolType::Type4   ? kLayout4
           : type == KX_ProtocolType::Type2 ? kLayout2
                                            : kLayoutUnknown;
}

uint16_t TP_Capacity(KX_ProtocolType type, uint16_t bufferSize) {
    uint16_t overhead = TP_Layout(type).overhead;
    return bufferSize > overhead ? uint16_t(bufferSize - overhead) : 0;
}

// Example: type 4 with capacity 1024 gives 1024 - 9 - 257 = 758.
int32_t TP_ChunkSize(KX_ProtocolType type, uint16_t capacity) {
    int32_t chunk = int32_t(capacity) - TP_Layout(type).overhead;
    return type == KX_ProtocolType::Type4 ? chunk - TP_IMMEDIATE_RESERVE : chunk;
}

// Any type but 4 uses the type-2 layout. Example: type 4 with n 758 and m 255 gives 2 + 7 + 257 +
// 758 + 2 + 2 = 1028.
uint32_t TP_FrameSize(KX_ProtocolType type, uint32_t n, uint32_t m) {
    if (type != KX_ProtocolType::Type4)
        return kLayout2.preamble + kLayout2.header + n + 2; // payload and its CRC
    // Immediate commands and their CRC, data and its CRC, two closing bytes.
    return kLayout4.preamble + kLayout4.header + (m ? m + 2 : 0) + n + 2 + 2;
}

uint32_t TP_LargestFrame(KX_ProtocolType type, uint16_t capacity) {
    // A negative chunk counts as 0.
    int32_t chunk = std::max<int32_t>(TP_ChunkSize(type, capacity), 0);
    return TP_FrameSize(type, uint32_t(chunk),
                        type == KX_ProtocolType::Type4 ? TP_MAX_IMMEDIATE : 0);
}

// Example: capacity 1024 with type 2 open gives max(1028, 1024, 1028) = 1028, so the slot is 2048.
uint32_t TP_SlotSize(KX_ProtocolType openType, uint16_t capacity) {
    uint32_t largest = std::max({uint32_t(capacity) + TP_Layout(openType).preamble,
                                 TP_LargestFrame(KX_ProtocolType::Type2, capacity),
                                 TP_LargestFrame(KX_ProtocolType::Type4, capacity)});
    return (largest / kSlotUnit + 1) * kSlotUnit;
}
