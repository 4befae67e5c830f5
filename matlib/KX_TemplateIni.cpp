#include "matlib/KX_TemplateIni.h"

#include "matlib/KX_IniFile.h"
#include "matlib/KX_ProfileAccess.h"

KX_TemplateIni::KX_TemplateIni()
    : m_applicationPath(KX_IniFile().GetValue()), m_fileName(KX_TEMPLATE_FILE),
      m_path(KX_ProgramFile(m_applicationPath, m_fileName)) {}

ZD_String KX_TemplateIni::ReadString(const ZD_String& section, const ZD_String& key,
                                     const ZD_String& defaultValue) const {
    return KX_ReadProfileString(section, key, defaultValue, m_path);
}

double KX_TemplateIni::ReadDouble(const ZD_String& section, const ZD_String& key,
                                  double defaultValue) const {
    return KX_ReadProfileDouble(section, key, defaultValue, m_path);
}

bool KX_TemplateIni::WriteString(const ZD_String& section, const ZD_String& key,
                                 const ZD_String& value) const {
    return KX_WriteProfileString(section, key, value, m_path);
}

bool KX_TemplateIni::WriteDouble(const ZD_String& section, const ZD_String& key,
                                 double value) const {
    return KX_WriteProfileDouble(section, key, value, m_path);
}

bool KX_TemplateIni::WriteInt(const ZD_String& section, const ZD_String& key, long value) const {
    return WriteDouble(section, key, static_cast<double>(value));
}
