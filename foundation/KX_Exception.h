#pragma once

#include "platform/KX_ResultCodes.h"

#include <cstdint>
#include <exception>
#include <string>

// A failure of one of the manager's own operations: a code and a language key (section ERRORS,
// or INFOS for the information code -997). Thrown by value, caught by reference; the catch site
// reports it.
class KX_Exception : public std::exception {
public:
    KX_Exception();
    explicit KX_Exception(int16_t code);
    KX_Exception(int16_t code, std::string key);
    // With a line of detail below the message, such as the file that failed.
    KX_Exception(int16_t code, std::string key, std::string detail);

    // The same failure, shown with the error icon: for what stops the operator's work (the
    // engraver's port cannot be opened), where the others show as information.
    KX_Exception AsError() const {
        KX_Exception copy(*this);
        copy.m_error = true;
        return copy;
    }
    bool IsError() const { return m_error; }

    // Appends the message to ZIVO.log in the program directory and, unless quiet, shows it.
    virtual void ReportError(bool quiet = false) const;
    virtual int16_t GetCode() const { return m_code; }
    const std::string& GetKey() const { return m_key; }
    const std::string& GetDetail() const { return m_detail; }

    // The message in the current language; every code but -997 is appended in parentheses. A
    // detail follows on a line of its own.
    std::string GetMessageText() const;

    const char* what() const noexcept override;

private:
    int16_t m_code;
    int32_t m_resourceId = -1;
    std::string m_key;
    std::string m_detail;
    bool m_error = false;
};

// The current UTC time as "yyyy/mm/dd hh:mm:ss", in one static buffer.
const char* GetTimeStamp();
