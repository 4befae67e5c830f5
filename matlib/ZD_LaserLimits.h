#pragma once

#include "matlib/ZD_String.h"

#include <cstdint>
#include <optional>

// The minimum and maximum of the laser values, read from a limit section of the settings file
// with "LaserLimits" as the fallback. A key K has the entries KMin and KMax; a value that is
// missing in both sections, or stored as "-1", reads as -1. Nothing is cached: every read and
// clamp asks the file again, so an edit takes effect at the next call.
class ZD_LaserLimits {
public:
    ZD_LaserLimits();
    virtual ~ZD_LaserLimits() = default;
    ZD_LaserLimits(const ZD_LaserLimits&) = default;
    ZD_LaserLimits& operator=(const ZD_LaserLimits&) = default;

    // The fallback stays "LaserLimits".
    void SetSection(const ZD_String& section) { m_section = section; }
    const ZD_String& GetSection() const { return m_section; }
    const ZD_String& GetFallback() const { return m_fallback; }
    const ZD_String& GetFile() const { return m_file; }

    double ReadValue(const ZD_String& key) const;
    double GetMin(const ZD_String& key) const { return ReadValue(key + "Min"); }
    double GetMax(const ZD_String& key) const { return ReadValue(key + "Max"); }
    struct Range {
        double min;
        double max;
    };
    // KMin and KMax (-1 for the one missing); none when both are missing in both sections.
    std::optional<Range> ReadRange(const ZD_String& key) const;
    bool HasLimits(const ZD_String& key) const { return ReadRange(key).has_value(); }

    // r = min when v < min, else v; the result is r when v <= max, else max. Both tests look at v,
    // so with min above max a v below both gives min. A key without limits leaves the value as it
    // is. The integer forms truncate the limits toward zero first.
    static double Clamp(const std::optional<Range>& range, double value);
    static int32_t Clamp(const std::optional<Range>& range, int32_t value);
    static int16_t Clamp(const std::optional<Range>& range, int16_t value);
    double ClampDouble(const ZD_String& key, double value) const;
    int32_t ClampInt(const ZD_String& key, int32_t value) const;
    int16_t ClampShort(const ZD_String& key, int16_t value) const;

    bool IsOutOfRange(const ZD_String& key, double value) const;
    bool IsOutOfRange(const ZD_String& key, int32_t value) const;
    bool IsOutOfRange(const ZD_String& key, int16_t value) const;

private:
    // The text of the key, from the section or else the fallback; none when missing in both.
    std::optional<ZD_String> ReadText(const ZD_String& key) const;

    ZD_String m_section;
    ZD_String m_fallback;
    ZD_String m_file;
};

// A double truncated toward zero into the range of T (NaN gives 0).
template <class T> T KX_TruncateTo(double value);
