/*
 * Loads and saves the [AdvancedSetup] keys of the settings file and keeps the current engraver
 * type in step with the catalogue. Read takes every key with its default, then makes the stored
 * engraver type current with keep set, so the tuning values just read survive while the working
 * area still follows the type. Write saves the tuning keys only for early generations, and the
 * Overtook rows and the two flags into the file it is given. SetEngraverType copies a catalogue
 * record and hands it to ApplyEngraverType, which alone decides whether the type's tuning
 * overrides the fields.
 */
#include "settings/KX_AdvancedSetup.h"

#include "foundation/KX_SettingsFile.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_WorkingArea.h"

using namespace kx_settings_file;

namespace {
constexpr const char* kSection = "AdvancedSetup";
} // namespace

// `file` is used only for the Overtook rows; every key of the section comes from the settings file
// through kx_settings_file.
void KX_AdvancedSetup::Read(const char* file) {
    const char* s = kSection;
    fotoOptimized = ReadInt(s, "FotoOptimized", 0) != 0;
    hqMode = ReadInt(s, "HQ-Mode", 0) != 0;
    rubberLevel1 = ReadInt(s, "RubberLevel1(%)", 30);
    rubberLevel2 = ReadInt(s, "RubberLevel2(%)", 70);
    tickleDelay = ReadInt(s, "TickleDelay(0...255)", 10);
    powerTestpuls = ReadInt(s, "PowerTestpuls(%)", 5);
    laserFrequency = ReadInt(s, "LaserFrequency(Hz)", 5000);
    diodeCurrentYAG = ReadInt(s, "DiodeCurrentYAG(%)", 30);
    // Lasertype_Prim belongs to the engraver page and the start-up; the type is not known yet.
    laserType = 255;
    maxGraveVelocity = ReadNumber(s, "MaxGraveVelocity(cm/s)", "40");
    maxCutVelocity = ReadNumber(s, "MaxCutVelocity(cm/s)", "40");
    offsetX = float(ReadNumber(s, "OffsetX(mm)", "40"));
    offsetY = float(ReadNumber(s, "OffsetY(mm)", "40"));
    offsetZ = float(ReadNumber(s, "OffsetZ(mm)", "20"));
    accel = float(ReadNumber(s, "Accel", "2"));
    accelSettingV = ReadInt(s, "AccelSettingV(1)", 9);
    accelSettingK = ReadInt(s, "AccelSettingK(1)", 9);
    accelSettingX = ReadInt(s, "AccelSettingX(1)", 9);
    accelSettingY = ReadInt(s, "AccelSettingY(1)", 9);
    corrK1 = ReadInt(s, "CorrK1", 0);
    corrK2 = ReadInt(s, "CorrK2", 0);
    corrK3 = ReadInt(s, "CorrK3", 0);
    powerCorrection = ReadInt(s, "PowerCorrection", 0);
    language = ReadInt(s, "Language", 1);
    // Must come after the tuning keys are read: with keep set, ApplyEngraverType leaves accel, the
    // accel settings, CorrK and velocities as read and only sets the working area.
    SetEngraverType(ReadInt(s, "EngraverType", 2), true);
    gMode = ReadInt(s, "GMODE", 1);
    m_overtook.ReadProfile(file);
}

// ApplicationPath is rewritten on every save with `programDirectory`, and EngraverType stores the
// current type's number, so the next Read makes that type current again.
void KX_AdvancedSetup::Write(const char* file, const std::string& programDirectory) const {
    const char* s = kSection;
    WriteText(s, "ApplicationPath", programDirectory);
    WriteInt(s, "RubberLevel1(%)", rubberLevel1);
    WriteInt(s, "RubberLevel2(%)", rubberLevel2);
    // Later generations keep their tuning in the engraver; the file keeps what it holds.
    if (m_engraverType.GetGeneration() <= 1) {
        WriteInt(s, "TickleDelay(0...255)", tickleDelay);
        WriteInt(s, "PowerTestpuls(%)", powerTestpuls);
        WriteInt(s, "DiodeCurrentYAG(%)", diodeCurrentYAG);
        WriteInt(s, "LaserFrequency(Hz)", laserFrequency);
        WriteDouble(s, "MaxGraveVelocity(cm/s)", "%.1f", maxGraveVelocity);
        WriteDouble(s, "MaxCutVelocity(cm/s)", "%.1f", maxCutVelocity);
        WriteDouble(s, "OffsetX(mm)", "%.4f", offsetX);
        WriteDouble(s, "OffsetY(mm)", "%.4f", offsetY);
        WriteDouble(s, "OffsetZ(mm)", "%.4f", offsetZ);
        WriteDouble(s, "Accel", "%.4f", accel);
        WriteInt(s, "AccelSettingV(1)", accelSettingV);
        WriteInt(s, "AccelSettingK(1)", accelSettingK);
        WriteInt(s, "AccelSettingX(1)", accelSettingX);
        WriteInt(s, "AccelSettingY(1)", accelSettingY);
        WriteInt(s, "CorrK1", corrK1);
        WriteInt(s, "CorrK2", corrK2);
        WriteInt(s, "CorrK3", corrK3);
    }
    WriteInt(s, "PowerCorrection", powerCorrection);
    WriteInt(s, "Language", language);
    WriteInt(s, "GMODE", gMode);
    WriteInt(s, "EngraverType", m_engraverType.GetNumber());
    m_overtook.WriteProfile(file);
    // The flags go into `file`, not into the section Read takes them from.
    WriteFlag(s, "FotoOptimized", fotoOptimized, file);
    WriteFlag(s, "HQ-Mode", hqMode, file);
}

void KX_AdvancedSetup::SetEngraverType(int number, bool keep) {
    m_engraverType = m_catalogue.GetEngraverTypeOrEmpty(number);
    ApplyEngraverType(keep);
}

// Only a type numbered 1 or more hands over its tuning, and only when keep is false. The catalogue
// numbers its types from 1.
void KX_AdvancedSetup::ApplyEngraverType(bool keep) {
    const KX_EngraverType& t = m_engraverType;
    if (t.GetNumber() >= 1 && !keep) {
        accel = t.GetAccel();
        accelSettingX = t.GetAccelSettingX();
        accelSettingY = t.GetAccelSettingY();
        accelSettingV = t.GetAccelSettingV();
        accelSettingK = t.GetAccelSettingK();
        corrK1 = t.GetCorrK1();
        corrK2 = t.GetCorrK2();
        corrK3 = t.GetCorrK3();
        maxGraveVelocity = t.GetMaxGraveVelocity();
        maxCutVelocity = t.GetMaxCutVelocity();
    }
    // Runs whether or not keep is set, so the working area always matches the current type.
    KX_WorkingArea::Apply(t);
}
