#include "shellcore/KX_EngraverRunLog.h"

#include "components/store/Qardo.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLogInfo.h"
#include "platform/MonotonicClock.h"
#include "shellcore/KX_JobLogOpen.h"

#include <algorithm>

KX_EngraverRunLog::KX_EngraverRunLog() = default;

KX_EngraverRunLog::~KX_EngraverRunLog() = default;

void KX_EngraverRunLog::Begin() {
    m_runStart = m_localNow();
    m_stretchStart = platform::MonotonicMs();
    m_runMs = 0;
}

void KX_EngraverRunLog::AddStretch() {
    const uint64_t now = platform::MonotonicMs();
    if (now > m_stretchStart)
        m_runMs += now - m_stretchStart;
    m_stretchStart = now;
}

void KX_EngraverRunLog::Restart() {
    m_stretchStart = platform::MonotonicMs();
}

void KX_EngraverRunLog::AddJob(const KX_Job& job) {
    m_pending.push_back(std::make_unique<KX_JobLogInfo>(job));
}

void KX_EngraverRunLog::AddPartlyBurnt(const KX_Job& job, double share) {
    if (share > 0)
        m_partlyBurntArea += double(KX_JobLogInfo(job).GetArea()) * std::min(share, 1.0);
}

void KX_EngraverRunLog::DropJobs() {
    m_pending.clear();
    m_partlyBurntArea = 0;
}

int KX_EngraverRunLog::WriteRecords() {
    int64_t totalArea = int64_t(m_partlyBurntArea);
    m_partlyBurntArea = 0;
    for (const auto& entry : m_pending)
        totalArea += entry->GetArea();
    QLTimeSpan duration;
    duration.Normalize(0, 0, 0, int64_t(m_runMs / 1000), 0);
    for (const auto& entry : m_pending)
        m_kept.push_back(KX_JobLog::MakeRecord(*entry, totalArea, int32_t(m_pending.size()),
                                               duration, m_runStart));
    m_pending.clear();
    return SaveKept();
}

int KX_EngraverRunLog::SaveKept() {
    m_failure.clear();
    if (m_kept.empty())
        return 0;
    if (!m_log) { // no job log to keep them in
        m_kept.clear();
        return 0;
    }
    QardoClearFileFailure();
    // A log that could not be opened again after a failure is opened now.
    if (!m_log->IsOpen()) {
        if (const int16_t status = m_log->Reopen()) {
            m_failure = KX_JobLogReopenFailure(status);
            return 0;
        }
    }
    const KX_JobLogHandle log = m_log->GetHandle();
    const uint32_t count = KX_JobLog::GetRecordCount(log);
    // Records of a commit that was told failed but is whole on the disk are not written twice.
    if (m_committed && count > *m_committed)
        m_kept.erase(m_kept.begin(),
                     m_kept.begin() + std::min<size_t>(count - *m_committed, m_kept.size()));
    m_committed = count;
    if (m_kept.empty())
        return 0;
    // The records reach the disk now: a crash or power loss later keeps them.
    int16_t status = QARDO_OK;
    for (const kx_joblog::Record& record : m_kept)
        if (!KX_JobLog::WriteRecord(log, record)) {
            status = QARDO_E_IO;
            break;
        }
    if (status == QARDO_OK)
        status = KX_JobLog::Flush(log);
    if (status == QARDO_OK) {
        const int written = int(m_kept.size());
        m_committed = count + uint32_t(written);
        m_kept.clear();
        return written;
    }
    m_failure = KX_JobLogFailureReason(status);
    // What the store holds beyond its last commit goes; the next run writes the kept records
    // again (and opens the log, should it not open now).
    m_log->Reopen();
    return 0;
}
