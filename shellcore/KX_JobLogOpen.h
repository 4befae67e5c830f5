#pragma once

#include <string>

class KX_JobLog;

// Opens the main frame's job log with the password of the settings. False on failure, with a
// sentence for the user in `failure` that names the file and the reason (never the password);
// nothing stays open then.
bool KX_OpenJobLog(KX_JobLog& log, const std::string& path, const std::string& password,
                   std::string& failure);

// Passwords the record store accepts.
inline constexpr size_t kJobLogMinPassword = 8;
inline constexpr size_t kJobLogMaxPassword = 31;
