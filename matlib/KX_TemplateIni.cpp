/*
 * Places the template file in the application path read from the settings, or in the program
 * directory when that path is empty, and writes integers as doubles.
 */
#include "matlib/KX_TemplateIni.h"

#include "matlib/KX_IniFile.h"
#include "matlib/KX_ProfileAccess.h"

KX_TemplateIni::KX_TemplateIni()
    : KX_ProfileFile(KX_ProgramFile(KX_IniFile().GetValue(), KX_TEMPLATE_FILE)) {}

bool KX_TemplateIni::WriteInt(const ZD_String& section, const ZD_String& key, long value) const {
    return WriteDouble(section, key, static_cast<double>(value));
}
