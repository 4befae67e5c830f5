/*
 * Wraps the Qardo store for the job log. Open brings up the volume, then the database, then the
 * table; Close and Discard take them down in reverse, and the flags and the state buffer show
 * which layers are live. Reopen rebuilds the log from the saved path and password. The static
 * functions work through a KX_JobLogHandle, so they see the log's current state and table, and
 * they return a status, 0 or false when it is closed. MakeRecord turns one job of a run into the
 * eight text fields, and WriteRun stores one record per job.
 */
#include "shellcore/KX_JobLog.h"

#include "components/store/Qardo.h"
#include "foundation/QLLangIni.h"
#include "jobs/KX_JobLogInfo.h"

#include <cstdio>

using namespace kx_joblog;

KX_JobLog::~KX_JobLog() {
    Close();
}

int16_t KX_JobLog::Open(const std::string& path, const std::string& password) {
    // Anything already open is closed first; the path and password are kept before any step can
    // fail, so Reopen can repeat this Open.
    Close();
    m_path = path;
    m_password = password;
    QardoInit();
    int16_t status = QardoOpenVolume(path.c_str(), &m_volume);
    if (status != QARDO_OK)
        return status;
    m_volumeOpen = true;
    // The database works in this buffer; it lives until Close or Discard resets it.
    m_state = std::make_unique<unsigned char[]>(kStateBytes);
    status =
        QardoOpenDatabase(m_volume, kDatabaseName, password.c_str(), 0, kCacheSlots, m_state.get());
    // Nothing of a failed open is kept.
    if (status != QARDO_OK) {
        Discard();
        // A read-only open is discarded and reported as the error QARDO_E_READ_ONLY.
        return status == QARDO_READ_ONLY_OPEN ? int16_t(QARDO_E_READ_ONLY) : status;
    }
    m_databaseOpen = true;
    QardoTable* table = QardoFindTable(kTableName, m_state.get());
    if (!table)
        table = QardoCreateTable(kTableName, nullptr, m_state.get());
    if (!table) {
        status = QardoGetLastError(m_state.get());
        Discard();
        // The store's last error is passed on when it is negative; otherwise QARDO_E_NOT_VOLUME,
        // so the caller always gets a failure.
        return status < 0 ? status : int16_t(QARDO_E_NOT_VOLUME);
    }
    m_table = table;
    return QARDO_OK;
}

int16_t KX_JobLog::Close() {
    // Takedown runs table, database, volume; a failed table close discards the rest instead of
    // closing it.
    int16_t status = m_table ? QardoCloseTable(m_table, m_state.get()) : int16_t(QARDO_OK);
    m_table = nullptr;
    if (status != QARDO_OK) {
        Discard();
        return status;
    }
    if (m_databaseOpen)
        status = QardoCloseDatabase(m_state.get());
    // The volume's close commits what was written: after a failed flush that would be part of it.
    if (m_volumeOpen) {
        // The volume is closed (committing) only when every earlier step succeeded, and otherwise
        // discarded; the volume's own status is returned only then.
        const int16_t closed =
            status == QARDO_OK ? QardoCloseVolume(m_volume) : QardoDiscardVolume(m_volume);
        if (status == QARDO_OK)
            status = closed;
    }
    // Whatever the status, the object is closed afterwards.
    m_databaseOpen = false;
    m_volumeOpen = false;
    m_state.reset();
    return status;
}

void KX_JobLog::Discard() {
    // Also a database that opened read-only: the store counts it open.
    if (m_state)
        QardoDiscardDatabase(m_state.get());
    if (m_volumeOpen)
        QardoDiscardVolume(m_volume);
    // The table pointer is dropped without QardoCloseTable.
    m_table = nullptr;
    m_databaseOpen = false;
    m_volumeOpen = false;
    m_state.reset();
}

int16_t KX_JobLog::Reopen() {
    // Without an earlier Open there is nothing to repeat. Discard, not Close, drops the
    // uncommitted writes before the log opens again.
    if (m_path.empty())
        return QARDO_E_NO_STATE;
    Discard();
    const std::string path = m_path, password = m_password;
    return Open(path, password);
}

int16_t KX_JobLog::Flush(const KX_JobLogHandle& log) {
    return log.IsOpen() ? QardoFlushDatabase(log.State()) : int16_t(QARDO_E_NO_STATE);
}

uint32_t KX_JobLog::GetRecordCount(const KX_JobLogHandle& log) {
    return log.IsOpen() ? QardoGetRecordCount(log.Table(), log.State()) : 0;
}

