// Connecting to the engraver: identification at the identification rate, the switch to the
// working rate, the end of a connection, and the error reports read while no link is open.
#include "foundation/KX_Exception.h"
#include "laser/KX_GraverInfo.h"
#include "laser/KX_Trans.h"
#include "laser/KX_TransClock.h"
#include "laser/KX_TransHost.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/MonotonicClock.h"
#include "platform/SerialPort.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The longest port name a connect uses (a field of 80 characters with its terminator); a
// longer setting is cut to it rather than refused.
constexpr size_t kPortLength = 79;
constexpr unsigned char kIdentifyRequest[] = {0x0A, 0x0A, 0x0A, 'T', 'P', ';'};
// Z steps of a protocol-type-4 engraver.
constexpr double kType4ZUnitFactor = 0.167;
constexpr int kConnectSteps = 20;
constexpr int kConnectStepMs = 300;
constexpr int kCheckStatusStep = 4;
constexpr uint32_t kEndConnectionWaitMs = 500;
// An engraver error report: 'T', 'G' and the error number.
constexpr unsigned char kErrorT = 'T';
constexpr unsigned char kErrorG = 'G';
constexpr size_t kErrorReportLength = 3;

std::string PortOf(const KX_Settings& settings) {
    std::string port;
    settings.GetSerialPort(port);
    if (port.size() > kPortLength)
        port.resize(kPortLength);
    return port;
}

// The decimal digits at the start of the text, as a 16-bit value; 0 without any.
int16_t LeadingNumber(const std::string& text) {
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > 0x7FFF)
            value %= 0x10000; // as a 16-bit value would wrap
    }
    return int16_t(value);
}

// Opens the transport, cleared of errors and with the idle poll's commands for the frames that
// would otherwise go out with nothing. False, with errno from the port, when it does not open.
bool OpenTransport(const std::string& port, uint32_t baud, uint16_t buffer, int16_t statusForm) {
    if (TP_Open(port.c_str(), baud, buffer, statusForm) <= 0)
        return false;
    TP_ClearError();
    TP_SetPollImmediate(KX_Trans::kPollImmediate, sizeof KX_Trans::kPollImmediate);
    return true;
}

} // namespace

void KX_Trans::ParseIdentification(const std::string& reply, KX_ProtocolType& type,
                                   int16_t& second) {
    std::string piece = reply.substr(0, reply.find('-'));
    type = KX_ProtocolType(LeadingNumber(piece));
    second = piece.size() > 3 ? LeadingNumber(piece.substr(3)) : 0;
}

uint32_t KX_Trans::WorkingBaud(KX_ProtocolType protocolType, int16_t secondNumber) {
    if (protocolType == KX_ProtocolType::Type2)
        return 57600;
    if (protocolType != KX_ProtocolType::Type4)
        return 0;
    switch (secondNumber) {
    case 1:
        return 230400;
    case 2:
        return 460800;
    default:
        return 115200;
    }
}

void KX_Trans::Connect() {
    if (m_host)
        m_host->BeginConnect();
    auto progress = [this](const char* key, double fraction) {
        if (m_host)
            m_host->ConnectProgress(key, fraction);
    };
    // Whatever moved the table before, the manager did not see it.
    m_tableHeight.Forget();
    try {
        progress("I_CONNECT_PROGRESS_INIT_COM", 0);
        std::string port = PortOf(m_settings);
        InitCom(port);
        CheckConnection();
        SwitchCom(port);
        const char* text = "I_CONNECT_PROGRESS_SWITCH_PROTOKOLL";
        progress(text, 0);
        m_connected = 1;
        SetState(KX_TransState::Idle);
        if (GetProtocolType() == KX_ProtocolType::Type4)
            KX_WorkingArea::SetZUnitFactor(kType4ZUnitFactor);
        for (int i = 0; i < kConnectSteps; ++i) {
            if (m_host)
                m_host->ConnectWait(kConnectStepMs);
            else
                KX_TransSleepMs(kConnectStepMs);
            progress(text, double(i) / kConnectSteps);
            if (i == kCheckStatusStep) {
                SendCheckStatus(uint32_t(m_settings.GetFocalLengthZUnits()));
                text = "I_CONNECT_PROGRESS_CHECK_STATUS";
            }
        }
        if (m_host) {
            m_host->RunStatusTimer();
            m_host->EndConnect();
        }
    } catch (const KX_Exception&) {
        if (m_host)
            m_host->EndConnect();
        throw;
    }
}

