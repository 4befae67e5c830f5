/*
 * Provides the test helpers: hex text to bytes and back, plus a fixture that writes an INI with
 * one simulated engraver type, loads settings over it, and on destruction resets the protocol
 * type, the stream's last power level count and the working area.
 */
#include "OutputEnv.h"

#include "laser/KX_LaserStreamBase.h"
#include "link/KX_ProtocolType.h"
#include "settings/KX_WorkingArea.h"

#include <cstdio>
#include <stdexcept>

namespace kxtest {

// Any character that is not a hex digit is skipped, so spacing is free: "1B 2C" gives 0x1B, 0x2C.
Bytes Hex(const std::string& text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<unsigned char>(high * 16 + v));
            high = -1;
        }
    }
    // A digit left without a partner means the text held an odd number of digits.
    if (high >= 0)
        throw std::invalid_argument("odd hex text: " + text);
    return out;
}

std::string ToHex(const Bytes& bytes) {
    std::string s;
    char b[4];
    for (unsigned char c : bytes) {
        // "%02X " plus its terminator fills exactly the four bytes of b.
        std::snprintf(b, sizeof b, "%02X ", c);
        s += b;
    }
    // Drops the space after the last byte.
    if (!s.empty())
        s.pop_back();
    return s;
}

OutputEnv::OutputEnv(const std::string& moreSettings) {
    KX_WorkingArea::Reset();
    m_env.WriteRawSettings(std::string("[Status]\nRunning=1\n[EngraverTypes]\nEngraverCount=1\n"
                                       "0=Sim/1.5/1/2/3/-5+40/-6+40/0+20/4/5/6/7/80/30/0+0/759/"
                                       "444/25.4\n[LENSTYPES]\nLensCount=1\n0=38.1\n"
                                       "[AdvancedSetup]\nEngraverType=1\n") +
                           moreSettings);
    m_catalogue = std::make_unique<KX_Catalogue>(m_env.ProgramDir());
    // The settings hold a reference to the catalogue, so the catalogue must be created first.
    m_settings = std::make_unique<KX_Settings>(*m_catalogue, m_env.ProgramDir());
    m_settings->Load("KORVEX5.INI");
    m_settings->SetOffsets(0, 0);
}

OutputEnv::~OutputEnv() {
    SetProtocolType(KX_ProtocolType::Unknown);
    KX_LaserStreamBase::SetLastPowerLevelCount(0);
    KX_WorkingArea::Reset();
}

} // namespace kxtest
