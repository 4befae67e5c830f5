/*
 * Reads the application path from the settings file once, when the object is constructed.
 */
#include "matlib/KX_IniFile.h"

#include "matlib/KX_ProfileAccess.h"

KX_IniFile::KX_IniFile()
    : KX_ProfileFile(KX_SETTINGS_FILE),
      m_value(ReadString(KX_ADVANCED_SETUP, KX_APPLICATION_PATH, "")) {}
