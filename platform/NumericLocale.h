#pragma once

// Every number written to or read from a file or the wire uses the "C" locale, whatever the
// user's locale says. Qt's application object sets the process locale from the environment when
// it is created, so programs call this right after creating it.
namespace platform {

void UseCNumericLocale();

// Calls UseCNumericLocale when it is built: the first member of an application class derived
// from Qt's, so that members built after it that read files read their numbers in "C".
struct CNumericLocaleMember {
    CNumericLocaleMember() { UseCNumericLocale(); }
};

} // namespace platform
