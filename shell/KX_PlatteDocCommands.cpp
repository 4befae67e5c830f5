/*
 * Binds the plate document's commands into the command route. For each command id, the constructor
 * registers a handler with OnCmd and, for many ids, an enable rule with OnUpdate. The handlers
 * call the document. The rules read its selection and markers together with the busy, connected
 * and head queries. These queries are looked up only when a command runs or updates, so they may
 * be set after construction.
 */
#include "shell/KX_PlatteDocCommands.h"

#include "jobs/CPlatteDoc.h"
#include "jobsui/KX_MultiPlaceDlg.h"
#include "shellcore/KX_CommandIds.h"

using namespace kx_cmd;

KX_PlatteDocCommands::KX_PlatteDocCommands(CPlatteDoc& document,
                                           std::function<QWidget*()> dialogParent)
    : m_document(document), m_dialogParent(std::move(dialogParent)) {
    OnCmd(ID_ADD_JOB, [this] { m_document.OnAddJob(); });
    OnCmd(ID_ADD_JOB_MULTI, [this] {
        // Without a parent callback the dialog has no parent; copies are added only when it is
        // accepted.
        KX_MultiPlaceDlg dialog(m_dialogParent ? m_dialogParent() : nullptr);
        if (dialog.exec() == QDialog::Accepted)
            m_document.OnAddJobMulti(dialog.GetCopies());
    });
    OnCmd(ID_AUTO_PLACE, [this] { m_document.OnAutoPlace(); });
    OnCmd(ID_QUICK_POSITION, [this] { m_document.OnQuickPosition(); });
    OnCmd(ID_DUPLICATE_JOB, [this] { m_document.OnDuplicateJob(); });
    // Duplicating needs IsOneJobSelected to answer true.
    OnUpdate(ID_DUPLICATE_JOB, [this](KX_CmdUI& ui) { ui.Enable(m_document.IsOneJobSelected()); });

    // Start: the main frame's update handlers decide when.
    for (int id : {ID_START, ID_BUTTON_START})
        OnCmd(id, [this] { m_document.Start(); });
    // An unset busy query counts as idle, so those commands then depend on the selection alone.
    auto busy = [this] { return m_isBusy && m_isBusy(); };
    // Shared rule: cutting again, resetting and removing need a selected job and an idle frame.
    auto selectedIdle = [this, busy](KX_CmdUI& ui) {
        ui.Enable(m_document.IsAnyJobSelected() && !busy());
    };
    OnCmd(ID_CUT_JOB_AGAIN, [this] { m_document.OnCutJobAgain(); });
    OnUpdate(ID_CUT_JOB_AGAIN, selectedIdle);
    OnCmd(ID_RESET_JOB, [this] { m_document.OnResetJob(); });
    OnUpdate(ID_RESET_JOB, selectedIdle);
    OnCmd(ID_REMOVE_JOB, [this] { m_document.OnRemoveJob(); });
    OnUpdate(ID_REMOVE_JOB, selectedIdle);
    OnCmd(ID_DELETE_JOB, [this] { m_document.OnDeleteJob(); });
    // Deleting asks the document's CanDeleteJob instead of the selection, and is also blocked
    // while busy.
    OnUpdate(ID_DELETE_JOB,
             [this, busy](KX_CmdUI& ui) { ui.Enable(m_document.CanDeleteJob() && !busy()); });
    OnCmd(ID_EDIT_SELECT_ALL, [this] { m_document.OnSelectAll(); });
    // Selecting all needs at least one job on the plate.
    OnUpdate(ID_EDIT_SELECT_ALL, [this](KX_CmdUI& ui) { ui.Enable(m_document.GetJobCount() > 0); });
    OnCmd(ID_DELETE_MARKER, [this] { m_document.OnDeleteMarker(); });
    // Deleting a marker needs a selected marker.
    OnUpdate(ID_DELETE_MARKER, [this](KX_CmdUI& ui) {
        ui.Enable(m_document.GetMarkers().GetSelectedMarker() != nullptr);
    });
    OnCmd(ID_JOB_TO_MARKER, [this] { m_document.OnJobToMarker(); });
    // Moving a job to the marker needs both a selected marker and one selected job.
    OnUpdate(ID_JOB_TO_MARKER, [this](KX_CmdUI& ui) {
        ui.Enable(m_document.GetMarkers().GetSelectedMarker() != nullptr &&
                  m_document.IsOneJobSelected());
    });
    OnCmd(ID_MARKER_TO_JOB, [this] { m_document.OnMarkerToJob(); });
    // The reverse move needs only one selected job; no marker is checked.
    OnUpdate(ID_MARKER_TO_JOB, [this](KX_CmdUI& ui) { ui.Enable(m_document.IsOneJobSelected()); });
    // Adding a marker has no update rule here.
    OnCmd(ID_ADD_MARKER, [this] { m_document.OnAddMarker(); });

    // An unset connected query counts as not connected, which disables every command below.
    auto connected = [this] { return m_isConnected && m_isConnected(); };
    auto whenConnected = [connected](KX_CmdUI& ui) { ui.Enable(connected()); };
    // The head's position is read when the command runs; without a head query the command does
    // nothing, even when enabled.
    OnCmd(ID_MARKER_TO_LASER, [this] {
        if (m_head)
            m_document.MarkerToLaser(m_head());
    });
    OnUpdate(ID_MARKER_TO_LASER, whenConnected);
    OnCmd(ID_MARKER_TO_HAIRCROSS, [this] {
        if (m_head)
            m_document.MarkerToHaircross(m_head());
    });
    OnUpdate(ID_MARKER_TO_HAIRCROSS, whenConnected);
    OnCmd(ID_GRAVER_MOVE_TO, [this] { m_document.OnGraverMoveTo(); });
    OnUpdate(ID_GRAVER_MOVE_TO, whenConnected);
    OnCmd(ID_GRAVER_MOVE_TO_MARKER, [this] { m_document.OnGraverMoveToMarker(); });
    // Needs a selected marker as well as a connection.
    OnUpdate(ID_GRAVER_MOVE_TO_MARKER, [this, connected](KX_CmdUI& ui) {
        ui.Enable(m_document.GetMarkers().GetSelectedMarker() != nullptr && connected());
    });
}
