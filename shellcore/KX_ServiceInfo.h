#pragma once

#include <ctime>
#include <string>

// The texts of the service snapshot's text log: date, operating system and the version blocks
// of the program and of the print driver. Plain functions without state; nothing fails loudly:
// what cannot be read gives an empty text.
namespace KX_ServiceInfo {

// The print driver's module, which has no version data on this platform.
inline constexpr const char* kDriverModule = "Korvex95.drv";

// "Inf" + day + month + year + ".log", the numbers without leading zeros, of the local date.
std::string LogFileName(std::time_t now);
// The date line's date: "%A, %B %d, %Y" in the "C" locale, of the local date.
std::string DateText(std::time_t now);
// The operating system: the distribution's name from `osRelease` (an os-release file) and the
// kernel from uname. Empty when neither can be read.
std::string OsText(const std::string& osRelease = "/etc/os-release");
// "Version: a.b.c.d\n" and the eight string values of a module, or empty when the module has
// no version data.
std::string VersionText(const std::string& module);
// The running program's module name.
std::string ProgramModule();
// The whole text log.
std::string LogText(std::time_t now);

} // namespace KX_ServiceInfo
