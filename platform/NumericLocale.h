#pragma once

// Every number written to or read from a file or the wire uses the "C" locale, whatever the
// user's locale says. Qt's application object sets the process locale from the environment when
// it is created, so programs call this right after creating it.
namespace platform {

void UseCNumericLocale();

} // namespace platform
