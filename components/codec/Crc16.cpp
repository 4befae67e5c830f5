/*
 * Keeps one process-wide, reference-counted CRC state: Crc16Init creates it, and Crc16Release
 * frees it when the last user leaves. Crc16Update adds bytes to the running value through either
 * the folding path or the sliced path. The helpers reverse bits and build table entries for any
 * model by bitwise division.
 */
#include "components/codec/Crc16.h"

#include "components/codec/Crc16Paths.h"

#include <algorithm>
#include <new>

namespace {

struct Crc16State {
    uint16_t running = 0;
    // Counts Init calls not yet matched by Release.
    int16_t users = 0;
    // Set at creation to what the processor supports; the tests may turn it off.
    bool folding = false;
};

Crc16State* g_state = nullptr;

} // namespace

uint32_t Crc16Reflect(uint32_t value, int16_t bits) {
    // Bits above n keep their values; Crc16Reflect(0x13, 4) gives 0x18.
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
    // Returns nullptr on allocation failure instead of throwing.
    uint16_t* table = new (std::nothrow) uint16_t[256];
    if (table)
        std::copy_n(Crc16ByteTable(), 256, table);
    return table;
}

int Crc16Init() {
    // A later Init only adds a user; the folding choice stays.
    if (g_state) {
        ++g_state->users;
        return 1;
    }
    Crc16State* state = new (std::nothrow) Crc16State;
    if (!state)
        return -2;
    state->users = 1;
    state->folding = Crc16FoldingSupported();
    g_state = state;
    return 1;
}

int Crc16Release() {
    if (!g_state)
        return -1;
    if (--g_state->users > 0)
        return 1;
    delete g_state;
    g_state = nullptr;
    return 1;
}

uint16_t Crc16Update(const void* data, uint32_t length, uint8_t reset) {
    if (!g_state)
        return 0;
    // Without reset, the bytes continue the previous value, so one call on "ab" equals "a" with
    // reset, then "b" without it.
    if (reset)
        g_state->running = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    g_state->running = g_state->folding ? Crc16FoldedUpdate(g_state->running, bytes, length)
                                        : Crc16SlicedUpdate(g_state->running, bytes, length);
    return g_state->running;
}

bool Crc16UseFolding(bool on) {
    if (!g_state)
        return false;
    // Asking for folding on a processor without support leaves it off and returns false.
    g_state->folding = on && Crc16FoldingSupported();
    return g_state->folding;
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
    // Places the byte in the register's top 8 bits before eight shift-and-XOR steps; bits above
    // the width are masked off at the end.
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
