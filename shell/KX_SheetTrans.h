#pragma once

#include "sheets/KX_SheetServices.h"

class KX_Trans;

// The transmission controller as the settings pages reach it through the main frame: its
// connection and state, the protocol type of the identified engraver and the three sends. The
// controller stays the caller's and must outlive this object.
class KX_SheetTrans : public KX_SheetGraver {
public:
    explicit KX_SheetTrans(KX_Trans& trans) : m_trans(trans) {}

    bool IsConnected() const override;
    KX_TransState GetTransmissionState() const override;
    KX_ProtocolType GetProtocolType() const override;
    // The controller reports the failures of these itself (the focus check drops them).
    void SendCheckStatus(std::int32_t value) override;
    void SendSingleSetting(std::int32_t value) override;
    void SendLaserSettings(std::int32_t tickle, std::uint8_t testPulsePower, std::uint8_t accelX,
                           std::uint8_t accelY, std::uint8_t accelV, std::uint8_t accelK,
                           std::int32_t tickleDelay) override;

private:
    KX_Trans& m_trans;
};
