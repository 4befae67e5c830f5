// Key collation: the default weights, the four comparison rules and the pattern distance.
#include "components/store/QardoCollation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One comparison case: the function under test, two keys, the byte bound passed as the fourth
// argument (kQardoNoLimit for none) and the expected result of -1, 0 or 1.
struct CompareCase {
    const char* name;
    QardoCompareFn compare;
    std::string a;
    std::string b;
    uint16_t n;
    int16_t expected;
};

// Every comparison takes the 256-entry default collation table as its first argument, indexed by
// byte value.
const unsigned char* T() {
    return QardoDefaultCollation();
}

// The appended 0x01 byte is part of the key; in the integer and decimal cases it sorts after the
// same digits without it and before a longer number, as with "12\x01" against "120".
std::string Marked(const char* s) {
    return std::string(s) + '\x01';
}

} // namespace

// Each case reads the weight the table gives one byte; upper and lower case letters share a weight
// ('A' and 'a' both 0x41), which is why text comparison ignores letter case, while bytes such as
// 0x00, '0', '{' and 0xFF keep their own value.
TEST(QardoCollation, DefaultTableWeights) {
    const unsigned char* t = T();
    struct {
        unsigned char c;
        unsigned char weight;
    } cases[] = {
        {0x00, 0x00}, {'0', '0'},   {0x40, 0x40}, {'A', 0x41},  {'a', 0x41},  {'B', 0x43},
        {'b', 0x43},  {'O', 0x50},  {'P', 0x52},  {'S', 0x55},  {'T', 0x57},  {'U', 0x58},
        {'V', 0x5A},  {'Z', 0x5E},  {'z', 0x5E},  {0x84, 0x42}, {0x8E, 0x42}, {0x94, 0x51},
        {0x99, 0x51}, {0xE1, 0x56}, {0x81, 0x59}, {0x9A, 0x59}, {'[', 0x5F},  {'\\', 0x60},
        {']', 0x61},  {'^', 0x62},  {'_', 0x63},  {'`', 0x64},  {'{', '{'},   {0xFF, 0xFF},
    };
    // The byte is streamed as an int so a failure prints its number instead of a raw character.
    for (auto c : cases)
        EXPECT_EQ(t[c.c], c.weight) << "byte " << int(c.c);
}

// Text compares weights byte by byte, and a prefix sorts first; a bound of 3 stops after three
// bytes, so "abcx" equals "abcy", and the terminating NUL counts within the bound, so "ab" comes
// before "abc". Integers skip non-digits and leading zeros and rank more digits higher ("100"
// after "99"); for them n = 0 means unbounded, and with n = 2 "123" still sorts after "12".
TEST(QardoCollation, ComparisonRules) {
    const CompareCase cases[] = {
        {"letter case", QardoCompareTextN, "abc", "ABC", kQardoNoLimit, 0},
        {"a-umlaut after A", QardoCompareTextN, "\x8E", "Az", kQardoNoLimit, 1},
        {"a-umlaut before B", QardoCompareTextN, "\x8E", "B", kQardoNoLimit, -1},
        {"sharp s between S and T", QardoCompareTextN, "\xE1", "Sz", kQardoNoLimit, 1},
        {"shorter first", QardoCompareTextN, "abc", "abcd", kQardoNoLimit, -1},
        {"longer after", QardoCompareTextN, "abcd", "abc", kQardoNoLimit, 1},
        {"empty first", QardoCompareTextN, "", "a", kQardoNoLimit, -1},
        {"both empty", QardoCompareTextN, "", "", kQardoNoLimit, 0},
        {"underscore after z", QardoCompareTextN, "_", "z", kQardoNoLimit, 1},
        {"bounded equal prefix", QardoCompareTextN, "abcx", "abcy", 3, 0},
        {"bounded NUL step", QardoCompareTextN, "ab", "abc", 3, -1},
        {"bounded zero", QardoCompareTextN, "a", "b", 0, 0},
        {"bounded differs early", QardoCompareTextN, "abz", "acz", 3, -1},
        {"leading zeros", QardoCompareIntegerN, "007", "7", kQardoNoLimit, 0},
        {"fewer digits first", QardoCompareIntegerN, "12", "120", kQardoNoLimit, -1},
        {"more digits after", QardoCompareIntegerN, "100", "99", kQardoNoLimit, 1},
        {"letters ignored", QardoCompareIntegerN, "12a", "12", kQardoNoLimit, 0},
        {"letters ignored swapped", QardoCompareIntegerN, "12", "12a", kQardoNoLimit, 0},
        {"signs ignored", QardoCompareIntegerN, "x42", "0042", kQardoNoLimit, 0},
        {"marker after equal", QardoCompareIntegerN, Marked("12"), "12", kQardoNoLimit, 1},
        {"equal before marker", QardoCompareIntegerN, "12", Marked("12"), kQardoNoLimit, -1},
        {"marker before longer", QardoCompareIntegerN, Marked("12"), "120", kQardoNoLimit, -1},
        {"integer n=0 unbounded", QardoCompareIntegerN, "123", "124", 0, -1},
        {"integer bounded", QardoCompareIntegerN, "123", "124", 2, 0},
        {"integer bounded length", QardoCompareIntegerN, "123", "12", 2, 1},
        {"comma trailing zero", QardoCompareDecimalComma, "1,5", "1,50", kQardoNoLimit, 0},
        {"comma integer part", QardoCompareDecimalComma, "2,1", "10,0", kQardoNoLimit, -1},
        {"comma fraction", QardoCompareDecimalComma, "1,05", "1,5", kQardoNoLimit, -1},
        {"comma leading skip", QardoCompareDecimalComma, "0,5", "5", kQardoNoLimit, 0},
        {"comma extra digit", QardoCompareDecimalComma, "1,51", "1,5", kQardoNoLimit, 1},
        {"comma marker", QardoCompareDecimalComma, Marked("12"), "12", kQardoNoLimit, 1},
        {"comma marker before fraction", QardoCompareDecimalComma, Marked("12"), "12,1",
         kQardoNoLimit, -1},
        {"point", QardoCompareDecimalPoint, "3.25", "3.3", kQardoNoLimit, -1},
        {"point ignores comma", QardoCompareDecimalPoint, "1,5", "15", kQardoNoLimit, 0},
        {"decimal bounded", QardoCompareDecimalPoint, "123.9", "124.1", 2, 0},
    };
    // c_str gives NUL-terminated keys, so a comparison stops at the end of the shorter key.
    for (const CompareCase& c : cases)
        EXPECT_EQ(c.compare(T(), c.a.c_str(), c.b.c_str(), c.n), c.expected) << c.name;
}

