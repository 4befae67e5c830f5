/*
 * Thin wrappers over the platform's private-profile calls, with the file defaulting to the
 * program's settings file. Texts go through one fixed buffer. ReadNumber and WriteDouble convert
 * decimals through the platform's decimal helpers, while ReadInt, WriteInt and WriteFlag use the
 * profile integer call and plain digit texts.
 */
#include "foundation/KX_SettingsFile.h"

#include "platform/NumericLocale.h"
#include "platform/Profile.h"

#include <cstdio>
#include <cstdlib>

namespace kx_settings_file {

std::string ReadText(const char* section, const char* key, const char* defaultValue,
                     const char* file) {
    // The buffer starts empty and its size is passed as 255, leaving room for the NUL, so longer
    // values come back cut to 255 characters.
    char buffer[256] = "";
    platform::GetPrivateProfileString(section, key, defaultValue, buffer, 255, file);
    return buffer;
}

double ReadNumber(const char* section, const char* key, const char* defaultValue,
                  const char* file) {
    return platform::ParseDecimal(ReadText(section, key, defaultValue, file).c_str());
}

int ReadInt(const char* section, const char* key, int defaultValue, const char* file) {
    return platform::GetPrivateProfileInt(section, key, defaultValue, file);
}

void WriteText(const char* section, const char* key, const std::string& value, const char* file) {
    platform::WritePrivateProfileString(section, key, value.c_str(), file);
}

void WriteInt(const char* section, const char* key, long value, const char* file) {
    char buffer[32];
    // With "%.1ld", 0 is written as "0" and -42 as "-42"; the 32-byte buffer holds any long.
    std::snprintf(buffer, sizeof buffer, "%.1ld", value);
    WriteText(section, key, buffer, file);
}

void WriteDouble(const char* section, const char* key, const char* format, double value,
                 const char* file) {
    WriteText(section, key, platform::FormatDecimal(format, value), file);
}

void WriteFlag(const char* section, const char* key, bool value, const char* file) {
    // Flags are stored as the texts 1 and 0, which ReadInt reads back as the numbers 1 and 0.
    WriteText(section, key, value ? "1" : "0", file);
}

} // namespace kx_settings_file
