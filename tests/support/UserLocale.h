#pragma once

#include "ScopedLocale.h"
#include "TempDir.h"

#include "platform/NumericLocale.h"

#include <QLocale>
#include <QString>

namespace kxtest {

// A user's locale as the programs run under it: LC_ALL in the environment; the C library's
// locale from it, as Qt's application object sets it, with numbers put back to "C", as every
// program does right after; and Qt's default locale, which every widget made later takes.
// Everything comes back as it was afterwards.
class UserLocale {
public:
    explicit UserLocale(const char* name) : m_env("LC_ALL", name), m_c(name), m_qt(QLocale()) {
        m_decimalComma = m_c.WritesDecimalComma();
        platform::UseCNumericLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~UserLocale() { QLocale::setDefault(m_qt); }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

    // The locale is in force for the C library and for Qt, and writes a decimal comma.
    bool WritesDecimalComma() const {
        return m_decimalComma && QLocale().decimalPoint() == QStringLiteral(",");
    }

private:
    ScopedEnv m_env;
    ScopedLocale m_c;
    QLocale m_qt;
    bool m_decimalComma = false;
};

// The two locales every number field is tried under: "C", and a German user's, whose keypad
// types a decimal comma.
struct NamedLocale {
    const char* name; // for test names
    const char* locale;
    bool decimalComma;
};
inline constexpr NamedLocale kCLocale{"C", "C.UTF-8", false};
inline constexpr NamedLocale kGermanLocale{"German", "de_DE.UTF-8", true};

} // namespace kxtest
