#pragma once

#include "foundation/KX_COORD.h"
#include "jobs/KX_RotaryFixture.h"
#include "platform/Object.h"
#include "settings/KX_AdvancedSetup.h"
#include "settings/KX_UserSetup.h"

#include <cstdint>
#include <string>

class KX_Catalogue;

// Every machine and user setting for the whole run: [UserSetup] and [AdvancedSetup] of the
// settings file "KORVEX5.INI". Lengths leave it in mm (floats) or integer micrometres, velocities
// in 1/10000 cm/s; conversions to integers truncate toward zero.
class KX_Settings : public platform::CObject {
public:
    // The catalogue gives the lens and engraver type by number at Load; the program directory
    // (ending in '/') the default directories and ApplicationPath.
    KX_Settings(const KX_Catalogue& catalogue, const std::string& programDirectory);
    ~KX_Settings() override = default;

    // All keys from "KORVEX5.INI"; only the Overtook rows come from `file`.
    void Load(const char* file);
    // Both sections, then the profile cache of "KORVEX5.INI" is flushed. False when a file could
    // not be read or written; `why` then names the file and the system's reason.
    bool Save(const char* file, std::string* why = nullptr);

    KX_UserSetup& GetUserSetup() { return m_user; }
    KX_AdvancedSetup& GetAdvancedSetup() { return m_advanced; }
    const KX_AdvancedSetup& GetAdvancedSetup() const { return m_advanced; }

    void GetSpoolPath(std::string& path) const { path = m_user.spoolPath; }
    void SetSpoolPath(const std::string& path) { m_user.spoolPath = path; }
    void GetArchivePath(std::string& path) const { path = m_user.archivePath; }
    void SetArchivePath(const std::string& path) { m_user.archivePath = path; }
    void GetWorkPath(std::string& path) const { path = m_user.workPath; }
    void SetWorkPath(const std::string& path) { m_user.workPath = path; }
    void GetSerialPort(std::string& port) const { port = m_user.serialPort; }
    void SetSerialPort(const std::string& port) { m_user.serialPort = port; }
    std::int32_t GetForwardToNet() const { return m_user.forwardToNet; }
    void SetForwardToNet(std::int32_t on) { m_user.forwardToNet = on; }
    std::int32_t GetPrintJobInfo() const { return m_user.printJobInfo; }
    void SetPrintJobInfo(std::int32_t on) { m_user.printJobInfo = on; }
    std::int32_t GetIgnoreAbsWarn() const { return m_user.ignoreAbsWarn; }
    void SetIgnoreAbsWarn(std::int32_t on) { m_user.ignoreAbsWarn = on; }
    float GetCuttingBorder() const { return m_user.cuttingBorder; }
    std::int32_t GetCuttingBorderUm() const;
    void SetCuttingBorder(float mm) { m_user.cuttingBorder = mm; }
    float GetVentDelay() const { return m_user.ventDelay; }
    void SetVentDelay(float minutes) { m_user.ventDelay = minutes; }
    std::int32_t GetTickle() const { return m_user.tickle; }
    void SetTickle(std::int32_t tickle) { m_user.tickle = tickle; }
    std::int32_t GetUseRotaryFixture() const { return m_user.useRotaryFixture; }
    void SetUseRotaryFixture(std::int32_t on) { m_user.useRotaryFixture = on; }
    float GetRotaryDiameter() const { return m_user.rotaryDiameter; }
    void SetRotaryDiameter(float mm) { m_user.rotaryDiameter = mm; }
    // UseRotaryFixture and RotaryDiameter(mm) together.
    KX_RotaryFixture GetRotaryFixture() const {
        return KX_RotaryFixture{m_user.useRotaryFixture != 0, m_user.rotaryDiameter};
    }
    // The settings' fixture is the plate's as far as the settings file can tell them apart:
    // both off, or both on for diameters that the file keeps alike (to a tenth of a millimetre),
    // so that a plate does not ask again after a restart for what was confirmed before.
    bool HoldsFixture(const KX_RotaryFixture& plate) const {
        const KX_RotaryFixture own = GetRotaryFixture();
        return own.inUse == plate.inUse &&
               (!own.inUse || KX_UserSetup::AsStoredRotaryDiameter(own.diameterMm) ==
                                  KX_UserSetup::AsStoredRotaryDiameter(plate.diameterMm));
    }
    std::int32_t GetCurrentUnit() const { return m_user.currentUnit; }
    void SetCurrentUnit(std::int32_t unit) { m_user.currentUnit = unit; }
    std::int32_t GetLayerCount() const { return m_user.layerCount; }
    void SetLayerCount(std::int32_t count) { m_user.layerCount = count; }
    float GetZProgress() const { return m_user.zProgress; }
    std::int32_t GetZProgressUm() const;
    void SetZProgress(float mm) { m_user.zProgress = mm; }
    std::int32_t GetCrosswise() const { return m_user.crosswise; }
    void SetCrosswise(std::int32_t on) { m_user.crosswise = on; }
    std::uint8_t GetAutoFocus() const { return m_user.autoFocus ? 1 : 0; }
    void SetAutoFocus(bool on) { m_user.autoFocus = on; }
    std::int32_t GetTimerIntervall() const { return m_user.timerIntervall; }
    std::int32_t GetUseHoneycombTable() const { return m_user.useHoneycombTable; }
    void SetUseHoneycombTable(std::int32_t on) { m_user.useHoneycombTable = on; }
    float GetHoneycombThickness() const { return m_user.honeycombThickness; }
    void SetHoneycombThickness(float mm) { m_user.honeycombThickness = mm; }
    std::uint8_t GetCutlineDisruption() const { return m_user.cutlineDisruption ? 1 : 0; }
    void SetCutlineDisruption(bool on) { m_user.cutlineDisruption = on; }
    float GetCutlineDisruptionGap() const { return m_user.cutlineDisruptionGap; }
    double GetCutlineDisruptionGapUm() const { return m_user.cutlineDisruptionGap * 1000.0; }
    void SetCutlineDisruptionGap(float mm) { m_user.cutlineDisruptionGap = mm; }
    float GetCutlineDisruptionWidth() const { return m_user.cutlineDisruptionWidth; }
    double GetCutlineDisruptionWidthUm() const { return m_user.cutlineDisruptionWidth * 1000.0; }
    void SetCutlineDisruptionWidth(float mm) { m_user.cutlineDisruptionWidth = mm; }
    float GetCutlineDisruptionPowerReduction() const {
        return m_user.cutlineDisruptionPowerReduction;
    }
    void SetCutlineDisruptionPowerReduction(float percent) {
        m_user.cutlineDisruptionPowerReduction = percent;
    }

