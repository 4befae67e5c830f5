#pragma once

#include <cstdint>

// The registry functions that the system calls on, for keys under HKEY_LOCAL_MACHINE. Keys live
// in "registry.ini" in the Windows directory, one section per key path ("SOFTWARE\Zelk\Trace"),
// values as name=value: strings as they are (quoted where blanks or quotes at the ends would be
// lost), DWORDs as "dword:" and eight hex digits. A key exists when its section does or when a
// key below it exists. Every call returns ERROR_SUCCESS or an error code.
namespace platform {

struct RegistryKey;
using HKEY = RegistryKey*;

// The file that holds the keys, in the Windows directory.
inline constexpr const char* kRegistryFile = "registry.ini";

// The one predefined root.
extern const HKEY HKEY_LOCAL_MACHINE;

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_BAD_PATHNAME = 161;
inline constexpr long ERROR_MORE_DATA = 234;
inline constexpr long ERROR_KEY_DELETED = 1018;

inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_DWORD = 4;

inline constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

// Opens the key, creating it when missing; `disposition` (may be null) tells which. A key that
// cannot be written gives ERROR_ACCESS_DENIED. A null or empty subkey opens `root` itself.
long RegCreateKeyEx(HKEY root, const char* subKey, HKEY* result,
                    std::uint32_t* disposition = nullptr);
// Opens an existing key; ERROR_FILE_NOT_FOUND when there is none.
long RegOpenKeyEx(HKEY root, const char* subKey, HKEY* result);
long RegCloseKey(HKEY key);

// Reads a value. With `data` null only the size is told; a buffer smaller than the value gives
// ERROR_MORE_DATA and the size needed. Strings come with their terminating NUL, DWORDs as four
// little-endian bytes. `type` and `data` may be null.
long RegQueryValueEx(HKEY key, const char* name, std::uint32_t* type, unsigned char* data,
                     std::uint32_t* size);
// Writes a REG_SZ (the bytes up to the first NUL or `size`) or a REG_DWORD (size 4).
long RegSetValueEx(HKEY key, const char* name, std::uint32_t type, const unsigned char* data,
                   std::uint32_t size);
long RegDeleteValue(HKEY key, const char* name);
// Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED otherwise).
long RegDeleteKey(HKEY key, const char* subKey);

} // namespace platform
