/*
 * Derives the laser-type combination from the settings file and maps it to one of three material
 * file names, held in a single process-wide name. The constructor reads both types and builds the
 * text, such as "CO2_YAG". If neither type is set, it falls back to CO2. It then tries the CO2,
 * YAG and combined choosers in that order. The Set methods and SetMaterialFileName overwrite the
 * shared name directly, so the last writer among all objects decides.
 */
#include "matlib/KX_LaserType.h"

#include "matlib/KX_ProfileAccess.h"

namespace {

constexpr const char* kCO2File = "KXMaterial.dat";
constexpr const char* kYAGFile = "KXMaterial_YAG.dat";
constexpr const char* kCombinedFile = "KXMaterial_COMBI.dat";

// The one current material file name, empty until a reader sets it. Built on first use so that
// the library's global cursor may construct a reader while the library loads.
ZD_String& CurrentMaterialFileName() {
    static ZD_String name;
    return name;
}

// The copy is upper-cased, so matching ignores letter case; any other text, including an empty
// one, gives 0.
int16_t LaserCode(ZD_String value) {
    value.MakeUpper();
    if (value == "CO2")
        return 1;
    if (value == "YAG")
        return 2;
    return 0;
}

} // namespace

KX_LaserType::KX_LaserType() {
    ReadLaserTypes();
}

void KX_LaserType::ReadLaserTypes() {
    m_text = "";
    m_primary =
        LaserCode(KX_ReadProfileString(KX_ADVANCED_SETUP, "Lasertype_Prim", "", KX_SETTINGS_FILE));
    if (m_primary)
        m_text = m_primary == 1 ? "CO2" : "YAG";
    m_secondary =
        LaserCode(KX_ReadProfileString(KX_ADVANCED_SETUP, "Lasertype_Sec", "", KX_SETTINGS_FILE));
    if (m_secondary) {
        if (m_primary)
            m_text += "_";
        m_text += m_secondary == 1 ? "CO2" : "YAG";
    }
    if (!m_primary && !m_secondary) {
        m_primary = 1;
        m_text = "CO2";
    }
    // A pair that no chooser accepts, such as CO2 with CO2 (1, 1), leaves the shared file name as
    // it was.
    if (!ChooseCO2File() && !ChooseYAGFile())
        ChooseCombinedFile();
}

bool KX_LaserType::Choose(int16_t a, int16_t b, const char* fileName) {
    // The pair is accepted in either order, so (1, 2) and (2, 1) both select the combined file.
    if (!((m_primary == a && m_secondary == b) || (m_primary == b && m_secondary == a)))
        return false;
    CurrentMaterialFileName() = fileName;
    return true;
}

bool KX_LaserType::ChooseCO2File() {
    return Choose(1, 0, kCO2File);
}

bool KX_LaserType::ChooseYAGFile() {
    return Choose(2, 0, kYAGFile);
}

bool KX_LaserType::ChooseCombinedFile() {
    return Choose(2, 1, kCombinedFile);
}

ZD_String KX_LaserType::GetMaterialFileName() {
    return CurrentMaterialFileName();
}

ZD_String KX_LaserType::GetLimitsSection(int kind) {
    // Kinds 1 and 2 map to the CO2 section and 4 and 5 to the YAG section; any other kind,
    // including 3, gets LaserLimits_XXX.
    switch (kind) {
    case 1:
    case 2:
        return "LaserLimits_CO2";
    case 4:
    case 5:
        return "LaserLimits_YAG";
    default:
        return "LaserLimits_XXX";
    }
}

void KX_LaserType::SetCO2() {
    m_primary = 1;
    m_secondary = 0;
    m_text = "CO2";
    CurrentMaterialFileName() = kCO2File;
}

void KX_LaserType::SetYAG() {
    m_primary = 2;
    m_secondary = 0;
    m_text = "YAG";
    CurrentMaterialFileName() = kYAGFile;
}

void KX_LaserType::SetCombined() {
    m_primary = 1;
    m_secondary = 2;
    m_text = "CO2_YAG";
    CurrentMaterialFileName() = kCombinedFile;
}

void KX_LaserType::Swap() {
    if (m_primary == 1 && m_secondary == 2) {
        m_primary = 2;
        m_secondary = 1;
        m_text = "YAG_CO2";
    } else if (m_primary == 2 && m_secondary == 1) {
        m_primary = 1;
        m_secondary = 2;
        m_text = "CO2_YAG";
    }
}

void KX_LaserType::SetMaterialFileName(const ZD_String& fileName) {
    CurrentMaterialFileName() = fileName;
}
