/*
 * Turns one row of a plate's raster into the engraver's line data. Configure sets the line's
 * resolution, pulse unit, step size and direction and sizes the change and encoding buffers, so it
 * must come before the rest. Scan walks a row buffer and records each change of value at its step
 * position, taken from the table BuildPositions caches, and sets the line's start and end with the
 * run-out. ApplyRamp then moves the changes to make up for the head's acceleration. Encode writes
 * the distances between changes as runs through PutLevel or PutGap into the buffer that PutBytes
 * bounds.
 */
#include "laser/KX_RasterLine.h"

#include "foundation/KX_Exception.h"
#include "laser/KX_AccelRamp.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
// Truncation toward zero held in the 32-bit range (NaN gives 0), inline for the per-change paths.
inline int32_t Trunc(double x) {
    // NaN is the only value that is not equal to itself.
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Run forms of the encoded runs: the top two bits of the first byte.
enum RunForm : unsigned char {
    OneByte = 0x00,
    TwoBytes = 0x40,
    ThreeBytes = 0x80,
    FourBytes = 0xC0
};
constexpr int64_t kLongRun = 65535;
constexpr int32_t kMaxUnitMultiple = 254;
constexpr int32_t kMaxGapUnits = 63; // 00kkkkkk holds (k + 1) units for k up to 62
constexpr int64_t kMaxShortGap = 255;
constexpr unsigned char kValueBits = 0x3F;

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The first index from i on whose byte may change the current value, eight bytes at a time:
// most of a line is long runs of one value.
int32_t SkipUnchanged(const uint8_t* buffer, int32_t i, int32_t length, uint8_t current,
                      bool onOff) {
    uint64_t word;
    if (current == 0) {
        while (i + 8 <= length) {
            std::memcpy(&word, buffer + i, 8);
            if (word != 0)
                break;
            i += 8;
        }
    } else if (onOff) {
        // On: any non-zero byte keeps it on; stop at a word holding a zero byte.
        while (i + 8 <= length) {
            std::memcpy(&word, buffer + i, 8);
            // Subtracting one from each byte borrows into the high bit only where a byte is zero,
            // and ~word drops bytes whose own high bit was set. A 0x00 byte becomes 0xFF and keeps
            // 0x80, while 0x05 becomes 0x04 and falls away. The caller then reads the stopping
            // word byte by byte.
            if (((word - kOnes) & ~word & kHighs) != 0)
                break;
            i += 8;
        }
    } else {
        const uint64_t same = kOnes * current;
        while (i + 8 <= length) {
            std::memcpy(&word, buffer + i, 8);
            if (word != same)
                break;
            i += 8;
        }
    }
    return i;
}
} // namespace

void KX_RasterLine::Configure(int32_t dataKind, float resIndex, int32_t pulseUnit, double stepSize,
                              int32_t direction, int32_t runOut, int32_t bufferLength) {
    m_dataKind = dataKind;
    m_resIndex = resIndex;
    m_pulseUnit = pulseUnit;
    m_stepSize = stepSize;
    m_direction = direction;
    // A smaller run-out is raised to kMinRunOut, so 300 becomes 1000.
    m_runOut = std::max(runOut, kMinRunOut);
    if (static_cast<int32_t>(m_changes.size()) < bufferLength)
        m_changes.resize(static_cast<size_t>(bufferLength));
    if (m_encoded.empty())
        m_encoded.resize(kEncodedCapacity);
    // An emptied line carries no job: a job whose last line was never written (a run stopped
    // before it) must not end on the next run's first line.
    m_hasData = 0;
    ClearJobs();
}

