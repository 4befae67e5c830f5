/*
 * Builds the material file path from the ini file's value and the laser type's material file name,
 * and opens that file on construction.
 */
#include "matlib/ZD_MaterialNameFile.h"

#include "matlib/KX_IniFile.h"
#include "matlib/KX_LaserType.h"
#include "matlib/KX_ProfileAccess.h"

ZD_MaterialNameFile::ZD_MaterialNameFile() {
    SetFileName(ConfiguredFileName());
    Open();
}

ZD_String ZD_MaterialNameFile::ConfiguredFileName() {
    KX_LaserType laserType;
    ZD_String path = KX_IniFile().GetValue();
    return KX_ProgramFile(path, KX_LaserType::GetMaterialFileName());
}
