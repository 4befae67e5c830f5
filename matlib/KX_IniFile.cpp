#include "matlib/KX_IniFile.h"

#include "matlib/KX_ProfileAccess.h"

KX_IniFile::KX_IniFile()
    : m_fileName(KX_SETTINGS_FILE),
      m_value(KX_ReadProfileString(KX_ADVANCED_SETUP, KX_APPLICATION_PATH, "", m_fileName)) {}

ZD_String KX_IniFile::ReadString(const ZD_String& section, const ZD_String& key,
                                 const ZD_String& defaultValue) const {
    return KX_ReadProfileString(section, key, defaultValue, m_fileName);
}

double KX_IniFile::ReadDouble(const ZD_String& section, const ZD_String& key,
                              double defaultValue) const {
    return KX_ReadProfileDouble(section, key, defaultValue, m_fileName);
}

bool KX_IniFile::WriteString(const ZD_String& section, const ZD_String& key,
                             const ZD_String& value) const {
    return KX_WriteProfileString(section, key, value, m_fileName);
}
