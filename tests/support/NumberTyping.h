#pragma once

#include "UserLocale.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace kxtest {

// One text an operator types into a number field.
struct Typing {
    const char* keys;  // typed key by key; '|' is the keypad's decimal key
    const char* shown; // the field's text once typed: a decimal comma shows as the point
};

// The texts every number field is tried with: five that are no number (a key that is no part
// of one between the digits leaves them no number: it is neither dropped nor read as an
// exponent, "1e2" is no 100), one with a sign, the decimal comma from the main keys and from the
// keypad, and the point. The refused ones come first, so that a field whose refusal shows its value
// again shows the one before them all.
inline constexpr std::array<Typing, 9> kTypings{{
    {"1,2,3", "1.2.3"},
    {"2a5", "2a5"},
    {"2 5", "2 5"},
    {"2e5", "2e5"},
    {"1e2", "1e2"},
    {"-0,5", "-0.5"},
    {"2,5", "2.5"},
    {"2|5", "2.5"},
    {"2.5", "2.5"},
}};

// What a field takes of each of kTypings, in that order; kRefused where it refuses the text.
using TypingResults = std::array<std::optional<double>, kTypings.size()>;
inline constexpr std::nullopt_t kRefused = std::nullopt;

// Types `keys` into `widget` as the operator types them, key by key. A '|' is the keypad's
// decimal key, which types a comma under a German keyboard layout: Qt::Key_Comma with the
// keypad modifier and the text ",".
inline void TypeKeys(QWidget* widget, const char* keys) {
    for (const char* k = keys; *k != '\0'; ++k) {
        if (*k == '|')
            QTest::keyClick(widget, Qt::Key_Comma, Qt::KeypadModifier);
        else
            QTest::keyClick(widget, *k);
    }
}

// Types the keys over the whole text of the field, which has the focus; its text then.
inline std::string TypeOver(QLineEdit& field, const char* keys) {
    field.setFocus();
    field.selectAll();
    TypeKeys(&field, keys);
    return field.text().toStdString();
}

// Runs `each(index, typing)` for every one of kTypings under "C" and under a German user's
// locale, each time in that locale and with a trace that names both.
template <class Each> void ForEachTypingInEachLocale(Each each) {
    for (const NamedLocale& named : {kCLocale, kGermanLocale}) {
        UserLocale locale(named.locale);
        ASSERT_EQ(locale.WritesDecimalComma(), named.decimalComma) << named.locale;
        for (std::size_t i = 0; i < kTypings.size(); ++i) {
            SCOPED_TRACE(std::string(named.name) + ", typed " + kTypings[i].keys);
            each(i, kTypings[i]);
        }
    }
}

} // namespace kxtest
