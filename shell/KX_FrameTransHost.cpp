/*
 * Forwards the transmission controller's requests to the main frame and runs the connection's
 * progress window. Status texts go to the frame's message pane, and error reports and error boxes
 * re-arm the frame's timer before they are shown. BeginConnect sets the wait cursor, marks the
 * engraver status as connecting and opens a progress dialog that cannot be cancelled.
 * ConnectProgress and ConnectWait are meant to run between BeginConnect and EndConnect, and
 * EndConnect undoes BeginConnect's three steps.
 */
#include "shell/KX_FrameTransHost.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "foundationui/CProgressDlg.h"
#include "platform/MessageBox.h"
#include "shell/CMainFrame.h"
#include "shellcore/KX_EngraverStatus.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

KX_FrameTransHost::KX_FrameTransHost(CMainFrame& frame) : m_frame(frame) {}

KX_FrameTransHost::~KX_FrameTransHost() = default;

void KX_FrameTransHost::ShowStatusText(const std::string& section, const std::string& key) {
    m_frame.ShowStatusMessage(section, key);
}

void KX_FrameTransHost::ReportError(const KX_Exception& error) {
    m_frame.ReArmTimer();
    error.ReportError();
}

void KX_FrameTransHost::ShowErrorBox(const std::string& key) {
    m_frame.ReArmTimer();
    platform::MessageBox(TheLangIni().GetText("ERRORS", key, true), "", platform::MB_OK);
}

void KX_FrameTransHost::BeginConnect() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_frame.GetEngraverStatus().SetConnecting(true);
    m_progress = std::make_unique<CProgressDlg>(
        &m_frame, "", TheLangIni().GetText("INFOS", "I_CONNECT_PROGRESS_TITLE", true).c_str());
    // The connection runs to its end from here, so the dialog offers no Cancel.
    m_progress->EnableCancel(false);
    m_progress->show();
}

void KX_FrameTransHost::ConnectProgress(const std::string& key, double fraction) {
    // Outside BeginConnect and EndConnect there is no dialog, and the call does nothing.
    if (m_progress)
        m_progress->SetProgress(fraction, TheLangIni().GetText("INFOS", key, true).c_str());
}

void KX_FrameTransHost::ConnectWait(int ms) {
    // Messages keep flowing meanwhile: timer 42 ticks, the window repaints.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void KX_FrameTransHost::RunStatusTimer() {
    // Calls the frame's timer handler directly with the poll timer's id, just as if that timer had
    // fired.
    m_frame.OnTimer(KX_PollTimer::kId);
}

void KX_FrameTransHost::EndConnect() {
    m_progress.reset();
    m_frame.GetEngraverStatus().SetConnecting(false);
    // Each setOverrideCursor pushes one cursor onto Qt's stack, so every BeginConnect needs
    // exactly one EndConnect to restore the normal cursor.
    QApplication::restoreOverrideCursor();
}
