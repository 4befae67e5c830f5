#pragma once

#include "matlib/ZD_String.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ZD_LimitsCache;

// The minimum and maximum of the laser values, read from a limit section of the settings file
// with "LaserLimits" as the fallback. A key K has the entries KMin and KMax; a value that is
// missing in both sections, or stored as "-1", reads as -1. Nothing is cached: every read and
// clamp asks the file again, so an edit takes effect at the next call. Only limits attached to
// a ZD_LimitsCache (a bulk load) read each range once while that cache lives.
class ZD_LaserLimits {
public:
    ZD_LaserLimits();
    virtual ~ZD_LaserLimits() = default;
    // A copy has the section, never the cache: it reads the file again.
    ZD_LaserLimits(const ZD_LaserLimits& other);
    ZD_LaserLimits& operator=(const ZD_LaserLimits& other);

    // The ranges of the clamps come from `cache` (filled on first use) until it is detached
    // with null; the cache must outlive the attachment.
    void UseCache(ZD_LimitsCache* cache) { m_cache = cache; }

    // The fallback stays "LaserLimits".
    void SetSection(const ZD_String& section) { m_section = section; }
    const ZD_String& GetSection() const { return m_section; }
    // The same for all limits: a catalogue holds thousands of them, which need not each keep a
    // copy of these texts.
    ZD_String GetFallback() const;
    ZD_String GetFile() const;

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
    // Writes KMin and KMax into `section` of the file (a null one is left as it stands); an
    // attached cache forgets what it read, so the next clamp sees the written values. False when
    // the file refused a write.
    bool WriteRange(const ZD_String& section, const ZD_String& key, const char* min,
                    const char* max) const;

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
    std::optional<Range> ReadRangeFromFile(const ZD_String& key) const;

    ZD_String m_section;
    ZD_LimitsCache* m_cache = nullptr;
};

// The limit ranges read during one bulk load: a catalogue load clamps every process of hundreds
// of materials against the same few keys of the same few sections, and reads each of them from
// the settings file once. Lives on the stack of the load; a settings edit takes effect at the
// next load.
class ZD_LimitsCache {
public:
    ZD_LimitsCache() = default;
    ZD_LimitsCache(const ZD_LimitsCache&) = delete;
    ZD_LimitsCache& operator=(const ZD_LimitsCache&) = delete;

private:
    friend class ZD_LaserLimits;
    // A load asks for a dozen keys in a few sections: a short list, searched without building
    // a string for every look-up.
    struct Entry {
        std::string key;
        std::string section;
        std::optional<ZD_LaserLimits::Range> range;
    };
    std::vector<Entry> m_ranges;
};

// A double truncated toward zero into the range of T (NaN gives 0).
template <class T> T KX_TruncateTo(double value);
