#pragma once

#include "platform/IniDocument.h"

#include <functional>
#include <memory>
#include <string>

// Parsed profile files by path. A cached document serves as long as the file on disk keeps its
// size, modification time, inode and change time; our own writes refresh it, so a repeated
// read costs one stat. One thread, as everywhere in the system.
namespace platform {

// The document of the file; null when the file is missing or cannot be read.
std::shared_ptr<const IniDocument> LoadProfile(const std::string& path);

// An edit of a document; true when it changed something.
using ProfileEdit = std::function<bool(IniDocument&)>;

// Runs `edit` on the file's current document (empty for a missing file) under a lock of its
// folder, and when `edit` reports a change replaces the file atomically. False when the file
// exists but cannot be read (nothing is written then) or the write fails. Always at once, even
// inside a write batch.
bool UpdateProfile(const std::string& path, const ProfileEdit& edit);

// The same, but inside a ProfileWriteBatch the edit goes to the batch's copy of the file, which
// reads see at once, and reaches the disk when the batch ends. So the edit must own everything it
// uses. False only when the file exists but cannot be read (or, outside a batch, as above).
bool UpdateProfileOrDefer(const std::string& path, ProfileEdit edit);

// While an object of this class lives, a file is checked on disk once and then served from the
// cache without further stats; our own writes still refresh it. For bulk reads in one go (a
// catalogue load reads the limit sections tens of thousands of times), where a change by
// another program in the middle would not be wanted anyway. Batches nest.
class ProfileReadBatch {
public:
    ProfileReadBatch();
    ~ProfileReadBatch();
    ProfileReadBatch(const ProfileReadBatch&) = delete;
    ProfileReadBatch& operator=(const ProfileReadBatch&) = delete;
};

// While an object of this class lives, the profile functions' writes collect per file; when the
// outermost batch ends, every changed file is rewritten once: under its folder lock, the file as
// it is on disk then gets the batch's edits in their order, so a change another program made
// meanwhile stays. For a save of many keys at once (the settings holder writes about a hundred),
// which would otherwise replace the file once per key. Batches nest.
class ProfileWriteBatch {
public:
    ProfileWriteBatch();
    // Commits when it ends the outermost batch; a failure is then lost, as for a write whose
    // result nobody reads.
    ~ProfileWriteBatch();
    ProfileWriteBatch(const ProfileWriteBatch&) = delete;
    ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;

    // The first file of the batch that could not be read or written, and why (errno).
    struct Failure {
        std::string path;
        int error = 0;
    };

    // Of the outermost batch: writes the files now and tells whether all of them were written,
    // and every edit the batch took was kept; on false `failure`, when given, names the first
    // file that failed. The batch goes on collecting after it. Inside another batch it does
    // nothing and says true.
    bool Commit(Failure* failure = nullptr);

private:
    bool m_outermost;
};

// Drops the cached document of one file, or of every file when `path` is empty.
void ForgetProfiles(const std::string& path = {});

} // namespace platform
