/*
 * Reads an update description's [Firmware] section into a folder, a list of upper-cased file names
 * and a start-address text, and turns each listed name into a path under that folder. Load caps
 * Filecount at the number of keys the section really holds. GetEntry pairs a stored name with
 * Resolve's path, which refuses absolute names and "..", then finds each folder part ignoring case
 * by scanning the directory. Classify sorts an upper-cased name by its first extension and its
 * title, and ParseStartAddress checks the address text and converts it. Refused names and
 * addresses too large for four bytes leave as KX_Exception.
 */
#include "laser/KX_UpdateDescription.h"

#include "foundation/KX_Exception.h"
#include "platform/Directories.h"
#include "platform/Profile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>

namespace {

constexpr const char* kSection = "Firmware";
constexpr const char* kDefaultStart = "0x10000";
constexpr size_t kMinAddressDigits = 5;
// The key-list buffer starts at 4096 bytes and doubles up to 1 << 24 bytes; past that, KeyCount
// counts whatever fit.
constexpr size_t kKeyListStart = 4096;
constexpr size_t kKeyListMax = size_t(1) << 24;

std::string Upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Comparing sizes first skips making the two upper-case copies when the lengths already differ.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && Upper(a) == Upper(b);
}

[[noreturn]] void Refuse(const std::string& name, const char* why) {
    throw KX_Exception(kx_code::kRefusedName, "E_DOWNLOAD_FAILED", "\"" + name + "\": " + why);
}

// -1 marks a character that is not a hex digit; ParseStartAddress ends its run of digits there.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// How many keys the [Firmware] section holds.
int KeyCount(const std::string& path) {
    std::vector<char> list(kKeyListStart);
    unsigned length = 0;
    for (;;) {
        // With a null key the call fills the buffer with the section's key names, each ending in a
        // NUL.
        length = platform::GetPrivateProfileString(kSection, nullptr, "", list.data(),
                                                   unsigned(list.size()), path.c_str());
        // A length that reaches size - 2 is taken as a cut-off list, so the buffer doubles and the
        // read repeats: with 4096 bytes, a length of 4094 leads to a second read with 8192.
        if (length + 2 < list.size() || list.size() >= kKeyListMax)
            break;
        list.resize(list.size() * 2);
    }
    int keys = 0;
    // Each step skips one name and its NUL, and an empty name ends the walk: "A\0BB\0\0" with
    // length 5 counts 2.
    for (size_t at = 0; at < length && list[at] != '\0'; at += std::strlen(list.data() + at) + 1)
        ++keys;
    return keys;
}

} // namespace

KX_UpdateDescription KX_UpdateDescription::Load(const std::string& path) {
    KX_UpdateDescription d;
    d.m_folder = platform::WithTrailingSlash(platform::FolderOf(path));
    // A missing file or key gives 0, and so does a negative count after the cap, because the loop
    // below then reads no names.
    int count = platform::GetPrivateProfileInt(kSection, "Filecount", 0, path.c_str());
    // With Filecount above the number of keys the section holds, one of File[0] up to
    // File[keys - 1] is missing: the update fails at that empty name and never uses the names
    // after it. So a damaged count lists no more names than that, not billions of them.
    count = std::min(count, KeyCount(path));
    // Room for kMaxText characters and the NUL, so a longer value arrives cut to 255 characters.
    char buffer[kMaxText + 1];
    for (int i = 0; i < count; ++i) {
        std::string key = "File[" + std::to_string(i) + "]";
        platform::GetPrivateProfileString(kSection, key.c_str(), "", buffer, sizeof buffer,
                                          path.c_str());
        // Names are kept upper-cased, which is the form Classify needs; Resolve matches
        // case-insensitively, so upper-casing does not stop it finding the file.
        d.m_names.push_back(Upper(buffer));
    }
    // Without a StartAddress key the text is "0x10000", which has exactly the five digits
    // ParseStartAddress needs.
    platform::GetPrivateProfileString(kSection, "StartAddress", kDefaultStart, buffer,
                                      sizeof buffer, path.c_str());
    d.m_startAddress = buffer;
    return d;
}

