#pragma once

#include "TempDir.h"
#include "link/KX_LinkHost.h"
#include "tests/sim/SimEngraver.h"
#include "tests/sim/SimFrames.h"
#include "tests/sim/SimPty.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kxtest {

// The controller's idle poll of protocol type 4: commit and both status requests.
inline const std::vector<unsigned char> kPollImmediate4 = {0x10, 0x2C, 0x2E};

// Collects trace lines instead of printing them.
class TraceRecorder : public KX_LinkHost {
public:
    void TraceLine(std::string_view line) override { lines.emplace_back(line); }
    bool Contains(const std::string& part) const;
    std::vector<std::string> lines;
};

// Bytes the host wrote, read from the engraver's end of a pseudo-terminal: at most `count`,
// within 10 s. The host's queued writes are let move on meanwhile.
std::vector<unsigned char> ReadEngraverEnd(int master, size_t count);

// A pseudo-terminal reached by the host as "COM9", a process clock that moves only when the
// test says so, and trace lines collected. The transport, the port and the clock are reset
// when the test ends.
class LinkTest : public ::testing::Test {
protected:
    LinkTest();
    ~LinkTest() override;

    // Opens the transport for the protocol type, with the idle poll's commands as the controller
    // gives them.
    void Open(int type, uint16_t bufferSize = 4096, int16_t statusForm = 2);
    // Starts the simulated engraver on the engraver's end.
    kxsim::SimEngraver& StartSim(kxsim::SimConfig config = {});
    // Polls the transport and serves the engraver until `done` holds; false when it did not
    // within the round limit. Every transport result is kept in `results`.
    bool Run(const std::function<bool()>& done, int rounds = 3000);
    void Advance(uint64_t ms) { m_now += ms; }

    // Bytes the host wrote, read from the engraver's end (at most `count`, within 10 s).
    std::vector<unsigned char> ReadWire(size_t count);
    // Everything the host wrote up to now: what arrives until the line has been quiet a while.
    std::vector<unsigned char> DrainWire();
    // Writes bytes to the host as the engraver and waits until the host can read them.
    void WriteWire(const std::vector<unsigned char>& bytes);

    int16_t Status() const;

    kxsim::SimPty m_pty;
    ScopedEnv m_env;
    uint64_t m_now = 5000000;
    TraceRecorder m_trace;
    std::unique_ptr<kxsim::SimEngraver> m_sim;
    std::vector<int16_t> results;
};

} // namespace kxtest
