#pragma once

#include <string>

// The error log "ZIVO.log" in the program directory, the one place that writes it: each entry is
// one line of a time stamp, a tab and the text, ended by CR LF. The file is opened for appending
// (created when missing) for every entry and closed again; a log that cannot be opened is skipped
// without notice, since the report that goes with the entry is shown all the same.
namespace KX_ErrorLog {

inline constexpr const char* kFileName = "ZIVO.log";

// The log's path: the program directory and the file name.
std::string Path();
// Appends one entry; line breaks inside the text become blanks, so an entry stays one line.
void Append(const std::string& stamp, const std::string& text);

} // namespace KX_ErrorLog
