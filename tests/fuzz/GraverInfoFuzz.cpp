// The engraver's information and identification replies, and the identification's protocol type
// and line rate. The first byte picks the protocol
// type, the rest is the reply. A refused reply changes nothing the object held; every value
// taken formats.
#include "FuzzTarget.h"

#include "laser/KX_GraverInfo.h"
#include "laser/KX_Trans.h"
#include "link/KX_ProtocolType.h"

#include <string>
#include <vector>

namespace {

// Everything the object shows.
std::vector<std::string> Shown(const KX_GraverInfo& info) {
    std::vector<std::string> shown(14);
    info.FormatPathX(shown[0]);
    info.FormatPathY(shown[1]);
    info.FormatEngravingTime(shown[2]);
    info.FormatLaserTime(shown[3]);
    info.FormatExhaustFailTime(shown[4]);
    info.GetFirmwareVersion(shown[5]);
    info.GetModelVersion(shown[6]);
    info.FormatFramNr(shown[7]);
    info.FormatC167(shown[8]);
    info.FormatLaserDsp(shown[9]);
    info.FormatXDsp(shown[10]);
    info.FormatYDsp(shown[11]);
    info.FormatZDsp(shown[12]);
    info.FormatRgvDsp(shown[13]);
    return shown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0xFFFF)
        return 0;
    SetProtocolType((data[0] & 1) ? KX_ProtocolType::Type4 : KX_ProtocolType::Type2);
    const double stepSizeUm = (data[0] & 2) ? 6.35 : 0.5;
    KX_GraverInfo info;
    // What an earlier reply left, which a refused one must keep.
    const unsigned char earlier[32] = {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 60, 0, 0,  0,  90,
                                       0, 0, 0, 5, 1, 2, 3, 4, 5, 6, 7, 8,  9, 10, 11, 12};
    SetProtocolType(KX_ProtocolType::Type2);
    info.ParseReply(earlier, sizeof earlier, 6.35);
    std::string id = "VX1234-5678-90123";
    info.ParseIdString(id);
    SetProtocolType((data[0] & 1) ? KX_ProtocolType::Type4 : KX_ProtocolType::Type2);
    const std::vector<std::string> before = Shown(info);

    if (info.ParseReply(data + 1, uint16_t(size - 1), stepSizeUm) == 0)
        KX_FUZZ_CHECK(Shown(info) == before);
    Shown(info);

    KX_GraverInfo named;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<std::string> unnamed = Shown(named);
    if (named.ParseIdString(text) == 0)
        KX_FUZZ_CHECK(Shown(named) == unnamed);

    // The same text as the identification that picks the protocol type and the line rate.
    KX_ProtocolType type = KX_ProtocolType(-1);
    int16_t second = -1;
    KX_Trans::ParseIdentification(text, type, second);
    const uint32_t baud = KX_Trans::WorkingBaud(type, second);
    KX_FUZZ_CHECK(baud == 0 || baud == 57600 || baud == 115200 || baud == 230400 || baud == 460800);
    KX_FUZZ_CHECK((baud != 0) ==
                  (type == KX_ProtocolType::Type2 || type == KX_ProtocolType::Type4));
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    std::string type2(1, '\0');
    for (int i = 0; i < 32; ++i)
        type2 += char(i * 7);
    std::string type4(1, '\1');
    for (uint8_t tag : {0x01, 0x52, 0x53, 0x56, 0x57, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x33}) {
        type4 += char(tag);
        type4 += std::string("\0\0\0\0\0\x01\x02\x03", 8);
    }
    return {type2,
            type4,
            type4.substr(0, 14),
            std::string(1, '\2') + "KX100-0203-040506",
            std::string(1, '\0') + "KX100-0203-0405",
            std::string(1, '\3') + "A-B-C-D-E-F-G-H-I"};
}
