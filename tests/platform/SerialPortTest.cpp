/*
 * Tests the serial port wrapper: how port names map to device paths, which baud rates it accepts,
 * that opening a pseudo-terminal runs the line at each rate of the rate table, and that a
 * non-terminal cannot be opened.
 */
#include "platform/SerialPort.h"
#include "TempDir.h"
#include "platform/SerialRate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// COMn maps to /dev/ttyS(n-1) unless KORVEX_COMn names a path, and an empty variable counts as
// unset; COM0, a missing or non-numeric number, other prefixes and an overlong number give an
// empty path, while a device path passes through unchanged.
TEST(SerialPort, DevicePathOfPortNames) {
    kxtest::ScopedEnv com2("KORVEX_COM2", "/dev/pts/42");
    kxtest::ScopedEnv com3("KORVEX_COM3", "");
    struct Case {
        const char* id;
        const char* path;
    };
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com12", "/dev/ttyS11"},
        {"COM2", "/dev/pts/42"},
        {"COM3", "/dev/ttyS2"},
        {"COM0", ""},
        {"COM", ""},
        {"COMX", ""},
        {"LPT1", ""},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM1234", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SerialPort::DevicePath(c.id), c.path) << c.id;
}

TEST(SerialPort, RatesTheLineRuns) {
    for (uint32_t rate : {19200u, 57600u, 115200u, 230400u, 460800u, 2400u, 14400u, 56000u})
        EXPECT_TRUE(platform::SerialPort::IsSupportedBaud(rate)) << rate;
    for (uint32_t rate : {0u, 9601u, 14401u, 921600u})
        EXPECT_FALSE(platform::SerialPort::IsSupportedBaud(rate)) << rate;
}

TEST(SerialPort, EveryRateOfTheTableRunsTheLineAtThatRate) {
    // The port opens the pseudo-terminal's slave side, and SerialRateOf reads the master to show
    // the rate the driver actually set.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string device = ptsname(master);
    platform::SerialPort port;
    ASSERT_EQ(platform::SerialRates().size(), 16u);
    for (uint32_t rate : platform::SerialRates()) {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(port.Open(device, rate));
        EXPECT_EQ(port.Baud(), rate);
        EXPECT_EQ(platform::SerialRateOf(master), rate); // what the driver runs the line at
        port.Close();
    }
    close(master);
}

TEST(SerialPort, OpeningSomethingThatIsNoTerminalFails) {
    kxtest::TempDir dir;
    kxtest::WriteFile(dir.file("plain"), "x");
    platform::SerialPort port;
    // A regular file is no terminal, so Open fails and the port stays closed: BytesWaiting gives
    // -1 and Send writes nothing.
    EXPECT_FALSE(port.Open(dir.file("plain").string(), 57600));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.BytesWaiting(), -1);
    EXPECT_EQ(port.Send("x", 1), 0u);
}

} // namespace
