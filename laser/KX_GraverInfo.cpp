/*
 * Decodes the engraver's information replies into the record's fields and formats those fields as
 * text. ParseReply picks the layout from the process-wide protocol type: type 2 is a fixed block
 * of big-endian 32-bit words, and type 4 is a stream of tagged 8-byte records. ParseIdString
 * splits the identification text. The static Format helpers turn stored metres, seconds and
 * version words into display strings.
 */
#include "laser/KX_GraverInfo.h"

#include "link/KX_ProtocolType.h"
#include "platform/ByteOrder.h"

#include <cstdint>
#include <cstdio>

IMPLEMENT_DYNCREATE(KX_GraverInfo, platform::CObject)

namespace {

constexpr size_t kTagRecord = 9; // tag byte and 8 value bytes

// Joins two big-endian 32-bit words into one 64-bit value, high word first.
uint64_t GetBE64(const unsigned char* p) {
    return (uint64_t(GetBE32(p)) << 32) | GetBE32(p + 4);
}

} // namespace

int KX_GraverInfo::ParseReply(const unsigned char* reply, uint16_t length, double stepSizeUm) {
    if (!reply)
        return 0;
    switch (GetProtocolType()) {
    case KX_ProtocolType::Type2:
        return ParseType2(reply, length, stepSizeUm);
    case KX_ProtocolType::Type4:
        // Any type-4 reply of at least one byte counts as read, even if none of its tags is known.
        if (length < 1)
            return 0;
        ParseType4(reply, length);
        return 1;
    default:
        return 0;
    }
}

namespace {

// Metres of travel; a count beyond what the field holds shows as its largest value.
int32_t StepsToMetres(double steps, double stepSizeUm) {
    // For example, 2,000,000 steps of 5 µm give 10 metres. A negative or NaN result fails the
    // comparison below and becomes 0.
    const double metres = steps * stepSizeUm * 1e-6;
    if (!(metres >= 0))
        return 0;
    return metres >= double(INT32_MAX) ? INT32_MAX : int32_t(metres);
}

} // namespace

int KX_GraverInfo::ParseType2(const unsigned char* reply, uint16_t length, double stepSizeUm) {
    if (length < kType2ReplyLength)
        return 0;
    uint32_t w[8];
    // Words 0 to 3 are the X and Y step counts. Words 4 to 6 are the laser, engraving and
    // exhaust-fail times, taken as signed seconds.
    for (int i = 0; i < 8; ++i)
        w[i] = GetBE32(reply + 4 * i);
    // Step counts are 64-bit, high word first; the low word counts unsigned.
    double stepsX = double(w[0]) * 4294967296.0 + double(w[1]);
    double stepsY = double(w[2]) * 4294967296.0 + double(w[3]);
    m_pathX = StepsToMetres(stepsX, stepSizeUm);
    m_pathY = StepsToMetres(stepsY, stepSizeUm);
    m_laserTime = int32_t(w[4]);
    m_engravingTime = int32_t(w[5]);
    m_exhaustFailTime = int32_t(w[6]);
    return 1;
}

void KX_GraverInfo::ParseType4(const unsigned char* reply, uint16_t length) {
    // A known tag plus its 8-byte value spans 9 bytes, and any other byte advances the walk by
    // one.
    for (size_t i = 0; i < length;) {
        uint8_t tag = reply[i];
        uint16_t* version = nullptr;
        int32_t* value = nullptr;
        switch (tag) {
        case TagFramNr:
            version = &m_framNr;
            break;
        case TagC167:
            version = &m_c167;
            break;
        case TagLaserDsp:
            version = &m_laserDsp;
            break;
        case TagXDsp:
            version = &m_xDsp;
            break;
        case TagYDsp:
            version = &m_yDsp;
            break;
        case TagZDsp:
            version = &m_zDsp;
            break;
        case TagRgvDsp:
            version = &m_rgvDsp;
            break;
        case TagPathX:
            value = &m_pathX;
            break;
        case TagPathY:
            value = &m_pathY;
            break;
        case TagEngravingTime:
            value = &m_engravingTime;
            break;
        case TagLaserTime:
            value = &m_laserTime;
            break;
        default:
            ++i; // an unknown tag or a filler byte stands alone
            continue;
        }
        if (i + kTagRecord > length)
            return; // the value was cut off: keep what came before
        uint64_t v = GetBE64(reply + i + 1);
        // Version fields keep the value's low 16 bits. Paths and times keep its low 32 bits read
        // as signed, so 0x00000000FFFFFFFF reads as -1.
        if (version)
            *version = uint16_t(v);
        else
            *value = int32_t(uint32_t(v));
        i += kTagRecord;
    }
}

int KX_GraverInfo::ParseIdString(std::string& text) {
    if (text.size() != kIdLength)
        return 0;
    // Text before the first '-' lands in parts[0] and is dropped, and a third '-' ends the split.
    // For example, "AAAAA-BBBBB-CCCCC" gives model "BBBBB" and firmware "CCCCC".
    std::string parts[3];
    size_t part = 0;
    for (char c : text) {
        if (c == '-') {
            if (++part == 3)
                break;
            continue;
        }
        parts[part] += c;
    }
    m_modelVersion = parts[1];
    m_firmwareVersion = parts[2];
    return 1;
}

void KX_GraverInfo::FormatPath(int32_t metres, std::string& out) {
    char text[64];
    // The metres are scaled to kilometres through float: 12345 gives "12.345 km ".
    std::snprintf(text, sizeof text, "%.3f km ", double(float(metres) * 0.001f));
    out = text;
}

void KX_GraverInfo::FormatTime(int32_t seconds, std::string& out) {
    // For example, 3725 seconds gives "1 h  2 min  5 sec", and 65 seconds gives "1 min  5 sec".
    int32_t h = seconds / 3600;
    int32_t rest = seconds - 3600 * h;
    int32_t m = rest / 60;
    int32_t s = rest - 60 * m;
    char text[64];
    if (h != 0)
        std::snprintf(text, sizeof text, "%d h  %d min  %d sec", h, m, s);
    else if (m != 0)
        std::snprintf(text, sizeof text, "%d min  %d sec", m, s);
    else
        std::snprintf(text, sizeof text, "%d sec", s);
    out = text;
}

void KX_GraverInfo::FormatVersion(uint16_t word, std::string& out) {
    char text[16];
    // For example, 0x0203 gives "2.3".
    std::snprintf(text, sizeof text, "%d.%d", word >> 8, word & 0xFF);
    out = text;
}
