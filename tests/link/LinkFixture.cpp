/*
 * Implements the link fixture. Its constructor points the process clock at m_now and the link's
 * trace output at the recorder. Its destructor checks the simulator, closes transport and port,
 * and puts both globals and the protocol type back. Run alternates a transport poll with serving
 * the simulator. The wire helpers read from and write to the pseudo-terminal's engraver end,
 * calling Comm_PollReceive so the host's queued writes advance and its received bytes are counted.
 */
#include "LinkFixture.h"

#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/MonotonicClock.h"

#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace kxtest {

namespace {
// How long bytes may take to cross the pseudo-terminal: generous, as a loaded machine may hold
// them up; waits end as soon as the bytes are there.
constexpr auto kWireWait = std::chrono::seconds(10);
} // namespace

bool TraceRecorder::Contains(const std::string& part) const {
    for (const auto& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

LinkTest::LinkTest() : m_env("KORVEX_COM9", m_pty.devicePath()) {
    // The clock moves only through Advance, so time-outs happen exactly when the test says.
    platform::SetMonotonicClock([this] { return m_now; });
    SetLinkHost(&m_trace);
}

LinkTest::~LinkTest() {
    if (m_sim) {
        // Checked before anything closes, while the simulator still holds its count.
        EXPECT_EQ(m_sim->emptyFrames(), 0u) << "a frame went out with neither commands nor data";
    }
    TP_Close();
    Comm_Close();
    m_sim.reset();
    SetLinkHost(nullptr);
    platform::SetMonotonicClock({});
    SetProtocolType(KX_ProtocolType::Unknown);
}

void LinkTest::Open(int type, uint16_t bufferSize, int16_t statusForm) {
    ASSERT_TRUE(m_pty.ok());
    SetProtocolType(KX_ProtocolType(type));
    // Type 4 runs at 460800, every other type at 57600.
    ASSERT_EQ(TP_Open("COM9", type == 4 ? 460800 : 57600, bufferSize, statusForm), 1);
    TP_SetPollImmediate(kPollImmediate4.data(), uint8_t(kPollImmediate4.size()));
}

kxsim::SimEngraver& LinkTest::StartSim(kxsim::SimConfig config) {
    m_sim = std::make_unique<kxsim::SimEngraver>(m_pty.master(), std::move(config));
    return *m_sim;
}

bool LinkTest::Run(const std::function<bool()>& done, int rounds) {
    // A 15 s wall-clock limit ends the loop as well, whatever the round count.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (int i = 0; i < rounds && std::chrono::steady_clock::now() < deadline; ++i) {
        // Pushed before done is asked, so the round that satisfied it is in results too.
        results.push_back(TP_Poll());
        if (m_sim)
            m_sim->Service(1);
        if (done())
            return true;
    }
    return false;
}

std::vector<unsigned char> ReadEngraverEnd(int master, size_t count) {
    std::vector<unsigned char> out;
    auto deadline = std::chrono::steady_clock::now() + kWireWait;
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        Comm_PollReceive(); // lets queued writes move on
        pollfd p{master, POLLIN, 0};
        poll(&p, 1, 10);
        unsigned char buffer[8192];
        // Never asks for more than is still missing, so bytes beyond count stay on the line.
        ssize_t n = read(master, buffer, std::min(sizeof buffer, count - out.size()));
        if (n > 0)
            out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

std::vector<unsigned char> LinkTest::ReadWire(size_t count) {
    return ReadEngraverEnd(m_pty.master(), count);
}

std::vector<unsigned char> LinkTest::DrainWire() {
    std::vector<unsigned char> out;
    // quiet counts empty 10 ms polls over the whole drain, not only those in a row, so it ends
    // after five of them in all.
    for (int quiet = 0; quiet < 5;) {
        Comm_PollReceive();
        pollfd p{m_pty.master(), POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) {
            ++quiet;
            continue;
        }
        unsigned char buffer[8192];
        ssize_t n = read(m_pty.master(), buffer, sizeof buffer);
        if (n > 0)
            out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

void LinkTest::WriteWire(const std::vector<unsigned char>& bytes) {
    ASSERT_EQ(write(m_pty.master(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // Let the bytes reach the host's side of the pseudo-terminal.
    auto deadline = std::chrono::steady_clock::now() + kWireWait;
    while (Comm_PollReceive() < int32_t(bytes.size()) &&
           std::chrono::steady_clock::now() < deadline)
        usleep(500);
    // Asserted after the wait, so a time-out fails with its own message.
    ASSERT_GE(Comm_PollReceive(), int32_t(bytes.size())) << "the bytes never reached the host";
}

int16_t LinkTest::Status() const {
    TP_Progress p{};
    // Gives -99 when TP_GetProgress fails.
    return TP_GetProgress(&p) ? p.statusWord : -99;
}

} // namespace kxtest
