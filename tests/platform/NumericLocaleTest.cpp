/*
 * Checks that numbers are read and written with a dot whatever locale the process or thread uses.
 * After the Qt application object takes a German locale from the environment, UseCNumericLocale
 * brings C numbers back. ParseDecimal and FormatDecimal work in C regardless, and ScopedCNumbers
 * switches to C only for its scope.
 */
#include "platform/NumericLocale.h"

#include "ScopedLocale.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Prints through the current C locale, so the separator shows which one is active: 1.5 gives
// "1,5000" in German and "1.5000" in C.
std::string Format(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.4f", value);
    return buffer;
}

} // namespace

TEST(NumericLocale, GermanUserLocaleChangesNoNumber) {
    kxtest::ScopedEnv lang("LC_ALL", "de_DE.UTF-8");
    int argc = 1;
    char name[] = "numeric_locale_test";
    char* argv[] = {name, nullptr};
    {
        // The Qt application object takes the user's locale from the environment.
        QCoreApplication app(argc, argv);
        // Without the German locale Format already prints a dot, and the checks below would prove
        // nothing.
        ASSERT_EQ(Format(1.5), "1,5000") << "the de_DE.UTF-8 locale is not installed";
        platform::UseCNumericLocale();
        EXPECT_EQ(Format(1.5), "1.5000");
        EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
        EXPECT_EQ(std::atof("-0.5"), -0.5);
    }
    // Later tests in this process start from the C locale again.
    std::setlocale(LC_ALL, "C");
}

TEST(NumericLocale, NumbersReadAndWrittenInCWhateverTheProcessLocale) {
    KXTEST_GERMAN_NUMBERS(german);
    // used is how many characters the parse consumes: "  -0.25mm" takes two blanks and five
    // characters and stops at m, giving 7; "6,35" stops at the comma after 1, because a comma is
    // no decimal point here.
    struct Case {
        const char* text;
        double value;
        std::size_t used;
    } cases[] = {
        {"50.8", 50.8, 4},   {"  -0.25mm", -0.25, 7}, {"6,35", 6.0, 1},
        {"+1e3", 1000.0, 4}, {"wide", 0.0, 0},        {"", 0.0, 0},
        {".5", 0.5, 2},
    };
    for (const Case& c : cases) {
        char* end = nullptr;
        EXPECT_EQ(platform::ParseDecimal(c.text, &end), c.value) << c.text;
        EXPECT_EQ(std::size_t(end - c.text), c.used) << c.text;
        EXPECT_EQ(platform::ParseDecimalFloat(c.text), float(c.value)) << c.text;
    }
    {
        const platform::ScopedCNumbers c;
        EXPECT_EQ(Format(1.5), "1.5000");
        float v = 0;
        EXPECT_EQ(std::sscanf("2.75", "%f", &v), 1);
        EXPECT_EQ(v, 2.75f);
    }
    // The thread's locale is back once the scope ends.
    EXPECT_EQ(Format(1.5), "1,5000");
    // Written as ParseDecimal reads it, also past any buffer a caller might have chosen.
    EXPECT_EQ(platform::FormatDecimal("%.2f|%s|%ld|%6.1f", 12.5, "x", 7L, -0.25),
              "12.50|x|7|  -0.2");
    // %f of 1e300 prints 301 integer digits, the dot and six decimals, 308 characters in all, and
    // that text reads back to the same double.
    const std::string huge = platform::FormatDecimal("%f", 1e300);
    EXPECT_EQ(huge.size(), 308u);
    EXPECT_EQ(platform::ParseDecimal(huge.c_str()), 1e300);
    EXPECT_EQ(Format(1.5), "1,5000");
}
