/*
 * Drives the service snapshot from the main frame. ApplicationSources collects the program's
 * folders, work path, material file, plate and job log into a KX_SnapshotSources. Run asks for the
 * target and one extra file, then lets KX_FileCollector pack them while a progress dialog shows
 * its fraction and text. The outcome is reported in a message box.
 */
#include "shell/KX_ServiceSnapshotCommand.h"

#include "foundation/QLLangIni.h"
#include "foundationui/CProgressDlg.h"
#include "matlib/KX_LaserType.h"
#include "platform/CodePage.h"
#include "platform/Directories.h"
#include "platform/MessageBox.h"
#include "platformui/SaveFileDialog.h"
#include "shell/CManagerApp.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace KX_ServiceSnapshotCommand {

namespace {

// The message boxes carry the application's name as caption.
std::string Caption() {
    return platform::FromQString(QCoreApplication::applicationName());
}

// Empty when cancelled. The title is the language file's text under titleKey in STRINGS, and the
// key also names the dialog object.
std::string AskFile(QWidget* parent, const char* titleKey, const std::string& initial, bool save) {
    QFileDialog dialog(parent, platform::ToQString(TheLangIni().GetText("STRINGS", titleKey)));
    dialog.setObjectName(QString::fromLatin1(titleKey));
    if (save)
        platformui::MakeSaveDialog(dialog);
    else
        dialog.setFileMode(QFileDialog::ExistingFile);
    // An empty initial leaves the dialog's own starting place.
    if (!initial.empty())
        dialog.selectFile(platform::ToQString(initial));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return platform::FromQString(dialog.selectedFiles().front());
}

} // namespace

KX_SnapshotSources ApplicationSources(const KX_SnapshotPlate* plate, const KX_JobLogHandle& log) {
    KX_SnapshotSources sources;
    sources.windowsDir = platform::WindowsDirectory();
    // Without an application object only the program directory is known; programDir comes from the
    // platform, and the work path stays unset.
    if (CManagerApp* app = CManagerApp::GetApp()) {
        app->GetApplicationPath(sources.programDir);
        app->GetSettings().GetWorkPath(sources.workPath);
    } else {
        sources.programDir = platform::ProgramDirectory();
    }
    KX_LaserType laserTypes; // reads the configured types and picks their file
    // The name is read while laserTypes lives, after its constructor picked the file.
    sources.materialFile = KX_LaserType::GetMaterialFileName().c_str();
    sources.plate = plate;
    sources.jobLog = log;
    return sources;
}

std::string Run(QWidget* parent, const KX_SnapshotSources& sources) {
    const std::string target =
        AskFile(parent, "S_SAVE_SERVICE_SNAPSHT_TO", KX_ServiceSnapshot::kDefaultTarget, true);
    // Cancelling the target ends the command before anything is gathered; cancelling the extra
    // file only leaves it empty.
    if (target.empty())
        return {};
    const std::string extra = AskFile(parent, "S_ADD_FILES_TO_SNPSHT", "", false);

    CProgressDlg progress(parent, "...searching for Files", "Service Snapshot:");
    KX_FileCollector collector(sources);
    std::string error;
    const std::string result = collector.Run(
        target, extra,
        [&progress](double fraction, const std::string& text) {
            progress.SetProgress(fraction, text.c_str());
        },
        error);
    // Hidden first so the progress dialog does not remain over the message box.
    progress.hide();
    // An empty result means failure, and the collector's reason in error follows the fixed text.
    if (result.empty()) {
        platform::MessageBox("The service snapshot could not be created.\n" + error, Caption(),
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return {};
    }
    platform::MessageBox("File successfully created : \n" + result, Caption(),
                         platform::MB_OK | platform::MB_ICONINFORMATION);
    // On success the archive's path goes back to the caller.
    return result;
}

} // namespace KX_ServiceSnapshotCommand
