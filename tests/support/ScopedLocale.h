#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace kxtest {

// The whole process in the named locale while it lives, the locale before restored after.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : m_old(std::setlocale(LC_ALL, nullptr)) {
        m_set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // The locale is in force and writes a decimal comma, as a German user's does.
    bool WritesDecimalComma() const {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return m_set && std::string(text) == "1,5";
    }

private:
    std::string m_old;
    bool m_set = false;
};

// A test's fixture part: the process in de_DE.UTF-8, whose numbers have a decimal comma.
#define KXTEST_GERMAN_NUMBERS(guard)                                                               \
    kxtest::ScopedLocale guard("de_DE.UTF-8");                                                     \
    ASSERT_TRUE(guard.WritesDecimalComma()) << "the de_DE.UTF-8 locale is not installed"

} // namespace kxtest
