/*
 * Drives a termios serial device for the SerialPort class. Open turns the identifier into a device
 * path and sets raw 8N1 at a rate of the table, setting the rate by its number when termios has no
 * code for it. Outgoing bytes pass through Send into a vector whose unsent part starts at
 * m_queueStart; Send, Pump and WaitDone hand that part on as fast as the non-blocking descriptor
 * takes it. Two running counters make the tickets: m_queued counts every byte ever queued and
 * m_handedOn every byte passed on or discarded. A ticket is the value of m_queued after its write
 * and is done once m_handedOn reaches it, and Purge completes all pending tickets by setting the
 * second counter to the first.
 */
#include "platform/SerialPort.h"

#include "platform/SerialRate.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// The termios code of a rate of the table; 0 for the rates that have none, which are set by
// their number instead.
speed_t SpeedCode(uint32_t baud) {
    // Rates of the table that fall through here, such as 14400, 56000, 128000 and 256000, get 0,
    // and Open then sets them with SetSerialRateByNumber.
    switch (baud) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    default:
        return 0;
    }
}

// Waits measure real time, never the process clock that tests may hold still.
using Clock = std::chrono::steady_clock;

// Clamped at zero, so a deadline already passed reads as no time left, which the callers take as
// the time-out, and poll never gets a negative wait.
int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Hands the driver what it takes now, up to a full buffer; `written` tells how much. False on
// an error other than a full buffer.
bool WriteAvailable(int fd, const unsigned char* data, size_t length, size_t& written) {
    written = 0;
    while (written < length) {
        ssize_t n = ::write(fd, data + written, length - written);
        if (n > 0) {
            written += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Reached when write returns 0 or fails. EAGAIN means the driver's buffer is full, which
        // is no error, and the caller keeps the rest queued; any other errno gives false, with
        // `written` still counting what went through before.
        return n == 0 || errno == EAGAIN;
    }
    return true;
}

void SetModemLine(int fd, int line, bool on) {
    // A pseudo-terminal has no modem lines and refuses; the request then does nothing.
    (void)ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

} // namespace

SerialPort::~SerialPort() {
    Close();
}

std::string SerialPort::DevicePath(const std::string& id) {
    if (!id.empty() && id[0] == '/')
        return id;
    if (id.size() < 4 || std::toupper((unsigned char)id[0]) != 'C' ||
        std::toupper((unsigned char)id[1]) != 'O' || std::toupper((unsigned char)id[2]) != 'M')
        return "";
    // Example: "com3" passes the letter check in any case, the digits "3" give n = 3, and without
    // the variable set the device is /dev/ttyS2; "COM0" is refused by n < 1, and more than three
    // digits are refused.
    std::string digits = id.substr(3);
    if (digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return "";
    int n = std::atoi(digits.c_str());
    if (n < 1)
        return "";
    std::string var = "KORVEX_COM" + std::to_string(n);
    if (const char* dev = std::getenv(var.c_str()); dev && *dev)
        return dev;
    return "/dev/ttyS" + std::to_string(n - 1);
}

bool SerialPort::IsSupportedBaud(uint32_t baud) {
    return IsSerialRate(baud);
}

bool SerialPort::Open(const std::string& id, uint32_t baud) {
    // Close first, so that a reopen starts from a closed port and a failed Open leaves the port
    // closed.
    Close();
    std::string path = DevicePath(id);
    speed_t speed = SpeedCode(baud);
    if (path.empty() || !IsSerialRate(baud)) {
        // Callers read errno after a false return, so the two refusals that precede any system
        // call set it themselves.
        errno = path.empty() ? ENOENT : EINVAL;
        return false;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios tio{};
    if (!isatty(fd) || tcgetattr(fd, &tio) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved ? saved : ENOTTY;
        return false;
    }
    // Only one user of the line at a time.
    (void)ioctl(fd, TIOCEXCL);
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Reads return at once with whatever has arrived; Read does its own waiting with poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // A rate without a code is set by its number right after; the line starts at 9600 then.
    cfsetispeed(&tio, speed ? speed : B9600);
    cfsetospeed(&tio, speed ? speed : B9600);
    // The rate by number comes after tcsetattr, because that call reads back the settings just
    // made and changes only the rate.
    if (tcsetattr(fd, TCSANOW, &tio) != 0 || (!speed && !SetSerialRateByNumber(fd, baud))) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    m_fd = fd;
    m_baud = baud;
    SetDTR(true);
    SetRTS(true);
    // Drops whatever the device received before the new settings took effect and starts the ticket
    // counters level.
    Purge();
    return true;
}

void SerialPort::Close() {
    if (m_fd < 0)
        return;
    // Purging first makes every outstanding ticket count as done before the descriptor goes.
    Purge();
    (void)ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_baud = 0;
}

void SerialPort::Purge() {
    if (m_fd >= 0)
        tcflush(m_fd, TCIOFLUSH);
    m_queue.clear();
    m_queueStart = 0;
    m_handedOn = m_queued;
}

void SerialPort::SetDTR(bool on) {
    if (m_fd >= 0)
        SetModemLine(m_fd, TIOCM_DTR, on);
}

void SerialPort::SetRTS(bool on) {
    if (m_fd >= 0)
        SetModemLine(m_fd, TIOCM_RTS, on);
}

int32_t SerialPort::BytesWaiting() const {
    int n = 0;
    if (m_fd < 0 || ioctl(m_fd, FIONREAD, &n) != 0)
        return -1;
    return n;
}

int32_t SerialPort::Read(void* buffer, uint32_t count, int timeoutMs, bool* timedOut) {
    *timedOut = false;
    if (m_fd < 0)
        return -1;
    // The deadline covers the whole read, not each chunk. With timeoutMs 0 a short first read sets
    // *timedOut at once; a count of 0 returns 0 without timing out.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint32_t got = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < count) {
        ssize_t n = ::read(m_fd, out + got, count - got);
        if (n > 0) {
            got += uint32_t(n);
            continue;
        }
        // EAGAIN, EINTR and a read of 0 are no errors here; they fall through to the deadline
        // check and a wait.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return -1;
        int left = RemainingMs(deadline);
        if (left == 0) {
            *timedOut = true;
            break;
        }
        pollfd p{m_fd, POLLIN, 0};
        // A wakeup without data only costs one more pass, since the loop reads again and checks
        // the deadline anew.
        if (poll(&p, 1, left) < 0 && errno != EINTR)
            return -1;
    }
    return int32_t(got);
}

uint64_t SerialPort::Send(const void* data, size_t length) {
    if (m_fd < 0)
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Bytes go straight to the driver only when nothing is queued; otherwise they are appended, so
    // the order of writes is kept.
    if (m_queueStart == m_queue.size()) {
        // Nothing waits in front: hand the bytes straight on.
        m_queue.clear();
        m_queueStart = 0;
        size_t written = 0;
        bool ok = WriteAvailable(m_fd, bytes, length, written);
        m_queued += written;
        m_handedOn += written;
        if (!ok)
            return 0;
        bytes += written;
        length -= written;
    }
    // Example: with both counters at 100, a Send of 10 bytes of which the driver takes 4 raises
    // both to 104, queues 6 and returns ticket 110, which is done once Pump hands on those 6.
    m_queue.insert(m_queue.end(), bytes, bytes + length);
    m_queued += length;
    return m_queued;
}

bool SerialPort::Pump() {
    if (m_fd < 0)
        return false;
    size_t written = 0;
    bool ok =
        WriteAvailable(m_fd, m_queue.data() + m_queueStart, m_queue.size() - m_queueStart, written);
    m_queueStart += written;
    m_handedOn += written;
    if (!ok)
        return false;
    // Drained: the vector is emptied so its memory is reused from the start.
    if (m_queueStart == m_queue.size()) {
        m_queue.clear();
        m_queueStart = 0;
    } else if (m_queueStart > 65536) {
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(m_queueStart));
        m_queueStart = 0;
    }
    return true;
}

int SerialPort::WaitDone(uint64_t ticket, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Checked before Pump so that a ticket already done returns 1, and again after it so that
        // a Pump that finishes the ticket does not wait; a time-out of 0 still gets one Pump.
        if (IsDone(ticket))
            return 1;
        if (!Pump())
            return -1;
        if (IsDone(ticket))
            return 1;
        int left = RemainingMs(deadline);
        if (left == 0)
            return 0;
        // POLLOUT wakes when the driver can take more bytes; the loop then pumps again.
        pollfd p{m_fd, POLLOUT, 0};
        if (poll(&p, 1, left) < 0 && errno != EINTR)
            return -1;
    }
}

} // namespace platform
