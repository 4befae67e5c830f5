// Connecting to the simulated engraver: identification, the working rate, failures, and the
// error reports read while no connection is open.
#include "TransFixture.h"

#include "foundation/KX_Exception.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/ByteOrder.h"
#include "settings/KX_WorkingArea.h"

#include <unistd.h>

namespace kxtest {
namespace {

// One firmware under test: the version piece of the id reply, together with the protocol type,
// second number and line rate the controller should derive from it.
struct Firmware {
    const char* version; // the piece before the first '-'
    int type;
    int16_t second;
    uint32_t baud;
};

class Identification : public TransTest, public ::testing::WithParamInterface<Firmware> {};

// Connects once per firmware and checks both sides: the state the controller derives, and the
// simulated engraver's own view of the rate, the frames and the status check.
TEST_P(Identification, TheEngraverIsReachedAtItsWorkingRate) {
    const Firmware& f = GetParam();
    kxsim::SimConfig config = kxsim::SimConfig::Firmware(f.version, f.type, f.baud);
    const std::string reply = config.idReply;
    StartEngraver(config);
    m_trans->Connect();

    EXPECT_EQ(m_trans->GetState(), KX_TransState::Idle);
    EXPECT_TRUE(m_trans->IsConnected());
    EXPECT_EQ(GetProtocolType(), KX_ProtocolType(f.type));
    EXPECT_EQ(GetSecondNumber(), f.second);
    EXPECT_EQ(Comm_Baud(), f.baud);
    // The engraver switched by itself; frames at its new rate reached it, the status check
    // with the lens's focal length among them.
    Sim([&](kxsim::SimEngraver& e) {
        EXPECT_EQ(e.lineBaud(), f.baud);
        EXPECT_EQ(e.hostBaud(), f.baud);
        EXPECT_EQ(e.identifications(), 1u);
        EXPECT_GT(e.framesReceived(), 0u);
        EXPECT_EQ(e.noiseBytes(), 0u);
        const auto& executed = e.burner().Executed();
        uint32_t focal = uint32_t(m_settings->GetFocalLengthZUnits());
        bool checked = false;
        // The last matching command decides. Type 2 carries the check as 0x86 with a 32-bit
        // big-endian operand, and type 4 as 0x1A 0x4E with the operand after the id, matching how
        // TestStream::CheckStatus encodes it.
        for (const auto& c : executed) {
            const auto& o = c.operands;
            if (f.type == 2 && c.opcode == 0x86)
                checked = GetBE32(o.data()) == focal;
            if (f.type == 4 && c.opcode == 0x1A && o[0] == 0x4E)
                checked = GetBE32(o.data() + 1) == focal;
        }
        EXPECT_TRUE(checked);
    });
    std::string model, firmware;
    m_host.info.GetModelVersion(model);
    m_host.info.GetFirmwareVersion(firmware);
    EXPECT_EQ(model, "KXSIM");
    // The firmware version is the text after the last '-' of the reply.
    EXPECT_EQ(firmware, reply.substr(reply.rfind('-') + 1));
    EXPECT_EQ(m_host.progressTexts, (std::vector<std::string>{"I_CONNECT_PROGRESS_INIT_COM",
                                                              "I_CONNECT_PROGRESS_SWITCH_PROTOKOLL",
                                                              "I_CONNECT_PROGRESS_CHECK_STATUS"}));
    // Three distinct keys are recorded because RecordingHost drops a key that repeats the one
    // before it; the fraction is the last one reported, 0.95.
    EXPECT_DOUBLE_EQ(m_host.lastFraction, 19.0 / 20);
    EXPECT_EQ(m_host.statusTimerRuns, 1);
    EXPECT_EQ(m_host.connectsEnded, 1);
    if (f.type == 4) {
        EXPECT_DOUBLE_EQ(TheWorkingArea().zUnitFactor, 0.167);
    }
    EXPECT_TRUE(m_host.errors.empty());
}

// Type 2 always runs at 57600, while type 4 runs at 115200, 230400 or 460800 for second numbers 0,
// 1 and 2. "4.1" and "4.10" give second number 0, whereas "4.01" gives 1.
INSTANTIATE_TEST_SUITE_P(
    Versions, Identification,
    ::testing::Values(Firmware{"2.01", 2, 1, 57600}, Firmware{"2.5", 2, 0, 57600},
                      Firmware{"4.00", 4, 0, 115200}, Firmware{"4.01", 4, 1, 230400},
                      Firmware{"4.02", 4, 2, 460800}, Firmware{"4.1", 4, 0, 115200},
                      Firmware{"4.10", 4, 0, 115200}));

TEST(IdentificationText, TypeAndSecondNumberComeFromThePieceBeforeTheDash) {
    struct Case {
        std::string reply;
        int16_t type, second;
        uint32_t baud;
    } cases[] = {
        {"4.02-KXSIM-V1.234", 4, 2, 460800},
        {"4.1-KXSIM-V1.2345", 4, 0, 115200},
        {"2.01-KXSIM-V1.234", 2, 1, 57600},
        {"X4.02-KXSIM-V1.23", 0, 2, 0},
        {"4", 4, 0, 115200},
        {"4.0a-KXSIM-V1.234", 4, 0, 115200},
        {"2-KXSIM-V1.23456", 2, 0, 57600},
        {"4.2-KXSIM-V1.2345", 4, 0, 115200},
    };
    // A reply that does not start with the type digit ("X4.02") gives type 0 and rate 0 but still
    // yields second number 2. A bare "4" gives type 4 with second number 0, and "4.0a" and "4.2"
    // also give second number 0.
    for (const auto& c : cases) {
        // Seeded with -1 so that each case shows the parser wrote both outputs.
        KX_ProtocolType type = KX_ProtocolType(-1);
        int16_t second = -1;
        KX_Trans::ParseIdentification(c.reply, type, second);
        EXPECT_EQ(int(type), c.type) << c.reply;
        EXPECT_EQ(second, c.second) << c.reply;
        EXPECT_EQ(KX_Trans::WorkingBaud(type, second), c.baud) << c.reply;
    }
}

TEST_F(TransTest, NoEngraverEndsWithTheCheckFailureAfterFiveAttemptsAndClosesThePort) {
    kxsim::SimConfig config = kxsim::SimConfig::Firmware("2.01", 2, 57600);
    StartEngraver(config);
    // A silent engraver answers nothing, so every attempt runs to its timeout before the next one
    // starts.
    Sim([](kxsim::SimEngraver& e) { e.faults().silent = true; });
    SetClockSpeed(5);
    uint64_t start = Now();
    try {
        m_trans->Connect();
        FAIL() << "connected to a silent engraver";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kCheckConnection);
        EXPECT_EQ(e.GetKey(), "E_CHECK_CONNECTION_FAILED");
    }
    // Measured on the sped-up test clock: the total must cover five waits of 700 and finish within
    // 2500 after that.
    uint64_t elapsed = Now() - start;
    EXPECT_GE(elapsed, 5u * 700);
    EXPECT_LT(elapsed, 5u * 700 + 2500); // nothing waits beyond the five attempts
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Closed);
    EXPECT_FALSE(m_trans->IsTransportOpen());
    EXPECT_FALSE(Comm_IsOpen());
    EXPECT_EQ(m_host.connectsEnded, 1);
    // The simulator records a single identification across the whole failed connect.
    Sim([](kxsim::SimEngraver& e) { EXPECT_EQ(e.identifications(), 1u); });
}

