/*
 * Converts between the millimetre values the caller holds and the texts shown in the display unit,
 * and checks typed texts before taking them. ShowX and ShowY record what each edit was given; Take
 * relies on those records, reads X and then Y through Read, and commits both only if both pass.
 */
#include "sheets/KX_MarkerPosModel.h"

#include "sheets/KX_DataExchange.h"

KX_MarkerPosModel::KX_MarkerPosModel(bool inch, double usableWidthMm, double usableHeightMm)
    : m_inch(inch), m_maxX(float(inch ? usableWidthMm * kRangeMmToInch : usableWidthMm)),
      m_maxY(float(inch ? usableHeightMm * kRangeMmToInch : usableHeightMm)) {}

std::string KX_MarkerPosModel::Format(double value) const {
    return kx_ddx::FormatNumber(m_inch ? kInchFormat : kMmFormat, value);
}

std::string KX_MarkerPosModel::ShowX() {
    m_shownX = KX_ShownNumber(m_x, Format(ToUnit(m_x)));
    return m_shownX.Text();
}

std::string KX_MarkerPosModel::ShowY() {
    m_shownY = KX_ShownNumber(m_y, Format(ToUnit(m_y)));
    return m_shownY.Text();
}

bool KX_MarkerPosModel::Read(const std::string& text, const KX_ShownNumber& shown, float max,
                             double& mm, std::string& message) const {
    double value = 0;
    // Example in inches: a held 12.34 mm shows as " 0.486"; left as it is, the field keeps 12.34
    // mm instead of 0.486 × 25.4 = 12.3444.
    const bool untouched = shown.IsLeftAsShown(text);
    if (untouched) {
        value = ToUnit(shown.Held());
    } else if (!kx_ddx::ParseNumber(text, value)) {
        message = kx_ddx::kEnterNumber;
        return false;
    }
    // Compared as the framework compares float fields; the value itself is kept whole.
    const float typed = float(value);
    if (typed < 0.0f || typed > max) {
        message = kx_ddx::NumberRangeMessage(0.0, max);
        return false;
    }
    mm = untouched ? shown.Held() : ToMm(value);
    return true;
}

KX_MarkerPosModel::Check KX_MarkerPosModel::Take(const std::string& xText,
                                                 const std::string& yText) {
    Check check;
    double x = 0;
    double y = 0;
    // A failure in X returns before Y is read, so only the first failure is reported.
    if (!Read(xText, m_shownX, m_maxX, x, check.message)) {
        check.field = Field::X;
        return check;
    }
    if (!Read(yText, m_shownY, m_maxY, y, check.message)) {
        check.field = Field::Y;
        return check;
    }
    m_x = x;
    m_y = y;
    return check;
}
