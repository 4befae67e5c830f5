#include "shell/KX_SheetTrans.h"

#include "laser/KX_Trans.h"
#include "laser/ProtocolType.h"

bool KX_SheetTrans::IsConnected() const {
    return m_trans.IsConnected();
}

KX_TransState KX_SheetTrans::GetTransmissionState() const {
    return static_cast<KX_TransState>(m_trans.GetState());
}

std::uint16_t KX_SheetTrans::GetProtocolType() const {
    return static_cast<std::uint16_t>(::GetProtocolType());
}

void KX_SheetTrans::SendCheckStatus(std::int32_t value) {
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

// The pages' states are the controller's.
static_assert(int(KX_TransState::Closed) == KX_Trans::StateClosed);
static_assert(int(KX_TransState::Idle) == KX_Trans::StateIdle);
static_assert(int(KX_TransState::Paused) == KX_Trans::StatePaused);
static_assert(int(KX_TransState::Sending) == KX_Trans::StateSending);
static_assert(int(KX_TransState::Stopping) == KX_Trans::StateStopping);
static_assert(int(KX_TransState::Aborting) == KX_Trans::StateAborting);
