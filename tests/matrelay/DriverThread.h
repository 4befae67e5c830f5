#pragma once

#include "matrelay/MR_Client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace kxtest {

// The print driver on a thread of its own, for a bridge server that runs in the test process:
// this thread runs the event loop (and any dialog's modal loop) until the driver is done.
inline void RunDriver(const std::function<void()>& driver, int timeoutMs = 40000) {
    std::atomic<bool> done = false;
    std::thread thread([&] {
        driver();
        done = true;
    });
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    thread.join();
}

// Sends one request on a new connection from the calling thread; the status of its answer.
inline MR_Client::Status AskBridge(const std::string& socketPath, const mr_wire::Request& request,
                                   MR_Client::Answer& answer, int timeoutMs = 20000) {
    MR_Client client;
    std::string error;
    if (!client.Connect(socketPath, timeoutMs, error))
        return MR_Client::Status::NotConnected;
    return client.Send(request, answer, timeoutMs);
}

} // namespace kxtest
