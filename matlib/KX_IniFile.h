#pragma once

#include "matlib/ZD_String.h"

// Reader of the settings file. Remembers the application path (the program directory) that the
// file names when the reader is made.
class KX_IniFile {
public:
    KX_IniFile();

    ZD_String ReadString(const ZD_String& section, const ZD_String& key,
                         const ZD_String& defaultValue) const;
    double ReadDouble(const ZD_String& section, const ZD_String& key, double defaultValue) const;
    bool WriteString(const ZD_String& section, const ZD_String& key, const ZD_String& value) const;
    // The application path, with its trailing separator as stored.
    const ZD_String& GetValue() const { return m_value; }

private:
    ZD_String m_fileName;
    ZD_String m_value;
};
