#pragma once

#include <string>

// Moving and copying files without ever replacing another file: the target name must not exist
// (a file already there belongs to someone else: a job, a backup). All return false on failure with
// errno telling why (EEXIST when the target exists) and leave both folders as they were.
namespace platform {

// Renames `from` to `to`; across file systems it copies to a new `to`, syncs it and its folder,
// then deletes `from`.
bool MoveFileNoReplace(const std::string& from, const std::string& to);

// Copies `from` to a new file `to` (created exclusively), synced before it counts as done; a
// failed copy removes what it created.
bool CopyFileNoReplace(const std::string& from, const std::string& to);

} // namespace platform
