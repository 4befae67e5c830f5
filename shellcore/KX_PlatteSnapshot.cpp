#include "shellcore/KX_PlatteSnapshot.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"

namespace {

KX_PlatteSnapshot::PlateWriter& Writer() {
    static KX_PlatteSnapshot::PlateWriter writer;
    return writer;
}

} // namespace

std::vector<std::string> KX_PlatteSnapshot::GetJobDataFiles() const {
    std::vector<std::string> files;
    const KX_JobArray& jobs = m_doc.GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i)
        if (const KX_Job* job = jobs.GetAt(i))
            files.push_back(job->GetDataFileName());
    return files;
}

bool KX_PlatteSnapshot::WritePlateCopy(const std::string& path) const {
    return Writer() ? Writer()(m_doc, path) : false;
}

KX_PlatteSnapshot::PlateWriter KX_PlatteSnapshot::SetPlateWriter(PlateWriter writer) {
    PlateWriter before = std::move(Writer());
    Writer() = std::move(writer);
    return before;
}

KX_PlatteSnapshot::PlateWriter KX_PlatteSnapshot::InstallPlateFileWriter() {
    return SetPlateWriter(
        [](const CPlatteDoc& doc, const std::string& path) { return doc.WritePlateCopy(path); });
}
