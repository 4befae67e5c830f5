/*
 * Each member forwards to the matching KX_ profile function, passing the object's m_path as the
 * file. Subclasses therefore only choose the path in their constructors. Every call goes to the
 * file itself, and nothing is kept in the object.
 */
#include "matlib/KX_ProfileFile.h"

#include "matlib/KX_ProfileAccess.h"

ZD_String KX_ProfileFile::ReadString(const ZD_String& section, const ZD_String& key,
                                     const ZD_String& defaultValue) const {
    return KX_ReadProfileString(section, key, defaultValue, m_path);
}

double KX_ProfileFile::ReadDouble(const ZD_String& section, const ZD_String& key,
                                  double defaultValue) const {
    return KX_ReadProfileDouble(section, key, defaultValue, m_path);
}

bool KX_ProfileFile::WriteString(const ZD_String& section, const ZD_String& key,
                                 const ZD_String& value) const {
    return KX_WriteProfileString(section, key, value, m_path);
}

bool KX_ProfileFile::WriteDouble(const ZD_String& section, const ZD_String& key,
                                 double value) const {
    return KX_WriteProfileDouble(section, key, value, m_path);
}
