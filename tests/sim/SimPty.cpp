/*
 * Opens a pseudo-terminal pair as nonblocking and close-on-exec and puts the slave end into raw
 * mode. Any failing step closes what was opened and leaves both descriptors at -1, which ok()
 * reports.
 */
#include "tests/sim/SimPty.h"

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kxsim {

SimPty::SimPty() {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return;
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return;
    }
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return;
    }
    int slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        return;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    // Raw mode turns off echo, line editing and character translation, so frame bytes pass
    // unchanged.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    // The members are set only after every step has succeeded, so a partly opened pair is never
    // exposed.
    m_master = master;
    m_slave = slave;
    m_path = name;
}

SimPty::~SimPty() {
    if (m_slave >= 0)
        close(m_slave);
    if (m_master >= 0)
        close(m_master);
}

} // namespace kxsim
