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

// A FIFO without a writer or reader, made where a program expects a file. A reader that opens
// it the plain way waits for good for a writer, a writer (a log opened for appending) for a
// reader; the guard lets either go once the deadline has passed (it opens the FIFO from the other
// side for a moment) and records that one waited. A test asserts !Waited(): a program that
// hangs on the FIFO fails at the deadline instead of hanging the test. Before the deadline the
// guard does nothing.
class FifoGuard {
public:
    explicit FifoGuard(std::string path,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20))
        : m_path(std::move(path)) {
        m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
        if (m_made)
            m_thread = std::thread([this, deadline] { Watch(deadline); });
    }
    ~FifoGuard() { Stop(); }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool Made() const { return m_made; }
    // Ends the watch, once a round that lets a waiting program go has finished, and tells whether
    // a reader or writer was found waiting on the FIFO after the deadline.
    bool Waited() {
        Stop();
        return m_waited;
    }

private:
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    void Watch(std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, deadline, [this] { return m_stop; }))
            return;
        // Past the deadline: every reader still waiting in its open is let go (a writer's open
        // succeeds only while a reader is there), then every writer (what it wrote shows it).
        while (!m_stop) {
            lock.unlock();
            bool waited = false;
            if (const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                writer >= 0) {
                waited = true;
                ::close(writer);
            }
            if (const int reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                reader >= 0) {
                char bytes[4096];
                for (int i = 0; i < 10; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    while (::read(reader, bytes, sizeof bytes) > 0)
                        waited = true;
                }
                ::close(reader);
            }
            lock.lock();
            m_waited = m_waited || waited;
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