std::string KX_UpdateDescription::Resolve(const std::string& folder, const std::string& name) {
    // A leading separator or a drive prefix such as "C:" is refused before any folder is read.
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        Refuse(name, "absolute name");
    if (name.size() >= 2 && name[1] == ':')
        Refuse(name, "absolute name");
    std::vector<std::string> parts;
    std::string part;
    // The loop runs one place past the end so the last part is handled like one that ends in a
    // separator; empty parts and "." are dropped, so "a//./b" becomes a and b, while ".."
    // anywhere, even in "a/../b", is refused.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (part == "..")
                Refuse(name, "name leaves the description's folder");
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        } else {
            part += name[i];
        }
    }
    std::string path = platform::WithTrailingSlash(folder);
    for (size_t p = 0; p < parts.size(); ++p) {
        std::string found;
        int matches = 0;
        // An empty folder reads the current directory; a folder that cannot be opened gives no
        // match, so the part is added as written.
        if (DIR* dir = opendir(path.empty() ? "." : path.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string entryName = entry->d_name;
                if (SameNoCase(entryName, parts[p])) {
                    ++matches;
                    found = entryName;
                }
            }
            closedir(dir);
        }
        // Two entries that match when case is ignored are refused instead of one of them being
        // chosen.
        if (matches > 1)
            Refuse(name, "two files differ only in letter case");
        // Folder "/u/" and name "fw\MAIN.BIN", in a folder holding "Fw/main.bin", give
        // "/u/Fw/main.bin"; a part with no match is kept as written, so the open fails later.
        path += matches == 1 ? found : parts[p];
        if (p + 1 < parts.size())
            path += '/';
    }
    return path;
}

KX_UpdateDescription::Entry KX_UpdateDescription::GetEntry(int index) const {
    // at() throws std::out_of_range for an index outside 0 to GetCount() - 1.
    const std::string& name = m_names.at(size_t(index));
    return {name, Resolve(m_folder, name)};
}

std::string KX_UpdateDescription::Title(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    // Both separators count: "A\B.C.D" gives the title "B", and a name without a dot gives its
    // whole last part.
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    return file.substr(0, file.find('.'));
}

KX_UpdateDescription::Kind KX_UpdateDescription::Classify(const std::string& upperName) {
    size_t slash = upperName.find_last_of("/\\");
    std::string file = slash == std::string::npos ? upperName : upperName.substr(slash + 1);
    size_t dot = file.find('.');
    std::string extension;
    if (dot != std::string::npos)
        extension = file.substr(dot + 1, file.find('.', dot + 1) - dot - 1);
    if (extension == "FRM")
        return Parameter;
    std::string title = Title(upperName);
    // These titles are compared in upper case only, which is why Classify takes an upper-cased
    // name.
    if (title == "PRELOAD" || title == "DOWNLOAD" || title == "PROGRAMM")
        return Boot;
    return Firmware;
}

bool KX_UpdateDescription::ParseStartAddress(const std::string& text, uint32_t& address) {
    address = 0;
    // Only a lower-case "x" is accepted: "0X10000" programs nothing.
    if (text.size() < 2 || text[0] != '0' || text[1] != 'x')
        return false;
    size_t digits = 0;
    // Digits are counted up to the first character that is not hex, and any text after them is
    // ignored: "0x10000" has 5 digits and gives 65536, while "0x1000" has 4 and is refused.
    while (2 + digits < text.size() && HexValue(text[2 + digits]) >= 0)
        ++digits;
    if (digits < kMinAddressDigits)
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < digits; ++i) {
        value = value * 16 + uint64_t(HexValue(text[2 + i]));
        // The check runs after each digit, so leading zeros pass ("0x000010000"), but
        // "0x100000000" throws at its ninth digit.
        if (value > UINT32_MAX)
            throw KX_Exception(kx_code::kBadAddress, "E_DOWNLOAD_FAILED",
                               "StartAddress " + text + ": does not fit four address bytes");
    }
    address = uint32_t(value);
    return true;
}
