#pragma once

#include "matlib/ZD_String.h"

#include <cstdint>

// The configured primary and secondary laser types ([AdvancedSetup] Lasertype_Prim and
// Lasertype_Sec: 0 none, 1 CO2, 2 YAG) and the material file and limit section that follow from
// them. Making a reader sets the current material file name back to the configured one.
class KX_LaserType {
public:
    KX_LaserType();
    virtual ~KX_LaserType() = default;

    const ZD_String& GetText() const { return m_text; }
    int16_t GetPrimary() const { return m_primary; }
    int16_t GetSecondary() const { return m_secondary; }

    // Each sets the current file name when the combination is one of its own; else false.
    bool ChooseCO2File();
    bool ChooseYAGFile();
    bool ChooseCombinedFile();

    static ZD_String GetMaterialFileName();
    static ZD_String GetLimitsSection(int kind);

    // The material dialog's file chooser picks a file with these.
    void SetCO2();
    void SetYAG();
    void SetCombined();
    // CO2 with YAG becomes YAG with CO2 and back; the file name stays.
    void Swap();
    static void SetMaterialFileName(const ZD_String& fileName);

private:
    void ReadLaserTypes();
    bool Choose(int16_t a, int16_t b, const char* fileName);

    ZD_String m_text;
    int16_t m_primary = 0;
    int16_t m_secondary = 0;
};
