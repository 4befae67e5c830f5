/*
 * Opens the job log in stages (store, volume, a zeroed state buffer, database, table) and sets a
 * flag as each stage succeeds, so Close undoes exactly the stages reached, in reverse. Open first
 * closes any earlier log. Every failure builds a sentence naming the file and then calls Close, so
 * a failed Open leaves the object as it was after construction.
 */
#include "shell/KX_JobLog.h"

#include "components/store/Qardo.h"

#include <new>

namespace {

// Completes the sentence after "cannot be opened: ", grouping statuses by what the user can do
// about them; any other status is reported by its number.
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
    case QARDO_READ_ONLY_OPEN:
        return "the file cannot be written.";
    case QARDO_E_MEMORY:
        return "there is not enough memory.";
    default:
        return "the record store reports status " + std::to_string(status) + ".";
    }
}

} // namespace

KX_JobLog::~KX_JobLog() {
    Close();
}

bool KX_JobLog::Open(const std::string& path, const std::string& password, std::string& failure) {
    Close();
    std::string head = "The job log " + path + " cannot be opened: ";
    // Checked before the store is started, so nothing has to be closed yet.
    if (password.size() < kMinPassword || password.size() > kMaxPassword) {
        failure = head + "the job-log password of the settings must have 8 to 31 characters.";
        return false;
    }
    int16_t status = QardoInit();
    if (status != 0) {
        failure = head + Reason(status);
        return false;
    }
    // Set as soon as QardoInit succeeds, so Close calls QardoExit even when the volume then fails.
    m_storeStarted = true;
    status = QardoOpenVolume(path.c_str(), &m_volume);
    if (status != 0) {
        std::string why = QardoGetVolumeOpenFailure();
        // The store's own message, when it gives one, replaces the whole sentence, without the
        // head.
        failure = why.empty() ? head + Reason(status) : why;
        Close();
        return false;
    }
    m_volumeOpen = true;
    // Value-initialised, so the buffer starts zeroed; nothrow turns a failed allocation into the
    // memory reason instead of an exception.
    m_state.reset(new (std::nothrow) unsigned char[kStateSize]());
    if (!m_state) {
        failure = head + Reason(QARDO_E_MEMORY);
        Close();
        return false;
    }
    status =
        QardoOpenDatabase(m_volume, kDatabase, password.c_str(), 0, kCacheBlocks, m_state.get());
    // Also true after a read-only open, so Close still closes that database even though Open
    // fails.
    m_databaseOpen = status == 0 || status == QARDO_READ_ONLY_OPEN;
    if (status != 0) {
        // A log that opens only for reading could not take the records of the next run.
        failure = head + Reason(status);
        Close();
        return false;
    }
    // Table 0 is tried first; only when that fails is kTable created, which also fills
    // m_tableNumber.
    m_table = QardoOpenTable(0, m_state.get());
    if (!m_table)
        m_table = QardoCreateTable(kTable, &m_tableNumber, m_state.get());
    if (!m_table) {
        // The table calls return only a pointer, so the status comes from the state.
        failure = head + Reason(QardoGetLastError(m_state.get()));
        Close();
        return false;
    }
    return true;
}

// Every step is guarded by its flag, so a second Close, or one on a log never opened, does
// nothing. The state buffer is freed only after the database is closed, because the database calls
// work on it.
void KX_JobLog::Close() {
    if (m_table)
        QardoCloseTable(m_table, m_state.get());
    m_table = nullptr;
    if (m_databaseOpen)
        QardoCloseDatabase(m_state.get());
    m_databaseOpen = false;
    if (m_volumeOpen)
        QardoCloseVolume(m_volume);
    m_volumeOpen = false;
    m_state.reset();
    if (m_storeStarted)
        QardoExit();
    m_storeStarted = false;
    m_tableNumber = 0;
}
