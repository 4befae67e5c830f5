/*
 * Checks conversion between byte strings in a named code page and UTF-8 in both directions. It
 * also checks replacement of unconvertible text, CR LF handling when crossing into `QString`, and
 * the process-wide current code page that `ToQString` and `FromQString` use. The tests expect
 * WINDOWS-1252 to be current and restore it after switching.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, ConvertsBetweenCodePagesAndUtf8) {
    struct Case {
        std::string bytes;
        const char* codePage;
        std::string utf8;
    } cases[] = {
        {"plain", "WINDOWS-1252", "plain"},
        {"Gr\xFC\xDF"
         "e \x80",
         "WINDOWS-1252", "Grüße €"},
        {"\x83\x8C\x81[\x83U\x81[", "SHIFT_JIS", "レーザー"},
        {"\xB9", "CP1250", "ą"},
        {"", "WINDOWS-1252", ""},
    };
    for (const Case& c : cases) {
        // Each case must round-trip, so the conversion must lose nothing for valid text in either
        // direction.
        EXPECT_EQ(platform::ToUtf8(c.bytes, c.codePage), c.utf8) << c.codePage;
        EXPECT_EQ(platform::FromUtf8(c.utf8, c.codePage), c.bytes) << c.codePage;
    }
}

TEST(CodePage, ReplacesWhatCannotBeConverted) {
    // 0x81 is undefined in Windows-1252; Japanese has no place in it.
    EXPECT_EQ(platform::ToUtf8("a\x81"
                               "b",
                               "WINDOWS-1252"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(platform::FromUtf8("xレy", "WINDOWS-1252"), "x?y");
    // A byte that is not valid UTF-8 is replaced with '?', the same as a character the code page
    // lacks.
    EXPECT_EQ(platform::FromUtf8("a\xFF"
                                 "b",
                                 "WINDOWS-1252"),
              "a?b");
}

TEST(CodePage, WidgetStringsUseLfAndFilesCrLf) {
    // The expectations below depend on this default, so a wrong default stops the test here.
    ASSERT_EQ(platform::CurrentCodePage(), "WINDOWS-1252");
    EXPECT_EQ(platform::ToQString("one\r\ntwo\r\n\xE4"), QString::fromUtf8("one\ntwo\nä"));
    EXPECT_EQ(platform::FromQString(QString::fromUtf8("one\ntwo\r\nä")), "one\r\ntwo\r\n\xE4");
    // A lone CR is kept as it is.
    EXPECT_EQ(platform::ToQString("a\rb"), QString("a\rb"));
}

TEST(CodePage, SwitchesToTheLanguagesCodePage) {
    // A failed switch leaves the current code page unchanged.
    EXPECT_FALSE(platform::SetCodePage("NO-SUCH-CODEPAGE"));
    EXPECT_EQ(platform::CurrentCodePage(), "WINDOWS-1252");
    ASSERT_TRUE(platform::SetCodePage("SHIFT_JIS"));
    EXPECT_EQ(platform::ToQString("\x83\x8C"), QString::fromUtf8("レ"));
    EXPECT_EQ(platform::FromQString(QString::fromUtf8("レ\n")), "\x83\x8C\r\n");
    // Plain ASCII bytes too are read as the code page reads them.
    EXPECT_EQ(platform::ToQString("C:\\x"), QString::fromUtf8("C:¥x"));
    // This restores the default that the other tests assume.
    ASSERT_TRUE(platform::SetCodePage("WINDOWS-1252"));
}