TEST_F(TransTest, AReplyWithoutAProtocolTypeFailsTheSwitch) {
    kxsim::SimConfig config = kxsim::SimConfig::Firmware("2.01", 2, 57600);
    // The piece before the first '-' holds no protocol type, so Connect throws the switch failure
    // and leaves the port closed.
    config.idReply = "KX-KXSIM-V1.23456";
    StartEngraver(config);
    try {
        m_trans->Connect();
        FAIL();
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kSwitchCom);
        EXPECT_EQ(e.GetKey(), "E_SWITCH_COM_FAILED");
    }
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Closed);
    EXPECT_FALSE(Comm_IsOpen());
}

TEST_F(TransTest, EndConnectionSendsTheEndAndCloses) {
    // Connects as type 4 first, so the end command takes its Type4 encoding.
    ConnectTo(4);
    m_trans->EndConnection();
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Closed);
    EXPECT_FALSE(m_trans->IsConnected());
    EXPECT_FALSE(Comm_IsOpen());
    Sim([](kxsim::SimEngraver& e) { EXPECT_TRUE(e.burner().EndOfConnection()); });
    EXPECT_EQ(GetProtocolType(), KX_ProtocolType::Type4); // kept after the connection closes
}

// Error reports written by the engraver in pieces; each piece is read before the next comes.
class LaserErrorText : public TransTest {
protected:
    // The first read opens the port and returns nothing. Each piece is then written to the
    // pseudo-terminal master, waited on for up to 10 s until at least its length is pending, and
    // read until no byte remains, keeping only non-empty reports.
    std::vector<std::string> Feed(const std::vector<std::string>& pieces) {
        std::vector<std::string> results;
        EXPECT_EQ(m_trans->ReadLaserError(), ""); // opens the port
        EXPECT_TRUE(m_trans->IsErrorPortOpen());
        for (const auto& piece : pieces) {
            EXPECT_EQ(write(m_pty.master(), piece.data(), piece.size()), ssize_t(piece.size()));
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (Comm_PollReceive() < int32_t(piece.size()) &&
                   std::chrono::steady_clock::now() < deadline)
                usleep(200);
            while (Comm_PollReceive() > 0) {
                std::string text = m_trans->ReadLaserError();
                if (!text.empty())
                    results.push_back(text);
            }
        }
        return results;
    }
};

