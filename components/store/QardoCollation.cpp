/*
 * Builds the default weight table at compile time and implements the key compares: text weight by
 * weight, integers digit by digit from the first significant digit, decimals as an integer part
 * and then a fraction. The integer and decimal compares share CompareIntegerParts, which either
 * settles the order or reports where both integer parts end and whether a marker followed a digit.
 * QardoMatchApprox is a separate edit distance kept in one rolling row.
 */
#include "components/store/QardoCollation.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Starts from the identity, so NUL weighs 0 and every other byte its own value, then folds small
// letters onto capitals. kLetter leaves 0x42, 0x51, 0x56 and 0x59 free for the entries below: 0x8E
// gets 0x42 and so sorts between A (0x41) and B (0x43).
constexpr std::array<unsigned char, 256> MakeDefaultTable() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = static_cast<unsigned char>(c);
    // Capital and small letters share a weight; the gaps take the umlauts and sharp s.
    constexpr unsigned char kLetter[26] = {0x41, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A,
                                           0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x52, 0x53, 0x54,
                                           0x55, 0x57, 0x58, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E};
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = kLetter[i];
        t['a' + i] = kLetter[i];
    }
    t[0x84] = t[0x8E] = 0x42; // a umlaut
    t[0x94] = t[0x99] = 0x51; // o umlaut
    t[0xE1] = 0x56;           // sharp s
    t[0x81] = t[0x9A] = 0x59; // u umlaut
    // The characters between the capitals and the small letters move up behind Z.
    t['['] = 0x5F;
    t['\\'] = 0x60;
    t[']'] = 0x61;
    t['^'] = 0x62;
    t['_'] = 0x63;
    t['`'] = 0x64;
    return t;
}

constexpr std::array<unsigned char, 256> kDefault = MakeDefaultTable();

int16_t Sign(int d) {
    return int16_t(d < 0 ? -1 : d > 0 ? 1 : 0);
}

using Bytes = const unsigned char*;

Bytes U(const char* s) {
    return reinterpret_cast<Bytes>(s);
}

int Weight(const unsigned char* table, unsigned char c) {
    return table[c];
}

bool IsMarker(unsigned char c) {
    return c >= 1 && c <= kQardoLastMarker;
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// Past everything before the first significant digit.
Bytes SkipToSignificant(Bytes p) {
    // Drops leading zeros and anything before them that is not a digit: "007" starts where "7"
    // does, and "0" ends at its NUL like an empty key.
    while (*p && !(*p >= '1' && *p <= '9'))
        ++p;
    return p;
}

// The weight difference is taken as a 16-bit signed value, as the tables are 8-bit.
int Diff(const unsigned char* table, unsigned char a, unsigned char b) {
    return int16_t(Weight(table, a) - Weight(table, b));
}

// The integer parts of two keys, up to `sep` (0: the whole key), weighed digit against digit
// from the first significant digit on. Decided when they order the keys; otherwise `a` and `b`
// stand at the ends of the parts.
struct IntegerParts {
    Bytes a;
    Bytes b;
    bool decided = false;
    int16_t order = 0;
    bool markA = false;
    bool markB = false;
};

// Steps both keys one digit at a time, skipping non-digits between digits; d keeps the first
// weight difference and equalPairs counts the agreeing pairs before it. A key with digits left
// after the other part ends has more significant digits and is larger, whatever d says. With equal
// digit counts, a limit n makes the keys equal once n leading pairs agreed: "12345" against
// "12399" with n = 3 answers 0. Otherwise d decides, and with all digits equal nothing is decided.
IntegerParts CompareIntegerParts(const unsigned char* table, const char* ka, const char* kb,
                                 unsigned char sep, uint16_t n) {
    IntegerParts p{SkipToSignificant(U(ka)), SkipToSignificant(U(kb))};
    Bytes& a = p.a;
    Bytes& b = p.b;
    int d = 0;
    uint32_t equalPairs = 0;
    auto partEnd = [sep](Bytes q) { return *q == 0 || *q == sep; };
    while (!partEnd(a) && !partEnd(b)) {
        if (d == 0)
            d = Diff(table, *a, *b);
        ++a;
        ++b;
        if (d == 0)
            ++equalPairs;
        p.markA = p.markA || IsMarker(*a);
        p.markB = p.markB || IsMarker(*b);
        while (!partEnd(a) && !IsDigit(*a))
            ++a;
        while (!partEnd(b) && !IsDigit(*b))
            ++b;
    }
    p.decided = true;
    if (!partEnd(a))
        p.order = 1;
    else if (!partEnd(b))
        p.order = -1;
    else if (n > 0 && n != kQardoNoLimit && equalPairs >= n)
        p.order = 0;
    else if (d)
        p.order = Sign(d);
    else
        p.decided = false;
    return p;
}

int16_t IntegerCompare(const unsigned char* table, const char* ka, const char* kb, uint16_t n) {
    const IntegerParts p = CompareIntegerParts(table, ka, kb, 0, n);
    if (p.decided)
        return p.order;
    // Equal integers: a key with a marker after a digit sorts after one without, so a summary key
    // follows the plain key with the same number.
    return int16_t(p.markA ? 1 : p.markB ? -1 : 0);
}

int16_t DecimalCompare(const unsigned char* table, const char* ka, const char* kb, char sep,
                       uint16_t n) {
    const unsigned char s = static_cast<unsigned char>(sep);
    const IntegerParts p = CompareIntegerParts(table, ka, kb, s, n);
    if (p.decided)
        return p.order;
    Bytes a = p.a, b = p.b;
    if (*a == s)
        ++a;
    if (*b == s)
        ++b;
    // Fraction digits compare position by position after the separator, skipping nothing: "1.25"
    // against "1.3" differs at 2 versus 3 and answers -1, where an integer compare would put 25
    // after 3. The limit n does not reach the fraction.
    while (*a && *b) {
        if (int f = Diff(table, *a, *b))
            return Sign(f);
        ++a;
        ++b;
    }
    // Left-over fraction digits weigh against "0": trailing zeros change nothing.
    for (; *a; ++a)
        if (int f = Diff(table, *a, '0'))
            return Sign(f);
    for (; *b; ++b)
        if (int f = Diff(table, *b, '0'))
            return int16_t(-Sign(f));
    return int16_t(p.markA ? 1 : p.markB ? -1 : 0);
}

} // namespace

