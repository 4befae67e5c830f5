#include "shellcore/KX_JobLogOpen.h"

#include "components/store/Qardo.h"
#include "shellcore/KX_JobLog.h"

namespace {

std::string Reason(int16_t status) {
    switch (status) {
    case QARDO_E_PASSWORD:
        return "its password does not match the job-log password of the settings.";
    case QARDO_E_CHECKSUM:
    case QARDO_E_NOT_VOLUME:
    case QARDO_E_NAME:
    case QARDO_E_VERSION:
        return "the file is damaged or is no job log (status " + std::to_string(status) + ").";
    case QARDO_E_READ_ONLY:
        return "the file cannot be written.";
    case QARDO_E_MEMORY:
        return "there is not enough memory.";
    default:
        return "the record store reports status " + std::to_string(status) + ".";
    }
}

} // namespace

bool KX_OpenJobLog(KX_JobLog& log, const std::string& path, const std::string& password,
                   std::string& failure) {
    std::string head = "The job log " + path + " cannot be opened: ";
    if (password.size() < kJobLogMinPassword || password.size() > kJobLogMaxPassword) {
        failure = head + "the job-log password of the settings must have 8 to 31 characters.";
        return false;
    }
    int16_t status = log.Open(path, password);
    if (status == QARDO_OK)
        return true;
    // The store says itself why a volume did not open (missing folder, in use, no regular file).
    std::string volume = QardoGetVolumeOpenFailure();
    failure = status == QARDO_E_IO && !volume.empty() ? volume : head + Reason(status);
    return false;
}

std::string KX_JobLogWriteFailure(int16_t status) {
    return std::string("The job log ") + kx_joblog::kVolumeName +
           " cannot be written: " + Reason(status) +
           "\nThe records of the run are kept and written again after the next run.";
}
