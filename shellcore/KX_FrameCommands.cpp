/*
 * Builds the main frame's command map: the constructor registers command and update handlers in
 * three groups (engraver, view and zoom, bars) through OnCmd and OnUpdate. The handlers read the
 * window only through KX_FrameHost, and they keep the frame's own flags as members (busy, log
 * pending, WYSIWYG, zoom tool, job reference). Other windows read and set those flags through the
 * accessors. Update handlers for commands that other targets carry out either disable the item or
 * pass the decision on through EnableIf.
 */
#include "shellcore/KX_FrameCommands.h"

#include "foundation/KX_PlateHintCode.h"
#include "jobs/CPlatteDoc.h"
#include "shellcore/KX_CommandIds.h"

using namespace kx_cmd;

KX_FrameCommands::KX_FrameCommands(KX_FrameHost& host) : m_host(host) {
    MapEngraver();
    MapView();
    MapBars();
}

// Compares in float and adds the step truncated to int: with ceiling 400 and step 20, z=100 gives
// 120, and z=390 gives 400 because 380 >= 390 fails.
int KX_FrameCommands::ZoomIn(int z, int ceiling, float step) {
    return float(ceiling) - step >= float(z) ? z + int(step) : ceiling;
}

// With floor 20 and step 20, z=100 gives 80 and z=30 gives 20; a z already below the floor, such
// as 10, also gives the floor.
int KX_FrameCommands::ZoomOut(int z, int floor, float step) {
    return float(floor) + step <= float(z) ? z - int(step) : floor;
}

// Sending counts only while connected: a disconnected controller that still reports Sending leaves
// the plate idle.
bool KX_FrameCommands::PlateIdle() const {
    return m_host.GetActivePlatteDoc() &&
           !(m_host.IsConnected() && m_host.GetTransState() == KX_TransState::Sending);
}

// When on, the item is not enabled here: routing continues, so the target that handles the command
// decides.
void KX_FrameCommands::EnableIf(KX_CmdUI& ui, bool on) {
    if (on)
        ui.ContinueRouting();
    else
        ui.Enable(false);
}

void KX_FrameCommands::MapEngraver() {
    // Start is the plate document's; the frame decides when it may run.
    auto start = [this](KX_CmdUI& ui) {
        // The same check serves the menu item and the toolbar button: connected, neither paused
        // nor sending, a plate document active, and m_busy clear.
        const KX_TransState state = m_host.GetTransState();
        EnableIf(ui, m_host.IsConnected() && state != KX_TransState::Paused &&
                         state != KX_TransState::Sending && m_host.GetActivePlatteDoc() && !m_busy);
    };
    OnUpdate(ID_START, start);
    OnUpdate(ID_BUTTON_START, start);
    // Pause and Resume have update handlers only: the items show the state, choosing them
    // does nothing.
    OnUpdate(ID_PAUSE, [this](KX_CmdUI& ui) {
        // Losing the connection also clears m_busy, so that flag no longer holds Start off.
        if (!m_host.IsConnected()) {
            m_busy = false;
            ui.Enable(false);
            return;
        }
        const KX_TransState state = m_host.GetTransState();
        // Pause is on while sending, or while busy and not already paused.
        ui.Enable(state == KX_TransState::Sending || (m_busy && state != KX_TransState::Paused));
    });
    OnUpdate(ID_RESUME, [this](KX_CmdUI& ui) {
        ui.Enable(m_host.IsConnected() && m_host.GetTransState() == KX_TransState::Paused);
    });
    OnUpdate(ID_GRAVER_FOCUS, [this](KX_CmdUI& ui) {
        EnableIf(ui, m_host.IsConnected() && m_host.GetTransState() == KX_TransState::Idle &&
                         !m_host.IsRotaryFixtureInUse());
    });
    OnUpdate(ID_INTERMEDIATE, [this](KX_CmdUI& ui) {
        const KX_TransState state = m_host.GetTransState();
        EnableIf(ui, m_host.IsConnected() &&
                         (state == KX_TransState::Paused || state == KX_TransState::Sending));
    });
    OnUpdate(ID_LASER_MOVE, [this](KX_CmdUI& ui) {
        EnableIf(ui, m_host.IsConnected() && m_host.GetTransState() != KX_TransState::Sending);
    });
    // History, printing: not while the records of a run wait to be written.
    for (int id : {ID_SHOW_HISTORY, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW})
        OnUpdate(id, [this](KX_CmdUI& ui) { EnableIf(ui, !m_logPending); });
    OnUpdate(ID_SERVICE_SNAPSHOT, [this](KX_CmdUI& ui) { EnableIf(ui, PlateIdle()); });
}

