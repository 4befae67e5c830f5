#pragma once

#include "tests/sim/SimEngraver.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace kxsim {

// The simulated engraver on a thread of its own, so that it answers while the host blocks in
// a wait of its own (identification, flushes). The test reaches the engraver only through
// With, which holds the engraver's lock.
class SimThread {
public:
    SimThread(int fd, SimConfig config);
    ~SimThread();
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

    template <class F> auto With(F&& f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::forward<F>(f)(m_sim);
    }

    // Whether the engraver is still busy with what the host sent: bytes it has not read yet
    // (those still in flight in the kernel too), a pass of its own under way, or a reply queued
    // or being written. Bytes it wrote are handed over to the host's end on the way. An
    // engraver that stays silent on purpose owes nothing. Not to be called from within With.
    bool Owes();

private:
    void Run();

    SimEngraver m_sim;
    int m_fd;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace kxsim