void KX_RasterLine::BuildPositions(int32_t length, const ScanOptions& options) {
    const PositionKey key{options.photo, options.usableHeightUm, m_resIndex, m_stepSize,
                          m_direction};
    // The table is rebuilt only when one of its inputs changed or it is too short. A shorter row
    // reuses the front of a longer table.
    if (key == m_positionKey && static_cast<int32_t>(m_positions.size()) >= length)
        return;
    m_positionKey = key;
    m_positions.resize(static_cast<size_t>(length));
    const double p = m_resIndex;
    const double s = m_stepSize;
    const double height = options.usableHeightUm;
    for (int32_t i = 0; i < length; ++i) {
        int32_t q;
        // Pixel i lies i × resIndex × 25.4 µm from the edge. With resIndex 2 and step size 6.35,
        // pixel 10 is at 508 µm, which is step 80. The photo form uses 25 and truncates instead,
        // so 500 / 6.35 = 78.7 gives 78.
        if (m_direction == 1) {
            q = options.photo ? Trunc(double(float(i) * 25.0f * m_resIndex) / s)
                              : RoundToInt(i * p * 25.4 / s);
        } else {
            q = options.photo ? Trunc((height - double(float(i) * 25.0f * m_resIndex)) / s)
                              : RoundToInt((height - i * p * 25.4) / s);
        }
        m_positions[size_t(i)] = q;
    }
}

void KX_RasterLine::Scan(const uint8_t* buffer, int32_t length, int32_t position, bool forward,
                         const ScanOptions& options) {
    length = std::min(length, static_cast<int32_t>(m_changes.size()));
    BuildPositions(length, options);
    m_changeCount = 0;
    m_encodedLength = 0;
    const double s = m_stepSize;
    // compared holds the step position of the last change kept, and -1 before the first.
    double compared = -1;
    uint8_t current = 0;
    for (int32_t i = 0; i < length; ++i) {
        i = SkipUnchanged(buffer, i, length, current, options.onOff);
        if (i >= length)
            break;
        // In on/off scanning every non-zero byte reads as 1, so a 3 next to a 7 makes no change.
        const uint8_t value = options.onOff && buffer[i] != 0 ? 1 : buffer[i];
        if (value == current)
            continue;
        current = value;
        const double q = m_positions[size_t(i)];
        // Suppose index 20 turns to 5 and index 21 back to 0, and both fall on step 40. The first
        // change is removed and the second is not recorded, while current still follows the bytes.
        if (q == compared) {
            // A run narrower than one step: both of its changes go.
            if (m_changeCount > 0) {
                --m_changeCount;
            } else {
                // With nothing left to remove, clearing compared lets the next change be kept even
                // at this step.
                compared = -1;
            }
            continue;
        }
        m_changes[size_t(m_changeCount++)] = Change{current, q};
        compared = q;
    }
    m_hasData = m_changeCount > 0 ? 1 : 0;
    m_lineNumber = position;
    // On a rotary fixture the line number is the position divided by rotary factor × diameter,
    // truncated.
    if (options.rotaryDivisor != 0)
        m_lineNumber = Trunc(position / options.rotaryDivisor);
    m_forward = forward ? 1 : 0;

    const int32_t r = m_runOut;
    // Along x the extent grows to the right, so the run-out is subtracted at the start. Along y
    // positions fall, so it is added at the start and subtracted at the end.
    if (options.highQuality) {
        if (m_direction == 1) {
            m_start = options.outputRect.left - r;
            m_end = options.outputRect.right + r;
        } else {
            m_start = options.outputRect.bottom + r;
            m_end = options.outputRect.top - r;
        }
    } else if (m_changeCount > 0) {
        // Without high quality the extent runs from the first to the last change, converted back
        // to micrometres. For example, q0 = 80 at step 6.35 with run-out 1000 gives a start of
        // Trunc(508 − 1000) = −492.
        const double q0 = m_changes[0].position;
        const double qn = m_changes[size_t(m_changeCount - 1)].position;
        if (m_direction == 1) {
            m_start = Trunc(q0 * s - r);
            m_end = Trunc(qn * s + r);
        } else {
            m_start = Trunc(q0 * s + r);
            m_end = Trunc(qn * s - r);
        }
    } else {
        m_start = m_end = 0;
    }
}

