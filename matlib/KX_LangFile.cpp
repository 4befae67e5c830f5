#include "matlib/KX_LangFile.h"

#include "matlib/KX_IniFile.h"
#include "matlib/KX_ProfileAccess.h"

#include <cstdint>

ZD_String KX_LangFile::LanguageFileName(int language) {
    static constexpr const char* words[] = {"german",  "english",  "french",    "spanish",
                                            "italian", "japanese", "hungarian", "finnish"};
    if (language < 0 || language > 7)
        language = 1;
    return ZD_String(words[language]) + ".ini";
}

KX_LangFile::KX_LangFile() {
    KX_IniFile ini;
    m_applicationPath = ini.GetValue();
    double language = ini.ReadDouble(KX_ADVANCED_SETUP, "Language", 1.0);
    m_fileName = LanguageFileName(
        language > -32769.0 && language < 32768.0 ? static_cast<int16_t>(language) : 1);
    m_path = KX_ProgramFile(m_applicationPath, m_fileName);
}

ZD_String KX_LangFile::ReadString(const ZD_String& section, const ZD_String& key,
                                  const ZD_String& defaultValue) const {
    return KX_ReadProfileString(section, key, defaultValue, m_path);
}

double KX_LangFile::ReadDouble(const ZD_String& section, const ZD_String& key,
                               double defaultValue) const {
    return KX_ReadProfileDouble(section, key, defaultValue, m_path);
}

bool KX_LangFile::WriteString(const ZD_String& section, const ZD_String& key,
                              const ZD_String& value) const {
    return KX_WriteProfileString(section, key, value, m_path);
}
