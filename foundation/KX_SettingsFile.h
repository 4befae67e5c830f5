#pragma once

#include <string>

// Reading and writing single keys of the settings file's sections the way the settings holder
// keeps them: texts of at most 255 characters, numbers in their written formats.
namespace kx_settings_file {

inline constexpr const char* kSettingsFile = "KORVEX5.INI";

std::string ReadText(const char* section, const char* key, const char* defaultValue,
                     const char* file = kSettingsFile);
// The text read as a decimal number in the "C" locale (0 when it is no number).
double ReadNumber(const char* section, const char* key, const char* defaultValue,
                  const char* file = kSettingsFile);
int ReadInt(const char* section, const char* key, int defaultValue,
            const char* file = kSettingsFile);

void WriteText(const char* section, const char* key, const std::string& value,
               const char* file = kSettingsFile);
// Decimal digits, at least one.
void WriteInt(const char* section, const char* key, long value, const char* file = kSettingsFile);
// printf-style for one double: "%.1f", "%.4f", ...
void WriteDouble(const char* section, const char* key, const char* format, double value,
                 const char* file = kSettingsFile);
void WriteFlag(const char* section, const char* key, bool value, const char* file = kSettingsFile);

} // namespace kx_settings_file
