#pragma once

#include <cstdint>
#include <string>

class KX_JobLog;

// Opens the main frame's job log with the password of the settings. False on failure, with a
// sentence for the user in `failure` that names the file and the reason (never the password);
// nothing stays open then.
bool KX_OpenJobLog(KX_JobLog& log, const std::string& path, const std::string& password,
                   std::string& failure);

// The sentence for the user when the records of a run could not be written to the disk (the
// store's status): it names the file and the reason, and that the records are tried again.
std::string KX_JobLogWriteFailure(int16_t status);

// Passwords the record store accepts.
inline constexpr size_t kJobLogMinPassword = 8;
inline constexpr size_t kJobLogMaxPassword = 31;
