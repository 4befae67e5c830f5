/*
 * Masks a password into a 32-byte copy and expands the fixed text plus that copy into a scramble
 * table with a hash-seeded xorshift; two helpers map a number's low byte to one byte.
 */
#include "components/store/QardoScramble.h"

#include <cstring>

namespace {

// Bytes at or above 0x80, so that a scrambled ASCII character is never NUL.
const unsigned char kPasswordSequence[31] = {
    0xA7, 0xD3, 0x9C, 0xE1, 0x85, 0xBB, 0xF0, 0x92, 0xC8, 0xAD, 0x8E, 0xF9, 0xB4, 0x97, 0xDE, 0x81,
    0xC3, 0xEA, 0x9F, 0xB1, 0x8B, 0xD6, 0xF4, 0xA2, 0x99, 0xCE, 0xE7, 0x84, 0xBD, 0x90, 0xFB};

const char kFixedText[] = "Korvex record store block scramble";

// Folds n bytes into a running hash, so the seed can chain the fixed text and then the copy.
uint32_t Fnv1a(uint32_t hash, const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        hash ^= p[i];
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

void QardoScramblePassword(const char* password, unsigned char out[kQardoPasswordSize]) {
    // Zeroing first leaves byte 31, and every byte past a shorter password, at 0.
    std::memset(out, 0, kQardoPasswordSize);
    if (!password)
        return;
    for (uint32_t i = 0; i < 31 && password[i]; ++i)
        out[i] = static_cast<unsigned char>(password[i]) ^ kPasswordSequence[i];
}

void QardoDeriveScrambleTable(const unsigned char* scrambledPassword, unsigned char* table,
                              uint32_t n) {
    uint32_t state = Fnv1a(2166136261u, reinterpret_cast<const unsigned char*>(kFixedText),
                           sizeof kFixedText - 1);
    if (scrambledPassword)
        state = Fnv1a(state, scrambledPassword, kQardoPasswordSize);
    // A zero state stays zero under the shifts below and would give an all-zero table.
    if (state == 0)
        state = 0x9E3779B9u;
    for (uint32_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Each table byte is bits 11 to 18 of the state after one step.
        table[i] = static_cast<unsigned char>(state >> 11);
    }
}

unsigned char QardoBlockScrambleByte(uint32_t block) {
    // Only the low byte counts: block 1 gives 0x9D + 0x35 = 0xD2, and block 257 gives the same.
    return static_cast<unsigned char>((block & 0xFF) * 0x9D + 0x35);
}

unsigned char QardoRecordScrambleByte(uint32_t length) {
    return static_cast<unsigned char>((length & 0xFF) * 0x3B + 0xC5);
}
