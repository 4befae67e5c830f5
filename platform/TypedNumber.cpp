#include "platform/TypedNumber.h"

#include <charconv>
#include <cmath>
#include <string>

namespace platform {

namespace {

constexpr char kPoint = '.';
constexpr char kComma = ',';
constexpr char kMinus = '-';

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Copies the accepted characters into a plain string, turning a comma into a point, and hands it
// to std::from_chars in fixed format, so the locale never alters the result.
std::optional<double> ReadTypedNumber(std::string_view text, TypedNumberRules rules) {
    if (rules.padded) {
        while (!text.empty() && IsBlank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && IsBlank(text.back()))
            text.remove_suffix(1);
    }
    std::string number;
    number.reserve(text.size());
    // The minus counts only at the very front after padding is removed, so with padded rules "- 5"
    // fails on the blank.
    if (rules.minus && !text.empty() && text.front() == kMinus) {
        number += kMinus;
        text.remove_prefix(1);
    }
    bool digits = false;
    bool point = false;
    for (char c : text) {
        if (IsDigit(c)) {
            digits = true;
            number += c;
        } else if ((c == kPoint || c == kComma) && rules.decimal && !point) {
            point = true;
            number += kPoint;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    double value = 0;
    const char* last = number.data() + number.size();
    // The digit check above keeps from_chars from seeing text without a digit; the end pointer
    // must reach the last character.
    const auto read = std::from_chars(number.data(), last, value, std::chars_format::fixed);
    if (read.ec != std::errc() || read.ptr != last || !std::isfinite(value))
        return std::nullopt;
    // value == 0 is also true for -0.0, so "-0" and "-0,0" both come out as +0.
    return value == 0 ? 0.0 : value;
}

} // namespace platform
