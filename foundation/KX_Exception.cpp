/*
 * Builds the text of a manager failure and reports it. GetMessageText takes the message from a
 * string resource or from the language ini, then adds the code and the detail. ReportError logs
 * that text before it may show it in a message box.
 */
#include "foundation/KX_Exception.h"

#include "foundation/KX_ErrorLog.h"
#include "foundation/QLLangIni.h"
#include "platform/MessageBox.h"
#include "platform/StringResource.h"

#include <cstdio>
#include <ctime>

KX_Exception::KX_Exception() : KX_Exception(kx_code::kDefault) {}

KX_Exception::KX_Exception(int16_t code) : KX_Exception(code, std::string()) {}

KX_Exception::KX_Exception(int16_t code, std::string key) : m_code(code), m_key(std::move(key)) {}

KX_Exception::KX_Exception(int16_t code, std::string key, std::string detail)
    : m_code(code), m_key(std::move(key)), m_detail(std::move(detail)) {}

const char* KX_Exception::what() const noexcept {
    return m_key.empty() ? "KX_Exception" : m_key.c_str();
}

std::string KX_Exception::GetMessageText() const {
    std::string text;
    if (m_resourceId != -1)
        platform::LoadStringResource(static_cast<unsigned>(m_resourceId), text);
    else
        text =
            TheLangIni().GetText(m_code == kx_code::kInformation ? "INFOS" : "ERRORS", m_key, true);
    if (m_code != kx_code::kInformation)
        text += " (" + std::to_string(m_code) + ")";
    if (!m_detail.empty())
        text += "\n" + m_detail;
    return text;
}

void KX_Exception::ReportError(bool quiet) const {
    std::string message = GetMessageText();
    // The entry is logged even when quiet, so a suppressed message still leaves its trace.
    KX_ErrorLog::Append(GetTimeStamp(), message);
    if (!quiet)
        platform::MessageBox(message, "",
                             platform::MB_OK |
                                 (m_error ? platform::MB_ICONERROR : platform::MB_ICONINFORMATION));
}

const char* GetTimeStamp() {
    // Each call overwrites this buffer, so a caller that keeps a stamp must copy it first.
    static char stamp[80];
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::snprintf(stamp, sizeof(stamp), "%04d/%02d/%02d %02d:%02d:%02d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return stamp;
}
