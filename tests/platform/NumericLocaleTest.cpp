#include "platform/NumericLocale.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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
        ASSERT_EQ(Format(1.5), "1,5000") << "the de_DE.UTF-8 locale is not installed";
        platform::UseCNumericLocale();
        EXPECT_EQ(Format(1.5), "1.5000");
        EXPECT_EQ(std::strtod("2.25", nullptr), 2.25);
        EXPECT_EQ(std::atof("-0.5"), -0.5);
    }
    std::setlocale(LC_ALL, "C");
}