TEST_F(LaserErrorText, ReportsAreTakenWholeOrAcrossReads) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> reports;
    } cases[] = {
        {{std::string("TG\x2A")}, {"LaserError: 042"}},
        {{std::string("TG\xC8")}, {"LaserError: 200"}},
        {{"T", std::string("G\x05")}, {"LaserError: 005"}},
        {{"TG", std::string("\x07")}, {"LaserError: 007"}},
        {{"T", "G", std::string("\x00", 1)}, {"LaserError: 000"}},
        {{std::string("TX\x01")}, {}},
        {{std::string("TX\x01TG\x09")}, {"LaserError: 009"}},
        {{"TTG", std::string("\x0B")}, {"LaserError: 011"}},
    };
    // A report is "TG" plus one byte, printed as three decimal digits (0x2A gives 042, 0xC8 gives
    // 200), however the report is split across reads. "TX" with its byte gives nothing, and a
    // stray 'T' before "TG" is passed over.
    for (const auto& c : cases) {
        EXPECT_EQ(Feed(c.pieces), c.reports) << c.pieces.front();
        // Clears the flag so that the next case's first read opens the port again.
        m_trans->SetErrorPortOpen(false);
    }
}

TEST_F(LaserErrorText, ThePortStaysTakenAfterCloseUntilTheFrameClearsTheFlag) {
    EXPECT_EQ(m_trans->ReadLaserError(), "");
    ASSERT_TRUE(Comm_IsOpen());
    // Close does not clear the error-port flag, so the reads after it must not reopen the link
    // until SetErrorPortOpen(false) is called.
    m_trans->Close();
    Comm_Close(); // the failure path closes the link under it
    EXPECT_TRUE(m_trans->IsErrorPortOpen());
    EXPECT_EQ(m_trans->ReadLaserError(), "");
    EXPECT_FALSE(Comm_IsOpen()); // polls a closed link, opens nothing
    m_trans->SetErrorPortOpen(false);
    EXPECT_EQ(m_trans->ReadLaserError(), "");
    EXPECT_TRUE(Comm_IsOpen());
}

TEST_F(LaserErrorText, APortThatCannotBeOpenedIsTriedAgain) {
    // COM7 is mapped to a missing device for this scope, so the open fails and the flag stays
    // clear; the next read, on COM9 (the fixture's pseudo-terminal), opens it.
    m_settings->SetSerialPort("COM7"); // no such device
    ScopedEnv none("KORVEX_COM7", "/nonexistent/tty");
    EXPECT_EQ(m_trans->ReadLaserError(), "");
    EXPECT_FALSE(m_trans->IsErrorPortOpen());
    m_settings->SetSerialPort("COM9");
    EXPECT_EQ(m_trans->ReadLaserError(), "");
    EXPECT_TRUE(m_trans->IsErrorPortOpen());
}

} // namespace
} // namespace kxtest
