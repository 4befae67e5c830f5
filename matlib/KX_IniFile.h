#pragma once

#include "matlib/KX_ProfileFile.h"

// Reader of the settings file. Remembers the application path (the program directory) that the
// file names when the reader is made.
class KX_IniFile : public KX_ProfileFile {
public:
    KX_IniFile();

    // The application path, with its trailing separator as stored.
    const ZD_String& GetValue() const { return m_value; }

private:
    ZD_String m_value;
};
