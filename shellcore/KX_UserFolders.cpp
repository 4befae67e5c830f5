/*
 * Resolves the spool, work and archive folders. A table pairs each settings key with its default
 * subfolder, the text used in messages, and the KX_Settings getter and setter. Prepare walks that
 * table, fills unset paths below DataHome(), and checks that each folder can take new files.
 */
#include "shellcore/KX_UserFolders.h"

#include "platform/Directories.h"
#include "platform/PrivateFolder.h"
#include "platform/Profile.h"
#include "settings/KX_Settings.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

struct Folder {
    const char* key;
    const char* subfolder;
    const char* what;
    // Member pointers let one loop read and write any of the three paths.
    void (KX_Settings::*get)(std::string&) const;
    void (KX_Settings::*set)(const std::string&);
};

const Folder kFolders[] = {
    {"SpoolPath", "Spool", "spool folder", &KX_Settings::GetSpoolPath, &KX_Settings::SetSpoolPath},
    {"WorkPath", "Work", "work folder", &KX_Settings::GetWorkPath, &KX_Settings::SetWorkPath},
    {"ArchivePath", "Archive", "archive folder", &KX_Settings::GetArchivePath,
     &KX_Settings::SetArchivePath},
};

bool Usable(const std::string& path) {
    return platform::CanCreateFilesIn(path);
}

} // namespace

std::string KX_UserFolders::DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // Only an absolute XDG_DATA_HOME is used; a relative one falls back to the home folder, as the
    // XDG base directory rules require.
    if (xdg && xdg[0] == '/')
        base = xdg;
    else {
        std::string error;
        base = platform::HomeFolder(error) + "/.local/share";
    }
    return platform::WithTrailingSlash(base) + "korvex/";
}

std::string KX_UserFolders::PlateFolder() {
    const std::string folder = DataHome() + "Plates/";
    std::error_code error;
    // Creation errors are ignored, and the path is returned either way.
    std::filesystem::create_directories(folder, error);
    return folder;
}

std::vector<std::string> KX_UserFolders::Prepare(KX_Settings& settings, const char* settingsFile) {
    std::vector<std::string> problems;
    for (const Folder& folder : kFolders) {
        std::string path;
        (settings.*folder.get)(path);
        // A key that is missing stands for no choice, as an empty one does.
        if (platform::GetProfileString("UserSetup", folder.key, "", settingsFile).empty()) {
            path = DataHome() + folder.subfolder + "/";
            std::error_code error;
            // A failure to create the folder is caught by the usability check below.
            std::filesystem::create_directories(path, error);
            (settings.*folder.set)(path);
            platform::WritePrivateProfileString("UserSetup", folder.key, path.c_str(),
                                                settingsFile);
        }
        // A folder that exists but takes no files is reported as not writable, and one that is
        // absent as missing.
        if (!Usable(path))
            problems.push_back(
                std::string("The ") + folder.what + " " + path +
                (std::filesystem::exists(path) ? " cannot be written." : " does not exist."));
    }
    return problems;
}
