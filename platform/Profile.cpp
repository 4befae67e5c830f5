#include "platform/Profile.h"

#include "platform/Directories.h"
#include "platform/ProfileStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace platform {

namespace {

bool IsBare(const std::string& file) {
    return file.find('/') == std::string::npos;
}

// Bare names resolved before, by Windows directory and name, so that a read does not search
// the folder again while the file it found is still there.
std::unordered_map<std::string, std::string>& Resolved() {
    static std::unordered_map<std::string, std::string> resolved;
    return resolved;
}

std::string ResolveAndRemember(const std::string& file, const std::string& key) {
    std::string path = ResolveProfilePath(file);
    Resolved()[key] = path;
    return path;
}

// The document a read works on; null for a missing or unreadable file.
std::shared_ptr<const IniDocument> Document(const char* file) {
    if (!file)
        return nullptr;
    std::string name = file;
    if (!IsBare(name))
        return LoadProfile(name);
    std::string key = WindowsDirectoryPath() + name;
    auto& resolved = Resolved();
    if (auto it = resolved.find(key); it != resolved.end())
        if (auto document = LoadProfile(it->second))
            return document;
    // Gone, renamed or never there: look again, ignoring letter case.
    return LoadProfile(ResolveAndRemember(name, key));
}

std::string WritePath(const std::string& file) {
    if (!IsBare(file))
        return file;
    return ResolveAndRemember(file, WindowsDirectoryPath() + file);
}

bool HasLineEnd(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Names that would read back as something else are refused along with line ends.
bool SectionNameOk(const char* section) {
    std::string_view s = section;
    return !HasLineEnd(s) && s.find(']') == std::string_view::npos;
}

bool KeyNameOk(const char* key) {
    std::string_view k = IniDocument::Trim(key);
    return !HasLineEnd(key) && !k.empty() && k.find('=') == std::string_view::npos &&
           k.front() != '[' && k.front() != ';';
}

unsigned CopyString(std::string_view text, char* buffer, unsigned size) {
    if (!buffer || size == 0)
        return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<unsigned>(n);
}

// NUL-terminated items and one more NUL. When the buffer is too small the last item is cut and
// the list still ends in two NULs, and the result is size - 2.
unsigned CopyList(const std::vector<std::string>& items, char* buffer, unsigned size) {
    if (!buffer || size == 0)
        return 0;
    std::string all;
    for (const std::string& item : items) {
        if (item.empty())
            continue; // an empty name would end the list early
        all += item;
        all += '\0';
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        if (all.empty() && size >= 2)
            buffer[1] = '\0';
        return static_cast<unsigned>(all.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

} // namespace

std::string ResolveProfilePath(const std::string& file) {
    return IsBare(file) ? FindFileNoCase(WindowsDirectory(), file) : file;
}

unsigned GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, unsigned size, const char* file) {
    if (!buffer || size == 0)
        return 0;
    auto document = Document(file);
    if (!section)
        return CopyList(document ? document->SectionNames() : std::vector<std::string>(), buffer,
                        size);
    if (!key)
        return CopyList(document ? document->KeyNames(section) : std::vector<std::string>(), buffer,
                        size);
    if (const std::string* value = document ? document->Value(section, key) : nullptr)
        return CopyString(*value, buffer, size);
    // Trailing blanks of the default are dropped, as stored values are read without them, so
    // that a missing key reads as the same text as a stored default.
    std::string_view fallback = defaultValue ? defaultValue : "";
    fallback = fallback.substr(0, fallback.find_last_not_of(' ') + 1);
    return CopyString(fallback, buffer, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
    if (!section || !key)
        return defaultValue;
    auto document = Document(file);
    const std::string* value = document ? document->Value(section, key) : nullptr;
    if (!value || value->empty())
        return defaultValue;
    // The leading decimal integer, read as unsigned and wrapping at 32 bits, then taken as int
    // ("4294967295" gives -1); no digits give 0.
    const char* p = value->c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint32_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        n = n * 10u + static_cast<uint32_t>(*p - '0');
    return static_cast<int>(negative ? 0u - n : n);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    if (!file)
        return false;
    if (!section) {
        if (key || value)
            return false;
        ForgetProfiles(ResolveProfilePath(file));
        return true;
    }
    if (!SectionNameOk(section) || (key && !KeyNameOk(key)) || (value && HasLineEnd(value))) {
        errno = EINVAL;
        return false;
    }
    // The edit keeps its own copies: a write batch applies it again when it ends.
    return UpdateProfileOrDefer(WritePath(file),
                                [s = std::string(section), k = std::string(key ? key : ""),
                                 v = std::string(value ? value : ""), hasKey = key != nullptr,
                                 hasValue = value != nullptr](IniDocument& document) {
                                    if (!hasKey)
                                        return document.DeleteSection(s);
                                    if (!hasValue)
                                        return document.DeleteKey(s, k);
                                    return document.SetValue(s, k, v);
                                });
}

unsigned GetPrivateProfileSection(const char* section, char* buffer, unsigned size,
                                  const char* file) {
    auto document = section ? Document(file) : nullptr;
    return CopyList(document ? document->SectionLines(section) : std::vector<std::string>(), buffer,
                    size);
}

bool WritePrivateProfileSection(const char* section, const char* data, const char* file) {
    if (!file)
        return false;
    if (!section) {
        if (data)
            return false;
        ForgetProfiles(ResolveProfilePath(file));
        return true;
    }
    if (!SectionNameOk(section)) {
        errno = EINVAL;
        return false;
    }
    std::vector<std::string> lines;
    for (const char* p = data; p && *p; p += std::strlen(p) + 1) {
        std::string_view line = IniDocument::Trim(p);
        if (HasLineEnd(p) || (!line.empty() && line.front() == '[')) {
            errno = EINVAL;
            return false;
        }
        if (!line.empty())
            lines.emplace_back(line);
    }
    return UpdateProfileOrDefer(
        WritePath(file),
        [s = std::string(section), lines, replace = data != nullptr](IniDocument& document) {
            return replace ? document.ReplaceSection(s, lines) : document.DeleteSection(s);
        });
}

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& file) {
    auto document = Document(file.c_str());
    const std::string* value = document ? document->Value(section, key) : nullptr;
    return value ? *value : defaultValue;
}

} // namespace platform
