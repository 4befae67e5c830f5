/*
 * Turns numbers into the cell's text, replaces its key only when one is given, and lets its kind
 * choose the alignment.
 */
#include "matlib/ZUI_GridCell.h"

#include "platform/NumericLocale.h"

#include <cstdio>

void ZUI_GridCell::SetText(long value) {
    char buffer[32];
    // Any long fits in 32 bytes with its sign and the terminator.
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    m_text = buffer;
}

void ZUI_GridCell::SetText(double value, int decimals) {
    // The dialog reads the cells back with ZD_String::ToDouble, in "C".
    m_text = platform::FormatDecimal("%.*f", decimals, value);
}

void ZUI_GridCell::SetTextAndKey(const ZD_String& text, const ZD_String& key) {
    m_text = text;
    if (!key.IsEmpty())
        m_key = key;
}

void ZUI_GridCell::SetKind(int32_t kind) {
    m_kind = kind;
    if (kind == Text || kind == Text2)
        m_format = Left;
    else if (kind == Number)
        m_format = Right;
}
