#pragma once

#include "matlib/ZD_String.h"

// Reader and writer of the template file KXTEMPLATE.INI of the program directory.
class KX_TemplateIni {
public:
    KX_TemplateIni();

    ZD_String ReadString(const ZD_String& section, const ZD_String& key,
                         const ZD_String& defaultValue) const;
    double ReadDouble(const ZD_String& section, const ZD_String& key, double defaultValue) const;
    bool WriteString(const ZD_String& section, const ZD_String& key, const ZD_String& value) const;
    bool WriteDouble(const ZD_String& section, const ZD_String& key, double value) const;
    // The integer is written as a double.
    bool WriteInt(const ZD_String& section, const ZD_String& key, long value) const;
    // Application path followed by the file name.
    const ZD_String& GetPath() const { return m_path; }

private:
    ZD_String m_applicationPath;
    ZD_String m_fileName;
    ZD_String m_path;
};
