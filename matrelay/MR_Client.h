#pragma once

#include "matrelay/MR_Wire.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLocalSocket;

// The print driver's side of the bridge's socket: sends a request and waits for its answer. It
// blocks (no event loop needed) and lives on the thread that made it. A time-out below 0 waits
// without limit, as the driver waits while a dialog is open.
class MR_Client {
public:
    enum class Status { Answered, NotConnected, TimedOut, ConnectionLost, Malformed };

    struct Answer {
        std::vector<mr_wire::Select> selects;
        int64_t result = 0;
    };

    MR_Client();
    ~MR_Client();
    MR_Client(const MR_Client&) = delete;
    MR_Client& operator=(const MR_Client&) = delete;

    // False, with `error` set, when no bridge answers on the socket: the error says that no
    // bridge is listening and where it was looked for.
    bool Connect(const std::string& socketPath, int timeoutMs, std::string& error);
    bool IsConnected() const;
    void Disconnect();

    // Sends the request and collects its Selects up to its Done frame.
    Status Send(const mr_wire::Request& request, Answer& answer, int timeoutMs);
    // Sends bytes as they stand (for a peer that does not keep to the wire form).
    bool SendBytes(const std::string& bytes, int timeoutMs);
    // Waits until the bridge closes the connection; false when it stays open that long.
    bool WaitForClose(int timeoutMs);

    static const char* StatusText(Status status);

private:
    bool WaitForBytes(int timeoutMs);

    std::unique_ptr<QLocalSocket> m_socket;
    mr_wire::FrameReader m_reader;
};
