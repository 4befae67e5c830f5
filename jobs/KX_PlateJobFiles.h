#pragma once

#include <cstdint>
#include <string>

class KX_JobArray;

// Where the data files of a plate's jobs lie and how they move: a queued job's file lies in the
// spool folder, a placed job's in the work folder, and the file of a job kept in a saved plate
// in the archive folder while the plate is closed. The folders are the job environment's. A
// move never replaces a file; the moves report their failures through errno.
class KX_PlateJobFiles {
public:
    // A job placed on the plate: spool folder to work folder. False (errno set) when the file
    // did not move; with one folder for both nothing moves.
    static bool MoveToWork(const std::string& name);
    // A plate job going back to the queue: work folder to spool folder, as above.
    static bool MoveToSpool(const std::string& name);

    // Opening a plate: the file comes from the archive folder to the work folder (a file
    // already there, or gone, is no fault), and goes back when its job cannot be loaded.
    static void FetchFromArchive(const std::string& name);
    static void ReturnToArchive(const std::string& name);
    // Closing a plate: the files of jobs kept in a plate file go to the archive folder, where
    // opening the plate finds them again. A file that does not move stays in the work folder.
    static void ArchiveKeptFiles(const KX_JobArray& jobs);
    // Closing a plate: the work copies of active jobs not kept in a plate file are deleted and
    // those jobs become inactive. Without a work folder there is no copy to delete.
    static void DeleteUnkeptWorkFiles(KX_JobArray& jobs);
    // A deleted plate job's work copy.
    static void DeleteWorkCopy(const std::string& name);

    // The name of a further copy of the data file: "k-t-name" for the tick count t, with k the
    // first that neither a job of `jobs` nor a file in `directory` has.
    static std::string MakeCopyName(const KX_JobArray& jobs, const std::string& dataFileName,
                                    const std::string& directory);
    // Copies sourceDir + sourceName to a new file targetDir + targetName; KX_Exception
    // kx_code::kCopyFailed on failure (an existing target is never replaced).
    static void CopyFile(const std::string& sourceDir, const std::string& targetDir,
                         const std::string& sourceName, const std::string& targetName);
};
