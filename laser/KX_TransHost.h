#pragma once

#include <string>

class KX_Exception;
class KX_GraverInfo;

// What the transmission controller needs of the main frame: the status bar, error reports, the
// engraver information record and the connection's progress window. The main frame installs
// itself (KX_Trans::SetHost); without a host the controller reports through the exception's own
// ReportError and shows nothing else.
class KX_TransHost {
public:
    virtual ~KX_TransHost() = default;

    // A text of the language section in the status bar ("I_TRANS_ABORTING").
    virtual void ShowStatusText(const std::string& section, const std::string& key) = 0;
    // Message box and a line in ZIVO.log.
    virtual void ReportError(const KX_Exception& error) = 0;
    // An OK message box with the ERRORS text of the key.
    virtual void ShowErrorBox(const std::string& key) = 0;
    // The record the identification is stored in; may be null.
    virtual KX_GraverInfo* GetGraverInfo() = 0;

    // The connection's progress: wait cursor, connecting flag and progress window with the
    // INFOS title "I_CONNECT_PROGRESS_TITLE" ...
    virtual void BeginConnect() = 0;
    // ... its text (an INFOS key) and bar (0 to 1) ...
    virtual void ConnectProgress(const std::string& key, double fraction) = 0;
    // ... a wait of that many milliseconds that keeps the window alive (timer ticks run) ...
    virtual void ConnectWait(int ms) = 0;
    // ... the status timer's handler run once at once ...
    virtual void RunStatusTimer() = 0;
    // ... and the end of all of it, after success and failure alike.
    virtual void EndConnect() = 0;
};
