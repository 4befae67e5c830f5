/*
 * Moves the engraver head and reads the engraver's information through m_port, and reports any
 * KX_Exception with Report so it never leaves these methods. MoveGraverTo and ReadGraverInfo act
 * only on a connected, idle port and show a message box otherwise. LaserMove and MoveGraverToFocus
 * go straight to the port.
 */
#include "shellcore/KX_EngraverStatus.h"

#include "foundation/KX_Exception.h"
#include "laser/KX_GraverInfoRequest.h"
#include "matlib/ZD_LaserLimits.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "shellcore/KX_EngraverPort.h"

#include <cmath>

// The head moves (to a position, to the laser position bar's values, to the focus) and the
// engraver's information, asked of the idle engraver.

void KX_EngraverStatus::MoveGraverTo(const KX_COORD& position) {
    if (!m_port.IsConnected()) {
        Box("INFOS", "I_NO_CONNECTION", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    if (m_port.GetState() != KX_TransState::Idle) {
        Box("INFOS", "I_GRAVER_BUSY", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    try {
        m_port.MoveHead(position, 0);
    } catch (const KX_Exception& error) {
        Report(error);
    }
}

void KX_EngraverStatus::LaserMove(const KX_LaserFields& fields) {
    // If any of x, y or z is missing, the head does not move at all.
    if (!fields.x || !fields.y || !fields.z)
        return;
    KX_COORD position(KX_TruncateTo<int32_t>(*fields.x), KX_TruncateTo<int32_t>(*fields.y));
    if (m_settings.GetUseRotaryFixture() != 0) {
        // With a rotary fixture, y is divided by the factor times the diameter: factor 2 and
        // diameter 50 give 100, so y 5000 becomes 50.
        const double divisor = m_settings.GetRotaryFactor() * m_settings.GetRotaryDiameter();
        // Without a diameter or a factor there is no rotary scale to apply.
        if (divisor != 0.0 && std::isfinite(divisor))
            position.y = KX_TruncateTo<int32_t>(position.y / divisor);
    }
    try {
        m_port.MoveHead(position, KX_TruncateTo<int32_t>(*fields.z));
    } catch (const KX_Exception& error) {
        Report(error);
    }
}

void KX_EngraverStatus::MoveGraverToFocus(int32_t focusUm) {
    try {
        m_port.MoveToFocus(focusUm);
    } catch (const KX_Exception& error) {
        Report(error);
    }
}

bool KX_EngraverStatus::ReadGraverInfo(KX_GraverInfo& info) {
    if (!m_port.IsConnected()) {
        Box("INFOS", "I_NO_CONNECTION", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (m_port.GetState() != KX_TransState::Idle) {
        Box("INFOS", "I_GRAVER_BUSY", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    // If WaitReady fails, nothing is read and an error box is shown.
    if (!KX_GraverInfoRequest::WaitReady(m_port)) {
        Box("ERRORS", "E_CONNECTION_NOT_READY", platform::MB_OK);
        return false;
    }
    // True only when Read returns without throwing; a thrown error is reported and the method
    // returns false.
    try {
        KX_GraverInfoRequest::Read(m_port, m_port.GetProtocolType(), m_settings.GetStepSize(),
                                   info);
        return true;
    } catch (const KX_Exception& error) {
        Report(error);
    }
    return false;
}
