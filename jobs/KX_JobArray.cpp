/*
 * KX_JobArray keeps an ordered list of job pointers without deleting any job. Writing sends each
 * distinct non-null job once; reading builds the whole list first and only then replaces the
 * content. Editing methods keep indices in range by clamping or ignoring bad input, and the
 * per-job passes go through ForEachJob, which skips empty places.
 */
#include "jobs/KX_JobArray.h"

#include "jobs/KX_Job.h"
#include "platform/ObjectArray.h"

#include <algorithm>

IMPLEMENT_SERIAL(KX_JobArray, platform::CObject, 0)

namespace {

// The array may hold null places; every per-job pass skips them.
template <class F> void ForEachJob(const std::vector<KX_Job*>& jobs, F f) {
    for (KX_Job* job : jobs) {
        if (job != nullptr) {
            f(*job);
        }
    }
}

} // namespace

void KX_JobArray::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        // The reader takes each element as a new job with one owner: an empty place or a second
        // mention of a job would make the plate unreadable. Each job goes out once, at its first
        // place.
        std::vector<const KX_Job*> distinct;
        // distinct keeps first-seen order, so the written order follows the array minus repeats
        // and null places.
        distinct.reserve(m_jobs.size());
        for (const KX_Job* job : m_jobs) {
            if (job != nullptr &&
                std::find(distinct.begin(), distinct.end(), job) == distinct.end()) {
                distinct.push_back(job);
            }
        }
        platform::WriteObjectArray(ar, distinct);
        return;
    }
    // Whole or nothing: a damaged array deletes what it read and leaves this one unchanged.
    std::vector<std::unique_ptr<KX_Job>> jobs = platform::ReadObjectArray<KX_Job>(ar);
    // The old pointers are dropped, not deleted.
    m_jobs.clear();
    for (std::unique_ptr<KX_Job>& job : jobs) {
        // Releasing hands each job from the unique_ptr to whoever owns this array's content.
        m_jobs.push_back(job.release());
    }
}

void KX_JobArray::CopyFrom(const KX_JobArray& other) {
    if (&other != this) {
        // Vector assignment replaces the content; both arrays then share the same jobs.
        m_jobs = other.m_jobs;
    }
}

int KX_JobArray::Add(KX_Job* job) {
    m_jobs.push_back(job);
    // The index of the new last place.
    return GetSize() - 1;
}

void KX_JobArray::InsertAt(int i, KX_Job* job, int count) {
    // The index is clamped to 0..size, so 99 in an array of 3 appends; a negative count inserts
    // nothing.
    i = std::clamp(i, 0, GetSize());
    m_jobs.insert(m_jobs.begin() + i, static_cast<size_t>(std::max(count, 0)), job);
}

void KX_JobArray::RemoveAt(int i, int count) {
    if (i < 0 || i >= GetSize() || count < 1) {
        return;
    }
    // The count is trimmed to the end. Example: size 4, i = 2, count 5 removes places 2 and 3.
    count = std::min(count, GetSize() - i);
    m_jobs.erase(m_jobs.begin() + i, m_jobs.begin() + i + count);
}

void KX_JobArray::InsertSorted(KX_Job* job) {
    KX_JobRect t;
    // The job must not be null: its rectangle is read before the loop.
    job->GetRect(t);
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs[i] == nullptr) {
            continue;
        }
        KX_JobRect j;
        m_jobs[i]->GetRect(j);
        // The strict comparison puts a job with an equal place after those already there.
        if (t.top < j.top || (t.top == j.top && t.left < j.left)) {
            m_jobs.insert(m_jobs.begin() + static_cast<int64_t>(i), job);
            return;
        }
    }
    m_jobs.push_back(job);
}

bool KX_JobArray::RemoveJob(KX_Job* job) {
    auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
    // Only the first place holding the job is removed; a null job returns false even when a null
    // place exists.
    if (it == m_jobs.end() || job == nullptr) {
        return false;
    }
    job->SetSelected(false);
    m_jobs.erase(it);
    return true;
}

bool KX_JobArray::Contains(const KX_Job* job) const {
    return std::find(m_jobs.begin(), m_jobs.end(), job) != m_jobs.end();
}

void KX_JobArray::RemoveJobsOf(const KX_JobArray& jobs) {
    // Removes every place holding such a job, repeats included.
    std::erase_if(m_jobs, [&jobs](const KX_Job* job) { return jobs.Contains(job); });
}

void KX_JobArray::MarkAllMissing() {
    ForEachJob(m_jobs, [&](KX_Job& job) { job.MarkMissing(); });
}

void KX_JobArray::RasterizeAll(int direction) {
    ForEachJob(m_jobs, [&](KX_Job& job) {
        if (job.IsActive() && !job.IsRasterised() && !job.IsRasterDone()) {
            job.Rasterize(direction);
        }
    });
}

void KX_JobArray::SelectPassAll(int pass) {
    ForEachJob(m_jobs, [&](KX_Job& job) { job.SelectPass(pass); });
}

void KX_JobArray::BuildColorTablesAll() {
    ForEachJob(m_jobs, [&](KX_Job& job) { job.BuildColorTables(); });
}

void KX_JobArray::FreeRasterAll() {
    ForEachJob(m_jobs, [&](KX_Job& job) { job.FreeRaster(); });
}

void KX_JobArray::ClearProcessedAll() {
    ForEachJob(m_jobs, [&](KX_Job& job) { job.SetProcessed(false); });
}

void KX_JobArray::GetBoundingRect(KX_JobRect& rect) const {
    // The first job's rectangle seeds the union; later ones only widen it.
    bool first = true;
    ForEachJob(m_jobs, [&](const KX_Job& job) {
        KX_JobRect r;
        job.GetRect(r);
        if (first) {
            rect = r;
            first = false;
        } else {
            rect.left = std::min(rect.left, r.left);
            rect.top = std::min(rect.top, r.top);
            rect.right = std::max(rect.right, r.right);
            rect.bottom = std::max(rect.bottom, r.bottom);
        }
    });
}

void KX_JobArray::UpdateAll() {
    ForEachJob(m_jobs, [&](KX_Job& job) { job.ClearProgressRects(); });
}

void KX_JobArray::SetCutRectAll(int32_t x, int32_t y, int direction, KX_JobRect& rect) {
    // rect ends up as the last non-null job's done rectangle.
    ForEachJob(m_jobs, [&](KX_Job& job) { job.SetProgressCut(x, y, direction, rect); });
}

void KX_JobArray::SetSplitAll(int32_t position, int direction) {
    ForEachJob(m_jobs, [&](KX_Job& job) { job.SetProgressSplit(position, direction); });
}

void KX_JobArray::LogAll(const std::function<void(KX_Job*)>& addPendingLogJob) {
    // An empty function hands out nothing.
    if (addPendingLogJob) {
        ForEachJob(m_jobs, [&](KX_Job& job) { addPendingLogJob(&job); });
    }
}
