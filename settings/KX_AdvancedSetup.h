#pragma once

#include "foundation/KX_EngraverType.h"
#include "foundation/KX_OvertookTable.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>

class KX_Catalogue;

// The machine's part of the settings: section [AdvancedSetup] of the settings file, the
// Overtook table and the current engraver type. Its values are read and changed through the
// accessors of KX_Settings.
class KX_AdvancedSetup : public platform::CObject {
public:
    explicit KX_AdvancedSetup(const KX_Catalogue& catalogue) : m_catalogue(catalogue) {}

    // The keys from "KORVEX5.INI"; the Overtook rows from `file`. The engraver type named by
    // EngraverType becomes current keeping the values just read.
    void Read(const char* file);
    // Tuning keys are written only for engraver types of generation 1 or none; the Overtook
    // rows, FotoOptimized and HQ-Mode go into `file`.
    void Write(const char* file, const std::string& programDirectory) const;

    // A copy of the catalogue's type at that 1-based position (an empty record outside the
    // list), applied with `keep`.
    void SetEngraverType(int number, bool keep);
    // Sets the working area and, unless `keep`, takes over the type's tuning defaults.
    void ApplyEngraverType(bool keep);
    const KX_EngraverType& GetEngraverType() const { return m_engraverType; }

    KX_OvertookArray& GetOvertookTable() { return m_overtook; }
    const KX_OvertookArray& GetOvertookTable() const { return m_overtook; }

    std::uint8_t GetFotoOptimized() const { return fotoOptimized ? 1 : 0; }
    std::uint8_t GetHQMode() const { return hqMode ? 1 : 0; }
    void SetFotoOptimized(bool on) { fotoOptimized = on; }
    void SetHQMode(bool on) { hqMode = on; }

    std::int32_t rubberLevel1 = 0;
    std::int32_t rubberLevel2 = 0;
    std::int32_t tickleDelay = 0;
    std::int32_t laserFrequency = 0;
    double maxGraveVelocity = 0; // cm/s
    double maxCutVelocity = 0;   // cm/s
    std::int32_t accelSettingK = 0;
    std::int32_t accelSettingV = 0;
    std::int32_t accelSettingX = 0;
    std::int32_t accelSettingY = 0;
    std::int32_t powerTestpuls = 0;
    std::int32_t language = -1;
    float offsetX = 0;
    float offsetY = 0;
    float offsetZ = 0;
    float accel = 0;
    std::int32_t corrK1 = 0;
    std::int32_t corrK2 = 0;
    std::int32_t corrK3 = 0;
    std::int32_t powerCorrection = 0;
    std::int32_t diodeCurrentYAG = 0;
    // 255 not yet known, 1 marker laser (YAG), 0 CO2.
    std::int32_t laserType = 255;
    std::int32_t gMode = 1;
    bool fotoOptimized = false;
    bool hqMode = false;

private:
    const KX_Catalogue& m_catalogue;
    KX_OvertookArray m_overtook;
    KX_EngraverType m_engraverType;
};
