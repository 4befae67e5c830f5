#pragma once

#include <string>

namespace kxsim {

// A pseudo-terminal pair: the engraver's end (master) and the device path that the host
// opens. The slave is held open in raw mode so that the line stays up between host opens.
class SimPty {
public:
    SimPty();
    ~SimPty();
    SimPty(const SimPty&) = delete;
    SimPty& operator=(const SimPty&) = delete;

    bool ok() const { return m_master >= 0; }
    int master() const { return m_master; }
    // The host's end, held open by the pseudo-terminal: its rate is the one the host set.
    int slave() const { return m_slave; }
    const std::string& devicePath() const { return m_path; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

} // namespace kxsim