// The decimal forms take the separator explicitly, here ';'. QardoCompareForKeyType maps the
// integer, decimal-point and decimal-comma types to their functions, and every other type tried
// falls back to text.
TEST(QardoCollation, UnboundedFormsAndKeyTypes) {
    EXPECT_EQ(QardoCompareText(T(), "Haus", "haus"), 0);
    EXPECT_EQ(QardoCompareInteger(T(), "99", "100"), -1);
    EXPECT_EQ(QardoCompareDecimal(T(), "1;5", "1;50", ';'), 0);
    EXPECT_EQ(QardoCompareDecimalN(T(), "1;5", "1;6", ';', kQardoNoLimit), -1);
    EXPECT_EQ(QardoCompareForKeyType(QARDO_KEY_INTEGER), &QardoCompareIntegerN);
    EXPECT_EQ(QardoCompareForKeyType(QARDO_KEY_DECIMAL_POINT), &QardoCompareDecimalPoint);
    EXPECT_EQ(QardoCompareForKeyType(QARDO_KEY_DECIMAL_COMMA), &QardoCompareDecimalComma);
    for (uint8_t type : {uint8_t(0), uint8_t(10), uint8_t(14), uint8_t(16), uint8_t(255)})
        EXPECT_EQ(QardoCompareForKeyType(type), &QardoCompareTextN) << int(type);
    // A collation table of one's own applies: here every byte weighs the same.
    unsigned char flat[256] = {};
    // flat[0] stays zero, so the terminating NUL weighs less than every other byte.
    for (int i = 1; i < 256; ++i)
        flat[i] = 1;
    // "abc" against "xy": the first two bytes weigh 1 each; at the third, 'c' weighs 1 and the NUL
    // weighs 0, so the result is 1.
    EXPECT_EQ(QardoCompareTextN(flat, "abc", "xyz", kQardoNoLimit), 0);
    EXPECT_EQ(QardoCompareTextN(flat, "abc", "xy", kQardoNoLimit), 1);
}

// QardoMatchApprox returns an edit distance in which '?' stands for exactly one character and '*'
// for any run; "ac" against "a?c" costs 1 because '?' needs a character, and case counts, so "ABC"
// against "abc" costs 3.
TEST(QardoCollation, PatternDistance) {
    struct {
        const char* text;
        const char* pattern;
        uint16_t k;
        uint16_t expected;
    } cases[] = {
        {"anything at all", "*", 5, 0},
        {"", "*", 0, 0},
        {"Sonne", "S?nne", 3, 0},
        {"Hans", "Haus", 3, 1},
        {"Hans", "Haus", 0, 1}, // ends early with the row minimum
        {"abcde", "", 9, 5},
        {"", "", 0, 0},
        {"abc", "a?c", 0, 0},
        {"aXc", "a?c", 0, 0},
        {"ac", "a?c", 1, 1},
        {"ac", "a?c", 0, 1},
        {"abc", "abc*", 0, 0},
        {"abcxyz", "abc*", 0, 0},
        {"xabc", "*abc", 0, 0},
        {"ABC", "abc", 5, 3}, // letter case counts
        {"kitten", "sitting", 9, 3},
        {"abcd", "a*d", 0, 0},
        {"abd", "abcd", 2, 1},
        {"", "abc", 9, 3},
    };
    // Each result is checked for its pair; k is the bound after which the search may stop early.
    for (auto c : cases)
        EXPECT_EQ(QardoMatchApprox(c.text, c.pattern, c.k), c.expected)
            << c.text << " / " << c.pattern << " k=" << c.k;
    // Text beyond 255 characters is not looked at.
    std::string longText(300, 'a');
    // Had all 300 characters counted, the 45 extra 'a's would cost 45 deletions instead of 0.
    EXPECT_EQ(QardoMatchApprox(longText.c_str(), std::string(255, 'a').c_str(), 0), 0);
}
