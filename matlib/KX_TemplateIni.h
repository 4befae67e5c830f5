#pragma once

#include "matlib/KX_ProfileFile.h"

// Reader and writer of the template file KXTEMPLATE.INI of the program directory; its path is
// the application path followed by the file name.
class KX_TemplateIni : public KX_ProfileFile {
public:
    KX_TemplateIni();

    // The integer is written as a double.
    bool WriteInt(const ZD_String& section, const ZD_String& key, long value) const;
};
