#pragma once

#include <string>

// The Windows profile functions over ini files. A bare file name (no '/') means the Windows
// directory, matched without letter case; section and key names compare without letter case;
// values are trimmed and one pair of surrounding double quotes is stripped; bytes pass through
// unchanged. A line ends at CR LF, LF or a lone CR, and its text counts up to a NUL byte. Lines
// starting with ';' are comments; of keys named twice the first one counts, and a section named
// twice counts as one. Buffers are the caller's; results are cut to the buffer
// and NUL-terminated. Writes keep the file's other lines, comments, order and line ends, and
// replace the file atomically. Parsed files stay cached while the file is unchanged.
namespace platform {

// Copies the value (or the default without its trailing blanks) into the buffer and returns
// the characters copied without the NUL. A null section lists the section names, a null key the
// keys of the section, each NUL-terminated with one more NUL at the end; a list that does not
// fit is cut, still ends in two NULs, and size - 2 is returned.
unsigned GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, unsigned size, const char* file);
// The signed leading decimal integer of the value (0 when it has none, wrapping at 32 bits);
// the default when the key is missing or empty.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);
// Null key deletes the section, null value deletes the key, all null flushes. A new key goes
// after the section's last key, a new section right after the file's last line. False when the
// write failed, or when a name or value would not read back as written: CR or LF anywhere, ']' in
// the section, '=' in the key, a key starting with '[' or ';' or empty; nothing is written then.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);
// The section's lines "key=value" (quotes kept) and its other text lines, without comments,
// each NUL-terminated, with one more NUL at the end; cut as the lists above.
unsigned GetPrivateProfileSection(const char* section, char* buffer, unsigned size,
                                  const char* file);
// Replaces the section's lines with the NUL-separated lines of `data` (ended by an empty one);
// null data deletes the section. Refuses lines with CR or LF or starting with '['.
bool WritePrivateProfileSection(const char* section, const char* data, const char* file);

// Convenience form for our own code: the value, or the default as it stands.
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, const std::string& file);

// The full path that a profile file name stands for (bare names go to the Windows directory,
// matched without letter case).
std::string ResolveProfilePath(const std::string& file);

} // namespace platform
