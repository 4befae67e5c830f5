#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kxtest {

// A program started as a process of its own, as a user starts it: the test's environment with
// the given variables set on top (an empty value removes one), standard error into a file that
// the test reads (sanitizer reports among it). A process still running when the object goes is
// killed and reaped, so a failed test leaves nothing behind.
class ChildProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const Environment& environment, const std::string& errorFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the process could not be forked.
    bool Started() const { return m_pid > 0; }
    // True while the process has not ended.
    bool Running();
    // Sends a signal; false when the process has ended already.
    bool Signal(int signal);
    // Waits until the process ends, at most `limit`; true when it ended.
    bool WaitForEnd(std::chrono::milliseconds limit);
    // The wait status of the ended process (WIFEXITED and friends apply).
    int Status() const { return m_status; }
    // "exit N" or "signal N", for failure messages.
    std::string Describe() const;

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
};

// Checks `condition` every 20 ms until it holds or `limit` has passed; whether it holds.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

} // namespace kxtest
