#include "tests/sim/SimThread.h"

#include <poll.h>
#include <sys/ioctl.h>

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

bool SimThread::Owes() {
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return true; // the engraver is in the middle of a pass
    // Bytes written to one end reach the other through a kernel worker; a poll hands over
    // what is still in flight, so that what the reader has not yet seen can be counted.
    pollfd ends[2] = {{m_fd, POLLIN, 0}, {m_sim.config().lineFd, POLLIN, 0}};
    poll(ends, ends[1].fd >= 0 ? 2 : 1, 0);
    int unread = 0;
    return (ioctl(m_fd, FIONREAD, &unread) == 0 && unread > 0) || m_sim.owesOutput();
}

} // namespace kxsim
