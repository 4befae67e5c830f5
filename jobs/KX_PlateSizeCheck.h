#pragma once

#include "jobs/KX_PlateSetupValues.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The size rules of the plate setup, free of widgets: the values are held in the display unit
// (millimetres, or inches when `inch`) while the setup is open, and every change is checked
// against the engraver's usable width and height (millimetres). On the rotary fixture the
// plate's height is its workpiece's circumference, which may be more than the usable height:
// that side alone is then limited by the circumference, and the width, in either orientation,
// still by the usable size.
class KX_PlateSizeCheck {
public:
    static constexpr double kInchPerMm = 0.03937007874015748;
    static constexpr double kMmPerInch = 25.4;
    // Limits in inches are a little generous, so that a value converted back and forth passes.
    static constexpr double kInchSlack = 0.01;
    // The smallest side a plate may have; a plate of no area holds no job.
    static constexpr double kMinSideMm = 1.0;

    // What the user is told: an INFOS key, then the limit and the unit (a STRINGS key).
    struct Notice {
        std::string key;
        std::string limit; // formatted "%.2f "
        std::string unitKey;
    };

    // The limits are taken as the edits show them: a usable size that is no whole hundredth of
    // a millimetre (299.3999 shown as 299.40) passes as shown.
    // `rotaryHeightMm`: the plate lies on the rotary fixture with that height (none: flat).
    KX_PlateSizeCheck(double usableWidthMm, double usableHeightMm, bool inch,
                      std::optional<double> rotaryHeightMm = std::nullopt)
        : m_maxW(AsShown(usableWidthMm)), m_maxH(AsShown(usableHeightMm)),
          m_maxHeightSide(rotaryHeightMm ? AsShown(*rotaryHeightMm) : m_maxH), m_inch(inch) {}

    // The sizes (millimetres) limited to the usable size without a word.
    void Limit(KX_PlateSetupValues& values) const;
    // Opening: the sizes limited, then turned into the display unit.
    void Open(KX_PlateSetupValues& values) const;
    // After an edit (display unit): holds the width, then the height, to what that side may
    // have in the orientation (as KeepWithin), and names each side it cut with its limit.
    std::vector<Notice> Check(KX_PlateSetupValues& values) const;
    // What OK takes for the height and the width, in the display unit: at least the smallest
    // side, at most what Check keeps for a single plate in that orientation.
    struct Range {
        double min;
        double max;
    };
    Range HeightRange(int32_t orientation) const;
    Range WidthRange(int32_t orientation) const;
    // Closing with OK: the sizes back into millimetres.
    void Close(KX_PlateSetupValues& values) const;
    // A plate's sizes in millimetres cut to the largest plate that OK lets through in that
    // orientation (landscape: both sides within the usable width and height), each of two
    // plates within half the usable width. An emptied plate is never larger than that.
    void KeepWithin(float& widthMm, float& heightMm, int32_t orientation, bool use2Plates) const;

    // A size of the display unit in millimetres.
    float ToMm(float value) const;
    // How an edit shows a size: "%6.2f" in millimetres, "%6.3f" in inches.
    std::string Format(float value) const;
    // An edit's text as a float (platform::ReadTypedNumber); none when it is no number.
    static std::optional<float> Read(const std::string& text);
    bool IsInch() const { return m_inch; }
    const char* UnitKey() const { return m_inch ? "S_UNIT_INCH" : "S_UNIT_MM"; }

private:
    // A limit in millimetres, or more where the edits show it rounded up, so that the size as
    // shown passes both the check and OK.
    static double AsShown(double limitMm);
    // A limit in millimetres in the display unit.
    double LimitShown(double maxMm) const;
    // The range from the smallest side to a maximum in millimetres, in the display unit.
    Range Shown(double maxMm) const;
    // The most each side may have in that orientation, in millimetres.
    double MaxHeight(int32_t orientation) const;
    double MaxWidth(int32_t orientation) const;
    // Both, with two plates side by side sharing the usable width.
    struct Sides {
        double width;
        double height;
    };
    Sides Most(int32_t orientation, bool use2Plates) const;

    double m_maxW;
    double m_maxH;
    // The most the plate's height may have: the usable height, or on the fixture the
    // circumference.
    double m_maxHeightSide;
    bool m_inch;
};
