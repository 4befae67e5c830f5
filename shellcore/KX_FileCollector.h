#pragma once

#include "shellcore/KX_JobLog.h"
#include "shellcore/KX_ServiceSnapshot.h"

#include <ctime>
#include <string>
#include <vector>

class KX_SnapshotPlate;

// Where the service snapshot finds its files. Folder strings end in '/'; an empty one is unknown.
struct KX_SnapshotSources {
    std::string programDir;
    std::string windowsDir;
    std::string workPath;                    // [UserSetup] WorkPath
    std::string materialFile;                // the configured laser type's material file name
    const KX_SnapshotPlate* plate = nullptr; // the active plate, or null
    KX_JobLogHandle jobLog;                  // the open job log, written out before it is copied
};

// Gathers what service needs (template, material, error-log and job-log files, the settings
// file, the active plate's job files and a copy of the plate, and a text log) and has it packed
// by KX_ServiceSnapshot. Everything gathered that is not an existing file of the program lies in
// a private folder (mode 0700) that the collector removes when it goes.
class KX_FileCollector {
public:
    static constexpr const char* kPlateCopy = "SERVICEDOC.PLT";

    explicit KX_FileCollector(KX_SnapshotSources sources);
    ~KX_FileCollector();
    KX_FileCollector(const KX_FileCollector&) = delete;
    KX_FileCollector& operator=(const KX_FileCollector&) = delete;

    // Makes the private folder and lists the files, in gathering order. False, with the reason,
    // when neither the program nor the Windows directory is known or no folder can be made.
    bool Gather(std::string& error);
    // Writes the text log of `now` into the private folder and lists it; false when it cannot.
    bool WriteTextLog(std::time_t now);
    // Gathers, writes the text log, adds the extra file (when not empty) and saves the archive
    // as `target`: its path, or empty with the reason.
    std::string Run(const std::string& target, const std::string& extraFile,
                    KX_ServiceSnapshot::Progress progress, std::string& error);

    const std::vector<std::string>& GetPaths() const { return m_paths; }
    // The private folder with a trailing '/', empty before Gather.
    const std::string& GetFolder() const { return m_folder; }

private:
    void Add(const std::string& dir, const std::string& name);
    void RemoveFolder();

    KX_SnapshotSources m_sources;
    std::vector<std::string> m_paths;
    std::string m_folder;
};
