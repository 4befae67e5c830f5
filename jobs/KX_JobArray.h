#pragma once

#include "jobs/KX_JobGeometry.h"
#include "platform/Object.h"

#include <cstdint>
#include <functional>
#include <vector>

class KX_Job;

// The ordered list of jobs of the job queue or of a plate. It holds pointers and deletes no
// job: the owner deletes the jobs it removes. Indices run from 0.
class KX_JobArray : public platform::CObject {
    DECLARE_SERIAL(KX_JobArray)

public:
    KX_JobArray() = default;
    ~KX_JobArray() override = default;
    KX_JobArray(const KX_JobArray&) = delete;
    KX_JobArray& operator=(const KX_JobArray&) = delete;

    // The count, then each job with its class record. Writing skips empty places and writes a
    // job held at several places once, at its first. Reading accepts only new, distinct jobs
    // and replaces the array's content; the reader then owns the jobs read.
    void Serialize(platform::CArchive& ar) override;
    // Empties the array, then adds every job of the other one (the jobs are shared).
    virtual void CopyFrom(const KX_JobArray& other);

    int GetSize() const { return static_cast<int>(m_jobs.size()); }
    KX_Job* GetAt(int i) const { return m_jobs[static_cast<size_t>(i)]; }
    int Add(KX_Job* job);
    void InsertAt(int i, KX_Job* job, int count = 1);
    void RemoveAt(int i, int count = 1);
    void RemoveAll() { m_jobs.clear(); }
    // Inserted before the first job lower on the plate (top, then left); equal places keep
    // the order of insertion.
    void InsertSorted(KX_Job* job);
    // Clears the job's selection and takes it out of the array; false when it is not in it.
    bool RemoveJob(KX_Job* job);
    bool Contains(const KX_Job* job) const;
    // Takes every job of `jobs` out of the array, leaving the jobs as they are.
    void RemoveJobsOf(const KX_JobArray& jobs);

    void MarkAllMissing();
    // Rasterize on every active job that is neither rasterised nor done with its raster.
    void RasterizeAll(int direction);
    void SelectPassAll(int pass);
    void BuildColorTablesAll();
    void FreeRasterAll();
    void ClearProcessedAll();
    // The union of the jobs' rectangles; an empty array leaves the rectangle as it is.
    void GetBoundingRect(KX_JobRect& rect) const;
    void UpdateAll();
    void SetCutRectAll(int32_t x, int32_t y, int direction, KX_JobRect& rect);
    void SetSplitAll(int32_t position, int direction);
    // Hands every job to the pending job log.
    void LogAll(const std::function<void(KX_Job*)>& addPendingLogJob);

private:
    std::vector<KX_Job*> m_jobs;
};
