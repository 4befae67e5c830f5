/*
 * Collects the files a service snapshot needs and hands their paths to KX_ServiceSnapshot for
 * packing. Gather empties the list and any earlier folder, makes a fresh private temporary folder,
 * then lists program files, the settings file, the plate's job data files and a plate copy written
 * into that folder. WriteTextLog adds a text log to the same folder. Run calls these in that
 * order, flushes the open job log and builds the archive, then removes the folder; the destructor
 * removes it as well when Run did not get that far.
 */
#include "shellcore/KX_FileCollector.h"

#include "foundation/KX_ErrorLog.h"
#include "platform/AtomicFile.h"
#include "platform/Directories.h"
#include "shellcore/KX_ServiceInfo.h"
#include "shellcore/KX_SnapshotPlate.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace {

constexpr const char* kTemplateFile = "KXTEMPLATE.INI";
constexpr const char* kMaterialFile = "KXMATERIAL.DAT";

} // namespace

KX_FileCollector::KX_FileCollector(KX_SnapshotSources sources) : m_sources(std::move(sources)) {}

KX_FileCollector::~KX_FileCollector() {
    RemoveFolder();
}

void KX_FileCollector::RemoveFolder() {
    // Nothing is removed before Gather has made a folder; failures of remove_all are swallowed by
    // the error_code overload, and the folder is forgotten either way.
    if (m_folder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
    m_folder.clear();
}

void KX_FileCollector::Add(const std::string& dir, const std::string& name) {
    // Each call appends exactly one path, so m_paths.back() is always the file just looked up.
    m_paths.push_back(platform::FindFileNoCase(platform::WithTrailingSlash(dir), name));
}

bool KX_FileCollector::Gather(std::string& error) {
    m_paths.clear();
    // Starting over means a second Gather gives a new folder and list rather than adding to the
    // old ones.
    RemoveFolder();
    const std::string& program = m_sources.programDir;
    const std::string& windows = m_sources.windowsDir;
    if (program.empty() && windows.empty()) {
        error = "Neither the program folder nor the settings folder is known.";
        return false;
    }
    std::string folder =
        platform::WithTrailingSlash(QDir::tempPath().toStdString()) + "korvex-snapshot-XXXXXX";
    // mkdtemp rewrites the six X's in place, hence the mutable buffer; on failure m_folder stays
    // empty, so WriteTextLog later returns false.
    if (!mkdtemp(folder.data())) {
        error = "Cannot make a folder for the snapshot: " + std::string(std::strerror(errno));
        return false;
    }
    m_folder = platform::WithTrailingSlash(folder);

    if (!program.empty()) {
        Add(program, kTemplateFile);
        Add(program, kMaterialFile);
        // The material file of the configured laser type, when it is another one.
        if (!m_sources.materialFile.empty()) {
            const std::string path = platform::FindFileNoCase(platform::WithTrailingSlash(program),
                                                              m_sources.materialFile);
            // Compared case-insensitively with the KXMATERIAL.DAT path just added, so a configured
            // "kxmaterial.dat" resolving to the same file is not listed twice.
            if (strcasecmp(path.c_str(), m_paths.back().c_str()) != 0)
                m_paths.push_back(path);
        }
        Add(program, KX_ErrorLog::kFileName);
        Add(program, "KXLOG.VOL");
    }
    if (!windows.empty())
        Add(windows, KX_ServiceSnapshot::kSettingsFile);
    if (const KX_SnapshotPlate* plate = m_sources.plate) {
        // Job data files are listed only when the work path is known.
        if (!m_sources.workPath.empty())
            for (const std::string& name : plate->GetJobDataFiles())
                m_paths.push_back(platform::WithTrailingSlash(m_sources.workPath) + name);
        const std::string copy = m_folder + kPlateCopy;
        if (plate->WritePlateCopy(copy))
            m_paths.push_back(copy);
    }
    return true;
}

bool KX_FileCollector::WriteTextLog(std::time_t now) {
    if (m_folder.empty())
        return false;
    const std::string path = m_folder + KX_ServiceInfo::LogFileName(now);
    if (!platform::WriteFileAtomically(path, KX_ServiceInfo::LogText(now)))
        return false;
    m_paths.push_back(path);
    return true;
}

std::string KX_FileCollector::Run(const std::string& target, const std::string& extraFile,
                                  KX_ServiceSnapshot::Progress progress, std::string& error) {
    if (!Gather(error))
        return {};
    // A failed text log is ignored: the snapshot simply goes out without it.
    WriteTextLog(std::time(nullptr));
    // The job log goes out as it stands on disk: what the frame still holds is written first.
    if (m_sources.jobLog.IsOpen())
        KX_JobLog::Flush(m_sources.jobLog);
    KX_ServiceSnapshot snapshot(m_paths);
    if (!extraFile.empty())
        snapshot.AddFile(extraFile);
    snapshot.SetProgress(std::move(progress));
    std::string result = snapshot.CreateArchive(m_folder, target, error);
    // The folder goes whether or not the archive was made; on failure the result is empty and
    // error holds the reason.
    RemoveFolder();
    return result;
}