bool KX_RasterLine::Carries(const KX_Job* job) const {
    return std::find(m_jobs.begin(), m_jobs.end(), job) != m_jobs.end();
}

// Forward along x means a ≤ b and along y means a ≥ b. Any other direction always walks first to
// last.
bool KX_RasterLine::FirstSense(int32_t a, int32_t b) const {
    if (m_direction == 1)
        return a <= b;
    if (m_direction == 0)
        return a >= b;
    return true;
}

void KX_RasterLine::ApplyRamp(int32_t a, int32_t b, KX_AccelRamp& ramp) {
    const double s = m_stepSize;
    ramp.SetLine(RoundToInt(a / s), RoundToInt(b / s));
    if (m_changeCount == 0)
        return;
    const bool first = FirstSense(a, b);
    const bool alongX = m_direction == 1;
    auto corrected = [&ramp](double q) { return double(ramp.Lookup(Trunc(q))); };
    if (first) {
        // Walked first to last in the direction of travel.
        for (int32_t k = 0; k < m_changeCount; ++k) {
            Change& c = m_changes[size_t(k)];
            const double q =
                alongX ? c.position - corrected(c.position) : c.position + corrected(c.position);
            c.position = q;
            // Each change stays at least one step beyond the one before it, so corrected changes
            // never swap or meet. Along y, where positions fall, it stays at least one step below.
            if (k > 0) {
                const double prev = m_changes[size_t(k - 1)].position;
                c.position = alongX ? std::max(q, prev + 1) : std::min(q, prev - 1);
            }
        }
    } else {
        // Walking the other way, the correction's sign flips and each change stays at least one
        // step short of the one after it.
        for (int32_t k = m_changeCount - 1; k >= 0; --k) {
            Change& c = m_changes[size_t(k)];
            const double q =
                alongX ? c.position + corrected(c.position) : c.position - corrected(c.position);
            c.position = q;
            if (k < m_changeCount - 1) {
                const double next = m_changes[size_t(k + 1)].position;
                c.position = alongX ? std::min(q, next - 1) : std::max(q, next + 1);
            }
        }
    }
}

void KX_RasterLine::PutBytes(const unsigned char* bytes, int32_t count) {
    // The size check comes before the copy. On overflow the encoding length and the data flag are
    // cleared before the throw, so the line reports no data.
    if (m_encodedLength + count > kEncodedCapacity) {
        const int32_t needed = m_encodedLength + count;
        m_encodedLength = 0;
        m_hasData = 0;
        throw KX_Exception(kx_code::kLineTooLong, "E_RASTER_LINE_TOO_LONG",
                           "line " + std::to_string(m_lineNumber) + ": more than " +
                               std::to_string(kEncodedCapacity) + " bytes of runs (" +
                               std::to_string(needed) + " so far)");
    }
    std::copy(bytes, bytes + count, m_encoded.begin() + m_encodedLength);
    m_encodedLength += count;
}

void KX_RasterLine::PutLevel(uint8_t value, int64_t length) {
    // Only six value bits fit beside the two form bits, so 65 is written as 1.
    const unsigned char v = value & kValueBits;
    const int64_t u = m_pulseUnit;
    unsigned char b[4];
    // Lengths are in steps. With pulse unit 4, a length of 4 steps is one byte, and 12 steps (3
    // units) is 0x40|v followed by 2, the unit count less one. 1001 steps is 0x80|v, 0x03, 0xE9,
    // and from 65535 on three length bytes follow.
    if (u > 0 && length == u) {
        b[0] = OneByte | v;
        PutBytes(b, 1);
    } else if (u > 0 && length % u == 0 && length / u >= 2 && length / u <= kMaxUnitMultiple) {
        b[0] = TwoBytes | v;
        b[1] = static_cast<unsigned char>(length / u - 1);
        PutBytes(b, 2);
    } else if (length < kLongRun) {
        b[0] = ThreeBytes | v;
        b[1] = static_cast<unsigned char>(length >> 8);
        b[2] = static_cast<unsigned char>(length);
        PutBytes(b, 3);
    } else {
        b[0] = FourBytes | v;
        b[1] = static_cast<unsigned char>(length >> 16);
        b[2] = static_cast<unsigned char>(length >> 8);
        b[3] = static_cast<unsigned char>(length);
        PutBytes(b, 4);
    }
}

