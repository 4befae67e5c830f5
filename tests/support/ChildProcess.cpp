/*
 * Starts a program in a forked child, with the given environment changes and standard error sent
 * to a file, then tracks it until it ends. Running polls waitpid without blocking and keeps the
 * status once the child is reaped. Signal, WaitForEnd and the destructor go through Running, and
 * Describe reads the kept status.
 */
#include "ChildProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kxtest {

using namespace std::chrono_literals;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Environment& environment, const std::string& errorFile) {
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers in argv point into words, so words must stay alive until execv runs.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    m_pid = ::fork();
    // The parent returns here, and so does a failed fork, whose pid of -1 makes Started false.
    if (m_pid != 0)
        return;
    for (const auto& [name, value] : environment) {
        if (value.empty())
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    if (std::FILE* f = std::freopen(errorFile.c_str(), "w", stderr))
        (void)f;
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

ChildProcess::~ChildProcess() {
    if (Started() && Running()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_status, 0);
    }
}

bool ChildProcess::Running() {
    if (!Started() || m_ended)
        return false;
    // Once waitpid has reaped the child, m_ended makes later calls skip waitpid.
    if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
        m_ended = true;
    return !m_ended;
}

bool ChildProcess::Signal(int signal) {
    return Running() && ::kill(m_pid, signal) == 0;
}

bool ChildProcess::WaitForEnd(std::chrono::milliseconds limit) {
    return WaitUntil([this] { return !Running(); }, limit);
}

std::string ChildProcess::Describe() const {
    if (!m_ended)
        return "running";
    if (WIFSIGNALED(m_status))
        return "signal " + std::to_string(WTERMSIG(m_status));
    return "exit " + std::to_string(WEXITSTATUS(m_status));
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace kxtest
