/*
 * Answers the plate view's questions about the settings, the language file, the main frame and the
 * engraver link, and carries out its requests through the frame's bars, commands and dialogs. Most
 * methods forward to m_settings or m_frame. The head position is read in two steps. ReadHead
 * gathers the transport's last counts, the step size, the offsets, the rotary values and the
 * working area into a HeadCounters. HeadFromCounters then turns them into plate micrometres and a
 * Z height, refusing points outside the working area or the int32 range.
 */
#include "shell/KX_AppPlateViewEnvironment.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_PlateHint.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobListBox.h"
#include "jobsui/KX_JobQueueBar.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "matlib/KVMatDlgDialogs.h"
#include "platform/MessageBox.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_JobPositionBar.h"
#include "shell/KX_LaserPositionBar.h"
#include "shellcore/KX_CommandIds.h"

#include <QApplication>

#include <QMenu>
#include <cmath>
#include <limits>

namespace {
// The material dialog's name buffer and the longest name it may write.
constexpr int kMaterialNameBuffer = 256;
constexpr uint16_t kMaterialNameMax = 254;
} // namespace

int32_t KX_AppPlateViewEnvironment::GetUsableWidthUm() const {
    return m_settings.GetUsableWidthUm();
}

int32_t KX_AppPlateViewEnvironment::GetUsableHeightUm() const {
    return m_settings.GetUsableHeightUm();
}

int32_t KX_AppPlateViewEnvironment::GetEngraverType() const {
    return m_settings.GetEngraverTypeNumber();
}

bool KX_AppPlateViewEnvironment::UsesPlateOffsets() const {
    return m_settings.UsesPlateOffsets();
}

KX_COORD KX_AppPlateViewEnvironment::GetWorkingAreaUm() const {
    // The engraver type gives its working area in millimetres.
    return {m_settings.GetEngraverType().GetWidth() * 1000,
            m_settings.GetEngraverType().GetHeight() * 1000};
}

bool KX_AppPlateViewEnvironment::UseHoneycombTable() const {
    return m_settings.GetUseHoneycombTable() != 0;
}

bool KX_AppPlateViewEnvironment::IsInch() const {
    // Unit 1 counts as inch, any other unit as metric.
    return m_settings.GetCurrentUnit() == 1;
}

int32_t KX_AppPlateViewEnvironment::GetPrintJobInfo() const {
    return m_settings.GetPrintJobInfo();
}

std::string KX_AppPlateViewEnvironment::Text(const std::string& section,
                                             const std::string& key) const {
    return TheLangIni().GetText(section, key, true);
}

