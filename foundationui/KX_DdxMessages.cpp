/*
 * Builds the English refusal messages and parses field texts for dialog pages. Range messages fill
 * %1 and %2 with the formatted bounds. ParseInteger and ParseNumber read through ReadTypedNumber's
 * dialog presets, and CheckInteger combines integer parsing with the range check.
 */
#include "foundationui/KX_DdxMessages.h"

#include "platform/CodePage.h"
#include "platform/NumericLocale.h"
#include "platform/TypedNumber.h"

#include <QCoreApplication>

#include <climits>
#include <optional>

namespace kx_ddx {

namespace {

std::string ReplaceArgs(std::string text, const std::string& first, const std::string& second) {
    auto replace = [&](const char* tag, const std::string& with) {
        auto at = text.find(tag);
        // Only the first occurrence of each tag is replaced.
        if (at != std::string::npos)
            text.replace(at, 2, with);
    };
    replace("%1", first);
    replace("%2", second);
    return text;
}

} // namespace

std::string FormatNumber(const char* format, double value) {
    return platform::FormatDecimal(format, value);
}

std::string Caption() {
    return platform::FromQString(QCoreApplication::applicationName());
}

std::string IntegerRangeMessage(std::int32_t min, std::int32_t max) {
    return ReplaceArgs("Please enter an integer between %1 and %2.", std::to_string(min),
                       std::to_string(max));
}

std::string CheckInteger(const std::string& text, std::int32_t min, std::int32_t max,
                         std::int32_t& value) {
    std::int32_t read = 0;
    // On refusal, value is left untouched; e.g. "15" with 1 to 10 gives "Please enter an integer
    // between 1 and 10."
    if (!ParseInteger(text, read))
        return kEnterInteger;
    if (read < min || read > max)
        return IntegerRangeMessage(min, max);
    value = read;
    return {};
}

std::string NumberRangeMessage(double min, double max) {
    // %.6g keeps six significant digits: 100 prints as 100 and 1e7 as 1e+07.
    return ReplaceArgs("Please enter a number between %1 and %2.", FormatNumber("%.6g", min),
                       FormatNumber("%.6g", max));
}

std::string TooManyCharactersMessage(std::size_t max) {
    return ReplaceArgs("Please enter no more than %1 characters.", std::to_string(max), "");
}

bool ParseInteger(const std::string& text, std::int32_t& value) {
    const std::optional<double> read =
        platform::ReadTypedNumber(text, platform::kDialogWholeNumber);
    // Checked on the double before the cast, so "3000000000" is refused instead of wrapping.
    if (!read || *read < INT32_MIN || *read > INT32_MAX)
        return false;
    value = std::int32_t(*read);
    return true;
}

bool ParseNumber(const std::string& text, double& value) {
    const std::optional<double> read = platform::ReadTypedNumber(text, platform::kDialogNumber);
    if (!read)
        return false;
    value = *read;
    return true;
}

} // namespace kx_ddx
