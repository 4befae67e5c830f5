#pragma once

#include "foundation/QLDateTime.h"

#include <string>

// The engraver's own error reports, read while no connection is open: each new text gets a line
// in the error log (the local time) and a stop box; the same text again is reported once only,
// until it is forgotten (a new connection or an update released the port it came from).
class KX_EngraverErrorReport {
public:
    static constexpr const char* kCaption = "Engraver Error Report";

    // Whether `text` is a report not shown yet (not empty, not the last one).
    bool IsNew(const std::string& text) const { return !text.empty() && text != m_lastText; }
    // Keeps `text` as the last report, logs it with the local time `now` and shows the box.
    void Report(const std::string& text, const QLDateTime& now);
    void Forget() { m_lastText.clear(); }

    const std::string& GetLastText() const { return m_lastText; }

    // The log line's time stamp: day-month-year hour:minute:second.
    static std::string FormatStamp(const QLDateTime& t);

private:
    std::string m_lastText;
    QLDateTime m_lastTime;
};
