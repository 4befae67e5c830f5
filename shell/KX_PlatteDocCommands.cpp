#include "shell/KX_PlatteDocCommands.h"

#include "jobs/CPlatteDoc.h"
#include "jobsui/KX_MultiPlaceDlg.h"
#include "shell/KX_CommandIds.h"

using namespace kx_cmd;

KX_PlatteDocCommands::KX_PlatteDocCommands(CPlatteDoc& document,
                                           std::function<QWidget*()> dialogParent)
    : m_document(document), m_dialogParent(std::move(dialogParent)) {
    OnCmd(ID_ADD_JOB, [this] { m_document.OnAddJob(); });
    OnCmd(ID_ADD_JOB_MULTI, [this] {
        KX_MultiPlaceDlg dialog(m_dialogParent ? m_dialogParent() : nullptr);
        if (dialog.exec() == QDialog::Accepted)
            m_document.OnAddJobMulti(dialog.GetCopies());
    });
    OnCmd(ID_AUTO_PLACE, [this] { m_document.OnAutoPlace(); });
    OnCmd(ID_QUICK_POSITION, [this] { m_document.OnQuickPosition(); });
    OnCmd(ID_DUPLICATE_JOB, [this] { m_document.OnDuplicateJob(); });
    OnUpdate(ID_DUPLICATE_JOB, [this](KX_CmdUI& ui) { ui.Enable(m_document.IsOneJobSelected()); });
}
