/*
 * Wraps the platform profile functions with ZD_String arguments. Numbers are written as formatted
 * text and read back by parsing the stored text as a double. KX_ProgramFile places files in the
 * application path, or in the program directory when that path is empty.
 */
#include "matlib/KX_ProfileAccess.h"

#include "platform/Directories.h"
#include "platform/Profile.h"

ZD_String KX_ReadProfileString(const ZD_String& section, const ZD_String& key,
                               const ZD_String& defaultValue, const ZD_String& file) {
    char buffer[256] = {};
    // With an empty default, a count of zero stands for a missing or empty key, and either case
    // yields defaultValue.
    unsigned n = platform::GetPrivateProfileString(section.c_str(), key.c_str(), "", buffer,
                                                   sizeof buffer, file.c_str());
    return n ? ZD_String(buffer) : defaultValue;
}

double KX_ReadProfileDouble(const ZD_String& section, const ZD_String& key, double defaultValue,
                            const ZD_String& file) {
    // The default is turned into text and parsed back, just like a stored value.
    return KX_ReadProfileString(section, key, ZD_String(defaultValue), file).ToDouble();
}

bool KX_WriteProfileString(const ZD_String& section, const ZD_String& key, const ZD_String& value,
                           const ZD_String& file) {
    return platform::WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(),
                                               file.c_str());
}

bool KX_WriteProfileDouble(const ZD_String& section, const ZD_String& key, double value,
                           const ZD_String& file) {
    return KX_WriteProfileString(section, key, ZD_String(value), file);
}

ZD_String KX_ProgramFile(const ZD_String& applicationPath, const ZD_String& name) {
    // Before the manager has written its settings there is no path yet; the files still belong
    // in the program directory, not in whatever folder the caller was started in.
    std::string folder =
        applicationPath.IsEmpty() ? platform::ProgramDirectory() : applicationPath.str();
    // The name is looked up in the folder without regard to letter case.
    return ZD_String(platform::FindFileNoCase(folder, name.str()));
}
