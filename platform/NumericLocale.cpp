#include "platform/NumericLocale.h"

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

ScopedCNumbers::ScopedCNumbers() : m_previous(uselocale(CLocale())) {}

ScopedCNumbers::~ScopedCNumbers() {
    uselocale(m_previous);
}

} // namespace platform
