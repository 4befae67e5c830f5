// The simulated engraver as a program: it announces its device and answers on it.
#include "TempDir.h"
#include "link/Comm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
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

} // namespace
