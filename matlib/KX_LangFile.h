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

private:
    ZD_String m_fileName;
};
