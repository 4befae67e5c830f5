#include "shellcore/KX_EngraverRunLog.h"

#include "jobs/KX_Job.h"
#include "jobs/KX_JobLogInfo.h"
#include "platform/MonotonicClock.h"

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

int KX_EngraverRunLog::WriteRecords() {
    std::vector<const KX_JobLogInfo*> jobs;
    jobs.reserve(m_pending.size());
    for (const auto& entry : m_pending)
        jobs.push_back(entry.get());
    QLTimeSpan duration;
    duration.Normalize(0, 0, 0, int64_t(m_runMs / 1000), 0);
    int written = KX_JobLog::WriteRun(m_log, jobs, duration, m_runStart);
    // The records reach the disk now: a crash or power loss later keeps them. Records of an
    // earlier run that did not reach it stay in the store's cache and go with them.
    m_flushStatus = 0;
    if (written > 0 || m_flushOwed) {
        m_flushStatus = KX_JobLog::Flush(m_log);
        m_flushOwed = m_flushStatus != 0;
    }
    while (!m_pending.empty())
        m_pending.pop_back();
    return written;
}
