/*
 * Builds a plate window around its document: a ruler frame holding the view, the document's
 * registration with the plate template, and command handlers for Close, the label modes and Print.
 * The window and the document each hold a link to the other. The constructor sets the link last,
 * and the destructor clears it first. Layouts convert each ruler model to a plain record and back.
 * A close request goes through SaveModified, and only an accepted close deletes the window, whose
 * destructor closes the document and unregisters it.
 */
#include "shell/KX_GraverFrame.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_RulerModel.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_RulerBar.h"
#include "jobsui/KX_RulerFrame.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "shell/CManagerApp.h"
#include "shellcore/KX_CmdUI.h"
#include "shellcore/KX_CommandIds.h"

#include <QCloseEvent>

KX_GraverFrame::KX_GraverFrame(std::unique_ptr<CPlatteDoc> document,
                               platform::CDocTemplate& plateTemplate, const QString& title,
                               QWidget* parent)
    : QLLangIniMDIChildWnd(parent), m_document(std::move(document)), m_template(plateTemplate),
      m_rulers(new KX_RulerFrame(*m_document)) {
    // Only a close that closeEvent accepts deletes the window, and with it the destructor's
    // cleanup runs.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWidget(m_rulers);
    m_template.AddDocument(m_document.get());
    m_documentCommands =
        std::make_unique<KX_PlatteDocCommands>(*m_document, [this] { return window(); });
    // The view's current position is read anew on every query.
    m_documentCommands->SetHeadQuery([this] {
        KX_COORD head;
        GetView().GetPosition(head);
        return head;
    });
    OnCmd(kx_cmd::ID_FILE_CLOSE, [this] { close(); });
    // The jobs' labels: names or numbers; each command is offered while the other mode shows.
    OnCmd(kx_cmd::ID_SHOW_NAME, [this] { GetView().SetLabelMode(CPlatteView::ShowName); });
    OnUpdate(kx_cmd::ID_SHOW_NAME, [this](KX_CmdUI& ui) {
        ui.Enable(GetView().GetLabelMode() != CPlatteView::ShowName);
    });
    OnCmd(kx_cmd::ID_SHOW_NUMBER, [this] { GetView().SetLabelMode(CPlatteView::ShowNumber); });
    OnUpdate(kx_cmd::ID_SHOW_NUMBER, [this](KX_CmdUI& ui) {
        ui.Enable(GetView().GetLabelMode() != CPlatteView::ShowNumber);
    });
    OnCmd(kx_cmd::ID_FILE_PRINT, [this] {
        CManagerApp* app = CManagerApp::GetApp();
        // A missing application prints nothing. Only a negative result from the view's print
        // counts as a failure and shows the message.
        if (app != nullptr && GetView().OnFilePrint(app->GetPrinter()) < 0)
            platform::MessageBox(kPrintFailed, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    });
    // The link is set last, so layout calls only reach a fully built window.
    m_document->SetWindowLink(this);
}

namespace {

KX_RulerRecord RecordOf(const KX_RulerModel& model) {
    KX_RulerRecord record;
    record.scale = model.GetScale();
    // The record holds the orientation as 1 or 0.
    record.horizontal = model.IsHorizontal() ? 1 : 0;
    record.snapWidth = model.GetSnapWidth();
    for (const ZUI_SnapLine& line : model.GetSnapLines()) {
        record.lines.push_back({line.Orientation, line.Index, line.Position});
    }
    return record;
}

void Restore(KX_RulerModel& model, const KX_RulerRecord& record) {
    model.SetScale(record.scale);
    model.SetSnapWidth(record.snapWidth);
    // The model is cleared before the recorded snap lines are added, so they replace the current
    // ones rather than joining them. Scale and snap width are already restored at this point.
    model.Clear();
    for (const KX_SnapLineRecord& line : record.lines) {
        model.AddSnapLine(line.index, line.position, line.orientation);
    }
}

} // namespace

KX_PlateWindowLayout KX_GraverFrame::GetWindowLayout() const {
    return {width(), height(), RecordOf(m_rulers->GetTopRuler().GetModel()),
            RecordOf(m_rulers->GetLeftRuler().GetModel())};
}

void KX_GraverFrame::SetWindowLayout(const KX_PlateWindowLayout& layout) {
    Restore(m_rulers->GetTopRuler().GetModel(), layout.top);
    Restore(m_rulers->GetLeftRuler().GetModel(), layout.left);
    m_rulers->InvalidateRulers();
    // A maximised window keeps filling the area.
    if (layout.width > 0 && layout.height > 0 && !isMaximized()) {
        resize(layout.width, layout.height);
    }
}

KX_GraverFrame::~KX_GraverFrame() {
    // Clearing the link first keeps layout requests from reaching a window that is being
    // destroyed.
    m_document->SetWindowLink(nullptr);
    // The jobs' files are put away and the engraver side forgets the plate before its jobs go.
    m_document->OnCloseDocument();
    // The view forgets the document when it goes; it goes with the window after this.
    m_template.RemoveDocument(m_document.get());
}

std::string KX_GraverFrame::SaveQuestion(const std::string& title) {
    return "Save changes to " + title + "?";
}

bool KX_GraverFrame::SaveModified() {
    if (!m_document->IsModified())
        return true;
    const std::string title = platform::FromQString(windowTitle());
    switch (platform::MessageBox(SaveQuestion(title), "",
                                 platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION)) {
    case platform::IDYES:
        // Without an installed saver, Yes keeps the window open, because nothing was saved.
        return m_saver && m_saver(*this);
    case platform::IDNO:
        return true;
    // Cancel, and any other answer, keeps the window.
    default:
        return false;
    }
}

void KX_GraverFrame::closeEvent(QCloseEvent* event) {
    if (!SaveModified()) {
        // An ignored close event leaves the window and its document untouched.
        event->ignore();
        return;
    }
    QLLangIniMDIChildWnd::closeEvent(event);
}

CPlatteView& KX_GraverFrame::GetView() {
    return m_rulers->GetView();
}
