/*
 * Finds and prepares the folders the programs use: the configuration folder (KORVEX_WINDIR, else
 * XDG_CONFIG_HOME or the home folder's .config, plus korvex), created on demand, and the folder of
 * the running executable. It also splits the folder from a path, probes whether files can be
 * created in a folder, and looks up a file name regardless of case. No function here throws:
 * failures fall back to a default path, to the exact name, or to false.
 */
#include "platform/Directories.h"

#include "platform/PrivateFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>

namespace platform {

namespace {

// mkdir -p; existing folders are fine.
void MakeDirectories(const std::string& path) {
    // Grows the path one character at a time and calls mkdir at each slash after the first
    // character and at the end. "/a/b/" makes "/a/" and then "/a/b/"; mkdir errors are ignored.
    std::string partial;
    for (size_t i = 0; i < path.size(); ++i) {
        partial += path[i];
        if ((path[i] == '/' && i > 0) || i + 1 == path.size())
            mkdir(partial.c_str(), 0755);
    }
}

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

std::string WithTrailingSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir;
}

bool CanCreateFilesIn(const std::string& dir) {
    // Actually creating and removing a file answers the question wherever permissions, ACLs or the
    // mount decide it; mkstemp fills in the XXXXXX.
    std::string probe =
        WithTrailingSlash(dir.empty() ? std::string(".") : dir) + ".korvex-probe-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "a" gives ".", "/a" gives "/", and "a/b" gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string WindowsDirectoryPath() {
    std::string dir = EnvOrEmpty("KORVEX_WINDIR");
    if (dir.empty()) {
        std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
        if (config.empty()) {
            // Empty only where the programs refuse to start.
            std::string error;
            // The error text is dropped here.
            config = HomeFolder(error) + "/.config";
        }
        dir = config + "/korvex";
    }
    return WithTrailingSlash(dir);
}

std::string WindowsDirectory() {
    std::string dir = WindowsDirectoryPath();
    struct stat st;
    // If a plain file stands under the name, mkdir fails silently and the path is still returned.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        MakeDirectories(dir);
    return dir;
}

std::string ProgramDirectory() {
#ifdef KORVEX_TEST_HOOKS
    // Tests run the programs against a program directory of their own.
    std::string dir = EnvOrEmpty("KORVEX_PROGDIR");
    if (!dir.empty())
        return WithTrailingSlash(dir);
#endif
    char buffer[PATH_MAX];
    // readlink does not terminate the string, so one byte is kept spare and n gives the length.
    // "/opt/k/bin/app" gives "/opt/k/bin/".
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return "./";
    std::string exe(buffer, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

std::string FindFileNoCase(const std::string& dir, const std::string& name) {
    std::string folder = WithTrailingSlash(dir);
    std::string exact = folder + name;
    struct stat st;
    // The exact name is tried first, so the folder is scanned only when the case differs. When
    // nothing matches, the exact path is returned so that the caller's open fails as a plain
    // not-found; among names differing only in case, the first one readdir returns wins.
    if (stat(exact.c_str(), &st) == 0)
        return exact;
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return exact;
    std::string found;
    while (dirent* entry = readdir(d)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = folder + entry->d_name;
            break;
        }
    }
    closedir(d);
    return found.empty() ? exact : found;
}

} // namespace platform