    void GetRubberLevels(std::int32_t& level1, std::int32_t& level2) const {
        level1 = m_advanced.rubberLevel1;
        level2 = m_advanced.rubberLevel2;
    }
    void SetRubberLevels(std::int32_t level1, std::int32_t level2) {
        m_advanced.rubberLevel1 = level1;
        m_advanced.rubberLevel2 = level2;
    }
    std::int32_t GetTickleDelay() const { return m_advanced.tickleDelay; }
    void SetTickleDelay(std::int32_t delay) { m_advanced.tickleDelay = delay; }
    std::uint8_t GetPowerTestpuls() const { return std::uint8_t(m_advanced.powerTestpuls); }
    void SetPowerTestpuls(std::int32_t percent) { m_advanced.powerTestpuls = percent; }
    std::int32_t GetDiodeCurrentYAG() const { return m_advanced.diodeCurrentYAG; }
    void SetDiodeCurrentYAG(std::int32_t percent) { m_advanced.diodeCurrentYAG = percent; }
    std::uint8_t GetAccelSettingX() const { return std::uint8_t(m_advanced.accelSettingX); }
    std::uint8_t GetAccelSettingY() const { return std::uint8_t(m_advanced.accelSettingY); }
    std::uint8_t GetAccelSettingV() const { return std::uint8_t(m_advanced.accelSettingV); }
    std::uint8_t GetAccelSettingK() const { return std::uint8_t(m_advanced.accelSettingK); }
    void SetAccelSettingX(std::int32_t v) { m_advanced.accelSettingX = v; }
    void SetAccelSettingY(std::int32_t v) { m_advanced.accelSettingY = v; }
    void SetAccelSettingV(std::int32_t v) { m_advanced.accelSettingV = v; }
    void SetAccelSettingK(std::int32_t v) { m_advanced.accelSettingK = v; }
    void GetCorrection(float& accel, std::int32_t& k1, std::int32_t& k2, std::int32_t& k3) const;
    void SetCorrection(float accel, std::int32_t k1, std::int32_t k2, std::int32_t k3);
    // In 1/10000 cm/s.
    std::int32_t GetMaxGraveVelocity() const;
    void SetMaxGraveVelocity(std::int32_t velocity) {
        m_advanced.maxGraveVelocity = velocity * 0.0001;
    }
    std::int32_t GetMaxCutVelocity() const;
    void SetMaxCutVelocity(std::int32_t velocity) { m_advanced.maxCutVelocity = velocity * 0.0001; }
    void GetOffsets(float& x, float& y) const {
        x = m_advanced.offsetX;
        y = m_advanced.offsetY;
    }
    void SetOffsets(float x, float y) {
        m_advanced.offsetX = x;
        m_advanced.offsetY = y;
    }
    float GetOffsetZ() const { return m_advanced.offsetZ; }
    void SetOffsetZ(float mm) { m_advanced.offsetZ = mm; }
    std::int32_t GetLanguage() const { return m_advanced.language; }
    void SetLanguage(std::int32_t language) { m_advanced.language = language; }
    std::int32_t GetGMode() const { return m_advanced.gMode; }
    void SetGMode(std::int32_t mode) { m_advanced.gMode = mode; }
    std::int32_t GetLaserType() const { return m_advanced.laserType; }
    void SetLaserType(std::int32_t type) { m_advanced.laserType = type; }

