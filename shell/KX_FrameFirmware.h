#pragma once

#include "laserui/KX_DownloadProgressDlg.h"
#include "shellcore/KX_FirmwareCommand.h"

#include <functional>

class QWidget;

// The main frame's side of the firmware update command: the file dialog, the message boxes with
// the language's texts and the progress window over the frame. What belongs to the frame's
// connection (the controller, the Connect command, the status timer's error reports) comes in
// as hooks; a missing hook means the frame has no such thing (without a controller the command
// does nothing). The window stays the caller's and must outlive this object.
class KX_FrameFirmware : public KX_FirmwareFrame {
public:
    struct Hooks {
        std::function<KX_Trans*()> trans;
        std::function<void()> connect;
        std::function<void(bool)> suppressErrors;
        std::function<void()> releaseErrorPort;
    };

    KX_FrameFirmware(QWidget* window, Hooks hooks);

    // Runs command 21037.
    void Run() { KX_FirmwareCommand(*this).Run(); }

    KX_Trans* GetTrans() override { return m_hooks.trans ? m_hooks.trans() : nullptr; }
    void Connect() override;
    void SetSuppressErrors(bool on) override;
    void ReleaseErrorPort() override;
    std::string ChooseUpdateFile(bool type4) override;
    bool Message(const std::string& section, const std::string& key, bool okCancel,
                 const std::string& detail) override;
    KX_DownloadProgress& GetDownloadProgress() override { return m_progress; }

private:
    QWidget* m_window;
    Hooks m_hooks;
    KX_DownloadProgressDlg m_progress;
};
