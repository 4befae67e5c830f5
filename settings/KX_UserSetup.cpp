/*
 * Loads and stores the [UserSetup] section through the settings-file helpers. Read fills every
 * field from its key and falls back to defaults, which put the paths below the program directory.
 * Write puts the fields back with a fixed number of decimals per key. Read needs the catalogue to
 * turn the stored LensIndex into a lens, and Write stores that lens's number.
 * AsStoredRotaryDiameter passes a diameter through the same format Write uses.
 */
#include "settings/KX_UserSetup.h"

#include "foundation/KX_SettingsFile.h"
#include "platform/NumericLocale.h"
#include "settings/KX_Catalogue.h"

using namespace kx_settings_file;

namespace {
constexpr const char* kSection = "UserSetup";
} // namespace

void KX_UserSetup::Read(const std::string& programDirectory, const KX_Catalogue& catalogue) {
    const char* s = kSection;
    // The default is the program directory with "Archive/" appended, so programDirectory must
    // already end in a separator to yield a subfolder.
    archivePath = ReadText(s, "ArchivePath", (programDirectory + "Archive/").c_str());
    spoolPath = ReadText(s, "SpoolPath", (programDirectory + "Spool/").c_str());
    workPath = ReadText(s, "WorkPath", (programDirectory + "Work/").c_str());
    forwardToNet = ReadInt(s, "ForwardToNet", 0);
    printJobInfo = ReadInt(s, "PrintJobInfo", 0);
    ignoreAbsWarn = ReadInt(s, "IgnoreAbsWarn", 0);
    cuttingBorder = float(ReadNumber(s, "CuttingBorder(mm)", "1"));
    ventDelay = float(ReadNumber(s, "VentDelay(min)", "1"));
    serialPort = ReadText(s, "SerialPort", "COM1");
    tickle = ReadInt(s, "Tickle(0...255)", 12);
    useRotaryFixture = ReadInt(s, "UseRotaryFixture", 0);
    rotaryDiameter = float(ReadNumber(s, "RotaryDiameter(mm)", "10"));
    zProgress = float(ReadNumber(s, "ZProgress(mm)", "0"));
    currentUnit = ReadInt(s, "CurrentUnit", 0);
    layerCount = ReadInt(s, "LayerCount", 4);
    // Crosswise is not read: engraving always runs crosswise.
    crosswise = 1;
    // The stored index goes to the catalogue; Write stores m_lens.GetNumber() back under the same
    // key.
    m_lens = catalogue.GetLens(ReadInt(s, "LensIndex", 0));
    autoFocus = ReadInt(s, "AutoFocus", 0) != 0;
    timerIntervall = ReadInt(s, "TimerIntervall", 200);
    useHoneycombTable = ReadInt(s, "UseHoneycombTable", 0);
    honeycombThickness = float(ReadNumber(s, "HoneycombThickness(mm)", "34"));
    cutlineDisruption = ReadInt(s, "CutlineDisruption", 0) != 0;
    cutlineDisruptionGap = float(ReadNumber(s, "CutlineDisruptionGap", "10"));
    cutlineDisruptionWidth = float(ReadNumber(s, "CutlineDisruptionWidth", "1"));
    cutlineDisruptionPowerReduction = float(ReadNumber(s, "CutlineDisruptionPowerReduction", "0"));
}

void KX_UserSetup::Write() const {
    const char* s = kSection;
    WriteText(s, "ArchivePath", archivePath);
    WriteText(s, "SpoolPath", spoolPath);
    WriteText(s, "WorkPath", workPath);
    WriteInt(s, "ForwardToNet", forwardToNet);
    WriteInt(s, "PrintJobInfo", printJobInfo);
    WriteInt(s, "IgnoreAbsWarn", ignoreAbsWarn);
    // Decimals are fixed per key: a cutting border of 1.26 mm is written as "1.3".
    WriteDouble(s, "CuttingBorder(mm)", "%.1f", cuttingBorder);
    WriteDouble(s, "VentDelay(min)", "%.1f", ventDelay);
    WriteText(s, "SerialPort", serialPort);
    WriteInt(s, "Tickle(0...255)", tickle);
    WriteInt(s, "UseRotaryFixture", useRotaryFixture);
    // The shared format keeps AsStoredRotaryDiameter in step with what is written here.
    WriteDouble(s, "RotaryDiameter(mm)", kRotaryDiameterFormat, rotaryDiameter);
    WriteDouble(s, "ZProgress(mm)", "%.4f", zProgress);
    WriteInt(s, "CurrentUnit", currentUnit);
    // The material library's dialogs take the unit from here.
    WriteFlag(s, "UseInch", currentUnit == 1);
    WriteInt(s, "LayerCount", layerCount);
    // Written though Read never reads it back, so the file shows the fixed value.
    WriteInt(s, "Crosswise", crosswise);
    WriteInt(s, "LensIndex", m_lens.GetNumber());
    WriteFlag(s, "AutoFocus", autoFocus);
    WriteInt(s, "TimerIntervall", timerIntervall);
    WriteInt(s, "UseHoneycombTable", useHoneycombTable);
    WriteDouble(s, "HoneycombThickness(mm)", "%.1f", honeycombThickness);
    WriteFlag(s, "CutlineDisruption", cutlineDisruption);
    WriteDouble(s, "CutlineDisruptionGap", "%.3f", cutlineDisruptionGap);
    WriteDouble(s, "CutlineDisruptionWidth", "%.3f", cutlineDisruptionWidth);
    WriteDouble(s, "CutlineDisruptionPowerReduction", "%.3f", cutlineDisruptionPowerReduction);
}

// Example: 12.34 mm formats as "12.3" and parses back as about 12.3, the diameter as the file
// holds it after Write.
float KX_UserSetup::AsStoredRotaryDiameter(float mm) {
    return float(
        platform::ParseDecimal(platform::FormatDecimal(kRotaryDiameterFormat, mm).c_str()));
}
