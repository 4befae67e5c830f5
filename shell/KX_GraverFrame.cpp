#include "shell/KX_GraverFrame.h"

#include "jobs/CPlatteDoc.h"
#include "shell/KX_CommandIds.h"
#include "shell/KX_PlateOutlineView.h"

KX_GraverFrame::KX_GraverFrame(std::unique_ptr<CPlatteDoc> document,
                               platform::CDocTemplate& plateTemplate, const QString& title,
                               QWidget* parent)
    : QLLangIniMDIChildWnd(parent), m_document(std::move(document)), m_template(plateTemplate),
      m_view(new KX_PlateOutlineView(*m_document)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWidget(m_view);
    m_template.AddDocument(m_document.get());
    m_documentCommands =
        std::make_unique<KX_PlatteDocCommands>(*m_document, [this] { return window(); });
    OnCmd(kx_cmd::ID_FILE_CLOSE, [this] { close(); });
}

KX_GraverFrame::~KX_GraverFrame() {
    // The view forgets the document when it goes; it goes with the window after this.
    m_template.RemoveDocument(m_document.get());
}
