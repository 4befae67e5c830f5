#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A serial device on termios: raw 8N1 without handshake, non-blocking. Writes are queued in
// order and handed to the driver as it takes them, so that a caller can go on while the line
// drains; each write gets a ticket that tells when all of its bytes have left the queue.
namespace platform {

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The device of a port identifier: "COMn" (any letter case) is the device named by the
    // environment variable KORVEX_COMn, else /dev/ttyS<n-1>; an absolute path stands for
    // itself; anything else has no device ("").
    static std::string DevicePath(const std::string& id);
    // Whether the line runs at this rate: one of platform::SerialRates().
    static bool IsSupportedBaud(uint32_t baud);

    // Opens the device exclusively and sets raw 8N1 at the rate, DTR and RTS on. False when
    // the device is missing, busy or cannot take the settings (errno tells why).
    bool Open(const std::string& id, uint32_t baud);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    uint32_t Baud() const { return m_baud; }

    // Discards received and unsent bytes, those still queued here included.
    void Purge();
    // Modem lines; a device without them (a pseudo-terminal) ignores the request.
    void SetDTR(bool on);
    void SetRTS(bool on);

    // Bytes received and not yet read; -1 on error.
    int32_t BytesWaiting() const;
    // Reads up to `count` bytes, waiting at most `timeoutMs` for all of them to arrive. The
    // number read, or -1 on error; *timedOut says whether the time ran out first.
    int32_t Read(void* buffer, uint32_t count, int timeoutMs, bool* timedOut);

    // Queues the bytes behind those written earlier and passes on what the driver takes now.
    // The ticket of the write, or 0 on error.
    uint64_t Send(const void* data, size_t length);
    // Passes queued bytes on without waiting; false on error.
    bool Pump();
    // True once every byte up to the ticket has been handed to the driver (or discarded).
    bool IsDone(uint64_t ticket) const { return ticket <= m_handedOn; }
    // Waits until the ticket is done: 1 done, 0 time-out, -1 error.
    int WaitDone(uint64_t ticket, int timeoutMs);

private:
    int m_fd = -1;
    uint32_t m_baud = 0;
    std::vector<unsigned char> m_queue; // bytes not yet taken by the driver
    size_t m_queueStart = 0;
    uint64_t m_queued = 0;   // bytes ever queued
    uint64_t m_handedOn = 0; // bytes ever passed on or discarded
};

} // namespace platform
