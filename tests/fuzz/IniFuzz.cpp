// The manager's ini engine on any file, plain or scrambled. Opening and reading a file changes
// nothing on disk, values fit their buffers, and a value written reads back while every other
// value reads as before.
#include "FuzzTarget.h"
#include "TempDir.h"

#include "foundation/Ini.h"
#include "platform/IniDocument.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const char kKey[] = "fuzz";

const kxtest::TempDir& Folder() {
    static const kxtest::TempDir folder;
    return folder;
}

using Probe = std::pair<std::string, std::string>; // section, key

std::string Plain(const std::string& bytes) {
    std::string plain = bytes;
    if (plain.compare(0, std::strlen(kIniScrambledHeader), kIniScrambledHeader) == 0) {
        plain.erase(0, std::strlen(kIniScrambledHeader));
        IniScramble(plain.data(), plain.size(), kKey);
    }
    return plain;
}

// Whether the index and the line walk may read the file differently, as they always have: a
// section or a key in one section named twice (letter case aside; the index finds one of them
// by binary search, the walk the first), or a key with a tab in its name (the walk ends a key
// at a tab, the index at '='). A line is a section, a comment, empty (first character below
// 32) or a key, with or without '='.
bool ReadsDiffer(const std::string& plain) {
    std::set<std::string> seen;
    std::string section;
    size_t i = 0;
    while (i <= plain.size()) {
        size_t end = plain.find_first_of("\r\n", i);
        if (end == std::string::npos)
            end = plain.size();
        std::string line = plain.substr(i, end - i);
        i = end + 1;
        line.erase(0, std::min(line.size(), line.find_first_not_of(" \t")));
        if (line.empty() || static_cast<unsigned char>(line[0]) < 32 || line[0] == ';')
            continue;
        std::string name;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            name = "[" + section;
        } else {
            const std::string key = line.substr(0, line.find('='));
            if (key.find('\t') != std::string::npos)
                return true;
            name = section + "]" + key;
            name.erase(name.find_last_not_of(' ') + 1);
        }
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!seen.insert(name).second)
            return true;
    }
    return false;
}

// Sections and keys to ask for: those a plain reading of the bytes finds (names the engine may
// read otherwise still have to be answered soundly).
std::vector<Probe> Probes(const std::string& plain) {
    const platform::IniDocument document = platform::IniDocument::Parse(plain);
    std::vector<Probe> probes;
    for (const std::string& section : document.SectionNames()) {
        for (const std::string& key : document.KeyNames(section))
            probes.emplace_back(section, key);
        probes.emplace_back(section, "missing");
    }
    return probes;
}

std::string Value(const Probe& probe, const std::string& file) {
    char buffer[1100];
    std::memset(buffer, 'x', sizeof(buffer));
    int n = IniGetString(probe.first.c_str(), probe.second.c_str(), "", buffer, sizeof(buffer),
                         file.c_str());
    KX_FUZZ_CHECK(n >= 0 && size_t(n) < sizeof(buffer));
    KX_FUZZ_CHECK(buffer[n] == '\0');
    IniGetInt(probe.first.c_str(), probe.second.c_str(), 7, file.c_str());
    return std::string(buffer, size_t(n));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = Folder().file("fuzz.ini");
    const std::string file = path.string();
    kxtest::WriteFile(path, bytes);
    const std::string plain = Plain(bytes);
    const std::vector<Probe> probes = Probes(plain);
    const bool readsDiffer = ReadsDiffer(plain);

    // Read only, both with the index and without.
    std::vector<std::string> before;
    for (int mode : {0, 1}) {
        if (IniOpen(file.c_str(), kKey, mode, true) == nullptr)
            continue;
        std::vector<std::string> values;
        for (const Probe& probe : probes)
            values.push_back(Value(probe, file));
        IniClose(file.c_str());
        if (std::getenv("KX_FUZZ_VERBOSE"))
            for (size_t i = 0; i < probes.size(); ++i)
                std::fprintf(stderr, "mode %d [%s] %s = \"%s\"\n", mode, probes[i].first.c_str(),
                             probes[i].second.c_str(), values[i].c_str());
        if (mode == 0)
            before = values;
        else if (!before.empty() && !readsDiffer)
            for (size_t i = 0; i < probes.size(); ++i)
                if (values[i] != before[i]) {
                    std::fprintf(stderr, "[%s] %s: \"%s\" without index, \"%s\" with\n",
                                 probes[i].first.c_str(), probes[i].second.c_str(),
                                 before[i].c_str(), values[i].c_str());
                    KX_FUZZ_CHECK(values[i] == before[i]);
                }
        before = values;
    }
    KX_FUZZ_CHECK(kxtest::ReadFile(path) == bytes);
    if (before.size() != probes.size())
        return 0;

    // One value set in the open file: on disk after the close, the rest unchanged.
    const std::string section = probes.empty() ? "Fuzz" : probes.front().first;
    if (IniOpen(file.c_str(), kKey, 1, false) == nullptr)
        return 0;
    const bool set = IniWriteString(section.c_str(), "FuzzKey", "fuzz value", file.c_str(), true);
    const bool closed = IniClose(file.c_str());
    if (!set)
        return 0;
    KX_FUZZ_CHECK(closed);
    KX_FUZZ_CHECK(IniOpen(file.c_str(), kKey, 1, true) != nullptr);
    KX_FUZZ_CHECK(Value({section, "FuzzKey"}, file) == "fuzz value");
    for (size_t i = 0; i < probes.size() && !readsDiffer; ++i) {
        if (strcasecmp(probes[i].second.c_str(), "FuzzKey") == 0)
            continue;
        // A file without a character set gets one with its first change.
        if (strcasecmp(probes[i].first.c_str(), "INI_INTERN") == 0 &&
            strcasecmp(probes[i].second.c_str(), "CHARSET") == 0 && before[i].empty())
            continue;
        const std::string after = Value(probes[i], file);
        if (after != before[i])
            std::fprintf(stderr, "[%s] %s: \"%s\" before the write, \"%s\" after in:\n%s\n",
                         probes[i].first.c_str(), probes[i].second.c_str(), before[i].c_str(),
                         after.c_str(), kxtest::ReadFile(path).c_str());
        KX_FUZZ_CHECK(after == before[i]);
    }
    IniClose(file.c_str());
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    std::vector<std::string> seeds;
    for (const char* name : {"KORVEX.INI", "KXTEMPLATE.INI", "english.ini"})
        seeds.push_back(kxtest::ReadFile(std::filesystem::path(KORVEX_SOURCE_DIR) / "data" / name));
    seeds.push_back(
        "[INI_INTERN]\r\nCHARSET=0\r\n[Text]\r\nA=\\x81ber \\n\\t\\\\ \x81\r\nN=-12\r\n");
    seeds.push_back("[INI_INTERN]\nCHARSET=2\n[S]\nk = \x8A\x9A \n");
    std::string body = "[Secret]\r\nPassword=abc\r\n";
    IniScramble(body.data(), body.size(), kKey);
    seeds.push_back(kIniScrambledHeader + body);
    return seeds;
}
