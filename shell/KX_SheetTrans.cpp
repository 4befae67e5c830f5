/*
 * Adapts the transmission controller to KX_SheetGraver by forwarding each call to the held
 * KX_Trans. Only the protocol type comes from the global GetProtocolType, not from the controller.
 */
#include "shell/KX_SheetTrans.h"

#include "laser/KX_Trans.h"
#include "link/KX_ProtocolType.h"

bool KX_SheetTrans::IsConnected() const {
    return m_trans.IsConnected();
}

KX_TransState KX_SheetTrans::GetTransmissionState() const {
    return m_trans.GetState();
}

KX_ProtocolType KX_SheetTrans::GetProtocolType() const {
    // The leading :: picks the free function; without it this member would call itself.
    return ::GetProtocolType();
}

void KX_SheetTrans::SendCheckStatus(std::int32_t value) {
    // The signed value is reinterpreted as unsigned: -1 is sent as 4294967295.
    m_trans.SendCheckStatus(static_cast<std::uint32_t>(value));
}

void KX_SheetTrans::SendSingleSetting(std::int32_t value) {
    m_trans.SendSingleSetting(value);
}

void KX_SheetTrans::SendLaserSettings(std::int32_t tickle, std::uint8_t testPulsePower,
                                      std::uint8_t accelX, std::uint8_t accelY, std::uint8_t accelV,
                                      std::uint8_t accelK, std::int32_t tickleDelay) {
    m_trans.SendLaserSettings(tickle, testPulsePower, accelX, accelY, accelV, accelK, tickleDelay);
}
