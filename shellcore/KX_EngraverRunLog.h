#pragma once

#include "foundation/QLDateTime.h"
#include "shellcore/KX_JobLog.h"

#include <cstdint>
#include <memory>
#include <vector>

class KX_Job;
class KX_JobLogInfo;

// The job-log bookkeeping of one engraver run: the jobs sent wait here until the engraver has
// finished the run, with the run's local start time and its working time (pauses left out);
// then one record per job goes to the job log. The log is the caller's and may be closed: the
// job log never stops the work it records.
class KX_EngraverRunLog {
public:
    KX_EngraverRunLog();
    ~KX_EngraverRunLog();
    KX_EngraverRunLog(const KX_EngraverRunLog&) = delete;
    KX_EngraverRunLog& operator=(const KX_EngraverRunLog&) = delete;

    // The job log the records go to (not owned; may be closed).
    void SetJobLog(const KX_JobLogHandle& log) { m_log = log; }
    // The run's local start time; tests set their own.
    void SetLocalTimeSource(QLDateTime (*now)()) { m_localNow = now; }

    // A run starts now: its start time is taken and its working time begins at zero.
    void Begin();
    // The working time up to now is added (a pause begins, or the run's end is logged).
    void AddStretch();
    // The working time counts again from now (a pause ends).
    void Restart();

    void AddJob(const KX_Job& job);
    // Writes one record per waiting job, flushes the log to the disk, empties the list: the
    // number of records stored. A flush that fails is tried again at the next run's records.
    int WriteRecords();
    // The store's status of the last WriteRecords' flush: 0, or why the records did not reach
    // the disk.
    int16_t GetFlushStatus() const { return m_flushStatus; }

    size_t GetPendingCount() const { return m_pending.size(); }
    uint64_t GetRunDurationMs() const { return m_runMs; }
    const QLDateTime& GetRunStart() const { return m_runStart; }

private:
    KX_JobLogHandle m_log;
    QLDateTime m_runStart;
    uint64_t m_stretchStart = 0;
    uint64_t m_runMs = 0;
    int16_t m_flushStatus = 0;
    bool m_flushOwed = false; // records are in the store's cache that did not reach the disk
    std::vector<std::unique_ptr<KX_JobLogInfo>> m_pending;
    QLDateTime (*m_localNow)() = &QLDateTime::GetCurrent;
};
