#include "platform/NumericLocale.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>

namespace platform {

namespace {

// The "C" locale as an object of its own; it is never changed, and lives for the process.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

} // namespace

void UseCNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

double ParseDecimal(const char* text, char** end) {
    return strtod_l(text, end, CLocale());
}

float ParseDecimalFloat(const char* text, char** end) {
    return strtof_l(text, end, CLocale());
}

std::string FormatDecimal(const char* format, ...) {
    const ScopedCNumbers c;
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int size = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (size < 0)
        return {};
    if (std::size_t(size) < sizeof buffer)
        return std::string(buffer, std::size_t(size));
    // Longer than the buffer: formatted once more into a string of the length printf needs.
    std::string text(std::size_t(size) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(std::size_t(size));
    return text;
}

ScopedCNumbers::ScopedCNumbers() : m_previous(uselocale(CLocale())) {}

ScopedCNumbers::~ScopedCNumbers() {
    uselocale(m_previous);
}

} // namespace platform
