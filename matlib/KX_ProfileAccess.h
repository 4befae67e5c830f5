#pragma once

#include "matlib/ZD_String.h"

// The material library's access to ini files through the profile functions. Every function takes
// the file last: a bare name means the Windows directory, a path is used as it stands.

// The settings file, always by its bare name.
inline constexpr const char* KX_SETTINGS_FILE = "Korvex5.ini";
inline constexpr const char* KX_ADVANCED_SETUP = "AdvancedSetup";
inline constexpr const char* KX_APPLICATION_PATH = "ApplicationPath";
inline constexpr const char* KX_TEMPLATE_FILE = "KXTEMPLATE.INI";
// The section of the laser limits that hold for every laser.
inline constexpr const char* KX_GENERAL_LIMITS = "LaserLimits";

// The value, or the default when the key is missing or its value is empty.
ZD_String KX_ReadProfileString(const ZD_String& section, const ZD_String& key,
                               const ZD_String& defaultValue, const ZD_String& file);
double KX_ReadProfileDouble(const ZD_String& section, const ZD_String& key, double defaultValue,
                            const ZD_String& file);
bool KX_WriteProfileString(const ZD_String& section, const ZD_String& key, const ZD_String& value,
                           const ZD_String& file);
// The value formatted with "%f".
bool KX_WriteProfileDouble(const ZD_String& section, const ZD_String& key, double value,
                           const ZD_String& file);

// The full name of a file of the program directory: the application path followed by the name,
// an existing file found without letter case. An empty application path (no settings yet)
// means the program directory.
ZD_String KX_ProgramFile(const ZD_String& applicationPath, const ZD_String& name);
