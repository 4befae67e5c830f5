#pragma once

#include <string>

// The Windows profile functions over ini files. A bare file name (no '/') means the Windows
// directory; section and key names compare without letter case; values are trimmed and one pair
// of surrounding double quotes is stripped. Writes keep the file's other lines and replace it
// atomically. Buffers are the caller's; results are cut to the buffer and NUL-terminated.
namespace platform {

// Copies the value (or the default) into the buffer and returns the characters copied without
// the NUL. A null section lists the section names, a null key the keys of the section, each
// NUL-terminated with one more NUL at the end.
unsigned GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, unsigned size, const char* file);
// The signed leading integer of the value; the default when the key is missing.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
// Null key deletes the section, null value deletes the key, all null flushes. False when the
// write failed or a key or value holds CR or LF (nothing is written then).
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);
// The section's lines "key=value", each NUL-terminated, with one more NUL at the end.
unsigned GetPrivateProfileSection(const char* section, char* buffer, unsigned size,
                                  const char* file);
// Replaces the section's lines with the NUL-separated "key=value" lines of `data`.
bool WritePrivateProfileSection(const char* section, const char* data, const char* file);

// Convenience forms for our own code.
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& file);

// The full path that a profile file name stands for (bare names go to the Windows directory,
// matched without letter case).
std::string ResolveProfilePath(const std::string& file);

} // namespace platform
