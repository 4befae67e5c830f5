#pragma once

#include <string>

// The progress window of a firmware download, as the transmission controller drives it. The
// firmware update command installs one on the controller for the length of an update
// (KX_Trans::SetDownloadProgress); without one the controller shows nothing and is never
// cancelled.
class KX_DownloadProgress {
public:
    virtual ~KX_DownloadProgress() = default;

    // Opens the window with a title and a text ...
    virtual void Open(const std::string& title, const std::string& text) = 0;
    // ... shows a text and the bar (0 to 1), keeping the program alive meanwhile (timer ticks
    // run); false once the operator pressed Cancel ...
    virtual bool Show(const std::string& text, double fraction) = 0;
    // ... empties the bar ...
    virtual void Reset() = 0;
    // ... enables or disables Cancel ...
    virtual void EnableCancel(bool enable) = 0;
    // ... and closes it.
    virtual void Close() = 0;
};
