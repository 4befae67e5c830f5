#include "matlib/KX_LangFile.h"

#include "matlib/KX_IniFile.h"
#include "matlib/KX_ProfileAccess.h"
#include "platform/CodePage.h"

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
    double language = ini.ReadDouble(KX_ADVANCED_SETUP, "Language", 1.0);
    m_fileName = LanguageFileName(
        language > -32769.0 && language < 32768.0 ? static_cast<int16_t>(language) : 1);
    m_path = KX_ProgramFile(ini.GetValue(), m_fileName);
}

int KX_LangFile::GetCharset() const {
    double charset = ReadDouble("INI_INTERN", "CHARSET", 1.0);
    // The manager's language reader takes the low byte of the number.
    return charset > -32769.0 && charset < 32768.0 ? static_cast<int16_t>(charset) & 0xFF : 1;
}

void KX_LangFile::UseLanguageCodePage() {
    // The manager's ini engine turns DOS and Mac files into Windows-1252 as it reads them; the
    // library reads their bytes as they stand, so it shows them in their own code page.
    constexpr int kCharsetDos = 0;
    constexpr int kCharsetMac = 2;
    const int charset = KX_LangFile().GetCharset();
    if (charset == kCharsetDos)
        platform::SetCodePage("CP850");
    else if (charset == kCharsetMac)
        platform::SetCodePage("MACINTOSH");
    else
        platform::SetCodePageOfCharset(charset);
}
