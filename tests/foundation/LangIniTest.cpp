/*
 * Tests the language text service reached through TheLangIni. Texts are looked up by section and
 * key in a language INI file chosen by index, a missing text falls back to the key or to nothing,
 * and the file's CHARSET entry sets the process code page. The fixture writes an English and a
 * German file into a temporary directory, points the service at it and starts in English. TearDown
 * closes the service and resets the code page to WINDOWS-1252, so neither the shared service nor
 * the global code page carries over into the next test. The free helpers split prompt and tooltip,
 * fill %s marks and translate the plus key.
 */
#include "foundation/Charset.h"
#include "foundation/QLLangIni.h"
#include "platform/CodePage.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The escaped \t in a value arrives as a real tab, as the New_ case expects.
const char kEnglish[] = "[INI_INTERN]\r\n"
                        "CHARSET=1\r\n"
                        "[Menu]\r\n"
                        "_plus_=Plus\r\n"
                        "File=&File\r\n"
                        "View=&View\r\n"
                        "Zoom=Zoom\r\n"
                        "New_=New plate\\tCtrl+N\r\n"
                        "ZoomIn_=Zoom in\\t+\\t+\r\n"
                        "[STRINGS]\r\n"
                        "S_HELLO=Hello\r\n"
                        "S_EMPTY=\r\n"
                        "[Other]\r\n"
                        "Key=Other text\r\n";

// German lacks "_plus_" and the zoom texts.
const char kGerman[] = "[Menu]\r\n"
                       "File=&Datei\r\n"
                       "New_=Neue Platte\\tStrg+N\r\n"
                       "[STRINGS]\r\n"
                       "S_HELLO=Hallo\r\n";

class LangIni : public ::testing::Test {
protected:
    void SetUp() override {
        // The charset tables are set up before any language file is loaded.
        CharsetInitTables();
        kxtest::WriteFile(dir.file("english.ini"), kEnglish);
        kxtest::WriteFile(dir.file("german.ini"), kGerman);
        TheLangIni().SetLanguageDir(dir.path().string());
        TheLangIni().SetLanguage(QLLangIni::kEnglish);
    }
    void TearDown() override {
        TheLangIni().Close();
        platform::SetCodePage("WINDOWS-1252");
    }

    kxtest::TempDir dir;
};

// With fallback on, a missing or empty text returns the key itself. With it off, the result is
// empty. Section and key match regardless of case. A key with ':' after its first character comes
// back as written in both modes. A leading ':' followed by a second ':' names the section first,
// while a leading ':' alone is dropped and the key is looked up in the given section.
TEST_F(LangIni, LooksTextsUpByKey) {
    struct Case {
        const char* section;
        std::string key;
        std::string withFallback, withoutFallback;
    } cases[] = {
        {"STRINGS", "S_HELLO", "Hello", "Hello"},
        {"strings", "s_hello", "Hello", "Hello"},
        {"STRINGS", "S_MISSING", "S_MISSING", ""},
        {"STRINGS", "S_EMPTY", "S_EMPTY", ""},
        {"Nowhere", "S_HELLO", "S_HELLO", ""},
        {"STRINGS", "", "", ""},
        // A ':' after the first character: a path or a sentence, never a key.
        {"STRINGS", "C:\\Jobs", "C:\\Jobs", "C:\\Jobs"},
        {"STRINGS", "AddJobToPlatte: job is NULL", "AddJobToPlatte: job is NULL",
         "AddJobToPlatte: job is NULL"},
        // ":Section:Key" names its own section.
        {"STRINGS", ":Other:Key", "Other text", "Other text"},
        {"STRINGS", ":Other:Missing", ":Other:Missing", ""},
        {"Menu", ":File", "&File", "&File"},
        {"Menu", ":Missing", ":Missing", ""},
        {"Menu", "New_", "New plate\tCtrl+N", "New plate\tCtrl+N"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TheLangIni().GetText(c.section, c.key, true), c.withFallback) << c.key;
        EXPECT_EQ(TheLangIni().GetText(c.section, c.key, false), c.withoutFallback) << c.key;
    }
}

