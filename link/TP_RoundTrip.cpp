#include "link/TP_RoundTrip.h"

#include <algorithm>
#include <cmath>

namespace {
// Weights of a new sample in the smoothed value and in the variation, and how many variations
// the time-out allows on top of the smoothed round trip.
constexpr double kSmoothGain = 1.0 / 8;
constexpr double kVariationGain = 1.0 / 4;
constexpr double kVariations = 4;
constexpr uint32_t kBitsPerByte = 10; // 8N1: start, eight data bits, stop
} // namespace

void TP_RoundTrip::Sample(uint32_t ms) {
    double sample = double(ms);
    if (!m_known) {
        m_smoothedMs = sample;
        m_variationMs = sample / 2;
        m_known = true;
        return;
    }
    m_variationMs += kVariationGain * (std::fabs(m_smoothedMs - sample) - m_variationMs);
    m_smoothedMs += kSmoothGain * (sample - m_smoothedMs);
}

uint32_t TP_RoundTrip::TimeoutMs(uint32_t floorMs, uint32_t ceilingMs, uint16_t earlyWrites) const {
    if (!m_known)
        return ceilingMs;
    double ms = m_smoothedMs + kVariations * m_variationMs;
    ms = std::max(ms, double(floorMs)) * std::pow(2.0, std::min<int>(earlyWrites, 16));
    return uint32_t(std::clamp(ms, double(std::min(floorMs, ceilingMs)), double(ceilingMs)));
}

uint32_t TP_WindowLineMs(uint16_t slots, uint32_t slotBytes, uint32_t baud, uint32_t ceilingMs) {
    if (baud == 0)
        return ceilingMs;
    uint64_t ms = uint64_t(slots) * slotBytes * kBitsPerByte * 1000u / baud;
    return uint32_t(std::min<uint64_t>(ms, ceilingMs));
}
