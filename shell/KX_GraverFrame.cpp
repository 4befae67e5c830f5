#include "shell/KX_GraverFrame.h"

#include "jobs/CPlatteDoc.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_RulerFrame.h"
#include "shell/KX_CmdUI.h"
#include "shell/KX_CommandIds.h"

KX_GraverFrame::KX_GraverFrame(std::unique_ptr<CPlatteDoc> document,
                               platform::CDocTemplate& plateTemplate, const QString& title,
                               QWidget* parent)
    : QLLangIniMDIChildWnd(parent), m_document(std::move(document)), m_template(plateTemplate),
      m_rulers(new KX_RulerFrame(*m_document)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWidget(m_rulers);
    m_template.AddDocument(m_document.get());
    m_documentCommands =
        std::make_unique<KX_PlatteDocCommands>(*m_document, [this] { return window(); });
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
}

KX_GraverFrame::~KX_GraverFrame() {
    // The view forgets the document when it goes; it goes with the window after this.
    m_template.RemoveDocument(m_document.get());
}

CPlatteView& KX_GraverFrame::GetView() {
    return m_rulers->GetView();
}
