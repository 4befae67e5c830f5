#pragma once

#include "laser/KX_GraverInfo.h"
#include "laser/KX_TransHost.h"

#include <memory>

class CMainFrame;
class CProgressDlg;

// The main frame as the transmission controller sees it: status texts in the message pane,
// reports, the engraver information it keeps, and the connection's progress window, whose
// waits pump messages so that timer 42 keeps ticking.
class KX_FrameTransHost : public KX_TransHost {
public:
    explicit KX_FrameTransHost(CMainFrame& frame);
    ~KX_FrameTransHost() override;

    void ShowStatusText(const std::string& section, const std::string& key) override;
    void ReportError(const KX_Exception& error) override;
    void ShowErrorBox(const std::string& key) override;
    KX_GraverInfo* GetGraverInfo() override { return &m_info; }
    void BeginConnect() override;
    void ConnectProgress(const std::string& key, double fraction) override;
    void ConnectWait(int ms) override;
    void RunStatusTimer() override;
    void EndConnect() override;

private:
    CMainFrame& m_frame;
    KX_GraverInfo m_info;
    std::unique_ptr<CProgressDlg> m_progress;
};
