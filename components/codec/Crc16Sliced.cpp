#include "components/codec/Crc16Paths.h"

#include <array>

namespace {

// CRC-16/ARC eight bytes at a time: table k gives the effect of a byte followed by k zero
// bytes, so one step folds a whole 64-bit word. The tables are fixed by the polynomial; the
// first is the table of one byte that Crc16BuildTable hands out.
constexpr uint16_t ReflectedPolynomial() {
    uint16_t reflected = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (kCrc16Polynomial & (1u << bit))
            reflected |= static_cast<uint16_t>(1u << (15 - bit));
    return reflected;
}

constexpr uint16_t kReflectedPolynomial = ReflectedPolynomial();
static_assert(kReflectedPolynomial == 0xA001);
constexpr int kSlices = 8;
using SliceTables = std::array<std::array<uint16_t, 256>, kSlices>;

constexpr SliceTables MakeSliceTables() {
    SliceTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = i;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? (reg >> 1) ^ kReflectedPolynomial : reg >> 1;
        t[0][i] = static_cast<uint16_t>(reg);
    }
    for (int k = 1; k < kSlices; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}

constexpr SliceTables kSliceTables = MakeSliceTables();

} // namespace

const uint16_t* Crc16ByteTable() {
    return kSliceTables[0].data();
}

uint16_t Crc16SlicedUpdate(uint16_t running, const uint8_t* bytes, uint32_t length) {
    const auto& t = kSliceTables;
    while (length >= kSlices) {
        // Bytes in file order, the first one lowest, as the reflected CRC takes them.
        uint64_t word = 0;
        for (int k = 0; k < kSlices; ++k)
            word |= uint64_t(bytes[k]) << (8 * k);
        word ^= running;
        running = static_cast<uint16_t>(t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^
                                        t[5][(word >> 16) & 0xFF] ^ t[4][(word >> 24) & 0xFF] ^
                                        t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^
                                        t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56]);
        bytes += kSlices;
        length -= kSlices;
    }
    for (uint32_t i = 0; i < length; ++i)
        running = t[0][(running ^ bytes[i]) & 0xFF] ^ (running >> 8);
    return running;
}
