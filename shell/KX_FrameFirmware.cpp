/*
 * Supports an update run from the main frame with its connect, error-suppression and error-port
 * hooks, a file chooser and translated warning boxes. A hook that is not set is skipped. The
 * progress dialog has the same window as its parent.
 */
#include "shell/KX_FrameFirmware.h"

#include "foundation/QLLangIni.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

#include <QFileDialog>

KX_FrameFirmware::KX_FrameFirmware(QWidget* window, Hooks hooks)
    : m_window(window), m_hooks(std::move(hooks)), m_progress(window) {}

void KX_FrameFirmware::Connect() {
    if (m_hooks.connect)
        m_hooks.connect();
}

void KX_FrameFirmware::SetSuppressErrors(bool on) {
    if (m_hooks.suppressErrors)
        m_hooks.suppressErrors(on);
}

void KX_FrameFirmware::ReleaseErrorPort() {
    if (m_hooks.releaseErrorPort)
        m_hooks.releaseErrorPort();
}

// With type4 the filter offers only a file named Update2.kvu. A cancelled dialog or an empty
// selection gives an empty path.
std::string KX_FrameFirmware::ChooseUpdateFile(bool type4) {
    QFileDialog dialog(m_window);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("kvu");
    dialog.setNameFilter(type4 ? "Korvex Update Files (Update2.kvu)"
                               : "Korvex Update Files (*.kvu)");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return "";
    return platform::FromQString(dialog.selectedFiles().front());
}

// The text is the language file's entry, with any detail on a new line. The result is true only
// when OK is pressed.
bool KX_FrameFirmware::Message(const std::string& section, const std::string& key, bool okCancel,
                               const std::string& detail) {
    std::string text = TheLangIni().GetText(section, key, true);
    if (!detail.empty())
        text += "\n" + detail;
    unsigned style = platform::MB_ICONEXCLAMATION | (okCancel ? platform::MB_OKCANCEL : 0u);
    return platform::MessageBox(text, "", style) == platform::IDOK;
}
