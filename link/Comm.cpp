/*
 * Wraps one process-wide serial port in C-style calls that report with integers, 1 for success and
 * 0 or negative values for failures. Comm_Open closes any earlier connection first. Comm_Write
 * leaves a ticket in a PendingWrite held by the caller, which Comm_WaitPendingWrite later waits
 * for and frees.
 */
#include "link/Comm.h"

#include "platform/SerialPort.h"

#include <cstring>
#include <new>

namespace {

constexpr int kReadTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 20000;
constexpr size_t kMaxPortIdLength = 15;

// A function-local static, made on first use and shared by every call in this file.
platform::SerialPort& Port() {
    static platform::SerialPort port;
    return port;
}

// The rate the port runs at: the one asked for when the line has it, else 2400.
constexpr uint32_t kFallbackRate = 2400;
uint32_t SupportedRate(uint32_t baud) {
    return platform::SerialPort::IsSupportedBaud(baud) ? baud : kFallbackRate;
}

} // namespace

int Comm_Open(const char* portId, uint32_t baud, uint16_t queueSize) {
    // A queue size above 32767 gives -1 before the port is touched.
    if (queueSize > 32767)
        return -1;
    Port().Close();
    // The earlier connection is already closed when the id is rejected: a null id or one longer
    // than 15 characters gives 0.
    if (!portId || std::strlen(portId) > kMaxPortIdLength)
        return 0;
    // The driver's own queues serve as the input and output queues.
    return Port().Open(portId, SupportedRate(baud)) ? 1 : 0;
}

int Comm_Close() {
    if (!Port().IsOpen())
        return -1;
    Port().SetDTR(false);
    Port().Close();
    return 1;
}

bool Comm_IsOpen() {
    return Port().IsOpen();
}

uint32_t Comm_Baud() {
    return Port().Baud();
}

int32_t Comm_PollReceive() {
    // Every visit lets writes that wait behind a full driver queue move on.
    Port().Pump();
    int32_t n = Port().BytesWaiting();
    // A negative count from the port is reported as 0.
    return n > 0 ? n : 0;
}

int Comm_Read(void* buffer, uint32_t* count) {
    bool timedOut = false;
    int32_t n = Port().Read(buffer, *count, kReadTimeoutMs, &timedOut);
    // A read error sets the count to 0 and gives -2; a timeout still reports the bytes read, with
    // -1.
    if (n < 0) {
        *count = 0;
        return -2;
    }
    *count = uint32_t(n);
    return timedOut ? -1 : 1;
}

int Comm_Write(PendingWrite** pending, const void* data, uint16_t length, bool noWait) {
    // One PendingWrite is made once and used again for later writes; only its ticket changes.
    if (!*pending) {
        *pending = new (std::nothrow) PendingWrite;
        if (!*pending)
            return -2;
    }
    uint64_t ticket = Port().Send(data, length);
    if (ticket == 0)
        return -2;
    (*pending)->ticket = ticket;
    if (noWait)
        return 1;
    int r = Port().WaitDone(ticket, kWriteTimeoutMs);
    // WaitDone's 1 becomes 1, its 0 becomes -1, and any other result becomes -2.
    return r == 1 ? 1 : r == 0 ? -1 : -2;
}

int Comm_WaitPendingWrite(PendingWrite** pending, int timeoutMs) {
    if (!*pending)
        return 1;
    // A ticket that is already done needs no wait; when waiting fails, the PendingWrite is kept so
    // the caller can wait again.
    if (!Port().IsDone((*pending)->ticket) && Port().WaitDone((*pending)->ticket, timeoutMs) != 1)
        return -1;
    // Freeing it and setting the pointer to null makes the next Comm_Write allocate a new one.
    delete *pending;
    *pending = nullptr;
    return 1;
}

void Comm_Purge() {
    Port().Purge();
}
