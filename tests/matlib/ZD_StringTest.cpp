/*
 * Checks the text class ZD_String against worked inputs. Editing operations run through one table
 * of cases, and searches, counts, wildcard matching, character classes, number conversion and
 * reading from a stream each get their own test. Positions count from 1, and searches give 0 when
 * nothing is found. Out-of-range positions and widths are cut, padded or ignored rather than
 * failing, as the cases show.
 */
#include "matlib/ZD_String.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

// Each case holds a name, the input text, the operation and the text expected. The operation takes
// the string by value, and std::function lets the AtGrow case use a multi-statement lambda like
// the rest.
struct Case {
    const char* name;
    const char* input;
    std::function<ZD_String(ZD_String)> op;
    const char* expected;
};

// Each case applies one operation to the input and compares the resulting text.
const Case kCases[] = {
    {"Mid beyond end restarts at 1", "abc", [](ZD_String s) { return s.Mid(10); }, "abc"},
    {"Mid just past the end", "abc", [](ZD_String s) { return s.Mid(4); }, ""},
    {"Mid pads", "abc", [](ZD_String s) { return s.Mid(2, 5, '*'); }, "bc***"},
    {"Replace all, not repeated", "aaa", [](ZD_String s) { return s.Replace("a", "aa", 1, 0); },
     "aaaaaa"},
    {"Replace limited", "aaa", [](ZD_String s) { return s.Replace("a", "aa", 1, 2); }, "aaaaa"},
    {"Replace from start", "a-b-c", [](ZD_String s) { return s.Replace("-", "+", 3, 0); }, "a-b+c"},
    {"Replace start beyond end", "a-b", [](ZD_String s) { return s.Replace("-", "+", 9, 0); },
     "a+b"},
    {"Replace empty pattern", "abc", [](ZD_String s) { return s.Replace("", "x", 1, 0); }, "abc"},
    {"Replace line breaks", "one\r\ntwo\r\n",
     [](ZD_String s) { return ZD_String::Replace(s, "\r\n", "~rn"); }, "one~rntwo~rn"},
    {"Token second", "a,b", [](ZD_String s) { return ZD_String::Token(s, 2, ','); }, "b"},
    {"Token beyond", "a,b", [](ZD_String s) { return ZD_String::Token(s, 3, ','); }, ""},
    {"Token empty field", "a,,b", [](ZD_String s) { return s.GetToken(2, ','); }, ""},
    {"Token zero", "a,b", [](ZD_String s) { return s.GetToken(0, ','); }, ""},
    {"SetToken appends separators", "a", [](ZD_String s) { return s.SetToken("x", 4, ','); },
     "a,,,x"},
    {"SetToken replaces middle", "a,b,c", [](ZD_String s) { return s.SetToken("XY", 2, ','); },
     "a,XY,c"},
    {"SetToken first", "a,b", [](ZD_String s) { return s.SetToken("z", 1, ','); }, "z,b"},
    {"Center even", "ab", [](ZD_String s) { return s.Center(6, '*'); }, "**ab**"},
    {"Center odd surplus right", "ab", [](ZD_String s) { return s.Center(5, '*'); }, "*ab**"},
    {"Center cuts the middle", "abcde", [](ZD_String s) { return s.Center(2, '*'); }, "cd"},
    {"Delete last", "abc", [](ZD_String s) { return s.Delete(3, 1); }, "ab"},
    {"Delete outside", "abc", [](ZD_String s) { return s.Delete(4, 1); }, "abc"},
    {"Delete past the end", "abc", [](ZD_String s) { return s.Delete(2, 99); }, "a"},
    {"Truncate", "abc", [](ZD_String s) { return s.Truncate(2); }, "a"},
    {"SimplifySpace", " a\t\tb  c ", [](ZD_String s) { return s.SimplifySpace(1, ' '); }, "a b c"},
    {"SimplifySpace spread", "a b", [](ZD_String s) { return s.SimplifySpace(2, '_'); }, "a__b"},
    {"PadLeft short", "ab", [](ZD_String s) { return s.PadLeft(4, '0'); }, "00ab"},
    {"PadLeft long keeps the end", "abcde", [](ZD_String s) { return s.PadLeft(2, '0'); }, "de"},
    {"PadRight long keeps the front", "abcde", [](ZD_String s) { return s.PadRight(2); }, "ab"},
    {"Insert at position", "abc", [](ZD_String s) { return s.Insert("XY", 2); }, "aXYbc"},
    {"InsertAfter pads", "ab", [](ZD_String s) { return s.InsertAfter("X", 4, '.'); }, "ab..X"},
    {"Insert at 0 is the front", "ab", [](ZD_String s) { return s.Insert("X", 0); }, "Xab"},
    {"Trim text both ends", "xyxyAxy", [](ZD_String s) { return s.Trim("xy"); }, "A"},
    {"Trim text longer than rest", "ab", [](ZD_String s) { return s.TrimRight("ab "); }, "ab"},
    {"Trim empty text", "  a  ", [](ZD_String s) { return s.Trim(""); }, "  a  "},
    {"Trim char", "--a--", [](ZD_String s) { return ZD_String::Trim(s, '-'); }, "a"},
    {"Trim white space", " \t a b \r\n", [](ZD_String s) { return s.Trim(); }, "a b"},
    {"Upper ASCII only", "aB\xe4z", [](ZD_String s) { return ZD_String::Upper(s); }, "AB\xe4Z"},
    {"Reverse", "abc", [](ZD_String s) { return ZD_String::Reverse(s); }, "cba"},
    {"GetWord", "  one  two three", [](ZD_String s) { return s.GetWord(2); }, "two"},
    {"CharRange", "", [](ZD_String) { return ZD_String::CharRange('a', 'e'); }, "abcde"},
    {"CharRange empty", "", [](ZD_String) { return ZD_String::CharRange('e', 'a'); }, ""},
    {"AtGrow extends with spaces", "ab",
     [](ZD_String s) {
         *s.AtGrow(5) = 'x';
         // AtGrow(5) on the two-character text fills positions 3 and 4 with spaces and returns a
         // pointer to position 5. Writing through that pointer gives "ab  x".
         return s;
     },
     "ab  x"},
};

