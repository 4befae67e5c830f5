#pragma once

#include "matlib/KX_ProfileFile.h"

// Reader of the language file of the language set in the settings file ([AdvancedSetup]
// Language, 0 german to 7 finnish; english when missing or out of range).
class KX_LangFile : public KX_ProfileFile {
public:
    KX_LangFile();

    // The language word followed by ".ini".
    const ZD_String& GetFileName() const { return m_fileName; }

    static ZD_String LanguageFileName(int language);

    // The file's character-set number ([INI_INTERN] CHARSET, 1 when missing).
    int GetCharset() const;
    // Makes the code page of the language in the settings the library's own: the library holds
    // its own copy of the platform layer, whose code page the manager's language does not set.
    static void UseLanguageCodePage();

private:
    ZD_String m_fileName;
};
