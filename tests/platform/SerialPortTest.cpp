#include "platform/SerialPort.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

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
    for (uint32_t rate : {19200u, 57600u, 115200u, 230400u, 460800u, 2400u})
        EXPECT_TRUE(platform::SerialPort::IsSupportedBaud(rate)) << rate;
    for (uint32_t rate : {0u, 9601u, 14400u, 56000u})
        EXPECT_FALSE(platform::SerialPort::IsSupportedBaud(rate)) << rate;
}

TEST(SerialPort, OpeningSomethingThatIsNoTerminalFails) {
    kxtest::TempDir dir;
    kxtest::WriteFile(dir.file("plain"), "x");
    platform::SerialPort port;
    EXPECT_FALSE(port.Open(dir.file("plain").string(), 57600));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.BytesWaiting(), -1);
    EXPECT_EQ(port.Send("x", 1), 0u);
}

} // namespace
