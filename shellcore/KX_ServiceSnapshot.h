#pragma once

#include <functional>
#include <string>
#include <vector>

// Packs gathered files into the service snapshot's ZIP archive. The files are first copied into
// a private folder (the settings file without the service access code's digest), so that the
// archive holds one consistent set; the archive is built under a unique name in the target's
// folder and renamed to the target only when complete, so a failed run leaves neither a partial
// target nor a stray file. Failures come back as an empty path and the reason in `error`.
class KX_ServiceSnapshot {
public:
    using Progress = std::function<void(double fraction, const std::string& text)>;

    static constexpr const char* kDefaultTarget = "ServiceLog.QPX";
    // The settings file, whose copy leaves out [Service] AccessCode.
    static constexpr const char* kSettingsFile = "KORVEX5.INI";

    explicit KX_ServiceSnapshot(std::vector<std::string> paths);

    const std::vector<std::string>& GetPaths() const { return m_paths; }
    // Appended to the files to pack (the operator's extra file).
    void AddFile(const std::string& path) { m_paths.push_back(path); }
    void SetProgress(Progress progress) { m_progress = std::move(progress); }

    // Copies the listed files into `folder` (a private folder; files already in it count as
    // copied), packs the folder's files into the archive and saves it as `target`. The
    // target's path, or empty with the reason.
    std::string CreateArchive(const std::string& folder, const std::string& target,
                              std::string& error);

    // Copies `source` to `destination`; a settings file loses the access code's digest.
    static bool CopyForSnapshot(const std::string& source, const std::string& destination);

private:
    void Report(double fraction, const std::string& text) const;
    // Packs every regular file of the folder, in name order, into a new archive at `path`.
    static bool WriteZip(const std::string& folder, const std::string& path, std::string& error);

    std::vector<std::string> m_paths;
    Progress m_progress;
};