void KX_Trans::InitCom(const std::string& port) {
    if (OpenTransport(port, kIdentifyBaud, kIdentifyBuffer, TP_STATUS_SHORT)) {
        m_transportOpen = 1;
        return;
    }
    const int error = errno;
    Close();
    // The operator needs the device and the system's reason to put it right (a missing
    // adapter, a busy port, no permission).
    const std::string device = platform::SerialPort::DevicePath(port);
    std::string detail = port;
    if (!device.empty() && device != port)
        detail += " (" + device + ")";
    detail += ": ";
    detail += device.empty() ? "no such port" : std::strerror(error);
    throw KX_Exception(kx_code::kInitCom, "E_INIT_COM_FAILED", detail).AsError();
}

void KX_Trans::CheckConnection() {
    TP_Reset();
    PendingWrite* pending = nullptr;
    int written = Comm_Write(&pending, kIdentifyRequest, sizeof kIdentifyRequest, false);
    Comm_WaitPendingWrite(&pending, 0);
    delete pending; // a write that never completed leaves its record behind
    for (int attempt = 0; written == 1 && attempt < kIdentifyAttempts; ++attempt) {
        DelayMs(kIdentifyWaitMs);
        if (Comm_PollReceive() < int32_t(kIdentifyLength))
            continue;
        unsigned char reply[kIdentifyLength + 1] = {};
        uint32_t count = kIdentifyLength;
        if (Comm_Read(reply, &count) < 0 || count < kIdentifyLength)
            break;
        std::string text(reinterpret_cast<const char*>(reply), kIdentifyLength);
        KX_ProtocolType type = KX_ProtocolType::Unknown;
        int16_t second = 0;
        ParseIdentification(text, type, second);
        SetProtocolType(type);
        SetSecondNumber(second);
        TP_ResetReceivedStatus();
        if (KX_GraverInfo* info = m_host ? m_host->GetGraverInfo() : nullptr)
            info->ParseIdString(text);
        return;
    }
    Close();
    m_transportOpen = 0;
    throw KX_Exception(kx_code::kCheckConnection, "E_CHECK_CONNECTION_FAILED");
}

void KX_Trans::SwitchCom(const std::string& port) {
    if (m_transportOpen) {
        TP_Close();
        m_transportOpen = 0;
    }
    uint32_t baud = WorkingBaud(GetProtocolType(), GetSecondNumber());
    if (baud != 0 && OpenTransport(port, baud, kWorkingBuffer, TP_STATUS_LONG)) {
        m_transportOpen = 1;
        return;
    }
    Close();
    throw KX_Exception(kx_code::kSwitchCom, "E_SWITCH_COM_FAILED");
}

void KX_Trans::EndConnection() {
    PrepareStreams();
    m_current->EndConnection();
    FlushAndSend();
    // The end command drains to the engraver meanwhile; closing drops what has not left.
    uint64_t end = platform::MonotonicMs() + kEndConnectionWaitMs;
    while (platform::MonotonicMs() < end) {
        Comm_PollReceive();
        KX_TransSleepMs(1);
    }
    Close();
}

std::string KX_Trans::ReadLaserError() {
    if (!m_errorPortOpen) {
        Comm_Close();
        if (Comm_Open(PortOf(m_settings).c_str(), kIdentifyBaud, kIdentifyBuffer) == 1) {
            Comm_Purge();
            m_errorPortOpen = 1;
            m_errorPending.clear();
        }
    }
    int32_t waiting = m_errorPortOpen ? Comm_PollReceive() : 0;
    if (waiting <= 0)
        return "";
    // Only what completes the report is read; a report split across reads is kept in part.
    unsigned char bytes[kErrorReportLength];
    uint32_t count =
        std::min(uint32_t(kErrorReportLength - m_errorPending.size()), uint32_t(waiting));
    if (Comm_Read(bytes, &count) < 0 && count == 0)
        return "";
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char b = bytes[i];
        switch (m_errorPending.size()) {
        case 0:
            if (b == kErrorT)
                m_errorPending.push_back(b);
            break;
        case 1:
            if (b == kErrorG)
                m_errorPending.push_back(b);
            else if (b != kErrorT)
                m_errorPending.clear();
            break;
        default: {
            m_errorPending.clear();
            char text[32];
            std::snprintf(text, sizeof text, "LaserError: %03u", unsigned(b));
            return text;
        }
        }
    }
    return "";
}
