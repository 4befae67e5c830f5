// The simulated engraver as a program: it announces its device and answers on it.
#include "TempDir.h"
#include "link/Comm.h"
#include "tests/sim/SimFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SimProgram {
public:
    explicit SimProgram(const std::vector<std::string>& args) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            return;
        std::string exe =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "korvex_engraver_sim")
                .string();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
            std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fdopen(fromChild[0], "r");
    }
    ~SimProgram() {
        if (m_in >= 0)
            close(m_in);
        if (m_out)
            fclose(m_out);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    std::string ReadLine() {
        char line[512] = {};
        return m_out && fgets(line, sizeof line, m_out) ? std::string(line) : std::string();
    }
    void Send(const std::string& command) {
        ASSERT_EQ(write(m_in, command.data(), command.size()), ssize_t(command.size()));
    }
    // Closes its standard input with "quit" and returns its exit status.
    int Quit() {
        Send("quit\n");
        int status = -1;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    FILE* m_out = nullptr;
};

std::string ReadPort(size_t count) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (Comm_PollReceive() == 0) {
            usleep(2000);
            continue;
        }
        char buffer[64];
        uint32_t n = std::min<uint32_t>(uint32_t(count - out.size()), sizeof buffer);
        n = std::min<uint32_t>(n, uint32_t(Comm_PollReceive()));
        if (Comm_Read(buffer, &n) == 1)
            out.append(buffer, n);
    }
    return out;
}

// The program as an engraver of protocol type 4 behind COM5, polled as the host polls it.
class PolledSimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string line = sim.ReadLine();
        ASSERT_EQ(line.rfind("DEVICE /", 0), 0u) << line;
        port.emplace("KORVEX_COM5", line.substr(7, line.size() - 8));
        ASSERT_EQ(Comm_Open("COM5", 19200, 2048), 1);
    }
    void TearDown() override {
        EXPECT_EQ(sim.Quit(), 0);
        Comm_WaitPendingWrite(&m_pending);
        Comm_Close();
    }
    // One poll (data byte 0, commit and both status requests): the tagged records of the
    // answer, or "" without one.
    std::string Poll() {
        const kxsim::Bytes frame = kxsim::HostFrame4(++m_id, {0x10, 0x2C, 0x2E}, {0});
        Comm_WaitPendingWrite(&m_pending);
        if (Comm_Write(&m_pending, frame.data(), uint16_t(frame.size()), false) != 1)
            return "";
        const std::string head = ReadPort(9);
        if (head.size() != 9 || head[0] != 'S' || head[1] != 'F')
            return "";
        const std::string tagged = ReadPort(size_t(uint8_t(head[4])) + 2);
        return tagged.size() >= 2 ? tagged.substr(0, tagged.size() - 2) : "";
    }

    SimProgram sim{{"--type", "4", "--baud", "19200"}};
    std::optional<kxtest::ScopedEnv> port;

private:
    PendingWrite* m_pending = nullptr;
    uint8_t m_id = 0;
};

TEST(SimProgram, AnswersTheIdentificationAndReportsErrors) {
    SimProgram sim({"--type", "4", "--baud", "19200"});
    std::string line = sim.ReadLine();
    ASSERT_EQ(line.rfind("DEVICE /", 0), 0u) << line;
    std::string device = line.substr(7, line.size() - 8);
    kxtest::ScopedEnv env("KORVEX_COM5", device);
    ASSERT_EQ(Comm_Open("COM5", 19200, 2048), 1);
    PendingWrite* pending = nullptr;
    ASSERT_EQ(Comm_Write(&pending, "\n\n\nTP;", 6, false), 1);
    EXPECT_EQ(ReadPort(17), "4.02-KXSIM-V2.410");
    sim.Send("error 5\n");
    EXPECT_EQ(ReadPort(3), std::string("TG\x05", 3));
    EXPECT_EQ(sim.Quit(), 0);
    Comm_WaitPendingWrite(&pending);
    Comm_Close();
}

// The engraver's Stop key, pressed by the program's command "stop-key": the engraver reports
// that it stopped (run state 0) in its answers to the host's polls from then on.
TEST_F(PolledSimProgram, ItsStopKeyIsPressedByACommand) {
    // The run state of the answer's status record, or -1 without one.
    auto poll = [&]() -> int {
        const std::string tagged = Poll();
        return tagged.size() >= 2 && uint8_t(tagged[0]) == 0x11 ? uint8_t(tagged[1]) : -1;
    };
    EXPECT_EQ(poll(), 2) << "idle";
    sim.Send("stop-key\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int state = -1;
    while ((state = poll()) != 0 && std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(state, 0) << "stopped";
    EXPECT_EQ(poll(), 0) << "the stop is reported until a new job begins";
}

// Hostile answers by command: the tagged records a protocol-type-4 answer claims behind the
// engraver's own, and no more once the claim is off.
TEST_F(PolledSimProgram, ItsAnswersClaimRecordsByACommand) {
    const std::string claimed = "\x2D" + std::string(8, '\xFF');
    const std::string own = Poll();
    ASSERT_FALSE(own.empty());
    sim.Send("claim-records 2dffffffffffffffff\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string tagged;
    while ((tagged = Poll()) == own && std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(tagged, own + claimed);
    sim.Send("claim-records off\n");
    while ((tagged = Poll()) != own && std::chrono::steady_clock::now() < deadline) {
    }
    EXPECT_EQ(tagged, own);
}

} // namespace