void KX_AppPlateViewEnvironment::ShowMessage(const std::string& section,
                                             const std::string& key) const {
    platform::MessageBox(Text(section, key), "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void KX_AppPlateViewEnvironment::ApplyZoom(CPlatteDoc& doc, int32_t zoom) const {
    // With a zoom combo, the frame's combo gets the value and the document is left alone here;
    // without one, the document is zoomed and all its views are told.
    if (m_frame.HasZoomCombo()) {
        m_frame.UpdateZoomCombo(zoom);
        return;
    }
    doc.SetZoom(zoom);
    doc.UpdateAllViews(nullptr, KX_PlateHint::Zoom, nullptr);
}

bool KX_AppPlateViewEnvironment::IsOverJobQueue(const QPoint& global) const {
    KX_JobQueueBar* bar = m_frame.GetQueueBar();
    if (bar == nullptr) {
        return false;
    }
    const QWidget* list = &bar->GetList();
    // The global point is mapped into the list's coordinates; a hidden list never counts.
    return list->isVisible() && list->rect().contains(list->mapFromGlobal(global));
}

void KX_AppPlateViewEnvironment::DeselectQueue() const {
    if (KX_JobQueueBar* bar = m_frame.GetQueueBar()) {
        bar->GetList().clearSelection();
        // Repainted at once so the cleared selection shows before the view goes on.
        bar->GetList().viewport()->repaint();
    }
}

bool KX_AppPlateViewEnvironment::IsLogPending() const {
    return m_frame.GetCommands().IsLogPending();
}

bool KX_AppPlateViewEnvironment::IsBusy() const {
    return m_frame.GetCommands().IsBusy();
}

bool KX_AppPlateViewEnvironment::IsWysiwyg() const {
    return m_frame.GetCommands().IsWysiwyg();
}

bool KX_AppPlateViewEnvironment::IsZoomTool() const {
    return m_frame.GetCommands().IsZoomTool();
}

void KX_AppPlateViewEnvironment::SetZoomTool(bool on) const {
    m_frame.GetCommands().SetZoomTool(on);
}

bool KX_AppPlateViewEnvironment::IsActiveDocument(const CPlatteDoc& doc) const {
    return m_frame.GetActivePlatteDoc() == &doc;
}

void KX_AppPlateViewEnvironment::RefreshLaserPosition() const {
    if (KX_LaserPositionBar* bar = m_frame.GetLaserPositionBar()) {
        bar->UpdateControls();
    }
}

void KX_AppPlateViewEnvironment::EnableJobPosition(bool on) const {
    if (KX_JobPositionBar* bar = m_frame.GetJobPositionBar()) {
        bar->EnableFields(on);
        // The reference mode and the values are refreshed only when the fields are enabled;
        // disabling leaves them as they were.
        if (on) {
            bar->SetReferenceMode(m_frame.GetCommands().IsJobReferenceCentre()
                                      ? KX_JobPositionBar::Centre
                                      : KX_JobPositionBar::TopLeft);
            bar->UpdateControls();
        }
    }
}

void KX_AppPlateViewEnvironment::ShowZoom(const CPlatteDoc& doc) const {
    // Only the active plate's zoom is shown in the zoom bar.
    if (m_frame.GetActivePlatteDoc() == &doc) {
        m_frame.RefreshZoomBar();
    }
}

void KX_AppPlateViewEnvironment::RemoveJobs(CPlatteDoc& doc) const {
    (void)doc; // the active plate's command
    m_frame.RunCommand(kx_cmd::ID_REMOVE_JOB);
}

void KX_AppPlateViewEnvironment::OpenJobWindow(CPlatteDoc& doc, KX_Job& job) const {
    m_frame.OpenJobWindow(doc, job);
}

void KX_AppPlateViewEnvironment::OpenMaterialDialog(CPlatteDoc& doc) const {
    char name[kMaterialNameBuffer] = "";
    // A result of zero or less ends here with nothing changed.
    if (KVMATDIALOG(name, kMaterialNameMax, uintptr_t(m_frame.winId())) <= 0)
        return;
    // The catalogue is reloaded and the material bars refreshed before the document gets the name,
    // so both are current when it acts on it.
    if (CManagerApp* app = CManagerApp::GetApp())
        app->GetCatalogue().LoadMaterials();
    m_frame.RefreshMaterialBars();
    doc.OnMaterialChosen(name);
}

void KX_AppPlateViewEnvironment::DeleteJobs(CPlatteDoc& doc) const {
    (void)doc;
    m_frame.RunCommand(kx_cmd::ID_DELETE_JOB);
}

void KX_AppPlateViewEnvironment::ShowQueueNumbers(bool numbers) const {
    if (KX_JobQueueBar* bar = m_frame.GetQueueBar()) {
        bar->GetQueue().SetShowNumbers(numbers);
        bar->GetList().Reload();
    }
}

const std::vector<int>& KX_AppPlateViewEnvironment::ContextMenuItems(int menu) {
    using namespace kx_cmd;
    // Zero marks a separator; the lists are built once and shared by every call.
    static const std::vector<int> job = {
        ID_RESET_JOB, ID_CUT_JOB_AGAIN, 0, ID_REMOVE_JOB, ID_DELETE_JOB, 0, ID_PROPERTIES};
    static const std::vector<int> plate = {ID_FILE_SAVE, 0, ID_MATERIAL_SETUP, 0, ID_PLATE_SETUP};
    static const std::vector<int> none;
    // Any other menu number gives the empty list, for which no menu is shown.
    return menu == CPlatteView::kJobMenu ? job : menu == CPlatteView::kPlateMenu ? plate : none;
}

void KX_AppPlateViewEnvironment::ShowContextMenu(int menu, const QPoint& global) const {
    const std::vector<int>& items = ContextMenuItems(menu);
    if (items.empty()) {
        return;
    }
    // Brings the commands' enabled and checked states up to date, as the menu shows the frame's
    // own actions.
    m_frame.UpdateCommandUI();
    QMenu popup(&m_frame);
    for (int id : items) {
        if (id == 0) {
            popup.addSeparator();
        } else if (QAction* action = m_frame.GetCommandAction(id)) {
            popup.addAction(action);
        }
    }
    // Blocks until an item is chosen or the menu is closed; the chosen action runs as it would
    // from the frame.
    popup.exec(global);
}

bool KX_AppPlateViewEnvironment::IsTransportOpen() const {
    // The link counts as open as long as the transport has a received status.
    return TP_GetReceivedStatus() != nullptr;
}

bool KX_AppPlateViewEnvironment::HeadFromCounters(const HeadCounters& c, KX_COORD& head,
                                                  double& z) {
    double x = 0;
    double y = 0;
    // With an unknown protocol type the counts are not used: x and y stay 0, the area check is
    // skipped and the result is just the negated offsets.
    if (KX_IsKnownProtocolType(c.protocol)) {
        // Example: 1500 counts at a step of 10 give x = 15000 micrometres, which is kept when the
        // plate is at least that wide.
        x = std::trunc(c.x * c.step);
        y = std::trunc(c.y * c.step);
        // Counts beyond the working area (a damaged or hostile answer) are no place a head can
        // be; as the controller, the view does not follow them.
        if (!(x >= 0 && x <= c.areaWidthUm && y >= 0 && y <= c.areaHeightUm))
            return false;
    }
    double headZ = 0;
    if (c.protocol == KX_ProtocolType::Type4) {
        // Z is derived only for Type4 and stays 0 otherwise. For example, a travel of 50000, 300
        // counts at factor 10 and an offset of 500 give 50000 - 3000 - 500 = 46500.
        headZ = c.zTravel - std::trunc(c.z * c.zUnitFactor) - c.offsetZ;
    }
    x -= c.offsetX;
    // On the rotary fixture Y is a turn, scaled by the rotary factor and diameter, and the Y
    // offset does not apply.
    if (c.rotary) {
        y = std::trunc(y * c.rotaryFactor * c.rotaryDiameter);
    } else {
        y -= c.offsetY;
    }
    // Settings far out of their range could still carry the point beyond what a plate
    // coordinate holds.
    constexpr double kLowest = std::numeric_limits<int32_t>::min();
    constexpr double kHighest = std::numeric_limits<int32_t>::max();
    // Checked before the casts, because converting a double outside the int32 range to int32 is
    // undefined; on false, head and z are left unchanged.
    if (!(x >= kLowest && x <= kHighest && y >= kLowest && y <= kHighest))
        return false;
    head = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    z = headZ;
    return true;
}

bool KX_AppPlateViewEnvironment::ReadHead(KX_COORD& position, double& z) const {
    const TP_ReceivedStatus* status = TP_GetReceivedStatus();
    // No status means no link: false, and the outputs are not touched.
    if (status == nullptr) {
        return false;
    }
    HeadCounters c;
    c.protocol = GetProtocolType();
    c.x = status->headX;
    c.y = status->headY;
    c.z = status->headZ;
    c.step = m_settings.GetStepSize();
    c.zTravel = TheWorkingArea().zTravel;
    c.zUnitFactor = TheWorkingArea().zUnitFactor;
    c.offsetZ = m_settings.GetOffsetZUm();
    m_settings.GetOffsetsUm(c.offsetX, c.offsetY);
    c.rotary = m_settings.GetUseRotaryFixture() != 0;
    c.rotaryFactor = m_settings.GetRotaryFactor();
    c.rotaryDiameter = m_settings.GetRotaryDiameter();
    // The working area's plate size bounds the counts that HeadFromCounters accepts.
    c.areaWidthUm = TheWorkingArea().plateWidthUm;
    c.areaHeightUm = TheWorkingArea().plateHeightUm;
    HeadFromCounters(c, position, z);
    return true;
}
