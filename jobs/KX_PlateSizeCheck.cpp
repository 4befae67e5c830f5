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
    const Sides most = Most(v.orientation, v.use2Plates != 0);
    std::vector<Notice> notices;
    // Each field is held to what it may have, and the notice names the field it cut with that
    // limit: in landscape the width lies along y, where the usable height limits it.
    const auto hold = [&](float& side, double maxMm, const char* key) {
        const double max = LimitShown(maxMm);
        if (side > max) {
            notices.push_back({key, Fixed("%.2f ", max), UnitKey()});
            side = static_cast<float>(max);
        }
    };
    hold(v.width, most.width, "I_MAX_GRAVER_WIDTH");
    hold(v.height, most.height, "I_MAX_GRAVER_HEIGHT");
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

KX_PlateSizeCheck::Sides KX_PlateSizeCheck::Most(int32_t orientation, bool use2Plates) const {
    Sides most{MaxWidth(orientation), MaxHeight(orientation)};
    // Two plates lie side by side across x: the side that lies there is half as long at most.
    if (use2Plates) {
        double& acrossX = orientation == kLandscape ? most.height : most.width;
        acrossX = std::min(acrossX, m_maxW * 0.5);
    }
    return most;
}

void KX_PlateSizeCheck::KeepWithin(float& widthMm, float& heightMm, int32_t orientation,
                                   bool use2Plates) const {
    const Sides most = Most(orientation, use2Plates);
    widthMm = std::min(widthMm, static_cast<float>(most.width));
    heightMm = std::min(heightMm, static_cast<float>(most.height));
}

double KX_PlateSizeCheck::LimitShown(double maxMm) const {
    return m_inch ? maxMm * kInchPerMm + kInchSlack : maxMm;
}

KX_PlateSizeCheck::Range KX_PlateSizeCheck::Shown(double maxMm) const {
    return {m_inch ? kMinSideMm * kInchPerMm : kMinSideMm, LimitShown(maxMm)};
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
