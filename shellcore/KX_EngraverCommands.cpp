/*
 * Registers the engraver commands in the target's message map, each forwarding to the shared
 * KX_EngraverStatus. The menu and button ids of stop and of connect get identical handlers.
 * Commands that act on a plate fetch it through m_activePlate when they run and do nothing when no
 * plate is active.
 */
#include "shellcore/KX_EngraverCommands.h"

#include "jobs/CPlatteDoc.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_EngraverStatus.h"

using namespace kx_cmd;

KX_EngraverCommands::KX_EngraverCommands(KX_EngraverStatus& status,
                                         std::function<CPlatteDoc*()> activePlate,
                                         std::function<KX_LaserFields()> laserFields)
    : m_status(status), m_activePlate(std::move(activePlate)),
      m_laserFields(std::move(laserFields)) {
    for (int id : {ID_STOP, ID_BUTTON_STOP}) {
        OnCmd(id, [this] { m_status.OnStop(); });
        OnUpdate(id, [this](KX_CmdUI& ui) { ui.Enable(m_status.UpdateStop()); });
    }
    for (int id : {ID_CONNECT, ID_CONNECT_BUTTON}) {
        OnCmd(id, [this] { m_status.OnConnect(); });
        OnUpdate(id, [this](KX_CmdUI& ui) { ui.Enable(!m_status.IsEngraverConnected()); });
    }
    OnCmd(ID_BUTTON_PAUSE_START, [this] { m_status.OnPauseStartButton(); });
    OnUpdate(ID_BUTTON_PAUSE_START, [this](KX_CmdUI& ui) {
        ui.Enable(m_status.CanPauseOrResume());
        ui.SetCheck(m_status.IsPaused());
    });
    OnCmd(ID_EXHAUST, [this] { m_status.OnExhaustButton(); });
    OnUpdate(ID_EXHAUST, [this](KX_CmdUI& ui) {
        // Called on every update of the button, not only when it is pressed.
        m_status.WatchConnectionForLamps();
        ui.Enable(m_status.CanSwitchExhaust());
        // The check follows the exhaust state of the last status shown, not a fresh read.
        ui.SetCheck(m_status.GetLastShown().exhaustRunning != 0);
    });
    OnCmd(ID_GRAVER_FOCUS, [this] {
        if (CPlatteDoc* document = m_activePlate())
            m_status.MoveGraverToFocus(
                int32_t(document->GetPlatte().GetMaterial().GetThickness() * 1000.0f));
    });
    // The frame's update handler offers it while a plate is sent or paused.
    OnCmd(ID_INTERMEDIATE, [this] {
        if (CPlatteDoc* document = m_activePlate())
            m_status.PreparePlate(*document);
    });
    OnCmd(ID_LASER_MOVE, [this] {
        if (m_laserFields)
            m_status.LaserMove(m_laserFields());
    });
}
