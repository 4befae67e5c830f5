#pragma once

#include <clocale>
#include <locale.h>
#include <string>

// Every number written to or read from a file or the wire uses the "C" locale, whatever the
// user's locale says. Qt's application object sets the process locale from the environment when
// it is created, so programs call this right after creating it.
namespace platform {

void UseCNumericLocale();

// Calls UseCNumericLocale when it is built: the first member of an application class derived
// from Qt's, so that members built after it that read files read their numbers in "C".
struct CNumericLocaleMember {
    CNumericLocaleMember() { UseCNumericLocale(); }
};

// A decimal number as strtod reads it in the "C" locale, whatever locale the process or thread
// has: leading white space skipped, the longest number read, 0 when there is none; end (when
// given) points behind what was read. Every number read from text goes through here, so that a
// library or a caller that sets a decimal-comma locale cannot change what a file says.
double ParseDecimal(const char* text, char** end = nullptr);
// The same in single precision, rounded once as strtof does.
float ParseDecimalFloat(const char* text, char** end = nullptr);

// printf's text in the "C" locale, whatever locale the process or thread has. Every number that
// is read back (files, fields, the wire) is written through here, so that ParseDecimal reads it
// as it was meant: under a decimal comma "%.2f" of 12.5 would give "12,50", read back as 12.
std::string FormatDecimal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While it lives, the C library's formatted input and output on this thread (printf, scanf)
// use the "C" locale; the thread's locale before is restored after.
class ScopedCNumbers {
public:
    ScopedCNumbers();
    ~ScopedCNumbers();
    ScopedCNumbers(const ScopedCNumbers&) = delete;
    ScopedCNumbers& operator=(const ScopedCNumbers&) = delete;

private:
    locale_t m_previous;
};

} // namespace platform
