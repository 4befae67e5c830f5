#pragma once

#include <string>

// Folders of this user alone, for files that other local users must neither plant nor read.
namespace platform {

// Opens `path` as a folder of this user alone: made with mode 0700 when missing; a link, no
// folder or another user's folder is refused; a wider mode is narrowed to 0700. Returns the
// folder's descriptor (close-on-exec) for calls relative to it, which the caller closes, or -1
// with the reason in `error`.
int OpenPrivateFolder(const std::string& path, std::string& error);

// The folder below which the user's settings and data lie: $HOME; without it, this user's folder
// "korvex-<uid>" in the shared temporary directory ($TMPDIR, else /tmp), made or checked as
// OpenPrivateFolder does. No trailing '/'. Empty, with the reason in `error`, when there is no
// HOME and that folder cannot be this user's alone: the programs refuse to start then.
std::string HomeFolder(std::string& error);

} // namespace platform
