/*
 * Checks the Charset conversions between the DOS, Windows and Mac byte sets, each of which
 * rewrites a zero-terminated text in place. CharsetInitTables must build the tables before any
 * conversion changes a byte, so the first test looks at the state before that in a child process,
 * and every other test builds the tables first. Expected bytes come from three sources: a
 * hand-written case list, iconv through platform::ToUtf8 and FromUtf8, and round trips between
 * paired directions.
 */
#include "foundation/Charset.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Convert = void (*)(char*);

// Converts a copy in place through data(); std::string keeps a terminator after its bytes, so the
// conversion stops there and the result keeps the input's length.
std::string Converted(Convert convert, std::string text) {
    convert(text.data());
    return text;
}

// The cast keeps values from 0x80 to 0xFF as single bytes even where char is signed.
std::string Byte(int b) {
    return std::string(1, static_cast<char>(b));
}

} // namespace

TEST(CharsetDeathTest, ConvertsNothingBeforeTheTablesAreBuilt) {
    // A fresh process, so that no other test has built the tables yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only when both conversions left the text untouched, so any table in effect
    // before CharsetInitTables fails the test.
    EXPECT_EXIT(
        {
            std::string text = "\x80\x85\xe4";
            CharsetWinToDos(text.data());
            CharsetMacToWin(text.data());
            std::exit(text == "\x80\x85\xe4" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Charset, ConvertsTheListedCharactersAndLookAlikes) {
    // Each test builds the tables itself, so it passes whether it runs alone or in any order.
    CharsetInitTables();
    struct Case {
        Convert convert;
        const char* name;
        std::string in, out;
    } cases[] = {
        {CharsetWinToDos, "euro", "\x80", "\xb2"},
        {CharsetDosToWin, "euro back", "\xb2", "\x80"},
        {CharsetWinToDos, "ellipsis", "\x85", "."},
        {CharsetDosToWin, "ellipsis stays a dot", ".", "."},
        {CharsetWinToDos, "quotes and dashes", "\x93\x94\x96\x97\x91", "\"\"--'"},
        {CharsetWinToDos, "undefined 1252 bytes", "\x81\x8d\x8f\x90\x9d", "_____"},
        {CharsetWinToDos, "florin", "\x83", "\x9f"},
        {CharsetWinToDos, "umlauts", "Gr\xfc\xdf\xe4", "Gr\x81\xe1\x84"},
        {CharsetDosToWin, "pilcrow and section", "\x14\x15\x0f", "\xb6\xa7\xa4"},
        {CharsetDosToWin, "box drawing", "\xc9\xcd\xbb\xba\xdb", "+-+\xa6\xa6"},
        {CharsetDosToWin, "dotless i and double low line", "\xd5\xf2", "i="},
        {CharsetMacToDos, "mac a umlaut", "\x8a", "\x84"},
        {CharsetMacToWin, "mac a umlaut to windows", "\x8a", "\xe4"},
        {CharsetWinToMac, "windows a umlaut to mac", "\xe4", "\x8a"},
        {CharsetDosToMac, "pound and yen", "\x9c\xbe", "\xa3\xa3"},
        {CharsetDosToMac, "times and currency sign", "\x9e\xcf", "\xa5\xdb"},
        {CharsetMacToDos, "mac pound goes to yen", "\xa3", "\xbe"},
        {CharsetMacToDos, "mac plus-minus has no pair", "\xb1\xb2\xb3\xe0", "\xb1\xb2\xb3\xe0"},
        {CharsetWinToDos, "ascii stays", "Key=Value [x]", "Key=Value [x]"},
        {CharsetWinToDos, "empty text", "", ""},
    };
    // Each case converts its own copy, so no output feeds the next case, and the case's name in
    // the message tells which one broke.
    for (const Case& c : cases)
        EXPECT_EQ(Converted(c.convert, c.in), c.out) << c.name;
    CharsetWinToDos(nullptr); // a missing text is no error
}

TEST(Charset, FollowsThePublishedCodePagesWhereBothHaveTheCharacter) {
    CharsetInitTables();
    // iconv knows both code pages; every character that both have must map exactly.
    int mapped = 0;
    for (int b = 0x80; b < 0x100; ++b) {
        std::string unicode = platform::ToUtf8(Byte(b), "WINDOWS-1252");
        std::string dos = platform::FromUtf8(unicode, "CP850");
        // A byte is compared and counted only when iconv carried it both into Unicode and on into
        // CP850; a byte that either step could not carry is skipped.
        if (unicode != "\xEF\xBF\xBD" && dos != "?") {
            EXPECT_EQ(Converted(CharsetWinToDos, Byte(b)), dos) << std::hex << b;
            ++mapped;
        }
        unicode = platform::ToUtf8(Byte(b), "CP850");
        std::string win = platform::FromUtf8(unicode, "WINDOWS-1252");
        // The reverse direction needs only the Windows side to exist, and it is not counted in
        // mapped.
        if (win != "?") {
            EXPECT_EQ(Converted(CharsetDosToWin, Byte(b)), win) << std::hex << b;
        }
    }
    EXPECT_EQ(mapped, 97); // the whole upper half of Latin-1 and the florin
}

TEST(Charset, NeverProducesTheTerminatorAndRoundTripsThePairs) {
    CharsetInitTables();
    const Convert all[] = {CharsetDosToWin, CharsetWinToDos, CharsetMacToDos,
                           CharsetDosToMac, CharsetWinToMac, CharsetMacToWin};
    // All nonzero bytes through all six directions: a zero in the output would cut the text short
    // for any caller that reads it as a C string.
    for (Convert convert : all)
        for (int b = 1; b < 0x100; ++b)
            EXPECT_NE(Converted(convert, Byte(b))[0], '\0') << b;
    int macPairs = 0;
    for (int b = 0x80; b < 0x100; ++b) {
        std::string dos = Converted(CharsetMacToDos, Byte(b));
        // A byte that Mac-to-DOS leaves as it is has no pair; each byte that it changes must come
        // back to itself through DOS-to-Mac.
        if (dos == Byte(b))
            continue;
        ++macPairs;
        EXPECT_EQ(Converted(CharsetDosToMac, dos), Byte(b)) << std::hex << b;
    }
    EXPECT_EQ(macPairs, 84);
    // Windows text without look-alikes survives the way through DOS.
    std::string latin;
    for (int b = 0xa0; b < 0x100; ++b)
        latin += static_cast<char>(b);
    // The string starts at 0xa0, past the bytes that the cases above turn into look-alikes such as
    // '.' or '-', which could not come back.
    EXPECT_EQ(Converted(CharsetDosToWin, Converted(CharsetWinToDos, latin)), latin);
}
