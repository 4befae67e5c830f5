#include "sheets/KX_DataExchange.h"

#include "platform/CodePage.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kx_ddx {

namespace {

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

std::string ReplaceArgs(std::string text, const std::string& first, const std::string& second) {
    auto replace = [&](const char* tag, const std::string& with) {
        auto at = text.find(tag);
        if (at != std::string::npos)
            text.replace(at, 2, with);
    };
    replace("%1", first);
    replace("%2", second);
    return text;
}

} // namespace

std::string FormatNumber(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Caption() {
    return platform::FromQString(QCoreApplication::applicationName());
}

std::string IntegerRangeMessage(std::int32_t min, std::int32_t max) {
    return ReplaceArgs("Please enter an integer between %1 and %2.", std::to_string(min),
                       std::to_string(max));
}

std::string NumberRangeMessage(double min, double max) {
    return ReplaceArgs("Please enter a number between %1 and %2.", FormatNumber("%.6g", min),
                       FormatNumber("%.6g", max));
}

std::string TooManyCharactersMessage(std::size_t max) {
    return ReplaceArgs("Please enter no more than %1 characters.", std::to_string(max), "");
}

// As the framework parses: a number that reads as 0 must begin with '0'.
bool ParseInteger(const std::string& text, std::int32_t& value) {
    const char* p = SkipBlanks(text.c_str());
    const char first = *p;
    char* end = nullptr;
    errno = 0;
    long long parsed = std::strtoll(p, &end, 10);
    if (parsed == 0 && first != '0')
        return false;
    if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    if (*SkipBlanks(end) != '\0')
        return false;
    value = std::int32_t(parsed);
    return true;
}

bool ParseNumber(const std::string& text, double& value) {
    const char* p = SkipBlanks(text.c_str());
    const char first = *p;
    char* end = nullptr;
    double parsed = std::strtod(p, &end);
    if (parsed == 0.0 && first != '0')
        return false;
    // "nan" and "inf" would pass every range check.
    if (!std::isfinite(parsed))
        return false;
    if (*SkipBlanks(end) != '\0')
        return false;
    value = parsed;
    return true;
}

} // namespace kx_ddx

KX_DataExchange::KX_DataExchange(KX_Controls& controls, bool save, std::int32_t unit)
    : m_controls(controls), m_save(save), m_unit(unit) {}

void KX_DataExchange::Fail(int id, const std::string& message) {
    m_failedId = id;
    platform::MessageBox(message, kx_ddx::Caption(),
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
    m_controls.SetFocus(id, true);
}

double KX_DataExchange::DisplayFactor(KX_FieldUnit unit) const {
    if (m_unit != KX_UNIT_INCH)
        return 1.0;
    switch (unit) {
    case KX_FieldUnit::Length:
        return KX_MM_TO_INCH;
    case KX_FieldUnit::Velocity:
        return KX_CMPS_TO_INCHPS;
    case KX_FieldUnit::None:
        break;
    }
    return 1.0;
}

void KX_DataExchange::Int(int id, std::int32_t& value, std::int32_t min, std::int32_t max) {
    if (Skip())
        return;
    if (!m_save) {
        m_controls.SetText(id, std::to_string(value));
        return;
    }
    std::int32_t read = 0;
    if (!kx_ddx::ParseInteger(m_controls.GetText(id), read))
        return Fail(id, kx_ddx::kEnterInteger);
    if (read < min || read > max)
        return Fail(id, kx_ddx::IntegerRangeMessage(min, max));
    value = read;
}

void KX_DataExchange::Float(int id, float& value, const KX_FloatField& field) {
    if (Skip())
        return;
    const bool inch = m_unit == KX_UNIT_INCH && field.unit != KX_FieldUnit::None;
    const double factor = DisplayFactor(field.unit);
    const char* format = inch ? field.inchFormat : field.mmFormat;
    if (format == nullptr)
        format = "%.6g";
    if (!m_save) {
        m_controls.SetText(id, kx_ddx::FormatNumber(format, value * factor));
        return;
    }
    double read = 0;
    if (!kx_ddx::ParseNumber(m_controls.GetText(id), read))
        return Fail(id, kx_ddx::kEnterNumber);
    // The check is made on the 32-bit value the page keeps.
    const float shown = float(read);
    double low = field.min;
    double high = field.max;
    if (inch) {
        low = field.literalInchRange ? field.inchMin : field.min * factor;
        high = field.literalInchRange ? field.inchMax : field.max * factor;
    }
    const float lowF = float(low);
    const float highF = float(high);
    if (shown < lowF || shown > highF) {
        // A converted bound is shown rounded to the field's decimals ("5.906" for 150 mm); the
        // page must take its own display back, as the bound itself.
        const bool atLow = inch && !field.literalInchRange &&
                           kx_ddx::FormatNumber(format, shown) == kx_ddx::FormatNumber(format, low);
        const bool atHigh =
            inch && !field.literalInchRange &&
            kx_ddx::FormatNumber(format, shown) == kx_ddx::FormatNumber(format, high);
        if (!atLow && !atHigh)
            return Fail(id, kx_ddx::NumberRangeMessage(lowF, highF));
        value = float(atLow ? field.min : field.max);
        return;
    }
    if (!inch) {
        value = shown;
        return;
    }
    const double back = field.unit == KX_FieldUnit::Length ? KX_INCH_TO_MM : KX_INCHPS_TO_CMPS;
    value = float(double(shown) * back);
}

void KX_DataExchange::Check(int id, std::int32_t& value) {
    if (Skip())
        return;
    if (m_save)
        value = m_controls.GetCheck(id) ? 1 : 0;
    else
        m_controls.SetCheck(id, value != 0);
}

void KX_DataExchange::Check(int id, bool& value) {
    std::int32_t v = value ? 1 : 0;
    Check(id, v);
    value = v != 0;
}

void KX_DataExchange::Index(int id, std::int32_t& value) {
    if (Skip())
        return;
    if (m_save)
        value = m_controls.GetCurSel(id);
    else
        m_controls.SetCurSel(id, value);
}

void KX_DataExchange::Text(int id, std::string& value, std::size_t maxChars) {
    if (Skip())
        return;
    if (!m_save) {
        m_controls.SetText(id, value);
        return;
    }
    std::string read = m_controls.GetText(id);
    if (read.size() > maxChars)
        return Fail(id, kx_ddx::TooManyCharactersMessage(maxChars));
    value = read;
}
