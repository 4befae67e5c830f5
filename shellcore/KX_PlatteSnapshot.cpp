/*
 * Adapts a plate document to KX_SnapshotPlate: it lists the data file names of its non-null jobs
 * and passes plate-copy writes to the document.
 */
#include "shellcore/KX_PlatteSnapshot.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"

std::vector<std::string> KX_PlatteSnapshot::GetJobDataFiles() const {
    std::vector<std::string> files;
    const KX_JobArray& jobs = m_doc.GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i)
        if (const KX_Job* job = jobs.GetAt(i))
            files.push_back(job->GetDataFileName());
    return files;
}

bool KX_PlatteSnapshot::WritePlateCopy(const std::string& path) const {
    return m_doc.WritePlateCopy(path);
}
