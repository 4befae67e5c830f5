#pragma once

#include <cstdint>
#include <string>

class KX_JobLog;

// Opens the main frame's job log with the password of the settings. False on failure, with a
// sentence for the user in `failure` that names the file and the reason (never the password);
// nothing stays open then.
bool KX_OpenJobLog(KX_JobLog& log, const std::string& path, const std::string& password,
                   std::string& failure);

// Why the job log did not take what was written (the store's status), in words for the user
// without a closing full stop: for a failed write or sync the system's own words.
std::string KX_JobLogFailureReason(int16_t status);
// The same for a log that could not be opened again (the status of the open).
std::string KX_JobLogReopenFailure(int16_t status);
// The box when records of a run did not reach the disk: it names the file and the reason, and
// that the log holds what it held before while the `kept` records wait for the next run.
std::string KX_JobLogWriteFailure(const std::string& reason, size_t kept);
// The box when the log closes without keeping everything: the reason, and the `lost` records.
std::string KX_JobLogCloseFailure(const std::string& reason, size_t lost);

// Passwords the record store accepts.
inline constexpr size_t kJobLogMinPassword = 8;
inline constexpr size_t kJobLogMaxPassword = 31;
