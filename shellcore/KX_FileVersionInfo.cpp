/*
 * Supplies version information for the running program from compiled-in constants rather than from
 * a file's resources. Create resets the object, accepts only the program's own module name, with
 * or without ".exe", splits kKorvexVersion into four 16-bit numbers packed into two 32-bit halves,
 * and marks the data as read. GetString then answers from a fixed name/value table, and gives an
 * empty string before a successful Create or for an unknown name.
 */
#include "shellcore/KX_FileVersionInfo.h"

#include "shellcore/KX_ServiceInfo.h"
#include "shellcore/KX_Version.h"

#include <array>
#include <sstream>
#include <utility>

namespace {

// The four numbers of a dotted version; missing ones are 0.
std::array<uint16_t, 4> VersionNumbers(const std::string& text) {
    std::array<uint16_t, 4> numbers{};
    std::istringstream in(text);
    std::string part;
    // At most four parts are read: "3.2.1" gives {3,2,1,0}, and a non-numeric part reads as 0
    // through strtoul.
    for (size_t i = 0; i < numbers.size() && std::getline(in, part, '.'); ++i)
        numbers[i] = uint16_t(std::strtoul(part.c_str(), nullptr, 10));
    return numbers;
}

std::string WithoutExe(std::string name) {
    // The size check keeps a bare ".exe" as it is, so only a real stem is stripped.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name;
}

} // namespace

bool KX_FileVersionInfo::Create(const std::string& module) {
    *this = KX_FileVersionInfo();
    if (module.empty() || WithoutExe(module) != WithoutExe(KX_ServiceInfo::ProgramModule()))
        return false;
    const auto numbers = VersionNumbers(kKorvexVersion);
    m_versionMS = uint32_t(numbers[0]) << 16 | numbers[1];
    m_versionLS = uint32_t(numbers[2]) << 16 | numbers[3];
    m_signature = kSignature;
    m_language = 0x0409;
    m_codePage = 1252;
    m_read = true;
    return m_signature == kSignature;
}

std::string KX_FileVersionInfo::GetString(const std::string& name) const {
    if (!m_read)
        return {};
    static const std::pair<const char*, const char*> kStrings[] = {
        {"CompanyName", ""},
        {"FileDescription", "Korvex job manager"},
        {"FileVersion", kKorvexVersion},
        {"InternalName", "manager"},
        {"LegalCopyright", ""},
        {"OriginalFilename", "manager"},
        {"ProductName", "Korvex"},
        {"ProductVersion", kKorvexVersion},
    };
    for (const auto& [key, value] : kStrings)
        if (name == key)
            return value;
    return {};
}
