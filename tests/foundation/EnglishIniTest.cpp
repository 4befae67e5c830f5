#include "foundation/Ini.h"
#include "platform/KX_ResultCodes.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

const kx_code::Row* RowNamed(const std::string& name) {
    for (const kx_code::Row& row : kx_code::kRows)
        if (name == row.name)
            return &row;
    return nullptr;
}

bool HasKey(const kx_code::Row& row, const std::string& key) {
    for (const char* k : row.keys)
        if (k && key == k)
            return true;
    return false;
}

bool HasKeys(const kx_code::Row& row) {
    return row.keys[0] != nullptr;
}

// The language keys that source text asks for with literal texts: GetText("Section", "Key", ...)
// and KX_Exception(code, "Key") (ERRORS, INFOS for -997 and kx_code::kInformation). Texts that
// are no keys (a ':' after the first character, or a text thrown with a code that has no keys)
// are left out; ":Section:Key" names its own section. `strays` receives "code key" for every
// named code thrown with a key that its row of kx_code does not list.
std::set<Key> KeysAskedFor(const std::string& source, std::vector<std::string>* strays = nullptr) {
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
        const std::string named = "kx_code::";
        if (code.empty() && source.compare(i, named.size(), named) == 0) {
            i += named.size();
            while (i < source.size() &&
                   (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_'))
                ++i;
            const std::string name = source.substr(start + named.size(), i - start - named.size());
            const kx_code::Row* row = RowNamed(name);
            // A key goes on in the same call when it is followed by a detail.
            if (!row || !Expect(source, i, ',') || !Quoted(source, i, key))
                continue;
            if (!HasKeys(*row))
                continue;
            if (!HasKey(*row, key) && strays)
                strays->push_back(name + " " + key);
            add(row->code == kx_code::kInformation ? "INFOS" : "ERRORS", key);
        }
    }
    return keys;
}

// Every key that the manager's own code asks for.
std::set<Key> KeysOfTheManager(std::vector<std::string>* strays = nullptr) {
    std::set<Key> keys;
    for (const char* folder :
         {"foundation", "foundationui", "settings", "sheets", "shell", "shellcore", "jobs",
          "jobsui", "laser", "laserui", "vectors", "components"}) {
        std::filesystem::path root = std::filesystem::path(KORVEX_SOURCE_DIR) / folder;
        if (!std::filesystem::exists(root))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string ext = entry.path().extension().string();
            if (ext == ".cpp" || ext == ".h")
                keys.merge(KeysAskedFor(kxtest::ReadFile(entry.path()), strays));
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
        throw KX_Exception(kx_code::kInformation, "I_TRANS_DIFF_JOBS");
        throw KX_Exception(kx_code::kJobRead, "E_READ_DATA_FILE_FAILED", path);
        throw KX_Exception(kx_code::kNullJob, "AddJobToPlatte job is NULL");
        throw KX_Exception(kx_code::kNoStreams, "E_NOT_A_KEY_OF_THE_CODE");
    )";
    std::set<Key> expected = {{"STRINGS", "S_APP_TITLE"},
                              {"Menu", "File"},
                              {"PP_GENERAL", "DialogHeader"},
                              {"ERRORS", "E_INIT_COM_FAILED"},
                              {"INFOS", "I_TRANS_NO_JOBS"},
                              {"INFOS", "I_TRANS_DIFF_JOBS"},
                              {"ERRORS", "E_READ_DATA_FILE_FAILED"},
                              {"ERRORS", "E_NOT_A_KEY_OF_THE_CODE"}};
    std::vector<std::string> strays;
    EXPECT_EQ(KeysAskedFor(source, &strays), expected);
    EXPECT_EQ(strays, std::vector<std::string>{"kNoStreams E_NOT_A_KEY_OF_THE_CODE"});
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

// The engine takes a value as it stands, trailing blanks included: quote marks round a text
// would show in the window with it.
TEST(EnglishIni, NoTextIsWrappedInQuoteMarks) {
    const std::string text = kxtest::ReadFile(std::string(KORVEX_SOURCE_DIR) + "/data/english.ini");
    size_t lineNumber = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == ';' || line[0] == '[' || equals == std::string::npos)
            continue;
        const std::string value = line.substr(equals + 1);
        EXPECT_FALSE(value.size() >= 2 && value.front() == '"' && value.back() == '"')
            << "line " << lineNumber << ": " << line;
    }
}

// A code's keys are the texts its message box shows: each must be in the file, in INFOS for the
// information code and in ERRORS for every other; and each place that throws a code with a key
// uses one of the keys its row lists.
TEST(EnglishIni, HoldsTheKeysOfEveryResultCode) {
    std::string file = std::string(KORVEX_SOURCE_DIR) + "/data/english.ini";
    ASSERT_NE(IniOpen(file.c_str(), nullptr, 1, true), nullptr);
    for (const kx_code::Row& row : kx_code::kRows) {
        const char* section = row.code == kx_code::kInformation ? "INFOS" : "ERRORS";
        for (const char* key : row.keys) {
            if (!key)
                continue;
            char value[1024];
            IniGetString(section, key, "", value, sizeof(value), file.c_str());
            EXPECT_NE(value[0], '\0')
                << row.name << ": english.ini lacks [" << section << "] " << key;
        }
    }
    IniClose(file.c_str());
    std::vector<std::string> strays;
    KeysOfTheManager(&strays);
    EXPECT_EQ(strays, std::vector<std::string>{})
        << "thrown with a key that its code does not list";
}

} // namespace
