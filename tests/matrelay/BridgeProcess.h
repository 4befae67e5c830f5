#pragma once

#include "matrelay/MR_Client.h"

#include <QProcess>

#include <string>

namespace kxtest {

// The bridge program run as the print driver finds it, in the environment of the test process
// at the time of Start. Its standard error goes to the test's.
class BridgeProcess {
public:
    static std::string ProgramPath();

    BridgeProcess();
    // Stops a bridge still running (SIGTERM) and waits for it.
    ~BridgeProcess();

    // Sets (or with an empty value removes) a variable of the bridge's environment only.
    void SetEnv(const QString& name, const QString& value);
    void SetWorkingDirectory(const QString& folder) { m_process.setWorkingDirectory(folder); }

    // Starts the bridge and waits until it answers on `socketPath`; false when it ended first
    // or took longer than a generous start-up time.
    bool Start(const std::string& socketPath);
    // Starts it and waits for it to end; its exit code, -1 when it did not end by itself.
    int RunToEnd();
    // Sends the close message and returns the exit code, -1 when it did not end.
    int Close(const std::string& socketPath);
    // Ends it with a signal and returns the exit code (-1 for a crash or no end).
    int Terminate(int signal);

    bool IsRunning() const { return m_process.state() != QProcess::NotRunning; }
    int64_t ProcessId() const { return m_process.processId(); }

private:
    int ExitCode();

    QProcess m_process;
    QProcessEnvironment m_env;
};

// A connected client; fails the test when no bridge answers.
bool ConnectClient(MR_Client& client, const std::string& socketPath);

} // namespace kxtest
