/*
 * Turns record-store status codes into sentences for the user about the job log: when it is opened
 * with the settings' password, opened again, written or closed. For an I/O status, the store's own
 * text about the failure is used when it has one, and a fixed sentence otherwise. KX_OpenJobLog
 * checks the password length before the store is asked at all.
 */
#include "shellcore/KX_JobLogOpen.h"

#include "components/store/Qardo.h"
#include "shellcore/KX_JobLog.h"

// Four status codes that mean an unreadable or foreign file share one sentence, which shows the
// number so they can still be told apart. Any code not listed falls to default with its number.
std::string KX_JobLogFailureReason(int16_t status) {
    switch (status) {
    case QARDO_E_PASSWORD:
        return "its password does not match the job-log password of the settings";
    case QARDO_E_CHECKSUM:
    case QARDO_E_NOT_VOLUME:
    case QARDO_E_NAME:
    case QARDO_E_VERSION:
        return "the file is damaged or is no job log (status " + std::to_string(status) + ")";
    case QARDO_E_READ_ONLY:
        return "the file cannot be written";
    case QARDO_E_MEMORY:
        return "there is not enough memory";
    // An empty text from the store gives the fixed sentence instead.
    case QARDO_E_IO: {
        // The store keeps the system's own words for a write or sync that failed.
        const std::string failure = QardoGetFileFailure();
        return failure.empty() ? "the disk did not take what was written" : failure;
    }
    default:
        return "the record store reports status " + std::to_string(status);
    }
}

namespace {

// "the record ... is" or "the <n> records ... are", with `what` between.
std::string TheRecords(size_t n, const std::string& what) {
    return n == 1 ? "the record " + what + " is"
                  : "the " + std::to_string(n) + " records " + what + " are";
}

} // namespace

bool KX_OpenJobLog(KX_JobLog& log, const std::string& path, const std::string& password,
                   std::string& failure) {
    std::string head = "The job log " + path + " cannot be opened: ";
    // A 7-character password fails here and the store is never called; the limits are the
    // inclusive range 8 to 31.
    if (password.size() < kJobLogMinPassword || password.size() > kJobLogMaxPassword) {
        failure = head + "the job-log password of the settings must have 8 to 31 characters.";
        return false;
    }
    int16_t status = log.Open(path, password);
    if (status == QARDO_OK)
        return true;
    // The store says itself why a volume did not open (missing folder, in use, no regular file).
    std::string volume = QardoGetVolumeOpenFailure();
    // Only an I/O status with a non-empty volume text replaces the whole sentence, and then
    // without the head naming the path; every other case is head, reason and a full stop.
    failure = status == QARDO_E_IO && !volume.empty() ? volume
                                                      : head + KX_JobLogFailureReason(status) + ".";
    return false;
}

std::string KX_JobLogReopenFailure(int16_t status) {
    std::string volume = QardoGetVolumeOpenFailure();
    if (status != QARDO_E_IO || volume.empty())
        return "it could not be opened again: " + KX_JobLogFailureReason(status);
    // The store's text goes inside parentheses here, so its own closing full stop is dropped.
    if (volume.back() == '.')
        volume.pop_back();
    return "it could not be opened again (" + volume + ")";
}

std::string KX_JobLogWriteFailure(const std::string& reason, size_t kept) {
    return std::string("The job log ") + kx_joblog::kVolumeName + " cannot be written: " + reason +
           ".\nIt holds what it held before; " + TheRecords(kept, "not saved yet") +
           " kept and written again after the next run.";
}

std::string KX_JobLogCloseFailure(const std::string& reason, size_t lost) {
    std::string text = std::string("The job log ") + kx_joblog::kVolumeName +
                       " cannot be written: " + reason +
                       ".\nIt opens again as it was at its last save";
    // With lost 0 the text ends after "last save."; with lost 3 it continues "; the 3 records not
    // saved are lost.".
    return lost ? text + "; " + TheRecords(lost, "not saved") + " lost." : text + ".";
}