bool KX_JobLog::ReadRecord(const KX_JobLogHandle& log, uint32_t index, Record& record) {
    // Cleared first, so a false return or an absent field leaves nullopt.
    record = {};
    if (!log.IsOpen())
        return false;
    QardoRecord* stored = QardoReadRecord(index, log.Table(), log.State());
    if (!stored)
        return false;
    for (int id = 0; id < kFieldCount; ++id) {
        QardoField* field = QardoFindField(stored, uint8_t(id), log.State());
        // Fields of any type other than text are skipped.
        if (!field || QardoGetFieldType(field) != QARDO_FIELD_TEXT)
            continue;
        // Sized from the stored length, since the text is stored without a terminator.
        std::string text(QardoGetFieldSize(field, log.State()), '\0');
        if (QardoGetFieldValue(field, QARDO_FIELD_TEXT, text.data(), log.State()) == QARDO_OK)
            record[size_t(id)] = std::move(text);
        // Each field is released after its read, and the record is closed once all eight have been
        // tried.
        QardoReleaseField(field, 0, log.State());
    }
    QardoCloseRecord(stored, 0, log.Table(), log.State());
    return true;
}

bool KX_JobLog::WriteRecord(const KX_JobLogHandle& log, const Record& record) {
    if (!log.IsOpen())
        return false;
    QardoRecord* stored = QardoNewRecord(log.Table(), nullptr, log.State());
    if (!stored)
        return false;
    for (int id = 0; id < kFieldCount; ++id) {
        const std::optional<std::string>& text = record[size_t(id)];
        if (!text)
            continue;
        // A field the store refuses is skipped; only the record's close decides the result.
        QardoField* field = QardoAddField(stored, QARDO_FIELD_TEXT, uint8_t(id),
                                          uint32_t(text->size()), log.State());
        if (!field)
            continue;
        QardoSetFieldValue(field, QARDO_FIELD_TEXT, text->data(), log.State());
        QardoReleaseField(field, 1, log.State());
    }
    return QardoCloseRecord(stored, 1, log.Table(), log.State()) == QARDO_OK;
}

const char* KX_JobLog::ProcessKey(int32_t process) {
    switch (process) {
    case 0:
        return "S_PROCESS_STAMP";
    case 1:
        return "S_PROCESS_STANDARD";
    case 2:
        return "S_PROCESS_RELIEF";
    case 3:
        return "S_PROCESS_LAYER";
    default:
        return "S_PROCESS_ALL";
    }
}

Record KX_JobLog::MakeRecord(const KX_JobLogInfo& job, int64_t totalArea, int32_t entries,
                             const QLTimeSpan& runDuration, const QLDateTime& runStart) {
    const int64_t runSeconds =
        (int64_t(runDuration.GetDays()) * 24 + runDuration.GetHours()) * 3600 +
        int64_t(runDuration.GetMinutes()) * 60 + runDuration.GetSeconds();
    int64_t share = 0;
    if (totalArea != 0)
        share = int64_t(job.GetArea()) * runSeconds / totalArea;
    else if (entries > 0)
        share = runSeconds / entries;
    if (share < 0)
        share = 0;

    Record record;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(runStart.date.year),
                  int(runStart.date.month), int(runStart.date.day));
    record[kDate] = text;
    std::snprintf(text, sizeof text, "%02d-%02d", int(runStart.time.hour),
                  int(runStart.time.minute));
    record[kTime] = text;
    // Hours wrap at 24: a share of 90000 s is written "01-00-00".
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", int(share / 3600 % 24), int(share / 60 % 60),
                  int(share % 60));
    record[kDuration] = text;
    if (!job.GetName().empty())
        record[kJobName] = job.GetName();
    if (!job.GetNumber().empty())
        record[kJobNumber] = job.GetNumber();
    if (!job.GetFile().empty())
        record[kJobFile] = job.GetFile();
    record[kProcess] = TheLangIni().GetText("STRINGS", ProcessKey(job.GetProcess()), true);
    const float resolution = job.GetResolution();
    // Truncated: a resolution of 0.3 gives 3333; a resolution of zero or below gives "0".
    const long dpi = resolution > 0 ? long(1000.0 / double(resolution)) : 0;
    std::snprintf(text, sizeof text, "%ld", dpi);
    record[kResolution] = text;
    return record;
}

int KX_JobLog::WriteRun(const KX_JobLogHandle& log, const std::vector<const KX_JobLogInfo*>& jobs,
                        const QLTimeSpan& runDuration, const QLDateTime& runStart) {
    int64_t totalArea = 0;
    // The total area is summed over all jobs first, so every share uses the same divisor; each
    // pointer is dereferenced, so none may be null.
    for (const KX_JobLogInfo* job : jobs)
        totalArea += job->GetArea();
    int written = 0;
    // A record that fails is skipped; the count tells the caller how many were stored.
    for (const KX_JobLogInfo* job : jobs)
        if (WriteRecord(log,
                        MakeRecord(*job, totalArea, int32_t(jobs.size()), runDuration, runStart)))
            ++written;
    return written;
}
