/*
 * Makes or checks a folder of this user alone and returns an open descriptor to it. Also picks the
 * home folder, falling back to a "korvex-<uid>" folder in the temporary directory. Owner and mode
 * are checked through the opened descriptor rather than the path, so they belong to the folder
 * actually opened.
 */
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t kPrivateMode = 0700;

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

} // namespace

int OpenPrivateFolder(const std::string& path, std::string& error) {
    // An existing path is accepted here and checked below; the mode mkdir gives may be narrowed by
    // the umask, and the fchmod below sets exactly 0700.
    if (mkdir(path.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
        error = SystemError(path);
        return -1;
    }
    // Opened without following a link, so that the checks below are about this very folder.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError(path + " (a link or no folder?)");
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
        error = path + ": the folder belongs to another user";
        close(fd);
        return -1;
    }
    // The mask 07777 also keeps the setuid, setgid and sticky bits, so any of those set triggers
    // the fchmod as well.
    if ((st.st_mode & 07777) != kPrivateMode && fchmod(fd, kPrivateMode) != 0) {
        error = SystemError(path + ": cannot make the folder private");
        close(fd);
        return -1;
    }
    return fd;
}

std::string HomeFolder(std::string& error) {
    std::string home = NonEmptyEnv("HOME");
    if (!home.empty())
        return home;
    std::string temp = NonEmptyEnv("TMPDIR");
    if (temp.empty())
        temp = "/tmp";
    // Trailing slashes are dropped, so "/tmp/" gives "/tmp/korvex-1000"; a TMPDIR of "/" stays "/"
    // and is emptied below, giving "/korvex-1000".
    while (temp.size() > 1 && temp.back() == '/')
        temp.pop_back();
    const std::string folder =
        (temp == "/" ? std::string() : temp) + "/korvex-" + std::to_string(geteuid());
    const int fd = OpenPrivateFolder(folder, error);
    if (fd < 0) {
        error = "HOME is not set, and " + error;
        return {};
    }
    close(fd);
    return folder;
}

} // namespace platform
