/*
 * Formats the time stamps of the engraver's error reports and reports an error text in the error
 * log and in a stop box.
 */
#include "shellcore/KX_EngraverErrorReport.h"

#include "foundation/KX_ErrorLog.h"
#include "platform/MessageBox.h"

#include <cstdio>

std::string KX_EngraverErrorReport::FormatStamp(const QLDateTime& t) {
    char stamp[64];
    // Each field is zero-padded and the year takes four digits, so a day of 5 prints as "05".
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d %02d:%02d:%02d", int(t.date.day),
                  int(t.date.month), int(t.date.year), int(t.time.hour), int(t.time.minute),
                  int(t.time.second));
    return stamp;
}

void KX_EngraverErrorReport::Report(const std::string& text, const QLDateTime& now) {
    // Stored first, so IsNew rejects this text even while the box is still open.
    m_lastText = text;
    m_lastTime = now;
    KX_ErrorLog::Append(FormatStamp(m_lastTime), text);
    platform::MessageBox("[PYLT] Remote-Maintenance-Diagnose-System reports:\nThere has a machine "
                         "error occured!\n\n\t" +
                             text +
                             " (Firmware - Error Code)\n\nTurn the engraver off and on again.\n"
                             "Notify your Korvex dealer, in order to rectify any problems.",
                         kCaption, platform::MB_OK | platform::MB_ICONSTOP);
}
