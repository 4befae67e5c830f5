#include "platform/TypedNumber.h"

#include "ScopedLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

using platform::ReadTypedNumber;
using platform::TypedNumberRules;

constexpr TypedNumberRules kBar{};                            // a tool bar's decimal field
constexpr TypedNumberRules kSignedBar{.minus = true};         // one that takes a sign
constexpr TypedNumberRules kDialog = platform::kDialogNumber; // padded, signed
constexpr TypedNumberRules kWhole = platform::kDialogWholeNumber;

// What each kind of field makes of a typed text, under a decimal-comma locale too: only the
// digits typed, or nothing.
TEST(TypedNumber, OnlyTheDigitsTypedMakeANumber) {
    KXTEST_GERMAN_NUMBERS(german);
    struct Case {
        const char* text;
        std::optional<double> bar, signedBar, dialog, whole;
    };
    constexpr std::nullopt_t no = std::nullopt;
    const Case cases[] = {
        {"12.5", 12.5, 12.5, 12.5, no},
        {"2,5", 2.5, 2.5, 2.5, no},
        {".5", 0.5, 0.5, 0.5, no},
        {"5.", 5.0, 5.0, 5.0, no},
        {"007", 7.0, 7.0, 7.0, 7.0},
        {"-1", no, -1.0, -1.0, -1.0},
        {"-0", no, 0.0, 0.0, 0.0},
        {"  12.5\t", no, no, 12.5, no},
        {" -7 ", no, no, -7.0, -7.0},
        // Keys that are no part of a number, between the digits or anywhere.
        {"2a5", no, no, no, no},
        {"2 5", no, no, no, no},
        {"2e5", no, no, no, no},
        {"1e2", no, no, no, no},
        {"12a", no, no, no, no},
        {"1.2.3", no, no, no, no},
        {"1,2.3", no, no, no, no},
        {"- 1", no, no, no, no},
        {"--1", no, no, no, no},
        {"1-", no, no, no, no},
        {"+1", no, no, no, no},
        {"0x1A", no, no, no, no},
        {"inf", no, no, no, no},
        {"nan", no, no, no, no},
        // No digit at all.
        {"", no, no, no, no},
        {".", no, no, no, no},
        {"-", no, no, no, no},
        {"   ", no, no, no, no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(ReadTypedNumber(c.text, kBar), c.bar);
        EXPECT_EQ(ReadTypedNumber(c.text, kSignedBar), c.signedBar);
        EXPECT_EQ(ReadTypedNumber(c.text, kDialog), c.dialog);
        EXPECT_EQ(ReadTypedNumber(c.text, kWhole), c.whole);
    }
    // The nearest double of every digit typed, however many.
    EXPECT_EQ(ReadTypedNumber("0.1000000000000000055511151231257827", kBar), 0.1);
    EXPECT_EQ(ReadTypedNumber("99999999999999999999", kWhole), 1e20);
    EXPECT_FALSE(std::signbit(*ReadTypedNumber("-0.0", kSignedBar)));
}

} // namespace
