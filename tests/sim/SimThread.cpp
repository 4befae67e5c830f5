#include "tests/sim/SimThread.h"

#include <poll.h>

namespace kxsim {

SimThread::SimThread(int fd, SimConfig config) : m_sim(fd, std::move(config)), m_fd(fd) {
    m_thread = std::thread([this] { Run(); });
}

SimThread::~SimThread() {
    m_stop = true;
    m_thread.join();
}

void SimThread::Run() {
    while (!m_stop) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sim.Service(0);
        }
        // Wait outside the lock, so that the test reaches the engraver at once; bytes from
        // the host end the wait.
        pollfd p{m_fd, POLLIN, 0};
        poll(&p, 1, 1);
    }
}

} // namespace kxsim
