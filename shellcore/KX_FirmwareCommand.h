#pragma once

#include <string>

class KX_DownloadProgress;
class KX_Trans;

// What the firmware update command needs of the main frame.
class KX_FirmwareFrame {
public:
    virtual ~KX_FirmwareFrame() = default;

    // The transmission controller; null when there is none.
    virtual KX_Trans* GetTrans() = 0;
    // The Connect command of the frame, with its progress window.
    virtual void Connect() = 0;
    // Keeps the status timer from reading engraver errors from the port while on.
    virtual void SetSuppressErrors(bool on) = 0;
    // Closes the serial link opened for reading engraver errors and forgets the last error.
    virtual void ReleaseErrorPort() = 0;
    // The open-file dialog for update descriptions; "" when the operator did not choose one.
    virtual std::string ChooseUpdateFile(bool type4) = 0;
    // An exclamation box with the language text of section and key and, below it, the detail;
    // with okCancel true for OK.
    virtual bool Message(const std::string& section, const std::string& key, bool okCancel,
                         const std::string& detail) = 0;
    // The download's progress window over the frame.
    virtual KX_DownloadProgress& GetDownloadProgress() = 0;
};

// Command 21037, UpdateFirmware: the operator chooses an update description and the files it
// lists go to the engraver in the order its protocol type needs (KX_FirmwareUpdate). Every file
// is read and checked before anything is sent: a damaged or refused file ends the update with
// "E_DOWNLOAD_FAILED" and leaves the engraver and the connection as they were.
//
// Failures: none escape; each is reported in a message box. The frame stays the caller's.
class KX_FirmwareCommand {
public:
    explicit KX_FirmwareCommand(KX_FirmwareFrame& frame) : m_frame(frame) {}
    void Run();

private:
    void Download(KX_Trans& trans, const std::string& path, bool type4);

    KX_FirmwareFrame& m_frame;
};
