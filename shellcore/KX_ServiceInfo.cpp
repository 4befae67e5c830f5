/*
 * Builds the text parts of a service snapshot log from the clock, the os-release file, uname and
 * module version data. Each helper turns a read failure into an empty string instead of an error.
 * LogText joins the parts in a fixed order: date, OS, the program's version block, then the
 * driver's.
 */
#include "shellcore/KX_ServiceInfo.h"

#include "platform/WholeFile.h"
#include "shellcore/KX_FileVersionInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <sstream>

namespace KX_ServiceInfo {

namespace {

std::tm LocalTime(std::time_t now) {
    std::tm tm{};
    // localtime_r writes into the local tm rather than into shared static storage.
    localtime_r(&now, &tm);
    return tm;
}

// The value of `key` in an os-release file, its quotes stripped.
std::string OsReleaseValue(const std::string& bytes, const std::string& key) {
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        // Matching "KEY=" at the start of the line keeps NAME from matching a PRETTY_NAME line.
        if (line.compare(0, key.size() + 1, key + "=") != 0)
            continue;
        std::string value = line.substr(key.size() + 1);
        // Quotes are stripped only when both ends carry the same one: "abc" gives abc, while "abc'
        // stays as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

std::string LogFileName(std::time_t now) {
    const std::tm tm = LocalTime(now);
    // tm_mon counts from 0 and tm_year from 1900, hence the offsets.
    return "Inf" + std::to_string(tm.tm_mday) + std::to_string(tm.tm_mon + 1) +
           std::to_string(tm.tm_year + 1900) + ".log";
}

std::string DateText(std::time_t now) {
    const std::tm tm = LocalTime(now);
    char text[128] = {};
    // The "C" locale keeps weekday and month names in English whatever the user's locale. If it
    // cannot be created, the zeroed buffer gives an empty string.
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c) {
        strftime_l(text, sizeof text, "%A, %B %d, %Y", &tm, c);
        freelocale(c);
    }
    return text;
}

std::string OsText(const std::string& osRelease) {
    std::string name;
    std::string bytes;
    if (platform::ReadWholeFile(osRelease, bytes) == platform::FileRead::Ok) {
        name = OsReleaseValue(bytes, "PRETTY_NAME");
        if (name.empty())
            name = OsReleaseValue(bytes, "NAME");
    }
    struct utsname u {};
    const bool kernel = uname(&u) == 0;
    if (name.empty() && !kernel)
        return {};
    // Without a distribution name, the kernel's sysname stands in as the first line.
    std::string text = (name.empty() ? std::string(kernel ? u.sysname : "") : name) + " \n";
    if (kernel)
        text += std::string(" version : ") + u.sysname + " " + u.release + " Build " + u.version +
                " " + u.machine;
    return text;
}

std::string VersionText(const std::string& module) {
    KX_FileVersionInfo info;
    if (!info.Create(module))
        return {};
    char line[128];
    // Each 32-bit half splits into two 16-bit parts: MS 0x00020003 and LS 0x00040005 give 2.3.4.5.
    std::snprintf(line, sizeof line, "Version: %d.%d.%d.%d\n", int(info.GetFileVersionMS() >> 16),
                  int(info.GetFileVersionMS() & 0xFFFF), int(info.GetFileVersionLS() >> 16),
                  int(info.GetFileVersionLS() & 0xFFFF));
    std::string text = line;
    for (const char* name : {"CompanyName", "FileDescription", "FileVersion", "InternalName",
                             "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"})
        text += std::string(name) + ":\t" + info.GetString(name) + "\n";
    return text;
}

std::string ProgramModule() {
    char path[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string full(path, size_t(n));
    // With no slash, npos + 1 wraps to 0 and the whole path is kept.
    return full.substr(full.find_last_of('/') + 1);
}

std::string LogText(std::time_t now) {
    // The program block looks up the module name with ".exe" appended. The driver block uses
    // kDriverModule.
    return "Service Snap-Shot : \n"
           "Date : " +
           DateText(now) + "\n" + "\n OS-Info: \n" + OsText() + "\n" + "\n Manager-Version: \n" +
           VersionText(ProgramModule() + ".exe") + "\n Printer-Driver: \n" +
           VersionText(kDriverModule);
}

} // namespace KX_ServiceInfo
