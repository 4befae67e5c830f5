#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <string>

// What the engraver reports about itself: axis paths, operating times, the identification texts
// and, with protocol type 4, the versions of its controllers. The main frame owns one record for
// the whole run; the connection stores the identification in it, the Info command the replies
// of the information request.
//
// Failures: a reply that is too short, or one of an unknown protocol type, is refused with 0 and
// changes nothing; a reply cut off inside a record keeps what came before the cut.
class KX_GraverInfo : public platform::CObject {
    DECLARE_DYNCREATE(KX_GraverInfo)

public:
    // A value the engraver has not reported.
    static constexpr int32_t kNotReported = -1;
    // Length of the identification text.
    static constexpr size_t kIdLength = 17;
    // Least length of a protocol-type-2 reply: eight 32-bit words.
    static constexpr uint16_t kType2ReplyLength = 32;

    // Record tags of a protocol-type-4 reply; each is followed by an 8-byte big-endian value.
    enum Tag : uint8_t {
        TagFramNr = 0x01,
        TagPathX = 0x52,
        TagPathY = 0x53,
        TagEngravingTime = 0x56,
        TagLaserTime = 0x57,
        TagC167 = 0xFA,
        TagLaserDsp = 0xFB,
        TagXDsp = 0xFC,
        TagYDsp = 0xFD,
        TagZDsp = 0xFE,
        TagRgvDsp = 0xFF,
    };

    KX_GraverInfo() = default;

    // Reads an information reply in the layout of the process-wide protocol type; the step size
    // (micrometres per motor step) turns the type-2 step counts into metres. 1 read, 0 refused.
    int ParseReply(const unsigned char* reply, uint16_t length, double stepSizeUm);
    // Splits a 17-character identification at '-': the second part is the model version, the
    // third the firmware version (a missing part is empty). 1 taken, 0 any other length.
    int ParseIdString(std::string& text);

    void FormatPathX(std::string& out) const { FormatPath(m_pathX, out); }
    void FormatPathY(std::string& out) const { FormatPath(m_pathY, out); }
    void FormatEngravingTime(std::string& out) const { FormatTime(m_engravingTime, out); }
    void FormatLaserTime(std::string& out) const { FormatTime(m_laserTime, out); }
    void FormatExhaustFailTime(std::string& out) const { FormatTime(m_exhaustFailTime, out); }
    void GetFirmwareVersion(std::string& out) const { out = m_firmwareVersion; }
    void GetModelVersion(std::string& out) const { out = m_modelVersion; }
    void FormatFramNr(std::string& out) const { FormatVersion(m_framNr, out); }
    void FormatC167(std::string& out) const { FormatVersion(m_c167, out); }
    void FormatLaserDsp(std::string& out) const { FormatVersion(m_laserDsp, out); }
    void FormatXDsp(std::string& out) const { FormatVersion(m_xDsp, out); }
    void FormatYDsp(std::string& out) const { FormatVersion(m_yDsp, out); }
    void FormatZDsp(std::string& out) const { FormatVersion(m_zDsp, out); }
    void FormatRgvDsp(std::string& out) const { FormatVersion(m_rgvDsp, out); }

    int32_t GetPathX() const { return m_pathX; }
    int32_t GetPathY() const { return m_pathY; }
    int32_t GetEngravingTime() const { return m_engravingTime; }
    int32_t GetLaserTime() const { return m_laserTime; }
    int32_t GetExhaustFailTime() const { return m_exhaustFailTime; }
    uint16_t GetFramNr() const { return m_framNr; }

    // "%.3f km " of metres x 0.001.
    static void FormatPath(int32_t metres, std::string& out);
    // Hours, minutes and seconds, leaving out leading parts that are 0.
    static void FormatTime(int32_t seconds, std::string& out);
    // "major.minor" of the high and low byte.
    static void FormatVersion(uint16_t word, std::string& out);

private:
    int ParseType2(const unsigned char* reply, uint16_t length, double stepSizeUm);
    void ParseType4(const unsigned char* reply, uint16_t length);

    int32_t m_pathX = kNotReported;
    int32_t m_pathY = kNotReported;
    int32_t m_engravingTime = kNotReported;
    int32_t m_laserTime = kNotReported;
    int32_t m_exhaustFailTime = kNotReported;
    std::string m_firmwareVersion;
    std::string m_modelVersion;
    uint16_t m_framNr = 0;
    uint16_t m_c167 = 0;
    uint16_t m_laserDsp = 0;
    uint16_t m_xDsp = 0;
    uint16_t m_yDsp = 0;
    uint16_t m_zDsp = 0;
    uint16_t m_rgvDsp = 0;
};
