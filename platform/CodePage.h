#pragma once

#include <QString>

#include <string>
#include <string_view>

// The one place where the system's byte strings meet Qt's Unicode strings. Byte strings are in
// the current code page: Windows-1252 unless a language file names another.
namespace platform {

// Sets the code page by its iconv name ("WINDOWS-1252", "SHIFT_JIS", "CP1250", ...). Returns
// false and keeps the current one when iconv does not know the name.
bool SetCodePage(const std::string& name);
std::string CurrentCodePage();

// The code page that a language file's character-set number ([INI_INTERN] CHARSET) stands for
// on screen, and setting it (Windows-1252 where iconv lacks it). Each copy of the platform layer
// (the manager's, the material library's) has its own current code page: both set it from the
// language file in use.
const char* CodePageOfCharset(int charset);
void SetCodePageOfCharset(int charset);

// Bytes of the current code page to a widget string; CR LF becomes LF.
QString ToQString(std::string_view bytes);
// A widget string to bytes of the current code page; LF becomes CR LF. Characters the code page
// cannot hold become '?'.
std::string FromQString(const QString& text);

// The conversions without the line-end rule, for a named code page. Bytes that are not valid
// in the source become U+FFFD (to UTF-8) or '?' (from UTF-8).
std::string ToUtf8(std::string_view bytes, const std::string& codePage);
std::string FromUtf8(std::string_view utf8, const std::string& codePage);

} // namespace platform
