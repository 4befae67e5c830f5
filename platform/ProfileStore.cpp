#include "platform/ProfileStore.h"

#include "platform/AtomicFile.h"
#include "platform/Directories.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

// What tells one version of a file from another. The inode catches a replacement by rename
// (another process's atomic write), the change time an edit that put the old mtime back.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static Stamp Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const Stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

struct Entry {
    Stamp stamp;
    std::shared_ptr<const IniDocument> document;
};

std::unordered_map<std::string, Entry>& Cache() {
    static std::unordered_map<std::string, Entry> cache;
    return cache;
}

enum class State { Present, Missing, Unreadable };

// Inside a read batch, files already checked in it are trusted without another stat.
int g_batchDepth = 0;
std::unordered_set<std::string>& CheckedInBatch() {
    static std::unordered_set<std::string> checked;
    return checked;
}

State ReadWhole(const std::string& path, std::string& bytes, struct stat& st) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? State::Missing : State::Unreadable;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok) {
            if (done == bytes.size())
                bytes.resize(bytes.size() + 4096); // the file may have grown since fstat
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
    }
    close(fd);
    return ok ? State::Present : State::Unreadable;
}

// The current document of the file, from the cache while the file is unchanged. A write always
// looks at the disk, so that it never starts from a stale copy.
State Current(const std::string& path, std::shared_ptr<const IniDocument>& document,
              bool forWrite = false) {
    auto& cache = Cache();
    if (!forWrite && g_batchDepth > 0 && CheckedInBatch().count(path)) {
        if (auto it = cache.find(path); it != cache.end()) {
            document = it->second.document;
            return State::Present;
        }
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        State state = errno == ENOENT || errno == ENOTDIR ? State::Missing : State::Unreadable;
        cache.erase(path);
        return state;
    }
    if (auto it = cache.find(path); it != cache.end() && it->second.stamp == Stamp::Of(st)) {
        document = it->second.document;
        if (g_batchDepth > 0)
            CheckedInBatch().insert(path);
        return State::Present;
    }
    std::string bytes;
    State state = ReadWhole(path, bytes, st);
    if (state != State::Present) {
        cache.erase(path);
        return state;
    }
    document = std::make_shared<const IniDocument>(IniDocument::Parse(bytes));
    cache[path] = {Stamp::Of(st), document};
    if (g_batchDepth > 0)
        CheckedInBatch().insert(path);
    return State::Present;
}

// Serialises the read-modify-write of our own processes (the manager, matrelay) on one folder.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd >= 0)
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (m_fd >= 0)
            close(m_fd); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

} // namespace

std::shared_ptr<const IniDocument> LoadProfile(const std::string& path) {
    std::shared_ptr<const IniDocument> document;
    return Current(path, document) == State::Present ? document : nullptr;
}

bool UpdateProfile(const std::string& path, const std::function<bool(IniDocument&)>& edit) {
    FolderLock lock(FolderOf(path));
    std::shared_ptr<const IniDocument> current;
    State state = Current(path, current, true);
    if (state == State::Unreadable)
        return false;
    IniDocument document = state == State::Present ? *current : IniDocument();
    if (!edit(document))
        return true;
    if (!WriteFileAtomically(path, document.Serialize()))
        return false;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        Cache()[path] = {Stamp::Of(st), std::make_shared<const IniDocument>(std::move(document))};
    else
        Cache().erase(path);
    return true;
}

ProfileReadBatch::ProfileReadBatch() {
    ++g_batchDepth;
}

ProfileReadBatch::~ProfileReadBatch() {
    if (--g_batchDepth == 0)
        CheckedInBatch().clear();
}

void ForgetProfiles(const std::string& path) {
    if (path.empty())
        Cache().clear();
    else
        Cache().erase(path);
}

} // namespace platform
