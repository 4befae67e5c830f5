#include "matrelay/MR_ValueFormat.h"

#include <cmath>
#include <cstdio>
#include <string>

std::string MR_FormatValue(double value) {
    if (!std::isfinite(value))
        return "";
    value = std::fabs(value);
    if (value == 0.0)
        return "00";
    // The digits rounded at 7 places; the hundredths end 5 characters before the end.
    const int size = std::snprintf(nullptr, 0, "%.7f", value);
    std::string fixed(size_t(size) + 1, '\0');
    std::snprintf(fixed.data(), fixed.size(), "%.7f", value);
    fixed.resize(size_t(size));
    // Whatever character the locale puts between the integer and the fraction.
    const size_t point = fixed.find_first_not_of("0123456789");
    std::string digits = fixed.substr(0, point) + fixed.substr(point + 1, 2);
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "" : digits.substr(first);
}
