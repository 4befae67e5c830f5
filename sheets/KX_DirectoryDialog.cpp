/*
 * Picks a folder through a save-file dialog that does not confirm overwriting. Only the chosen
 * name's absolute directory is kept, with a trailing '/' added when missing.
 */
#include "sheets/KX_DirectoryDialog.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

bool KX_ChooseDirectoryDialog(const std::string& title, std::string& folder) {
    const QString chosen = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), platform::ToQString(title), QStringLiteral("tst.tsf"),
        QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty())
        return false;
    folder = platform::FromQString(QFileInfo(chosen).absolutePath());
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return true;
}
