#include "foundation/Ini.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

namespace {

using Key = std::pair<std::string, std::string>; // section, key

void SkipBlanks(const std::string& text, size_t& i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
}

bool Expect(const std::string& text, size_t& i, char c) {
    SkipBlanks(text, i);
    if (i >= text.size() || text[i] != c)
        return false;
    ++i;
    return true;
}

// A string literal without escapes.
bool Quoted(const std::string& text, size_t& i, std::string& out) {
    if (!Expect(text, i, '"'))
        return false;
    size_t end = text.find('"', i);
    if (end == std::string::npos || end == i)
        return false;
    out = text.substr(i, end - i);
    i = end + 1;
    return out.find('\\') == std::string::npos;
}

// The language keys that source text asks for with literal texts: GetText("Section", "Key", ...)
// and KX_Exception(code, "Key") (ERRORS, INFOS for -997). Texts that are no keys (a ':' after
// the first character) are left out; ":Section:Key" names its own section.
std::set<Key> KeysAskedFor(const std::string& source) {
    std::set<Key> keys;
    auto add = [&](std::string section, std::string key) {
        if (key[0] != ':' && key.find(':') != std::string::npos)
            return;
        if (key[0] == ':') {
            key.erase(0, 1);
            size_t colon = key.find(':');
            if (colon != std::string::npos) {
                section = key.substr(0, colon);
                key.erase(0, colon + 1);
            }
        }
        keys.insert({section, key});
    };
    const std::string getText = "GetText(", exception = "KX_Exception(";
    for (size_t at = source.find(getText); at != std::string::npos;
         at = source.find(getText, at + 1)) {
        size_t i = at + getText.size();
        std::string section, key;
        if (Quoted(source, i, section) && Expect(source, i, ',') && Quoted(source, i, key))
            add(section, key);
    }
    for (size_t at = source.find(exception); at != std::string::npos;
         at = source.find(exception, at + 1)) {
        size_t i = at + exception.size();
        SkipBlanks(source, i);
        size_t start = i;
        while (i < source.size() && (std::isdigit(static_cast<unsigned char>(source[i])) ||
                                     (i == start && source[i] == '-')))
            ++i;
        std::string code = source.substr(start, i - start), key;
        if (!code.empty() && Expect(source, i, ',') && Quoted(source, i, key) &&
            Expect(source, i, ')'))
            add(code == "-997" ? "INFOS" : "ERRORS", key);
    }
    return keys;
}

// Every key that the manager's own code asks for.
std::set<Key> KeysOfTheManager() {
    std::set<Key> keys;
    for (const char* folder : {"foundation", "foundationui", "settings", "sheets", "shell", "jobs",
                               "laser", "components"}) {
        std::filesystem::path root = std::filesystem::path(KORVEX_SOURCE_DIR) / folder;
        if (!std::filesystem::exists(root))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            if (ext == ".cpp" || ext == ".h")
                keys.merge(KeysAskedFor(kxtest::ReadFile(entry.path())));
        }
    }
    return keys;
}

TEST(EnglishIni, FindsTheKeysThatSourceAsksFor) {
    const std::string source = R"(
        text = TheLangIni().GetText("STRINGS", "S_APP_TITLE", true);
        text = GetText( "Menu" , ":File");
        text = GetText("STRINGS", ":PP_GENERAL:DialogHeader", false);
        text = GetText("STRINGS", "C:\\path");
        text = GetText(section, "Variable");
        throw KX_Exception(-200, "E_INIT_COM_FAILED");
        throw KX_Exception(-997, "I_TRANS_NO_JOBS");
        throw KX_Exception(-903, "AddJobToPlatte: job is NULL");
        throw KX_Exception(-217);
    )";
    std::set<Key> expected = {{"STRINGS", "S_APP_TITLE"},
                              {"Menu", "File"},
                              {"PP_GENERAL", "DialogHeader"},
                              {"ERRORS", "E_INIT_COM_FAILED"},
                              {"INFOS", "I_TRANS_NO_JOBS"}};
    EXPECT_EQ(KeysAskedFor(source), expected);
}

TEST(EnglishIni, HoldsEveryKeyThatTheCodeAsksFor) {
    std::string file = std::string(KORVEX_SOURCE_DIR) + "/data/english.ini";
    ASSERT_NE(IniOpen(file.c_str(), nullptr, 1, true), nullptr);
    std::set<Key> keys = KeysOfTheManager();
    EXPECT_TRUE(keys.count({"Menu", "_plus_"})) << "the scan found the code's keys";
    for (const auto& [section, key] : keys) {
        char value[1024];
        IniGetString(section.c_str(), key.c_str(), "", value, sizeof(value), file.c_str());
        EXPECT_NE(value[0], '\0') << "english.ini lacks [" << section << "] " << key;
    }
    IniClose(file.c_str());
}

} // namespace
