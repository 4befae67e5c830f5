#pragma once

#include <cstdint>

// Key collation of the index engine: a 256-byte weight table and the compare functions that an
// index uses by its key type. The functions read NUL-terminated 8-bit keys, never write and never
// allocate; each answers -1, 0 or +1 (a before, equal to, after b).

// Key types kept in an index header; every other value compares as text.
enum : uint8_t {
    QARDO_KEY_TEXT = 10,
    QARDO_KEY_INTEGER = 11,
    QARDO_KEY_DECIMAL_POINT = 12,
    QARDO_KEY_DECIMAL_COMMA = 13,
    QARDO_KEY_TEXT_WIDE = 16, // compares as text; its summaries are made like text summaries
};

// A length limit that means "no limit".
constexpr uint16_t kQardoNoLimit = 0xFFFF;
// Marker bytes 1 to 19 end summary keys; user keys never carry them.
constexpr unsigned char kQardoLastMarker = 0x13;

// The compare function of an index: (collation, a, b, length limit).
using QardoCompareFn = int16_t (*)(const unsigned char* table, const char* a, const char* b,
                                   uint16_t n);

// The default table: letters without case, the code-page-437 umlauts behind their base letters.
const unsigned char* QardoDefaultCollation();

int16_t QardoCompareText(const unsigned char* table, const char* a, const char* b);
// n = 0xFFFF: no limit; n = 0 answers 0; else at most n character pairs.
int16_t QardoCompareTextN(const unsigned char* table, const char* a, const char* b, uint16_t n);

// QardoCompareTextN without a limit, inline for the index searches' inner loops, which compare
// their key with dozens of entries of every node on the way down. Equal bytes weigh the same, so
// only bytes that differ are looked up; once one key ends, its NUL weighs 0 against the other's
// character.
inline int16_t QardoCompareTextWhole(const unsigned char* table, const char* ka, const char* kb) {
    const auto* a = reinterpret_cast<const unsigned char*>(ka);
    const auto* b = reinterpret_cast<const unsigned char*>(kb);
    for (;; ++a, ++b) {
        const unsigned char ca = *a, cb = *b;
        if (ca == cb) {
            if (ca == 0)
                return 0;
            continue;
        }
        // The weight difference is taken as a 16-bit signed value, as the tables are 8-bit.
        const int d = int16_t(table[ca] - table[cb]);
        if (d)
            return int16_t(d < 0 ? -1 : 1);
        if (ca == 0 || cb == 0)
            return 0;
    }
}
// Integers: characters before the first significant digit and every non-digit are ignored.
int16_t QardoCompareInteger(const unsigned char* table, const char* a, const char* b);
// n = 0 or 0xFFFF: no limit; else keys that agree over n significant digits are equal.
int16_t QardoCompareIntegerN(const unsigned char* table, const char* a, const char* b, uint16_t n);
int16_t QardoCompareDecimal(const unsigned char* table, const char* a, const char* b,
                            char separator);
int16_t QardoCompareDecimalN(const unsigned char* table, const char* a, const char* b,
                             char separator, uint16_t n);
int16_t QardoCompareDecimalComma(const unsigned char* table, const char* a, const char* b,
                                 uint16_t n);
int16_t QardoCompareDecimalPoint(const unsigned char* table, const char* a, const char* b,
                                 uint16_t n);
// The compare function that an index of this key type uses unless it is replaced.
QardoCompareFn QardoCompareForKeyType(uint8_t keyType);

// Weighted edit distance of text and pattern ("*" any run, "?" any one character, both free;
// bytes compared with letter case), ending early with the row minimum once it exceeds k.
uint16_t QardoMatchApprox(const char* text, const char* pattern, uint16_t k);
