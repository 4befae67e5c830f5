#pragma once

#include "foundation/KX_LensType.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>

class KX_Catalogue;

// The user's part of the settings: section [UserSetup] of the settings file. Its values are
// read and changed through the accessors of KX_Settings.
class KX_UserSetup : public platform::CObject {
public:
    KX_UserSetup() = default;

    // Every key of [UserSetup] of "KORVEX5.INI", with the default directories below the
    // program directory; the current lens is the catalogue's lens of LensIndex.
    void Read(const std::string& programDirectory, const KX_Catalogue& catalogue);
    void Write() const;

    // RotaryDiameter(mm) as the settings file keeps it (to a tenth of a millimetre), and a
    // diameter as it reads back from there.
    static constexpr const char* kRotaryDiameterFormat = "%.1f";
    static float AsStoredRotaryDiameter(float mm);

    const KX_LensType& GetLens() const { return m_lens; }
    void SetLens(const KX_LensType& lens) { m_lens = lens; }
    // The current lens's focal length minus 38.1 mm.
    double GetFocusOffset() const { return m_lens.GetFocusOffset(); }

    std::string archivePath;
    std::string spoolPath;
    std::string workPath;
    std::int32_t forwardToNet = 0;
    std::int32_t printJobInfo = 0;
    std::int32_t ignoreAbsWarn = 0;
    float cuttingBorder = 0;
    float ventDelay = 0;
    std::string serialPort = "COM1";
    std::int32_t tickle = 10;
    std::int32_t useRotaryFixture = 0;
    float rotaryDiameter = 0;
    std::int32_t currentUnit = 0;
    std::int32_t layerCount = 1;
    float zProgress = 0;
    std::int32_t crosswise = 1;
    std::int32_t useHoneycombTable = 0;
    float honeycombThickness = 0;
    bool cutlineDisruption = false;
    float cutlineDisruptionGap = 0;
    float cutlineDisruptionWidth = 0;
    float cutlineDisruptionPowerReduction = 0;
    bool autoFocus = false;
    std::int32_t timerIntervall = 200;

private:
    KX_LensType m_lens;
};
