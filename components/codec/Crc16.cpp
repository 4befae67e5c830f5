#include "components/codec/Crc16.h"

#include <array>
#include <new>

namespace {

// CRC-16/ARC eight bytes at a time: table k gives the effect of a byte followed by k zero
// bytes, so one step folds a whole 64-bit word (the store checks every 2048-byte block it reads
// or writes). The tables are fixed by the polynomial; the registered state's table is the first.
constexpr uint16_t kReflectedPolynomial = 0xA001; // 0x8005 with its bits reversed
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

uint16_t SlicedUpdate(uint16_t running, const uint8_t* bytes, uint32_t length) {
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

struct Crc16State {
    uint16_t* table = nullptr;
    uint16_t running = 0;
    int16_t users = 0;
};

Crc16State* g_state = nullptr;

} // namespace

uint32_t Crc16Reflect(uint32_t value, int16_t bits) {
    if (bits < 1)
        return value;
    if (bits > 16)
        bits = 16;
    uint32_t result = value;
    for (int i = 0; i < bits; ++i) {
        uint32_t mask = 1u << (bits - 1 - i);
        if (value & (1u << i))
            result |= mask;
        else
            result &= ~mask;
    }
    return result;
}

uint16_t* Crc16BuildTable() {
    uint16_t* table = new (std::nothrow) uint16_t[256];
    if (!table)
        return nullptr;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = Crc16Reflect(i, 8) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            bool out = reg & 0x8000;
            reg = (reg << 1) & 0xFFFF;
            if (out)
                reg ^= 0x8005;
        }
        table[i] = static_cast<uint16_t>(Crc16Reflect(reg, 16));
    }
    return table;
}

int Crc16Init() {
    if (g_state) {
        ++g_state->users;
        return 1;
    }
    Crc16State* state = new (std::nothrow) Crc16State;
    if (!state)
        return -2;
    state->table = Crc16BuildTable();
    if (!state->table) {
        delete state;
        return -2;
    }
    state->users = 1;
    g_state = state;
    return 1;
}

int Crc16Release() {
    if (!g_state)
        return -1;
    if (--g_state->users > 0)
        return 1;
    delete[] g_state->table;
    delete g_state;
    g_state = nullptr;
    return 1;
}

uint16_t Crc16Update(const void* data, uint32_t length, uint8_t reset) {
    if (!g_state)
        return 0;
    if (reset)
        g_state->running = 0;
    g_state->running = SlicedUpdate(g_state->running, static_cast<const uint8_t*>(data), length);
    return g_state->running;
}

uint16_t Crc16ModelTableEntry(const Crc16Model& model, int index) {
    int width = model.width;
    if (width < 8 || width > 16)
        return 0;
    uint32_t top = 1u << (width - 1);
    uint32_t mask = (1u << width) - 1;
    uint32_t reg = static_cast<uint32_t>(index) & 0xFF;
    if (model.reflect)
        reg = Crc16Reflect(reg, 8);
    reg <<= (width - 8);
    for (int bit = 0; bit < 8; ++bit) {
        if (reg & top)
            reg = (reg << 1) ^ model.polynomial;
        else
            reg <<= 1;
    }
    if (model.reflect)
        reg = Crc16Reflect(reg, static_cast<int16_t>(width));
    return static_cast<uint16_t>(reg & mask);
}
