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

// Runs `edit` on the file's current document (empty for a missing file) under a lock of its
// folder, and when `edit` reports a change replaces the file atomically. False when the file
// exists but cannot be read (nothing is written then) or the write fails.
bool UpdateProfile(const std::string& path, const std::function<bool(IniDocument&)>& edit);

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

// Drops the cached document of one file, or of every file when `path` is empty.
void ForgetProfiles(const std::string& path = {});

} // namespace platform