const unsigned char* QardoDefaultCollation() {
    return kDefault.data();
}

int16_t QardoCompareText(const unsigned char* table, const char* ka, const char* kb) {
    return QardoCompareTextN(table, ka, kb, kQardoNoLimit);
}

int16_t QardoCompareTextN(const unsigned char* table, const char* ka, const char* kb, uint16_t n) {
    if (n == 0)
        return 0;
    Bytes a = U(ka), b = U(kb);
    const bool unlimited = n == kQardoNoLimit;
    if (unlimited)
        return QardoCompareTextWhole(table, ka, kb);
    // At most n pairs are compared: with the default table "AB" against "abc" answers 0 for n = 2
    // and -1 for n = 5, where the NUL meets 'c'.
    int d = 0;
    while (*a && *b) {
        d = Diff(table, *a, *b);
        ++a;
        ++b;
        if (d)
            return Sign(d);
        if (!unlimited && --n == 0)
            return 0;
    }
    // One key ended: the NUL weighs 0 against the other's character.
    return Sign(Diff(table, *a, *b));
}

int16_t QardoCompareInteger(const unsigned char* table, const char* a, const char* b) {
    return IntegerCompare(table, a, b, 0);
}

int16_t QardoCompareIntegerN(const unsigned char* table, const char* a, const char* b, uint16_t n) {
    return IntegerCompare(table, a, b, n);
}

int16_t QardoCompareDecimal(const unsigned char* table, const char* a, const char* b,
                            char separator) {
    return DecimalCompare(table, a, b, separator, 0);
}

int16_t QardoCompareDecimalN(const unsigned char* table, const char* a, const char* b,
                             char separator, uint16_t n) {
    return DecimalCompare(table, a, b, separator, n);
}

int16_t QardoCompareDecimalComma(const unsigned char* table, const char* a, const char* b,
                                 uint16_t n) {
    return DecimalCompare(table, a, b, ',', n);
}

int16_t QardoCompareDecimalPoint(const unsigned char* table, const char* a, const char* b,
                                 uint16_t n) {
    return DecimalCompare(table, a, b, '.', n);
}

QardoCompareFn QardoCompareForKeyType(uint8_t keyType) {
    switch (keyType) {
    case QARDO_KEY_INTEGER:
        return QardoCompareIntegerN;
    case QARDO_KEY_DECIMAL_POINT:
        return QardoCompareDecimalPoint;
    case QARDO_KEY_DECIMAL_COMMA:
        return QardoCompareDecimalComma;
    default:
        return QardoCompareTextN;
    }
}

// row[j] is the cost of the pattern read so far against the first j text bytes; both strings are
// read up to 255 bytes, which sizes the row.
uint16_t QardoMatchApprox(const char* text, const char* pattern, uint16_t k) {
    constexpr size_t kMax = 255;
    const size_t n = strnlen(text, kMax), m = strnlen(pattern, kMax);
    Bytes t = U(text), p = U(pattern);
    int16_t row[kMax + 1];
    if (m == 0) {
        for (size_t j = 0; j <= n; ++j)
            row[j] = int16_t(j);
    } else if (p[0] == '*') {
        std::fill(row, row + n + 1, int16_t(0));
    } else {
        row[0] = 1;
        bool seen = false;
        for (size_t j = 1; j <= n; ++j) {
            seen = seen || p[0] == '?' || p[0] == t[j - 1];
            row[j] = int16_t(seen ? j - 1 : j);
        }
    }
    // The first row's minimum without a scan: row[0] when it is 0 or the only cell, else row[1],
    // which is at most 1 while every later cell is at least 1.
    int16_t firstMin = (row[0] == 0 || n == 0) ? row[0] : row[1];
    if (firstMin > int16_t(k))
        return uint16_t(firstMin);
    for (size_t i = 1; i < m; ++i) {
        const unsigned char c = p[i];
        // A '*' makes skipping a text byte or itself free (x = 0); '*' and '?' match any byte (s =
        // 0); other characters pay 1 for a skip and 1 for a mismatch.
        const int16_t x = c == '*' ? 0 : 1;
        const int16_t s = (c == '*' || c == '?') ? 0 : 1;
        int16_t diagonal = row[0];
        row[0] = int16_t(row[0] + x);
        int16_t rowMin = row[0];
        for (size_t j = 1; j <= n; ++j) {
            const int16_t cost = c == t[j - 1] ? 0 : s;
            const int16_t old = row[j];
            row[j] =
                std::min({int16_t(old + x), int16_t(diagonal + cost), int16_t(row[j - 1] + x)});
            diagonal = old;
            rowMin = std::min(rowMin, row[j]);
        }
        // Each cell is a cell of the previous row or its left neighbour plus 0 or 1, so row minima
        // never fall; once one exceeds k the final distance does too, and it is returned early.
        if (rowMin > int16_t(k))
            return uint16_t(rowMin);
    }
    // Text "ab" with pattern "ac": the first row is 1, 0, 1 and the row for 'c' is 2, 1, 1, so the
    // distance is 1.
    return uint16_t(row[n]);
}
