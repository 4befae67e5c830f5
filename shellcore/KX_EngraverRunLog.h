#pragma once

#include "foundation/QLDateTime.h"
#include "shellcore/KX_JobLog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KX_Job;
class KX_JobLogInfo;

// The job-log bookkeeping of one engraver run: the jobs sent wait here until the engraver has
// finished the run, with the run's local start time and its working time (pauses left out);
// then one record per job goes to the job log. The log is the caller's and may be closed: the
// job log never stops the work it records.
//
// Records are kept here until a commit has them on the disk. After a failure the log is taken
// back to its last commit and opened again (it may hold part of a record, and the store takes
// nothing more after a failed sync), and the next run writes the kept records before its own.
class KX_EngraverRunLog {
public:
    KX_EngraverRunLog();
    ~KX_EngraverRunLog();
    KX_EngraverRunLog(const KX_EngraverRunLog&) = delete;
    KX_EngraverRunLog& operator=(const KX_EngraverRunLog&) = delete;

    // The job log the records go to (not owned; may be closed; null: none).
    void SetJobLog(KX_JobLog* log) { m_log = log; }
    KX_JobLog* GetJobLog() const { return m_log; }
    // The run's local start time; tests set their own.
    void SetLocalTimeSource(QLDateTime (*now)()) { m_localNow = now; }

    // A run starts now: its start time is taken and its working time begins at zero.
    void Begin();
    // The working time up to now is added (a pause begins, or the run's end is logged).
    void AddStretch();
    // The working time counts again from now (a pause ends).
    void Restart();

    void AddJob(const KX_Job& job);
    // A job of a stopped run that the engraver burnt only in part (`share`, 0 to 1): it gets no
    // record, but that part of its area took part of the run's time, so the records' shares of
    // the time are taken over it too.
    void AddPartlyBurnt(const KX_Job& job, double share);
    // The run was stopped before its end: its jobs wait no longer, none is logged.
    void DropJobs();
    // The run has ended: one record per waiting job joins the kept records, and all of them are
    // written and committed (SaveKept). The number that reached the disk.
    int WriteRecords();
    // Writes and commits the kept records: the number that reached the disk. When they do not
    // all reach it, none counts, they stay kept and GetFailure says why.
    int SaveKept();
    // Why the last WriteRecords or SaveKept left records kept, in words for the user without a
    // closing full stop; "" when none are.
    const std::string& GetFailure() const { return m_failure; }
    size_t GetKeptCount() const { return m_kept.size(); }

    size_t GetPendingCount() const { return m_pending.size(); }
    uint64_t GetRunDurationMs() const { return m_runMs; }
    const QLDateTime& GetRunStart() const { return m_runStart; }

private:
    KX_JobLog* m_log = nullptr;
    QLDateTime m_runStart;
    uint64_t m_stretchStart = 0;
    uint64_t m_runMs = 0;
    std::vector<std::unique_ptr<KX_JobLogInfo>> m_pending;
    // Square millimetres the run burnt of jobs it does not record.
    double m_partlyBurntArea = 0;
    // Records not known to be on the disk, oldest first.
    std::vector<kx_joblog::Record> m_kept;
    // The log's record count at its last commit that this run log knows of.
    std::optional<uint32_t> m_committed;
    std::string m_failure;
    QLDateTime (*m_localNow)() = &QLDateTime::GetCurrent;
};
