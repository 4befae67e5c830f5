#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kxtest {

// A FIFO without a writer, made where a program expects a file. A reader that opens it the plain
// way waits for good; the guard lets such a reader go once the deadline has passed (it opens the
// FIFO for writing and closes it again, so the reader sees an empty file) and records that one
// waited. A test asserts !ReaderWaited(): a program that hangs on the FIFO fails at the deadline
// instead of hanging the test. Before the deadline the guard does nothing.
class FifoGuard {
public:
    explicit FifoGuard(std::string path,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20))
        : m_path(std::move(path)) {
        m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
        if (m_made)
            m_thread = std::thread([this, deadline] { Watch(deadline); });
    }
    ~FifoGuard() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool Made() const { return m_made; }
    // Whether a reader was found waiting on the FIFO after the deadline.
    bool ReaderWaited() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waited;
    }

private:
    void Watch(std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, deadline, [this] { return m_stop; }))
            return;
        // Past the deadline: every reader still waiting in its open is let go, and counted.
        while (!m_stop) {
            lock.unlock();
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            lock.lock();
            if (fd >= 0) {
                m_waited = true;
                ::close(fd);
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; });
        }
    }

    std::string m_path;
    bool m_made = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_waited = false;
    std::thread m_thread;
};

} // namespace kxtest