// Runs every table case on a fresh ZD_String. Some worked results: Mid(10) on "abc" starts over at
// 1; Center(5) puts the odd padding on the right; Replace of "a" by "aa" with a limit of 0
// replaces each original "a" once, giving six, while a limit of 2 gives five.
TEST(ZD_String, TextOperations) {
    for (const Case& c : kCases)
        EXPECT_EQ(c.op(ZD_String(c.input)).str(), c.expected) << c.name;
}

// Find from position 4 skips the first "c" and gives 6. For ReverseFind, the second argument of 5
// yields 0 for "ab" and 2 yields 5 for "bc".
TEST(ZD_String, SearchesCountFromOneAndGiveZeroWhenAbsent) {
    ZD_String s("abcabc");
    EXPECT_EQ(s.Find('c'), 3);
    EXPECT_EQ(s.Find('c', 4), 6);
    EXPECT_EQ(s.Find('x'), 0);
    EXPECT_EQ(s.Find("ca"), 3);
    EXPECT_EQ(s.ReverseFind('a'), 4);
    EXPECT_EQ(s.ReverseFind("ab", 5), 0);
    EXPECT_EQ(s.ReverseFind("bc", 2), 5);
    EXPECT_TRUE(s.Contains("cab"));
    EXPECT_FALSE(s.Contains('z'));
}

