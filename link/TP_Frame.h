#pragma once

#include "link/KX_ProtocolType.h"

#include <cstdint>

// The geometry of the transport's two wire formats in one place: how long preamble and header
// are, how much of a block one frame carries, and how many bytes a frame takes on the wire.
// Everything is computed from the protocol type passed in, never from a type remembered
// elsewhere, so that frames and the slots that hold them always agree.

// Immediate commands of a protocol-type-4 frame: at most 255 bytes and their CRC.
constexpr uint16_t TP_MAX_IMMEDIATE = 255;
constexpr uint16_t TP_IMMEDIATE_RESERVE = TP_MAX_IMMEDIATE + 2;

struct TP_FrameLayout {
    uint16_t preamble; // preamble bytes
    uint16_t header;   // header bytes behind the preamble, the header CRC included
    uint16_t overhead; // bytes the buffer-size rule sets aside per frame: preamble, header, CRC
};

// The layout of a protocol type: 2 and 4 have their own; while the type is not known the
// layout is empty, and a buffer's capacity is all of it but its closing CRC.
TP_FrameLayout TP_Layout(KX_ProtocolType type);
// What a buffer of `bufferSize` bytes leaves for a frame's payload.
uint16_t TP_Capacity(KX_ProtocolType type, uint16_t bufferSize);
// Block bytes per frame for a capacity: capacity less the overhead, and with protocol type 4
// less room for the immediate commands as well. May be 0 or negative for small buffers.
int32_t TP_ChunkSize(KX_ProtocolType type, uint16_t capacity);
// Bytes a frame takes on the wire with n data bytes and m immediate bytes (protocol type 4; a
// protocol-type-2 payload is never longer coded than plain).
uint32_t TP_FrameSize(KX_ProtocolType type, uint32_t n, uint32_t m);
// The largest frame a capacity can produce for a protocol type: a full chunk and, with type 4,
// the most immediate commands.
uint32_t TP_LargestFrame(KX_ProtocolType type, uint16_t capacity);
// The size of a window slot: it holds the largest frame of either protocol type, so that the
// type may become known or change while the link is open. The next multiple of 1024 above
// that (a multiple itself gains 1024), as the driver's queues are counted in such slots.
uint32_t TP_SlotSize(KX_ProtocolType openType, uint16_t capacity);
