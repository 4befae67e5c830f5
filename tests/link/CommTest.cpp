/*
 * Drives the serial port layer against a pseudo-terminal that the environment variable KORVEX_COM3
 * maps the port name to. It covers opening and its refusals, bytes in both directions, queued
 * writes that must drain in order behind a slow reader, and closing with writes still queued. A
 * write hands back a PendingWrite record, which Comm_WaitPendingWrite completes and sets to null.
 * The engraver's end is read through ReadEngraverEnd, which keeps calling Comm_PollReceive so
 * queued writes move on.
 */
#include "link/Comm.h"
#include "LinkFixture.h"
#include "TempDir.h"
#include "platform/SerialRate.h"
#include "tests/sim/SimPty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

class CommTest : public ::testing::Test {
protected:
    // pty is declared before env and so is built first, which this initializer needs for
    // devicePath.
    CommTest() : env("KORVEX_COM3", pty.devicePath()) {}
    ~CommTest() override { Comm_Close(); }

    std::vector<unsigned char> Drain(size_t count) {
        return kxtest::ReadEngraverEnd(pty.master(), count);
    }

    kxsim::SimPty pty;
    kxtest::ScopedEnv env;
};

TEST_F(CommTest, OpenChecksQueueSizeRateAndName) {
    ASSERT_TRUE(pty.ok());
    // 32768 is refused and 32767 opens, so the queue size must stay below 32768.
    EXPECT_EQ(Comm_Open("COM3", 57600, 32768), -1);
    EXPECT_FALSE(Comm_IsOpen());
    EXPECT_EQ(Comm_Open("COM3", 57600, 32767), 1);
    EXPECT_EQ(Comm_Baud(), 57600u);
    // The name matches whatever its case, and 9601, not among the rates, leaves the port at 2400.
    EXPECT_EQ(Comm_Open("com3", 9601, 2048), 1); // reopens in place
    EXPECT_EQ(Comm_Baud(), 2400u);
    EXPECT_EQ(Comm_Close(), 1);
    EXPECT_EQ(Comm_Close(), -1);
    // Every rate of the link's table opens the port at that rate, those without a termios
    // code (14400, 56000, 128000, 256000) as well.
    for (uint32_t rate :
         {19200u, 57600u, 115200u, 230400u, 460800u, 14400u, 56000u, 128000u, 256000u}) {
        EXPECT_EQ(Comm_Open("COM3", rate, 4096), 1) << rate;
        EXPECT_EQ(Comm_Baud(), rate);
        // SerialRateOf reads the rate from the terminal's other end, so this checks what the port
        // was really set to.
        EXPECT_EQ(platform::SerialRateOf(pty.master()), rate);
    }
    EXPECT_EQ(Comm_Open("COM0", 57600, 2048), 0);
    EXPECT_EQ(Comm_Open("NOTAPORT", 57600, 2048), 0);
    EXPECT_EQ(Comm_Open("COM3456789012345", 57600, 2048), 0); // 16 characters
    kxtest::ScopedEnv missing("KORVEX_COM4", "/nonexistent/tty");
    // A name whose mapped device cannot be opened fails with 0, like an unknown name.
    EXPECT_EQ(Comm_Open("COM4", 57600, 2048), 0);
    EXPECT_FALSE(Comm_IsOpen());
}

TEST_F(CommTest, BytesTravelBothWays) {
    ASSERT_EQ(Comm_Open("COM3", 115200, 4096), 1);
    const unsigned char request[] = {'\n', '\n', '\n', 'T', 'P', ';'};
    PendingWrite* pending = nullptr;
    ASSERT_EQ(Comm_Write(&pending, request, sizeof request, false), 1);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(Drain(6), std::vector<unsigned char>(request, request + 6));
    EXPECT_EQ(Comm_WaitPendingWrite(&pending), 1);
    EXPECT_EQ(pending, nullptr);

    const char reply[] = "4.02-ABCDE-V1.234";
    ASSERT_EQ(write(pty.master(), reply, 17), 17);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls until all 17 bytes are queued on the host side or 5 s have passed.
    while (Comm_PollReceive() < 17 && std::chrono::steady_clock::now() < deadline)
        usleep(1000);
    ASSERT_EQ(Comm_PollReceive(), 17);
    char got[17];
    uint32_t count = 17;
    EXPECT_EQ(Comm_Read(got, &count), 1);
    EXPECT_EQ(count, 17u);
    EXPECT_EQ(std::string(got, 17), reply);

    // Asking for more than arrives ends with the time-out result and what did arrive.
    ASSERT_EQ(write(pty.master(), "TG", 2), 2);
    char more[8];
    count = sizeof more;
    EXPECT_EQ(Comm_Read(more, &count), -1);
    EXPECT_EQ(count, 2u);
}

TEST_F(CommTest, WritesWithoutWaitingDrainInOrderBehindASlowReader) {
    ASSERT_EQ(Comm_Open("COM3", 460800, 24576), 1);
    // More than the pseudo-terminal buffers, in frames written without waiting.
    std::vector<PendingWrite*> slots(40, nullptr);
    std::vector<unsigned char> expected;
    for (size_t i = 0; i < slots.size(); ++i) {
        // Each frame starts with a marker cycling through 16 values and is filled with its index,
        // so a lost, doubled or swapped frame breaks the comparison; 40 × 4000 gives 160000 bytes.
        std::vector<unsigned char> frame(4000, uint8_t(i));
        frame[0] = uint8_t(0xA0 + i % 16);
        ASSERT_EQ(Comm_Write(&slots[i], frame.data(), uint16_t(frame.size()), true), 1);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(Drain(expected.size()), expected);
    for (auto*& slot : slots) {
        EXPECT_EQ(Comm_WaitPendingWrite(&slot), 1);
        EXPECT_EQ(slot, nullptr);
    }
}

TEST_F(CommTest, ClosingDiscardsUnsentBytesAndCompletesTheirRecords) {
    ASSERT_EQ(Comm_Open("COM3", 460800, 24576), 1);
    std::vector<unsigned char> big(60000, 0x11);
    PendingWrite* pending = nullptr;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Comm_Write(&pending, big.data(), 60000, true), 1);
    EXPECT_EQ(Comm_Close(), 1);
    EXPECT_EQ(Comm_WaitPendingWrite(&pending), 1);
    EXPECT_EQ(pending, nullptr);
}

} // namespace
