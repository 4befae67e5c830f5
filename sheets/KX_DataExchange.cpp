/*
 * Carries one load or save pass between a page's values and its controls. Each field method
 * returns at once after an earlier failure. On load it writes the formatted value; on save it
 * parses and range-checks the text before changing the value. Fail records the control id, shows
 * the message and selects the field's text, and recording the id is what makes Failed() true.
 * Float adds the inch display: it multiplies values by DisplayFactor to show them and converts
 * read values back with the inverse constant.
 */
#include "sheets/KX_DataExchange.h"

#include "foundationui/KX_ShownNumber.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

#include <cmath>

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
        m_controls.MakeNumberField(id);
        m_controls.SetText(id, std::to_string(value));
        return;
    }
    // An empty result from CheckInteger means the text passed; any other text is the message
    // shown.
    if (const std::string refusal = kx_ddx::CheckInteger(m_controls.GetText(id), min, max, value);
        !refusal.empty())
        Fail(id, refusal);
}

void KX_DataExchange::Float(int id, float& value, const KX_FloatField& field) {
    if (Skip())
        return;
    // Only length and velocity fields change in inch mode; a None field is shown and checked as
    // held.
    const bool inch = m_unit == KX_UNIT_INCH && field.unit != KX_FieldUnit::None;
    const double factor = DisplayFactor(field.unit);
    const char* format = inch ? field.inchFormat : field.mmFormat;
    if (format == nullptr)
        format = "%.6g";
    if (!m_save) {
        m_controls.MakeNumberField(id);
        m_controls.SetText(id, kx_ddx::FormatNumber(format, value * factor));
        return;
    }
    const std::string text = m_controls.GetText(id);
    double read = 0;
    if (!kx_ddx::ParseNumber(text, read))
        return Fail(id, kx_ddx::kEnterNumber);
    // The check is made on the 32-bit value the page keeps.
    const float shown = float(read);
    double low = field.min;
    double high = field.max;
    if (inch) {
        // Converted bounds: a 0..150 mm field becomes 0..5.9055 inch, unless the field gives
        // literal inch bounds, which replace them.
        low = field.literalInchRange ? field.inchMin : field.min * factor;
        high = field.literalInchRange ? field.inchMax : field.max * factor;
    }
    const float lowF = float(low);
    const float highF = float(high);
    // A field left as the page showed its value keeps the value as held, not as rounded for the
    // field (or converted to inches and back); one held out of range goes through the check.
    const float held = float(value * factor);
    if (KX_ShownNumber(value, kx_ddx::FormatNumber(format, value * factor)).IsLeftAsShown(text) &&
        held >= lowF && held <= highF)
        return;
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
        // The held bound itself is stored, so 150 mm stays 150 rather than 5.906 × 25.4 =
        // 150.0124.
        value = float(atLow ? field.min : field.max);
        return;
    }
    if (!inch) {
        value = shown;
        return;
    }
    const double back = field.unit == KX_FieldUnit::Length ? KX_INCH_TO_MM : KX_INCHPS_TO_CMPS;
    // Inch input is converted back in double precision: 2 inch in a Length field stores 50.8 mm.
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
    // Goes through the integer overload, so a skipped call leaves the bool unchanged.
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
    // On a text that is too long, the value keeps its old text.
    if (read.size() > maxChars)
        return Fail(id, kx_ddx::TooManyCharactersMessage(maxChars));
    value = read;
}