    // The Overtook table and its lookups; velocities in 1/10000 cm/s.
    KX_OvertookArray& GetOvertookTable() { return m_advanced.GetOvertookTable(); }
    float GetUksX(std::int32_t velocity) const;
    float GetUksY(std::int32_t velocity) const;
    std::int32_t GetUksXUm(std::int32_t velocity) const;
    std::int32_t GetUksYUm(std::int32_t velocity) const;
    std::int32_t GetOvershootUm(std::int32_t velocity, bool noMaximum) const;

    // The current engraver type and what follows from it.
    void SetEngraverType(int number, bool keep) { m_advanced.SetEngraverType(number, keep); }
    const KX_EngraverType& GetEngraverType() const { return m_advanced.GetEngraverType(); }
    std::int32_t GetEngraverTypeNumber() const { return GetEngraverType().GetNumber(); }
    void GetEngraverName(std::string& name) const { name = GetEngraverType().GetName().str(); }
    double GetStepSize() const { return GetEngraverType().GetStepSize(); }
    // 0.10828 / step size for type 2 (0 without a step size), else 0.022176.
    double GetRotaryFactor() const;
    bool UsesPlateOffsets() const { return GetEngraverTypeNumber() != 2; }
    double GetUsableWidth() const;
    double GetUsableHeight() const;
    std::int32_t GetUsableWidthUm() const;
    std::int32_t GetUsableHeightUm() const;
    KX_COORD GetUsableSizeUm() const { return KX_COORD(GetUsableWidthUm(), GetUsableHeightUm()); }
    // What y (micrometres) is divided by on that fixture: rotary factor x diameter; 0 while it
    // is not in use.
    double GetRotaryDivisor(const KX_RotaryFixture& fixture) const;
    // With the rotary fixture in use, y is divided by rotary factor x diameter (left as it is
    // while that product is 0). Without a fixture given, the settings' own.
    void GetOffsetsUm(std::int32_t& x, std::int32_t& y) const;
    void GetOffsetsUm(std::int32_t& x, std::int32_t& y, const KX_RotaryFixture& fixture) const;
    std::int32_t GetOffsetZUm() const;

    // The current lens.
    std::int32_t GetLensIndex() const { return m_user.GetLens().GetNumber(); }
    std::int32_t GetFocusOffsetUm() const;
    std::int32_t GetFocalLengthZUnits() const;

    // Grey-level indices 0..11 for a job's mode: 24 entries for mode 2, 12 for mode 1, else 7.
    static void GetLevelTable(int mode, std::uint8_t* table, int& count);

private:
    const KX_Catalogue& m_catalogue;
    std::string m_programDirectory;
    KX_UserSetup m_user;
    KX_AdvancedSetup m_advanced;
};
