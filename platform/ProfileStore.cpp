#include "platform/ProfileStore.h"

#include "platform/AtomicFile.h"
#include "platform/Directories.h"
#include "platform/FolderLock.h"
#include "platform/WholeFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Inside a read batch, files already checked in it are trusted without another stat.
int g_batchDepth = 0;

// The edits of the open write batch, per file in the order of each file's first edit, with the
// document as the batch sees it.
struct Pending {
    std::string path;
    std::shared_ptr<IniDocument> document;
    std::vector<ProfileEdit> edits;
};
int g_writeBatchDepth = 0;
// The first failure of the running write batch, until it commits.
std::optional<ProfileWriteBatch::Failure> g_batchFailure;
void NoteBatchFailure(const std::string& path) {
    if (!g_batchFailure)
        g_batchFailure = ProfileWriteBatch::Failure{path, errno};
}
std::vector<Pending>& PendingWrites() {
    static std::vector<Pending> pending;
    return pending;
}

Pending* FindPending(const std::string& path) {
    for (Pending& p : PendingWrites())
        if (p.path == path)
            return &p;
    return nullptr;
}
std::unordered_set<std::string>& CheckedInBatch() {
    static std::unordered_set<std::string> checked;
    return checked;
}

// The current document of the file, from the cache while the file is unchanged. A write always
// looks at the disk, so that it never starts from a stale copy.
FileRead Current(const std::string& path, std::shared_ptr<const IniDocument>& document,
                 bool forWrite = false) {
    auto& cache = Cache();
    if (!forWrite && g_batchDepth > 0 && CheckedInBatch().count(path)) {
        if (auto it = cache.find(path); it != cache.end()) {
            document = it->second.document;
            return FileRead::Ok;
        }
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        FileRead state = errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
        cache.erase(path);
        return state;
    }
    if (auto it = cache.find(path); it != cache.end() && it->second.stamp == Stamp::Of(st)) {
        document = it->second.document;
        if (g_batchDepth > 0)
            CheckedInBatch().insert(path);
        return FileRead::Ok;
    }
    std::string bytes;
    FileRead state = ReadWholeFile(path, bytes, &st);
    if (state != FileRead::Ok) {
        cache.erase(path);
        return state;
    }
    document = std::make_shared<const IniDocument>(IniDocument::Parse(bytes));
    cache[path] = {Stamp::Of(st), document};
    if (g_batchDepth > 0)
        CheckedInBatch().insert(path);
    return FileRead::Ok;
}

} // namespace

std::shared_ptr<const IniDocument> LoadProfile(const std::string& path) {
    if (Pending* pending = g_writeBatchDepth > 0 ? FindPending(path) : nullptr)
        return pending->document;
    std::shared_ptr<const IniDocument> document;
    return Current(path, document) == FileRead::Ok ? document : nullptr;
}

bool UpdateProfile(const std::string& path, const ProfileEdit& edit) {
    FolderLock lock(FolderOf(path));
    std::shared_ptr<const IniDocument> current;
    FileRead state = Current(path, current, true);
    // Only a missing file is made anew: a directory or FIFO in its place is not replaced.
    if (state != FileRead::Ok && state != FileRead::Missing)
        return false;
    IniDocument document = state == FileRead::Ok ? *current : IniDocument();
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

bool UpdateProfileOrDefer(const std::string& path, ProfileEdit edit) {
    if (g_writeBatchDepth == 0)
        return UpdateProfile(path, edit);
    Pending* pending = FindPending(path);
    if (!pending) {
        std::shared_ptr<const IniDocument> current;
        FileRead state = Current(path, current, true);
        if (state != FileRead::Ok && state != FileRead::Missing) {
            NoteBatchFailure(path);
            return false;
        }
        PendingWrites().push_back({path,
                                   state == FileRead::Ok ? std::make_shared<IniDocument>(*current)
                                                         : std::make_shared<IniDocument>(),
                                   {}});
        pending = &PendingWrites().back();
    }
    // A reader may still hold the batch's document of a moment ago.
    if (pending->document.use_count() > 1)
        pending->document = std::make_shared<IniDocument>(*pending->document);
    edit(*pending->document);
    pending->edits.push_back(std::move(edit));
    return true;
}

ProfileWriteBatch::ProfileWriteBatch() : m_outermost(g_writeBatchDepth++ == 0) {}

ProfileWriteBatch::~ProfileWriteBatch() {
    Commit();
    --g_writeBatchDepth;
}

bool ProfileWriteBatch::Commit(Failure* failure) {
    if (!m_outermost)
        return true;
    std::vector<Pending> pending;
    pending.swap(PendingWrites());
    for (const Pending& file : pending) {
        const bool written = UpdateProfile(file.path, [&](IniDocument& document) {
            bool changed = false;
            for (const ProfileEdit& edit : file.edits)
                changed = edit(document) || changed;
            return changed;
        });
        if (!written)
            NoteBatchFailure(file.path);
    }
    std::optional<Failure> first;
    first.swap(g_batchFailure);
    if (first && failure)
        *failure = *first;
    return !first;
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
