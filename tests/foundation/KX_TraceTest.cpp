/*
 * Tests trace switches kept in a product registry key, which here is held in a registry.ini file
 * in a temporary Windows directory. Evaluate creates any missing channel values as ON, IsTraceOn
 * decides from a channel's stored word, and a KX_RegKey without a handle rejects every operation.
 * The fixture's SetWord and Word write and read one channel value of the Trace key.
 */
#include "foundation/KX_Trace.h"
#include "foundation/KX_RegKey.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

using kxtest::ScopedEnv;
using kxtest::TempDir;

class Trace : public ::testing::Test {
protected:
    TempDir windir;
    ScopedEnv env{"KORVEX_WINDIR", windir.str()};

    void SetWord(const char* channel, const std::string& word) {
        KX_ProductRegKey key("Trace");
        ASSERT_TRUE(key.SetString(channel, word));
    }
    std::string Word(const char* channel) { return KX_ProductRegKey("Trace").GetString(channel); }
};

// With no Trace key present, Evaluate creates it and turns all five channels on.
TEST_F(Trace, AFreshSystemGetsTheKeyWithFiveValuesOn) {
    const KX_TraceSwitches switches = KX_TraceSwitches::Evaluate();
    EXPECT_TRUE(switches.standard && switches.vWindows && switches.wrapper && switches.database &&
                switches.exDatabase);
    for (const char* channel : {"Standard", "VWindows", "Wrapper", "Database", "ExDatabase"})
        EXPECT_EQ(Word(channel), "ON") << channel;
    // The stand-in keeps the key as a section of registry.ini.
    EXPECT_NE(kxtest::ReadFile(windir.file("registry.ini")).find("SOFTWARE\\Zelk\\Trace"),
              std::string::npos);
}

// Judging by these cases, a word counts as on when, after trimming and ignoring case, it is found
// within the list of on words. So fragments such as "es" and "RUE" count as on, while "no", "OFF"
// and "0" do not. Checking a word never rewrites it.
TEST_F(Trace, WordsFoundInTheListOfOnWordsCountAsOn) {
    const std::pair<const char*, bool> words[] = {
        {"no", false}, {" yes ", true}, {"Enabled", true}, {"wahr", true}, {"OFF", false},
        {"0", false},  {"1", true},     {"es", true},      {"RUE", true},  {"disabled", false},
        {"Ja", true},  {"true", true},  {"nein", false},
    };
    for (const auto& [word, on] : words) {
        SCOPED_TRACE(word);
        SetWord("Database", word);
        EXPECT_EQ(IsTraceOn("Database"), on);
        // A word that is there is left as it is.
        EXPECT_EQ(Word("Database"), word);
    }
}

TEST_F(Trace, AKeyWithoutAHandleRefusesEverything) {
    KX_RegKey key;
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.SetString("x", "y"));
    EXPECT_EQ(key.GetString("x"), "");
    EXPECT_FALSE(key.DeleteValue("x"));
    EXPECT_FALSE(key.DeleteKey("x"));
}

TEST_F(Trace, ValuesAndSubkeysCanBeDeleted) {
    KX_ProductRegKey parent("Trace");
    // The child key is closed before the parent deletes it.
    KX_ProductRegKey child("Trace", "Old");
    ASSERT_TRUE(child.SetString("Standard", "NO"));
    child.Close();
    EXPECT_TRUE(parent.SetString("Wrapper", "YES"));
    EXPECT_TRUE(parent.DeleteValue("Wrapper"));
    EXPECT_EQ(parent.GetString("Wrapper"), "");
    EXPECT_TRUE(parent.DeleteKey("Old"));
    // Reopening the deleted subkey finds no value.
    EXPECT_EQ(KX_ProductRegKey("Trace", "Old").GetString("Standard"), "");
}

} // namespace