// An index with no language word, such as 8, -1 or 123, selects English at index 1. Index 5 stays
// selected even though its file is missing, so the key itself comes back. The file name is the
// directory, a single '/', the language word and ".ini", whether or not the directory already ends
// in '/'.
TEST_F(LangIni, SelectsLanguagesByIndexAndFallsBackToEnglish) {
    struct Case {
        int index;
        int selected;
        const char* hello;
    } cases[] = {
        {0, 0, "Hallo"}, {1, 1, "Hello"},  {5, 5, "S_HELLO"}, // japanese.ini is missing
        {8, 1, "Hello"}, {-1, 1, "Hello"}, {123, 1, "Hello"},
    };
    for (const Case& c : cases) {
        TheLangIni().SetLanguage(c.index);
        EXPECT_EQ(TheLangIni().GetLanguage(), c.selected) << c.index;
        EXPECT_EQ(TheLangIni().GetLanguageFileName(),
                  dir.str() + QLLangIni::LanguageWord(c.selected) + ".ini");
        EXPECT_EQ(TheLangIni().GetText("STRINGS", "S_HELLO"), c.hello) << c.index;
    }
    TheLangIni().SetLanguageDir(dir.str()); // a trailing '/' is not doubled
    TheLangIni().SetLanguage(0);
    EXPECT_EQ(TheLangIni().GetLanguageFileName(), dir.str() + "german.ini");
}

// The CHARSET value picks the code page used to show the file's texts: 1 and 0 give WINDOWS-1252,
// 238 gives CP1250 and 128 gives CP932. The file for index 6 is rewritten before each selection,
// and selecting English afterwards restores WINDOWS-1252.
TEST_F(LangIni, TakesTheCodePageFromTheLanguageFile) {
    struct Case {
        const char* charset;
        const char* codePage;
        std::string stored, shown;
    } cases[] = {
        {"1", "WINDOWS-1252", "\xe4", "ä"},
        {"0", "WINDOWS-1252", "\x84", "ä"}, // DOS text arrives as 1252
        {"238", "CP1250", "\xb9", "ą"},
        {"128", "CP932", "\x83\x8C\x81[\x83U\x81[", "レーザー"},
    };
    for (const Case& c : cases) {
        kxtest::WriteFile(dir.file("hungarian.ini"), std::string("[INI_INTERN]\r\nCHARSET=") +
                                                         c.charset +
                                                         "\r\n[STRINGS]\r\nS=" + c.stored + "\r\n");
        TheLangIni().SetLanguage(6);
        EXPECT_EQ(platform::CurrentCodePage(), c.codePage) << c.charset;
        EXPECT_EQ(platform::ToQString(TheLangIni().GetText("STRINGS", "S")),
                  QString::fromUtf8(c.shown))
            << c.charset;
    }
    TheLangIni().SetLanguage(1);
    EXPECT_EQ(platform::CurrentCodePage(), "WINDOWS-1252");
}

// The text splits at the first CR, and one LF right after it is dropped too. A second LF stays at
// the start of the tooltip, and text without a CR is all prompt.
TEST(LangIniText, SplitsPromptAndTooltip) {
    struct Case {
        const char* text;
        const char* prompt;
        const char* tip;
    } cases[] = {
        {"Creates a plate\r\nNew plate", "Creates a plate", "New plate"},
        {"Only a prompt", "Only a prompt", ""},
        {"Prompt\rTip", "Prompt", "Tip"},
        {"Prompt\r\n\nTip", "Prompt", "\nTip"},
        {"\r\nTip", "", "Tip"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QLLangIniPromptPart(c.text), c.prompt) << c.text;
        EXPECT_EQ(QLLangIniTipPart(c.text), c.tip) << c.text;
    }
}

// Marks are replaced left to right, one value each. A value's text is not scanned again, surplus
// marks stay, and a '%' not followed by 's' is left alone.
TEST(LangIniText, FillsItsMarksWithTheValuesInTurn) {
    EXPECT_EQ(QLLangIniFill("Lowers the table by %s mm (%s).", {"1.00", "Focus"}),
              "Lowers the table by 1.00 mm (Focus).");
    EXPECT_EQ(QLLangIniFill("%s%s", {"a", "b"}), "ab");
    // A value's own marks stay as they are.
    EXPECT_EQ(QLLangIniFill("Folder %s: %s", {"/tmp/%s/", "full"}), "Folder /tmp/%s/: full");
    EXPECT_EQ(QLLangIniFill("%s and %s", {"one"}), "one and %s");
    EXPECT_EQ(QLLangIniFill("No mark, 50%", {"x"}), "No mark, 50%");
}

// Only the first '+' standing alone after a tab becomes the plus word. An empty word leaves the
// text unchanged, and a '+' inside a shortcut such as Ctrl+N stays.
TEST(LangIniText, WritesThePlusKeyInTheLanguage) {
    struct Case {
        const char* text;
        const char* plus;
        const char* result;
    } cases[] = {
        {"Zoom in\t+", "Plus", "Zoom in\tPlus"}, {"A\t+\t+", "Plus", "A\tPlus\t+"},
        {"Zoom in\t+", "", "Zoom in\t+"},        {"Ctrl+N", "Plus", "Ctrl+N"},
        {"New\tCtrl+N", "Plus", "New\tCtrl+N"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QLLangIni::TranslateAccelerator(c.text, c.plus), c.result) << c.text;
}

} // namespace
