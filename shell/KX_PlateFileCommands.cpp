#include "shell/KX_PlateFileCommands.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "platform/CodePage.h"
#include "platformui/SaveFileDialog.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_RecentFileList.h"
#include "shellcore/KX_UserFolders.h"

#include <QFileDialog>

#include <algorithm>

namespace {

// The file dialogs' filter of plate files, and the plate files' extension.
constexpr const char* kPlateFilter = "Plate files (*.plt)";
constexpr const char* kPlateExtension = "plt";

} // namespace

KX_PlateFileCommands::KX_PlateFileCommands(CMainFrame& frame, KX_Settings& settings)
    : m_frame(frame), m_settings(settings) {}

bool KX_PlateFileCommands::Choose(bool forSave, const std::string& suggested,
                                  std::string& path) const {
    if (m_choose) {
        return m_choose(forSave, suggested, path);
    }
    QFileDialog dialog(&m_frame, QString(), platform::ToQString(suggested), kPlateFilter);
    if (forSave) {
        platformui::MakeSaveDialog(dialog);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // A name typed without an extension (dots in the folders do not count) gets the plate's
    // before the dialog looks at it: Save asks before it replaces a file of that final name,
    // Open finds the plate.
    dialog.setDefaultSuffix(kPlateExtension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    path = platform::FromQString(dialog.selectedFiles().front());
    return true;
}

// A plate without a file is offered under its window's title in the user's plate folder.
std::string KX_PlateFileCommands::SuggestedPath(KX_GraverFrame& child) {
    const std::string& path = child.GetDocument().GetPathName();
    if (!path.empty())
        return path;
    std::string title = platform::FromQString(child.windowTitle().remove(QStringLiteral("[*]")));
    std::replace(title.begin(), title.end(), '/', '_');
    return KX_UserFolders::PlateFolder() + (title.empty() ? "Plate" : title) + "." +
           kPlateExtension;
}

void KX_PlateFileCommands::Open() {
    std::string path;
    if (Choose(false, KX_UserFolders::PlateFolder(), path)) {
        m_frame.OpenPlate(path);
    }
}

void KX_PlateFileCommands::OpenRecent(int index) {
    KX_RecentFileList& recent = m_frame.GetRecentFiles();
    if (index < 0 || index >= static_cast<int>(recent.GetEntries().size())) {
        return;
    }
    const std::string path = recent.GetEntries()[static_cast<size_t>(index)];
    if (m_frame.OpenPlate(path) == nullptr) {
        recent.Remove(index);
        m_frame.RefreshRecentFiles();
    }
}

void KX_PlateFileCommands::Save(bool askName) {
    if (KX_GraverFrame* child = m_frame.GetActiveGraverFrame()) {
        SavePlate(*child, askName);
    }
}

bool KX_PlateFileCommands::SavePlate(KX_GraverFrame& child, bool askName) {
    CPlatteDoc& doc = child.GetDocument();
    std::string path = doc.GetPathName();
    if ((askName || path.empty()) && !Choose(true, SuggestedPath(child), path)) {
        return false;
    }
    try {
        doc.OnSaveDocument(path);
    } catch (const KX_Exception& e) {
        e.ReportError();
        return false;
    }
    m_frame.PlateFileNamed(child, path);
    return true;
}

void KX_PlateFileCommands::PlateSetup() {
    CPlatteDoc* doc = m_frame.GetActivePlatteDoc();
    if (doc == nullptr) {
        return;
    }
    KX_PlatteSetupDlg::Setup setup;
    setup.usableWidth = m_settings.GetUsableWidth();
    setup.usableHeight = m_settings.GetUsableHeight();
    // On the rotary fixture the plate is as high as its workpiece's circumference, whatever the
    // engraver's usable height: that is the height the setup keeps and the most it takes (a
    // higher plate would burn round the workpiece over the jobs at its start). The width keeps
    // the engraver's limits.
    if (doc->IsRotaryPlate())
        setup.rotaryHeight = doc->GetPlatte().GetHeight();
    setup.currentUnit = m_settings.GetCurrentUnit();
    if (m_catalogue != nullptr) {
        const KX_MaterialList& list = m_catalogue->GetMaterialList();
        for (int i = 1; i <= list.GetCount(); ++i) {
            setup.materials.push_back(list.GetAtIndex(i).GetName().str());
        }
    }
    KX_PlatteSetupDlg dialog(std::move(setup), &m_frame);
    dialog.SetValues(doc->GetPlateSetup());
    if (dialog.exec() == QDialog::Accepted) {
        doc->ApplyPlateSetup(dialog.GetValues());
    }
    doc->PlateSetupClosed();
}
