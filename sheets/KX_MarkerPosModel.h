#pragma once

#include "foundationui/KX_ShownNumber.h"

#include <string>

// The values of the position dialog (a marker's place, a head move): X and Y given and taken in
// millimetres, shown and typed in the display unit, millimetres or inches. Typed values are
// checked the dialog framework's way: a number (blanks around it allowed) between 0 and the
// usable plate width (X) or height (Y) in the display unit, compared as 32-bit floats. A field
// whose text was left as shown keeps its held value, so OK without a change moves nothing.
class KX_MarkerPosModel {
public:
    // Millimetres to inches for the values.
    static constexpr double kMmToInch = 0.03937007874015748;
    // Millimetres to inches for the usable size that bounds them (the factor as a float).
    static constexpr double kRangeMmToInch = 0.03937007859349251;
    static constexpr double kInchToMm = 25.4;
    static constexpr const char* kMmFormat = "%6.1f";
    static constexpr const char* kInchFormat = "%6.3f";

    enum class Field { None, X, Y };
    // What OK found: the first field that failed and the message to show, or Field::None.
    struct Check {
        Field field = Field::None;
        std::string message;
    };

    // `usableWidthMm`, `usableHeightMm`: the usable plate size in millimetres.
    KX_MarkerPosModel(bool inch, double usableWidthMm, double usableHeightMm);

    bool IsInch() const { return m_inch; }
    void SetX(double mm) { m_x = mm; }
    void SetY(double mm) { m_y = mm; }
    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    // The largest value of each field in the display unit.
    float GetMaxX() const { return m_maxX; }
    float GetMaxY() const { return m_maxY; }

    // The texts the fields show ("%6.1f" in millimetres, "%6.3f" in inches); remembered as shown.
    std::string ShowX();
    std::string ShowY();
    // Reads both texts, X first. On success both values are taken; otherwise nothing changes
    // and the first failing field comes back with its message.
    Check Take(const std::string& xText, const std::string& yText);

private:
    double ToUnit(double mm) const { return m_inch ? mm * kMmToInch : mm; }
    double ToMm(double value) const { return m_inch ? value * kInchToMm : value; }
    std::string Format(double value) const;
    // One field's text into millimetres: false with the message when refused.
    bool Read(const std::string& text, const KX_ShownNumber& shown, float max, double& mm,
              std::string& message) const;

    bool m_inch;
    float m_maxX;
    float m_maxY;
    // Held in millimetres, so that a value left as shown comes back as it was given.
    double m_x = 0;
    double m_y = 0;
    KX_ShownNumber m_shownX;
    KX_ShownNumber m_shownY;
};
