/*
 * Checks the shipped english.ini against itself and against the sources. ReadLanguageFile parses
 * it into sections of keys and records every repeated section or key with its line. LiteralPairs
 * extracts the ("SECTION", "KEY" literals that text lookups are written with. One test demands no
 * repeats. The other scans the source folders for asked keys, then adds keys the program builds by
 * name, and wants every one of them in the file.
 */
#include "shellcore/KX_EngraverStatus.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The shipped language file as sections of keys, with every repeated section and key.
struct LanguageFile {
    // Maps each section to its keys. Keys that come before any header go under the empty section
    // name.
    std::map<std::string, std::set<std::string>> keys;
    std::vector<std::string> repeats;

    bool Has(const std::string& section, const std::string& key) const {
        auto it = keys.find(section);
        return it != keys.end() && it->second.count(key) > 0;
    }
};

LanguageFile ReadLanguageFile(const fs::path& file) {
    LanguageFile result;
    std::ifstream in(file);
    std::string line, section;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Drops a trailing carriage return so CRLF lines yield the same keys.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Empty lines and lines starting with a semicolon are skipped.
        if (line.empty() || line[0] == ';')
            continue;
        const std::string where = " (line " + std::to_string(number) + ")";
        if (line[0] == '[') {
            // Takes the text between '[' and the first ']'. Without a ']', find returns npos, and
            // npos - 1 makes substr take the rest of the line.
            section = line.substr(1, line.find(']') - 1);
            // emplace fails for a section already seen, which records the repeat; keys of the
            // repeated section then join the same set.
            if (!result.keys.emplace(section, std::set<std::string>{}).second)
                result.repeats.push_back("[" + section + "]" + where);
            continue;
        }
        const size_t equals = line.find('=');
        // Lines without '=' carry no key and are ignored.
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        if (!result.keys[section].insert(key).second)
            result.repeats.push_back("[" + section + "] " + key + where);
    }
    return result;
}

// The ("SECTION", "KEY" pairs of a line, as the lookups of texts are written.
std::vector<std::pair<std::string, std::string>> LiteralPairs(const std::string& line) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Reads a double-quoted text starting at at and moves at past the closing quote. It fails when
    // at is not on a quote or no closing quote follows.
    auto quoted = [&](size_t& at, std::string& text) {
        if (at >= line.size() || line[at] != '"')
            return false;
        const size_t end = line.find('"', at + 1);
        if (end == std::string::npos)
            return false;
        text = line.substr(at + 1, end - at - 1);
        at = end + 1;
        return true;
    };
    auto blanks = [&](size_t& at) {
        while (at < line.size() && line[at] == ' ')
            ++at;
    };
    // Tries every '(' of the line in turn, so several lookups on one line, or a lookup nested
    // inside another call, are all found.
    for (size_t open = line.find('('); open != std::string::npos; open = line.find('(', open + 1)) {
        size_t at = open + 1;
        std::string section, key;
        blanks(at);
        // The section must start with a letter, which passes over calls such as ("%s", "x").
        if (!quoted(at, section) || section.empty() || !std::isalpha((unsigned char)section[0]))
            continue;
        blanks(at);
        if (at >= line.size() || line[at] != ',')
            continue;
        ++at;
        blanks(at);
        if (quoted(at, key) && !key.empty())
            pairs.emplace_back(section, key);
    }
    return pairs;
}

const fs::path kSource = KORVEX_SOURCE_DIR;

TEST(LanguageFile, NoSectionAndNoKeyOfASectionIsRepeated) {
    LanguageFile file = ReadLanguageFile(kSource / "data/english.ini");
    // More than ten sections shows that the file was found and read.
    ASSERT_GT(file.keys.size(), 10u) << "the file was read";
    EXPECT_EQ(file.repeats, std::vector<std::string>{});
}

// Every text the program's sources ask for by a literal section and key, and the keys it reaches
// through names, stands in the shipped file: a missing one shows the operator the raw key.
TEST(LanguageFile, EveryKeyTheProgramAsksForIsThere) {
    const LanguageFile file = ReadLanguageFile(kSource / "data/english.ini");
    const char* folders[] = {"platformui", "lists",   "foundation", "foundationui",
                             "jobs",       "jobsui",  "settings",   "sheets",
                             "laser",      "laserui", "vectors",    "shell"};
    std::vector<std::string> missing;
    int asked = 0;
    for (const char* folder : folders) {
        for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                for (const auto& [section, key] : LiteralPairs(line)) {
                    // Settings sections share the form; language sections are the file's own
                    // and every dialog's.
                    if (!file.keys.count(section) && section.rfind("Dialog-", 0) != 0)
                        continue;
                    // Counts only pairs whose section is in the file or starts with "Dialog-", the
                    // same pairs that are checked for the key.
                    ++asked;
                    if (!file.Has(section, key))
                        missing.push_back(entry.path().filename().string() + ": [" + section +
                                          "] " + key);
                }
            }
        }
    }
    EXPECT_GT(asked, 50) << "the sources were scanned";
    // Keys composed at run time from names cannot be found by the literal scan, so they are listed
    // here by hand.
    const std::pair<const char*, const char*> byName[] = {
        {"Dialog-Status", "S_Ready"},       {"Dialog-Status", "S_Filter"},
        {"Dialog-Status", "G_Information"}, {"INFOS", KX_EngraverStatus::kPausedKey},
        {"Dialog-Status", "S_Ready_Tip"},   {"Dialog-Status", "S_Filter_Tip"},
        {"STRINGS", "S_UNIT_MM"},           {"STRINGS", "S_UNIT_INCH"},
    };
    for (const auto& [section, key] : byName)
        if (!file.Has(section, key))
            missing.push_back(std::string("[") + section + "] " + key);
    EXPECT_EQ(missing, std::vector<std::string>{});
}

} // namespace
