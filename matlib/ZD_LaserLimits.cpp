/*
 * Reads minimum and maximum values of laser parameters from the settings file, then clamps values
 * to them or checks values against them. A key's limits are stored as keyMin and keyMax. They are
 * looked up first in the object's section and then in the general LaserLimits section. ReadRange
 * may go through an optional cache of ranges, which WriteRange empties. KX_TruncateTo converts the
 * stored doubles to the target type.
 */
#include "matlib/ZD_LaserLimits.h"

#include "matlib/KX_ProfileAccess.h"
#include "platform/Profile.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// A stored value of exactly "-1" cannot be told apart from a missing entry, so the lookup falls
// through to the general section.
constexpr const char* kMissing = "-1";

template <class T> T ClampTo(const std::optional<ZD_LaserLimits::Range>& range, T value) {
    if (!range)
        return value;
    T min = KX_TruncateTo<T>(range->min);
    T max = KX_TruncateTo<T>(range->max);
    T result = value < min ? min : value;
    // Example with range 10 to 20: a value of 5 gives 10, 25 gives 20, and 15 stays 15.
    return value <= max ? result : max;
}

template <class T> T ClampKey(const ZD_LaserLimits& limits, const ZD_String& key, T value) {
    return ClampTo(limits.ReadRange(key), value);
}

template <class T> bool OutOfRange(const ZD_LaserLimits& limits, const ZD_String& key, T value) {
    // Both limits are truncated to T first; for int16_t with a max of 99.7, the limit is 99, so
    // 100 counts as out of range.
    return value > KX_TruncateTo<T>(limits.GetMax(key)) ||
           value < KX_TruncateTo<T>(limits.GetMin(key));
}

} // namespace

template <class T> T KX_TruncateTo(double value) {
    if (std::isnan(value))
        return 0;
    if constexpr (std::numeric_limits<T>::is_integer) {
        // Example for int16_t: -2.9 truncates to -2, 40000.0 saturates to 32767, and NaN has
        // already returned 0.
        double t = std::trunc(value);
        if (t <= static_cast<double>(std::numeric_limits<T>::min()))
            return std::numeric_limits<T>::min();
        if (t >= static_cast<double>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(t);
    } else {
        // Floating-point targets receive the value without truncation.
        return static_cast<T>(value);
    }
}

// The template is defined only in this file, so only these instantiated types can be used from
// other files.
template int16_t KX_TruncateTo<int16_t>(double);
template int32_t KX_TruncateTo<int32_t>(double);
template uint8_t KX_TruncateTo<uint8_t>(double);
template uint16_t KX_TruncateTo<uint16_t>(double);
template uint32_t KX_TruncateTo<uint32_t>(double);
template double KX_TruncateTo<double>(double);

ZD_LaserLimits::ZD_LaserLimits() : m_section(KX_GENERAL_LIMITS) {}

// The copy takes over only the section, not other's m_cache.
ZD_LaserLimits::ZD_LaserLimits(const ZD_LaserLimits& other) : m_section(other.m_section) {}

ZD_LaserLimits& ZD_LaserLimits::operator=(const ZD_LaserLimits& other) {
    m_section = other.m_section;
    return *this;
}

ZD_String ZD_LaserLimits::GetFallback() const {
    return KX_GENERAL_LIMITS;
}

ZD_String ZD_LaserLimits::GetFile() const {
    return KX_SETTINGS_FILE;
}

std::optional<ZD_String> ZD_LaserLimits::ReadText(const ZD_String& key) const {
    // The object's own section is read first and the general one second; a section equal to
    // LaserLimits is read twice.
    for (const char* section : {m_section.c_str(), KX_GENERAL_LIMITS}) {
        char buffer[256] = {};
        platform::GetPrivateProfileString(section, key.c_str(), kMissing, buffer, sizeof buffer,
                                          KX_SETTINGS_FILE);
        if (ZD_String(buffer) != kMissing)
            return ZD_String(buffer);
    }
    return std::nullopt;
}

double ZD_LaserLimits::ReadValue(const ZD_String& key) const {
    // A key missing from both sections parses "-1" and so reads as -1.
    return ReadText(key).value_or(kMissing).ToDouble();
}

std::optional<ZD_LaserLimits::Range> ZD_LaserLimits::ReadRange(const ZD_String& key) const {
    if (!m_cache)
        return ReadRangeFromFile(key);
    for (const ZD_LimitsCache::Entry& e : m_cache->m_ranges)
        if (e.key == key.str() && e.section == m_section.str())
            return e.range;
    std::optional<Range> range = ReadRangeFromFile(key);
    m_cache->m_ranges.push_back({key.str(), m_section.str(), range});
    return range;
}

bool ZD_LaserLimits::WriteRange(const ZD_String& section, const ZD_String& key, const char* min,
                                const char* max) const {
    bool written = true;
    if (min)
        written = KX_WriteProfileString(section, key + "Min", min, KX_SETTINGS_FILE);
    if (max)
        written = KX_WriteProfileString(section, key + "Max", max, KX_SETTINGS_FILE) && written;
    if (m_cache)
        m_cache->m_ranges.clear();
    return written;
}

std::optional<ZD_LaserLimits::Range> ZD_LaserLimits::ReadRangeFromFile(const ZD_String& key) const {
    std::optional<ZD_String> min = ReadText(key + "Min");
    std::optional<ZD_String> max = ReadText(key + "Max");
    if (!min && !max)
        return std::nullopt;
    // A missing bound becomes -1; for example, only Max 50 gives the range -1 to 50.
    return Range{min.value_or(kMissing).ToDouble(), max.value_or(kMissing).ToDouble()};
}

double ZD_LaserLimits::Clamp(const std::optional<Range>& range, double value) {
    return ClampTo(range, value);
}

int32_t ZD_LaserLimits::Clamp(const std::optional<Range>& range, int32_t value) {
    return ClampTo(range, value);
}

int16_t ZD_LaserLimits::Clamp(const std::optional<Range>& range, int16_t value) {
    return ClampTo(range, value);
}

double ZD_LaserLimits::ClampDouble(const ZD_String& key, double value) const {
    return ClampKey(*this, key, value);
}

int32_t ZD_LaserLimits::ClampInt(const ZD_String& key, int32_t value) const {
    return ClampKey(*this, key, value);
}

int16_t ZD_LaserLimits::ClampShort(const ZD_String& key, int16_t value) const {
    return ClampKey(*this, key, value);
}

bool ZD_LaserLimits::IsOutOfRange(const ZD_String& key, double value) const {
    return OutOfRange(*this, key, value);
}

bool ZD_LaserLimits::IsOutOfRange(const ZD_String& key, int32_t value) const {
    return OutOfRange(*this, key, value);
}

bool ZD_LaserLimits::IsOutOfRange(const ZD_String& key, int16_t value) const {
    return OutOfRange(*this, key, value);
}
