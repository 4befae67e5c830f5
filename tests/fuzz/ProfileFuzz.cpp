// The profile functions and the ini document under them, on any file. Parsing and writing back
// keeps every byte; reading changes nothing on disk; the lists and values the functions give
// are what the document holds; a write changes the one value and keeps every other.
#include "FuzzTarget.h"
#include "TempDir.h"

#include "platform/IniDocument.h"
#include "platform/Profile.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const kxtest::TempDir& Folder() {
    static const kxtest::TempDir folder;
    return folder;
}

// The NUL-separated list the functions fill in, as names.
std::vector<std::string> Split(const std::vector<char>& buffer, unsigned n) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i < n && buffer[i] != '\0') {
        names.emplace_back(&buffer[i]);
        i += names.back().size() + 1;
    }
    return names;
}

std::string Get(const std::string& file, const char* section, const char* key,
                std::vector<char>& buffer, unsigned& n) {
    n = platform::GetPrivateProfileString(section, key, "", buffer.data(), unsigned(buffer.size()),
                                          file.c_str());
    KX_FUZZ_CHECK(n < buffer.size());
    return std::string(buffer.data(), n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const platform::IniDocument document = platform::IniDocument::Parse(bytes);
    KX_FUZZ_CHECK(document.Serialize() == bytes);

    const std::filesystem::path path = Folder().file("fuzz.ini");
    const std::string file = path.string();
    // The functions cache parsed files by their stamp; a missing file drops the cached one, so
    // that the file written next is read afresh.
    std::filesystem::remove(path);
    char probe[4];
    platform::GetPrivateProfileString("a", "b", "", probe, sizeof(probe), file.c_str());
    kxtest::WriteFile(path, bytes);

    std::vector<char> buffer(size * 2 + 64);
    unsigned n = 0;
    n = platform::GetPrivateProfileString(nullptr, nullptr, "", buffer.data(),
                                          unsigned(buffer.size()), file.c_str());
    const std::vector<std::string> sections = Split(buffer, n);
    std::vector<std::vector<std::string>> keys;
    std::vector<std::vector<std::string>> values;
    for (const std::string& section : sections) {
        KX_FUZZ_CHECK(document.HasSection(section));
        n = platform::GetPrivateProfileString(section.c_str(), nullptr, "", buffer.data(),
                                              unsigned(buffer.size()), file.c_str());
        keys.push_back(Split(buffer, n));
        values.emplace_back();
        for (const std::string& key : keys.back()) {
            const std::string value = Get(file, section.c_str(), key.c_str(), buffer, n);
            const std::string* held = document.Value(section, key);
            KX_FUZZ_CHECK(held != nullptr);
            KX_FUZZ_CHECK(value == held->substr(0, held->find('\0')));
            values.back().push_back(value);
        }
    }
    KX_FUZZ_CHECK(kxtest::ReadFile(path) == bytes);

    // A new value in the first section (or a new section): read back as written, every other
    // value as before.
    const std::string target = sections.empty() ? "Fuzz" : sections.front();
    if (!platform::WritePrivateProfileString(target.c_str(), "FuzzKey", "fuzz value", file.c_str()))
        return 0;
    KX_FUZZ_CHECK(Get(file, target.c_str(), "FuzzKey", buffer, n) == "fuzz value");
    const platform::IniDocument written = platform::IniDocument::Parse(kxtest::ReadFile(path));
    for (size_t s = 0; s < sections.size(); ++s) {
        for (size_t k = 0; k < keys[s].size(); ++k) {
            if (platform::IniDocument::Trim(keys[s][k]).size() == 7 &&
                strncasecmp(keys[s][k].c_str(), "FuzzKey", 7) == 0)
                continue;
            KX_FUZZ_CHECK(Get(file, sections[s].c_str(), keys[s][k].c_str(), buffer, n) ==
                          values[s][k]);
        }
    }
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    std::vector<std::string> seeds;
    for (const char* name : {"KORVEX.INI", "KXTEMPLATE.INI", "english.ini"})
        seeds.push_back(kxtest::ReadFile(std::filesystem::path(KORVEX_SOURCE_DIR) / "data" / name));
    const char mixed[] = "[A]\r\nk=v\r\n;c\r\n[b]\nK2 = \"q\" \r[a]\nk=second\n x\0y=z\n";
    seeds.push_back(std::string(mixed, sizeof(mixed) - 1));
    seeds.push_back("[S]\nkey=value");
    return seeds;
}
