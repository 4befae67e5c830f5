#pragma once

#include "platform/Object.h"

#include <cstddef>
#include <cstdint>

// The generic writers of an engraver command stream: an opcode and its operands into the job
// buffer (executed in order with the plate) or, with the immediate flag, the immediate buffer
// (taking effect at once). Multi-byte values are written big-endian.
class KX_StreamInterface : public platform::CObject {
public:
    ~KX_StreamInterface() override = default;

    virtual void WriteOpId32(uint8_t opcode, uint8_t id, uint32_t value, bool immediate) = 0;
    virtual void WriteOpId16(uint8_t opcode, uint8_t id, uint16_t value, bool immediate) = 0;
    virtual void WriteOpId8(uint8_t opcode, uint8_t id, uint8_t value, bool immediate) = 0;
    virtual void WriteOp8(uint8_t opcode, uint8_t value, bool immediate) = 0;
    virtual void WriteBytes(const unsigned char* data, size_t length, bool immediate) = 0;
};
