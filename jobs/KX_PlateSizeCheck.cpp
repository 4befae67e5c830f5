#include "jobs/KX_PlateSizeCheck.h"

#include "platform/NumericLocale.h"
#include "platform/TypedNumber.h"

#include <algorithm>

namespace {

constexpr int32_t kLandscape = 1;
// How the size edits show millimetres and inches.
constexpr const char* kMmFormat = "%6.2f";
constexpr const char* kInchFormat = "%6.3f";

std::string Fixed(const char* format, double value) {
    return platform::FormatDecimal(format, value);
}

} // namespace

void KX_PlateSizeCheck::Limit(KX_PlateSetupValues& values) const {
    values.height = std::min(values.height, static_cast<float>(m_maxHeightSide));
    values.width = std::min(values.width, static_cast<float>(m_maxW));
}

void KX_PlateSizeCheck::Open(KX_PlateSetupValues& values) const {
    Limit(values);
    if (m_inch) {
        values.height = static_cast<float>(values.height * kInchPerMm);
        values.width = static_cast<float>(values.width * kInchPerMm);
    }
}

std::vector<KX_PlateSizeCheck::Notice> KX_PlateSizeCheck::Check(KX_PlateSetupValues& v) const {
    double maxW = m_maxW;
    double maxH = m_maxH;
    double maxHeightSide = m_maxHeightSide;
    if (m_inch) {
        maxW = maxW * kInchPerMm + kInchSlack;
        maxH = maxH * kInchPerMm + kInchSlack;
        maxHeightSide = maxHeightSide * kInchPerMm + kInchSlack;
    }
    const bool landscape = v.orientation == kLandscape;
    // Landscape turns the plate: the side that lies along x is the height.
    float& acrossX = landscape ? v.height : v.width;
    float& alongY = landscape ? v.width : v.height;
    std::vector<Notice> notices;
    if (v.width > maxW || (landscape && v.height > maxW)) {
        notices.push_back({"I_MAX_GRAVER_WIDTH", Fixed("%.2f ", maxW), UnitKey()});
        acrossX = static_cast<float>(maxW);
    } else if (v.use2Plates != 0 &&
               (2.0 * v.width > maxW || (landscape && 2.0 * v.height > maxW))) {
        notices.push_back({"I_MAX_GRAVER_WIDTH", Fixed("%.2f ", maxW), UnitKey()});
        acrossX = static_cast<float>(maxW * 0.5);
    }
    if (m_rotary && landscape) {
        // Turned, the plate's width lies along y, where the engraver reaches its usable height;
        // the circumference limits the height alone.
        if (v.width > maxH) {
            notices.push_back({"I_MAX_GRAVER_HEIGHT", Fixed("%.2f ", maxH), UnitKey()});
            v.width = static_cast<float>(maxH);
        }
        if (v.height > maxHeightSide) {
            notices.push_back({"I_MAX_GRAVER_HEIGHT", Fixed("%.2f ", maxHeightSide), UnitKey()});
            v.height = static_cast<float>(maxHeightSide);
        }
    } else if (v.height > maxHeightSide || (landscape && v.width > maxH)) {
        const double limit = landscape ? maxH : maxHeightSide;
        notices.push_back({"I_MAX_GRAVER_HEIGHT", Fixed("%.2f ", limit), UnitKey()});
        alongY = static_cast<float>(limit);
    }
    return notices;
}

double KX_PlateSizeCheck::MaxHeight(int32_t orientation) const {
    // Landscape refuses either side beyond the usable width or the usable height (the
    // circumference, for the height of a plate on the fixture).
    return orientation == kLandscape ? std::min(m_maxW, m_maxHeightSide) : m_maxHeightSide;
}

double KX_PlateSizeCheck::MaxWidth(int32_t orientation) const {
    return orientation == kLandscape ? std::min(m_maxW, m_maxH) : m_maxW;
}

KX_PlateSizeCheck::Range KX_PlateSizeCheck::HeightRange(int32_t orientation) const {
    return Shown(MaxHeight(orientation));
}

KX_PlateSizeCheck::Range KX_PlateSizeCheck::WidthRange(int32_t orientation) const {
    return Shown(MaxWidth(orientation));
}

void KX_PlateSizeCheck::KeepWithin(float& widthMm, float& heightMm, int32_t orientation,
                                   bool use2Plates) const {
    double maxWidth = MaxWidth(orientation);
    double maxHeight = MaxHeight(orientation);
    // Two plates lie side by side across x: the side that lies there is half as long at most.
    if (use2Plates) {
        double& acrossX = orientation == kLandscape ? maxHeight : maxWidth;
        acrossX = std::min(acrossX, m_maxW * 0.5);
    }
    widthMm = std::min(widthMm, static_cast<float>(maxWidth));
    heightMm = std::min(heightMm, static_cast<float>(maxHeight));
}

KX_PlateSizeCheck::Range KX_PlateSizeCheck::Shown(double maxMm) const {
    if (m_inch)
        return {kMinSideMm * kInchPerMm, maxMm * kInchPerMm + kInchSlack};
    return {kMinSideMm, maxMm};
}

void KX_PlateSizeCheck::Close(KX_PlateSetupValues& values) const {
    values.height = ToMm(values.height);
    values.width = ToMm(values.width);
}

float KX_PlateSizeCheck::ToMm(float value) const {
    return m_inch ? static_cast<float>(value * kMmPerInch) : value;
}

std::string KX_PlateSizeCheck::Format(float value) const {
    return Fixed(m_inch ? kInchFormat : kMmFormat, value);
}

double KX_PlateSizeCheck::AsShown(double limitMm) {
    // The check reads the edits in single precision, OK in double: the shown text either way.
    const std::string shown = Fixed(kMmFormat, limitMm);
    const double read = platform::ReadTypedNumber(shown, platform::kDialogNumber).value_or(limitMm);
    return std::max({limitMm, read, double(float(read))});
}

std::optional<float> KX_PlateSizeCheck::Read(const std::string& text) {
    const std::optional<double> read = platform::ReadTypedNumber(text, platform::kDialogNumber);
    return read ? std::optional<float>(float(*read)) : std::nullopt;
}