// Empty text has no fields, and any other text has at least one. Count("aa") on "aaaa" gives 2, so
// matches do not overlap. Count("ab", 2) finds only the second "ab". An empty pattern and a
// character count with 0 both give 0. FindWord gives 3 for "x" and 0 for an absent word.
TEST(ZD_String, CountsAndFields) {
    EXPECT_EQ(ZD_String("").CountFields(','), 0u);
    EXPECT_EQ(ZD_String("abc").CountFields(','), 1u);
    EXPECT_EQ(ZD_String("a,b").CountFields(','), 2u);
    EXPECT_EQ(ZD_String("aaaa").Count("aa"), 2u);
    EXPECT_EQ(ZD_String("abab").Count("ab", 2), 1u);
    EXPECT_EQ(ZD_String("abc").Count(""), 0u);
    EXPECT_EQ(ZD_String("a--b-").Count('-', 1), 3u);
    EXPECT_EQ(ZD_String("a--b-").Count('-', 0), 0u);
    EXPECT_EQ(ZD_String(" x  y x ").CountWords(), 3u);
    EXPECT_EQ(ZD_String("x y x").FindWord("x"), 3u);
    EXPECT_EQ(ZD_String("x y x").FindWord("z"), 0u);
}

// The caller supplies both wildcards: '*' matches any run, '?' matches one character. The pattern
// must cover the whole text, so text "ab" fails against "abc", and an empty pattern matches only
// empty text.
TEST(ZD_String, WildcardMatch) {
    struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abbc", "a*c", true}, {"abbd", "a*c", false}, {"abc", "a?c", true},
        {"", "", true},        {"a", "", false},       {"abc", "*", true},
        {"abc", "a*", true},   {"ab", "abc", false},   {"xaby", "*ab?", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZD_String(c.text).Like(c.pattern, '*', '?'), c.match)
            << c.text << " ~ " << c.pattern;
}

// IsDigit holds on empty text. Bytes 0x1f and 0x7f both count as control characters, and a space
// is printable but not graphic.
TEST(ZD_String, CharacterClasses) {
    EXPECT_TRUE(ZD_String("").IsDigit());
    EXPECT_TRUE(ZD_String("1aF").IsHex());
    EXPECT_FALSE(ZD_String("1g").IsHex());
    EXPECT_TRUE(ZD_String("0110").IsBinary());
    EXPECT_FALSE(ZD_String("012").IsBinary());
    EXPECT_TRUE(ZD_String(" \t\r\n").IsSpace());
    EXPECT_FALSE(ZD_String("a b").IsAlpha());
    EXPECT_TRUE(ZD_String("aZ9").IsAlnum());
    EXPECT_FALSE(ZD_String("\x80").IsAscii());
    EXPECT_TRUE(ZD_String("\x1f\x7f").IsControl());
    EXPECT_FALSE(ZD_String("a b").IsGraph());
    EXPECT_TRUE(ZD_String("a b").IsPrint());
}

TEST(ZD_String, NumbersAndConstruction) {
    EXPECT_EQ(ZD_String(-42L).str(), "-42");
    EXPECT_EQ(ZD_String(4000000000UL).str(), "4000000000");
    EXPECT_EQ(ZD_String(2.5).str(), "2.500000");
    EXPECT_EQ(ZD_String('-', 3).str(), "---");
    EXPECT_EQ(ZD_String("abcdef", 3).str(), "abc");
    EXPECT_EQ(ZD_String("  12abc").ToLong(), 12);
    EXPECT_DOUBLE_EQ(ZD_String("3.25x").ToDouble(), 3.25);
    EXPECT_EQ(ZD_String("caf\xe9").ToVariant().toString(), QString::fromUtf8("caf\xc3\xa9"));
    ZD_String s("abc");
    s = s;
    EXPECT_EQ(s.str(), "abc");
}

// Each read consumes the delimiter, so the second read starts after ";" and returns the whole
// 300-character field. Once the stream is exhausted, ReadUntil returns empty text.
TEST(ZD_String, ReadUntilStopsAtDelimiterOrEnd) {
    std::string longLine(300, 'x');
    std::istringstream in("first;" + longLine);
    EXPECT_EQ(ZD_String::ReadUntil(in, ';').str(), "first");
    EXPECT_EQ(ZD_String::ReadUntil(in, ';').str(), longLine);
    EXPECT_EQ(ZD_String::ReadUntil(in, ';').str(), "");
}

} // namespace
