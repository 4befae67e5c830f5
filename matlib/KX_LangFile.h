#pragma once

#include "matlib/ZD_String.h"

// Reader of the language file of the language set in the settings file ([AdvancedSetup]
// Language, 0 german to 7 finnish; english when missing or out of range).
class KX_LangFile {
public:
    KX_LangFile();

    ZD_String ReadString(const ZD_String& section, const ZD_String& key,
                         const ZD_String& defaultValue) const;
    double ReadDouble(const ZD_String& section, const ZD_String& key, double defaultValue) const;
    bool WriteString(const ZD_String& section, const ZD_String& key, const ZD_String& value) const;
    // The language word followed by ".ini".
    const ZD_String& GetFileName() const { return m_fileName; }
    const ZD_String& GetPath() const { return m_path; }

    static ZD_String LanguageFileName(int language);

private:
    ZD_String m_applicationPath;
    ZD_String m_fileName;
    ZD_String m_path;
};
