/*
 * Runs the relay program as a child process of a test and ends it in a known way. Start launches
 * it with the environment built by SetEnv, or with the test process's own when none was set. It
 * then polls the socket with short client connections until one succeeds or the child exits.
 * RunToEnd, Close and Terminate all finish in ExitCode, which waits for the exit, kills a child
 * that outlasts the wait, and gives -1 for a timeout or a crash. The destructor sends SIGTERM to a
 * child still running, so none outlives its test.
 */
#include "BridgeProcess.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <csignal>

namespace kxtest {

namespace {
// Start-up under the sanitizers can take a while on a busy machine.
constexpr int kStartMs = 30000;
// kEndMs bounds each wait for an exit and the close message's answer; kConnectMs bounds each
// client connection.
constexpr int kEndMs = 20000;
constexpr int kConnectMs = 5000;
} // namespace

std::string BridgeProcess::ProgramPath() {
    return std::string(KORVEX_BIN_DIR) + "/matrelay";
}

BridgeProcess::BridgeProcess() {
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
}

BridgeProcess::~BridgeProcess() {
    if (IsRunning())
        Terminate(SIGTERM);
}

void BridgeProcess::SetEnv(const QString& name, const QString& value) {
    // The first change copies the whole system environment, so later changes edit that copy and
    // the child still gets every other variable.
    if (m_env.isEmpty())
        m_env = QProcessEnvironment::systemEnvironment();
    if (value.isEmpty())
        m_env.remove(name);
    else
        m_env.insert(name, value);
}

bool BridgeProcess::Start(const std::string& socketPath) {
    m_process.setProcessEnvironment(m_env.isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                    : m_env);
    m_process.start(QString::fromStdString(ProgramPath()), {});
    if (!m_process.waitForStarted(kStartMs))
        return false;
    QDeadlineTimer deadline(kStartMs);
    // Each round tries a connection for up to 200 ms, then gives the child 50 ms to finish. A
    // bridge that exits while starting is therefore reported at once rather than after the full 30
    // seconds.
    while (!deadline.hasExpired()) {
        MR_Client probe;
        std::string error;
        if (probe.Connect(socketPath, 200, error))
            return true;
        if (m_process.waitForFinished(50))
            return false;
    }
    return false;
}

int BridgeProcess::RunToEnd() {
    m_process.setProcessEnvironment(m_env.isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                    : m_env);
    m_process.start(QString::fromStdString(ProgramPath()), {});
    return ExitCode();
}

int BridgeProcess::Close(const std::string& socketPath) {
    MR_Client client;
    MR_Client::Answer answer;
    std::string error;
    if (!client.Connect(socketPath, kConnectMs, error) ||
        client.Send({mr_wire::kMsgClose, 0, 0}, answer, kEndMs) != MR_Client::Status::Answered)
        ADD_FAILURE() << "the close message was not answered";
    return ExitCode();
}

int BridgeProcess::Terminate(int signal) {
    if (IsRunning())
        ::kill(pid_t(m_process.processId()), signal);
    return ExitCode();
}

int BridgeProcess::ExitCode() {
    if (!m_process.waitForFinished(kEndMs)) {
        m_process.kill();
        m_process.waitForFinished(kEndMs);
        return -1;
    }
    // A crash counts as -1 even though QProcess still holds some exit code.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool ConnectClient(MR_Client& client, const std::string& socketPath) {
    std::string error;
    const bool connected = client.Connect(socketPath, kConnectMs, error);
    EXPECT_TRUE(connected) << error;
    return connected;
}

} // namespace kxtest