void KX_FrameCommands::MapView() {
    // The handler does nothing with the item and, unlike EnableIf, does not call ContinueRouting.
    OnUpdate(ID_FILE_NEW, [](KX_CmdUI&) {});
    for (int id : {ID_ADD_JOB, ID_ADD_JOB_MULTI})
        OnUpdate(id, [this](KX_CmdUI& ui) { EnableIf(ui, m_host.QueueHasSelection()); });
    // The direct Service command belongs to the plate windows' accelerators.
    OnUpdate(ID_SERVICE_DIRECT,
             [this](KX_CmdUI& ui) { EnableIf(ui, m_host.GetActivePlatteDoc() != nullptr); });

    OnCmd(ID_WYSIWYG, [this] {
        // With no active plate document only the flag flips; otherwise the document's views are
        // redrawn with the Jobs hint.
        m_wysiwyg = !m_wysiwyg;
        if (CPlatteDoc* doc = m_host.GetActivePlatteDoc())
            doc->UpdateAllViews(nullptr, KX_PlateHint::Jobs);
    });
    OnUpdate(ID_WYSIWYG, [this](KX_CmdUI& ui) {
        ui.Enable(PlateIdle());
        ui.SetCheck(m_wysiwyg);
    });
    OnCmd(ID_JOB_TOP_LEFT, [this] {
        // The two reference flags are always set as a pair, so after either command exactly one of
        // them is true.
        m_jobTopLeft = true;
        m_jobCentre = false;
    });
    OnUpdate(ID_JOB_TOP_LEFT, [this](KX_CmdUI& ui) {
        ui.Enable(PlateIdle());
        ui.SetCheck(m_jobTopLeft);
    });
    OnCmd(ID_JOB_CENTER, [this] {
        m_jobTopLeft = false;
        m_jobCentre = true;
    });
    OnUpdate(ID_JOB_CENTER, [this](KX_CmdUI& ui) {
        ui.Enable(PlateIdle());
        ui.SetCheck(m_jobCentre);
    });
    OnCmd(ID_ZOOM_TOOL, [this] { m_zoomTool = !m_zoomTool; });
    OnUpdate(ID_ZOOM_TOOL, [this](KX_CmdUI& ui) {
        ui.Enable(PlateIdle());
        ui.SetCheck(m_zoomTool);
    });
    OnCmd(ID_ZOOM_IN, [this] {
        // The new percent goes to the zoom combo, not to the document; the floor and ceiling are
        // the members, and SetZoomFloor can change the floor.
        if (CPlatteDoc* doc = m_host.GetActivePlatteDoc())
            m_host.UpdateZoomCombo(ZoomIn(doc->GetZoom(), m_zoomCeiling, m_zoomStep));
    });
    OnCmd(ID_ZOOM_OUT, [this] {
        if (CPlatteDoc* doc = m_host.GetActivePlatteDoc())
            m_host.UpdateZoomCombo(ZoomOut(doc->GetZoom(), m_zoomFloor, m_zoomStep));
    });
    // Zooming shows in the zoom bar's combo; without it there is nothing to zoom with.
    for (int id : {ID_ZOOM_IN, ID_ZOOM_OUT})
        OnUpdate(id, [this](KX_CmdUI& ui) { ui.Enable(PlateIdle() && m_host.HasZoomCombo()); });

    // Each id in the range is passed on unchanged as the arrangement command; the range is enabled
    // only while a plate window is active.
    OnCmdRange(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_HORZ,
               [this](int id) { m_host.ArrangeWindows(id); });
    OnUpdateRange(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_HORZ,
                  [this](KX_CmdUI& ui) { ui.Enable(m_host.GetActivePlatteDoc() != nullptr); });
}

void KX_FrameCommands::MapBars() {
    // The queue bar, the toolbars and the status bar show and hide by their ids; the engraver
    // control view item works on the engraver control bar.
    const int bars[] = {BAR_PARAMETER,        BAR_MAIN,           BAR_JOB_POSITION, BAR_ZOOM,
                        BAR_ENGRAVER_CONTROL, BAR_LASER_POSITION, BAR_STATUS};
    // The job queue bar is toggled without the HasBar check that the bars below get.
    OnCmd(ID_JOB_QUEUE,
          [this] { m_host.ShowBar(BAR_JOB_QUEUE, !m_host.IsBarVisible(BAR_JOB_QUEUE)); });
    OnUpdate(ID_JOB_QUEUE,
             [this](KX_CmdUI& ui) { ui.SetCheck(m_host.IsBarVisible(BAR_JOB_QUEUE)); });
    // Each id is captured by value and serves as both the command id and the bar id; for a bar the
    // frame lacks, the command does nothing and the update routes on.
    for (int id : bars) {
        OnCmd(id, [this, id] {
            if (m_host.HasBar(id))
                m_host.ShowBar(id, !m_host.IsBarVisible(id));
        });
        OnUpdate(id, [this, id](KX_CmdUI& ui) {
            if (!m_host.HasBar(id)) {
                ui.ContinueRouting();
                return;
            }
            ui.SetCheck(m_host.IsBarVisible(id));
        });
    }
    // Toggles the same bar as BAR_ENGRAVER_CONTROL, without a HasBar check.
    OnCmd(ID_GRAVER_CONTROL, [this] {
        m_host.ShowBar(BAR_ENGRAVER_CONTROL, !m_host.IsBarVisible(BAR_ENGRAVER_CONTROL));
    });
    OnUpdate(ID_GRAVER_CONTROL,
             [this](KX_CmdUI& ui) { ui.SetCheck(m_host.IsBarVisible(BAR_ENGRAVER_CONTROL)); });
}
