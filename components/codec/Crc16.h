#pragma once

#include <cstdint>

// CRC-16/ARC (polynomial 0x8005, reflected, initial value 0, no final XOR) with one process-wide
// state. Users register with Crc16Init and unregister with Crc16Release; a computation is one
// Crc16Update with reset set, then further calls without it. Computations never interleave.

struct Crc16Model {
    int16_t width;
    uint16_t polynomial;
    uint8_t reflect;
};

// 1, or -2 when memory runs out (no state is left behind then).
int Crc16Init();
// 1, or -1 when no state exists.
int Crc16Release();
// The running value after the bytes; 0 when no state exists.
uint16_t Crc16Update(const void* data, uint32_t length, uint8_t reset);
// A newly allocated 256-entry table (free with delete[]), or nullptr when memory runs out.
uint16_t* Crc16BuildTable();
// The value with its low n bits reversed (n at most 16; below 1 the value unchanged).
uint32_t Crc16Reflect(uint32_t value, int16_t bits);
// The table entry `index` of a generic CRC model of up to 16 bits.
uint16_t Crc16ModelTableEntry(const Crc16Model& model, int index);
