/*
 * Moves, copies and deletes job data files between the environment's spool, work and archive
 * folders, joining folder and name by plain concatenation. Moves go through MoveFileNoReplace, so
 * an existing target is kept. Only MoveToWork and MoveToSpool return the move's result, and only
 * CopyFile throws. MakeCopyName picks a name that is new among the jobs and in one folder.
 */
#include "jobs/KX_PlateJobFiles.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobArray.h"
#include "jobs/KX_JobEnvironment.h"
#include "platform/FileMove.h"
#include "platform/KX_ResultCodes.h"
#include "platform/MonotonicClock.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

const KX_JobEnvironment& Env() {
    return KX_JobEnvironment::Current();
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool MoveBetween(const std::string& from, const std::string& to, const std::string& name) {
    // With equal folders this returns true without touching the file.
    return from == to || platform::MoveFileNoReplace(from + name, to + name);
}

} // namespace

bool KX_PlateJobFiles::MoveToWork(const std::string& name) {
    return MoveBetween(Env().GetSpoolPath(), Env().GetWorkPath(), name);
}

bool KX_PlateJobFiles::MoveToSpool(const std::string& name) {
    return MoveBetween(Env().GetWorkPath(), Env().GetSpoolPath(), name);
}

void KX_PlateJobFiles::FetchFromArchive(const std::string& name) {
    // The move's result is ignored, so a missing or already present file changes nothing here.
    platform::MoveFileNoReplace(Env().GetArchivePath() + name, Env().GetWorkPath() + name);
}

void KX_PlateJobFiles::ReturnToArchive(const std::string& name) {
    platform::MoveFileNoReplace(Env().GetWorkPath() + name, Env().GetArchivePath() + name);
}

void KX_PlateJobFiles::ArchiveKeptFiles(const KX_JobArray& jobs) {
    const std::string archive = Env().GetArchivePath();
    const std::string work = Env().GetWorkPath();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        const KX_Job* job = jobs.GetAt(i);
        const std::string& name = job->GetDataFileName();
        // Only kept jobs whose data file name passes KX_IsBareFileName are moved.
        if (job->IsKeep() && KX_IsBareFileName(name)) {
            platform::MoveFileNoReplace(work + name, archive + name);
        }
    }
}

void KX_PlateJobFiles::DeleteUnkeptWorkFiles(KX_JobArray& jobs) {
    const std::string work = Env().GetWorkPath();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        KX_Job* job = jobs.GetAt(i);
        // Kept jobs and jobs already inactive are left alone.
        if (job->IsKeep() || !job->IsActive())
            continue;
        const std::string& name = job->GetDataFileName();
        if (!work.empty() && KX_IsBareFileName(name))
            std::remove((work + name).c_str());
        // The job turns inactive even when no file was removed (no work folder, or a name that is
        // not bare).
        job->SetActive(false);
    }
}

void KX_PlateJobFiles::DeleteWorkCopy(const std::string& name) {
    std::remove((Env().GetWorkPath() + name).c_str());
}

std::string KX_PlateJobFiles::MakeCopyName(const KX_JobArray& jobs, const std::string& dataFileName,
                                           const std::string& directory) {
    // The millisecond count is cut to 32 bits, so the same t is used for every k tried.
    const uint32_t t = static_cast<uint32_t>(platform::MonotonicMs());
    int k = 1;
    for (;;) {
        char prefix[48];
        std::snprintf(prefix, sizeof prefix, "%d-%u-", k, t);
        std::string name = prefix + dataFileName;
        int same = 0;
        for (int i = 0; i < jobs.GetSize(); ++i) {
            if (jobs.GetAt(i)->GetDataFileName() == name) {
                ++same;
            }
        }
        // The folder is checked only when no job has the name; lstat also finds a link whose
        // target is gone.
        if (same == 0 && FileExists(directory + name)) {
            same = 1;
        }
        if (same == 0) {
            return name;
        }
        // k skips ahead by the clashes found: with k = 1 and t = 500, two jobs named "1-500-a.dat"
        // make k 3, and "3-500-a.dat" is tried next.
        k += same;
    }
}

void KX_PlateJobFiles::CopyFile(const std::string& sourceDir, const std::string& targetDir,
                                const std::string& sourceName, const std::string& targetName) {
    // The copy is tried only when both names pass KX_IsBareFileName; any failure throws.
    if (!KX_IsBareFileName(sourceName) || !KX_IsBareFileName(targetName) ||
        !platform::CopyFileNoReplace(sourceDir + sourceName, targetDir + targetName)) {
        throw KX_Exception(kx_code::kCopyFailed, "CPlatteDoc::DoCopyFile failed");
    }
}
