/*
 * Adapts a progress dialog to the download progress interface: Open makes the dialog once, Close
 * deletes it, and every other call does nothing while no dialog exists.
 */
#include "laserui/KX_DownloadProgressDlg.h"

#include "foundationui/CProgressDlg.h"

KX_DownloadProgressDlg::KX_DownloadProgressDlg(QWidget* parent) : m_parent(parent) {}

KX_DownloadProgressDlg::~KX_DownloadProgressDlg() = default;

void KX_DownloadProgressDlg::Open(const std::string& title, const std::string& text) {
    // A second Open keeps the existing dialog and its title and only sets the progress back to 0
    // with the new text.
    if (!m_dialog)
        m_dialog = std::make_unique<CProgressDlg>(m_parent, text, title.c_str());
    m_dialog->SetProgress(0, text.c_str());
}

bool KX_DownloadProgressDlg::Show(const std::string& text, double fraction) {
    // With no dialog, Show returns true; otherwise it returns SetProgress's result.
    return !m_dialog || m_dialog->SetProgress(fraction, text.c_str());
}

void KX_DownloadProgressDlg::Reset() {
    if (m_dialog)
        m_dialog->Reset();
}

void KX_DownloadProgressDlg::EnableCancel(bool enable) {
    if (m_dialog)
        m_dialog->EnableCancel(enable);
}

void KX_DownloadProgressDlg::Close() {
    m_dialog.reset();
}