void KX_RasterLine::PutGap(int64_t length) {
    const int64_t u = m_pulseUnit;
    unsigned char b[4];
    // With pulse unit 4, a 20-step gap is five units and goes out as the single byte 4. A zero gap
    // fails the first test and goes out as 0x40, 0x00. Gaps up to 255 steps take a count byte, and
    // longer ones take 16 or 24 bits.
    if (u > 0 && length > 0 && length % u == 0 && length / u <= kMaxGapUnits) {
        b[0] = static_cast<unsigned char>(OneByte | (length / u - 1));
        PutBytes(b, 1);
    } else if (length <= kMaxShortGap) {
        b[0] = TwoBytes;
        b[1] = static_cast<unsigned char>(length);
        PutBytes(b, 2);
    } else if (length < kLongRun) {
        b[0] = ThreeBytes;
        b[1] = static_cast<unsigned char>(length >> 8);
        b[2] = static_cast<unsigned char>(length);
        PutBytes(b, 3);
    } else {
        b[0] = FourBytes;
        b[1] = static_cast<unsigned char>(length >> 16);
        b[2] = static_cast<unsigned char>(length >> 8);
        b[3] = static_cast<unsigned char>(length);
        PutBytes(b, 4);
    }
}

void KX_RasterLine::Encode(int32_t a, int32_t b, bool levelForm) {
    m_encodedLength = 0;
    const double s = m_stepSize;
    const double sa = Trunc(a / s);
    const double sb = Trunc(b / s);
    const bool first = FirstSense(a, b);
    const bool alongX = m_direction == 1;
    double previous = sa;
    auto put = [&](uint8_t value, double length) {
        // A change corrected past the line's start would give a negative run; it starts there.
        const int64_t steps = std::max<int64_t>(0, static_cast<int64_t>(std::trunc(length)));
        if (levelForm)
            PutLevel(value, steps);
        else
            PutGap(steps);
    };
    if (first) {
        for (int32_t k = 0; k < m_changeCount; ++k) {
            const Change& c = m_changes[size_t(k)];
            double q = c.position;
            if (alongX) {
                put(c.value, q - previous);
            } else {
                if (levelForm)
                    q = std::clamp(q, std::min(sb + 1, sa - 1), sa - 1);
                put(c.value, previous - q);
            }
            previous = q;
        }
    } else {
        for (int32_t k = m_changeCount - 1; k >= 0; --k) {
            const Change& c = m_changes[size_t(k)];
            // Walked backwards, the run ending at change k carries the value before it, which is
            // that of change k − 1, or 0 before the first change.
            const uint8_t value = k > 0 ? m_changes[size_t(k - 1)].value : 0;
            double q = c.position;
            if (alongX) {
                put(value, previous - q);
            } else {
                // The change is held between sa + 1 and sb − 1, or at sa + 1 when the line is
                // shorter than that.
                q = std::clamp(q, sa + 1, std::max(sa + 1, sb - 1));
                put(value, q - previous);
            }
            previous = q;
        }
    }
}

int32_t KX_RasterLine::MapPhotoPosition(double x) const {
    const double s = m_stepSize;
    const double p = m_resIndex;
    // The terms reduce to x × (2 − 25 / 25.4), so 1000 gives 1015.7…, truncated to 1015.
    return Trunc(x + (x * s / (25 * p) - x / (p * 25.4 / s)) * 25 * p / s);
}
