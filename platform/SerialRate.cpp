#include "platform/SerialRate.h"

#include <algorithm>
#include <array>

// The kernel's own termios layout, which carries a rate as a number; it cannot share a unit
// with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform {

namespace {

constexpr std::array<uint32_t, 16> kRates = {300,    600,    1200,   2400,  4800,  9600,
                                             14400,  19200,  38400,  56000, 57600, 115200,
                                             128000, 230400, 256000, 460800};

} // namespace

std::span<const uint32_t> SerialRates() {
    return kRates;
}

bool IsSerialRate(uint32_t baud) {
    return std::binary_search(kRates.begin(), kRates.end(), baud);
}

bool SetSerialRateByNumber(int fd, uint32_t baud) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &tio) == 0;
}

uint32_t SerialRateOf(int fd) {
    termios2 tio{};
    return ioctl(fd, TCGETS2, &tio) == 0 ? tio.c_ospeed : 0;
}

} // namespace platform
