#pragma once

#include <string>

// Where the bridge listens: the socket "MATRELAY" in $XDG_RUNTIME_DIR/korvex/ (without a usable
// XDG_RUNTIME_DIR: /tmp/korvex-<uid>/), a folder of this user alone (mode 0700). One bridge
// serves at a time: it holds a lock on "MATRELAY.lock" beside the socket for its whole run. The
// lock dies with its process, so a socket file that a crashed bridge left behind is told apart
// from a live one and is removed by the next bridge.
class MR_SocketFolder {
public:
    static constexpr const char* kServerName = "MATRELAY";
    static constexpr const char* kLockName = "MATRELAY.lock";

    enum class Claim { Claimed, Busy, Failed };

    // The folder this user's bridge uses, without a trailing '/'.
    static std::string DefaultFolder();

    explicit MR_SocketFolder(std::string folder = DefaultFolder());
    ~MR_SocketFolder();
    MR_SocketFolder(const MR_SocketFolder&) = delete;
    MR_SocketFolder& operator=(const MR_SocketFolder&) = delete;

    const std::string& Folder() const { return m_folder; }
    std::string SocketPath() const { return m_folder + "/" + kServerName; }

    // Makes the folder (mode 0700) or checks that the existing one is a folder, not a link, of
    // this user, and narrows its mode to 0700; then takes the serving lock and removes a socket
    // file left behind. Busy while another bridge serves; Failed, with `error` set, when the
    // folder is not fit or the lock cannot be taken.
    Claim ClaimServer(std::string& error);

private:
    std::string m_folder;
    int m_lockFd = -1;
};
