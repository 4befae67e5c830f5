#include "foundation/KX_ErrorLog.h"

#include "platform/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace KX_ErrorLog {

std::string Path() {
    return platform::ProgramDirectory() + kFileName;
}

void Append(const std::string& stamp, const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    // A FIFO under the log's name would hold the open until a reader comes: opened without
    // waiting, and anything but a regular file is skipped as a log that cannot be opened.
    const int fd =
        ::open(Path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    const std::string entry = stamp + "\t" + line + "\r\n";
    for (size_t done = 0; done < entry.size();) {
        const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

} // namespace KX_ErrorLog
