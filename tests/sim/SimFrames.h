#pragma once

#include <cstdint>
#include <vector>

// Frames of the engraver link built from the wire layout, independent of the host's code: the
// simulated engraver's replies and the tests' expectations and injected frames.
namespace kxsim {

using Bytes = std::vector<unsigned char>;

// Big-endian appenders.
void AppendBE16(Bytes& v, uint16_t x);
void AppendBE32(Bytes& v, uint32_t x);

// Protocol type 2: preamble FF A5 A5 A5, id, data counter, flags and kind, coding, payload
// length, header CRC, payload, payload CRC.
Bytes HostFrame2(uint16_t id, uint16_t counter, uint8_t flagsKind, uint8_t coding,
                 const Bytes& payload);
Bytes EngraverFrame2(uint16_t id, uint8_t kind, uint8_t coding, const Bytes& payload);
// Protocol type 4: "SF", id, kind, immediate length, data length, header CRC, then the
// immediate part and the data part, each with its CRC.
Bytes HostFrame4(uint8_t id, const Bytes& immediate, const Bytes& data);
Bytes EngraverFrame4(uint8_t id, uint8_t kind, const Bytes& tagged);

// A protocol-type-2 status record: acknowledged id, flag, status word, a zero byte and the
// head position (32-bit coordinates in the long form, 16-bit in the short one).
Bytes StatusRecord2(uint16_t ackId, uint8_t flag, uint16_t status, uint32_t x, uint32_t y,
                    bool longForm = true);

} // namespace kxsim
