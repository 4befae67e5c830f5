#include "shellcore/KX_EngraverStatus.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLogInfo.h"
#include "laser/KX_GraverInfo.h"
#include "laser/TP_Transport.h"
#include "matlib/ZD_LaserLimits.h"
#include "platform/Directories.h"
#include "platform/MessageBox.h"
#include "platform/MonotonicClock.h"
#include "settings/KX_Settings.h"
#include "shellcore/KX_EngraverPort.h"
#include "shellcore/KX_FrameCommands.h"

#include <cmath>
#include <cstdio>

namespace {

enum TransState : int32_t { kClosed = 0, kIdle = 1, kPaused = 2, kSending = 3, kStopping = 4 };
enum : int16_t { kType2 = 2, kType4 = 4 };

// Process kinds that engrave or cut (CO2 and YAG), and those of them that cut.
bool IsLaserProcess(int16_t kind) {
    return kind == 1 || kind == 4 || kind == 2 || kind == 5;
}
bool IsCutProcess(int16_t kind) {
    return kind == 2 || kind == 5;
}
constexpr int16_t kUnitPpi = 1;

} // namespace

KX_EngraverStatus::KX_EngraverStatus(KX_EngraverPort& port, KX_StatusFrame& frame,
                                     KX_FrameCommands& commands, const KX_Settings& settings)
    : m_port(port), m_frame(frame), m_commands(commands), m_settings(settings) {}

KX_EngraverStatus::~KX_EngraverStatus() = default;

int KX_EngraverStatus::Box(const std::string& section, const std::string& key, unsigned style) {
    // Timer 42 keeps ticking under the box: the engraver's status must go on being read.
    m_frame.ReArmTimer();
    return platform::MessageBox(TheLangIni().GetText(section, key, true), "", style);
}

static void Report(KX_StatusFrame& frame, const KX_Exception& error) {
    frame.ReArmTimer();
    error.ReportError();
}

// ---- one tick

void KX_EngraverStatus::Tick() {
    m_port.OnTimer();
    const int16_t type = m_port.GetProtocolType();
    const bool connected = m_port.IsConnected();
    KX_EngraverFlags f;
    if (!connected) {
        if (!m_suppressErrors && !m_connecting) {
            std::string text = m_port.ReadLaserError();
            if (!text.empty() && text != m_lastError)
                ReportLaserError(text);
        }
    } else if (TP_ReceivedStatus* status = m_port.GetReceivedStatus();
               status && (type != kType4 || status->statusValid)) {
        // A type-4 record that has not arrived yet would read as "stopped" and abort the link.
        f = KX_EngraverFlags::Decode(type, status);
        if (type == kType4)
            m_port.ResetHead();

        const int32_t state = m_port.GetState();
        if (!f.busy && !f.hold) {
            if (!m_startLatch && state == kIdle)
                m_startLatch = f.startKey;
            else
                m_startLatch = 0;
        }
        if (f.startKey) {
            if (CPlatteDoc* document = m_frame.GetActivePlatteDoc()) {
                status->currentStatus =
                    uint16_t(status->currentStatus & ~(1u << KX_EngraverFlags::kBitStartKey));
                try {
                    if (document->GetJobCount() > 0)
                        StartAllJobs(*document);
                    else
                        m_port.ResetHead();
                } catch (const KX_Exception& error) {
                    Report(m_frame, error);
                }
            }
        }
        if (f.stopped) {
            m_port.ClearStop();
            if (type == kType4)
                m_port.SetState(kStopping);
        }
        if (f.keyAck)
            m_port.SetKeyFlag(0);
    }

    // A stop of the engraver ends once it is no longer busy (type 4: nor paused); the
    // controller's next step finishes the abort.
    if (m_port.GetState() == kStopping && !f.busy && (type != kType4 || !f.paused))
        m_port.SetState(5);

    DebounceExhaust(f.exhaustReady);
    if (f.exhaustRunning != m_last.exhaustRunning) {
        m_frame.ShowExhaustRunning(f.exhaustRunning != 0);
        m_last.exhaustRunning = f.exhaustRunning;
    }
    DebounceLamps(f.lamps);
    if (f.filterFull != m_last.filterFull) {
        m_frame.ShowFilterFull(f.filterFull != 0);
        ShowMessage("INFOS", f.filterFull ? "I_FILTER_FULL" : "");
        m_last.filterFull = f.filterFull;
    }
    if (f.lidClosed != m_last.lidClosed) {
        ShowMessage(f.lidClosed ? "" : "INFOS", f.lidClosed ? " " : "I_GRAVER_WAS_OPENED");
        m_last.lidClosed = f.lidClosed;
    }
    if (f.paused != m_last.paused) {
        const int32_t state = m_port.GetState();
        try {
            if (state == kPaused && !f.paused) {
                m_port.Resume();
                OnResumed();
            } else if ((state == kSending || (state == kIdle && m_commands.IsBusy())) && f.paused) {
                m_port.Pause();
                OnPaused();
            }
        } catch (const KX_Exception& error) {
            Report(m_frame, error);
        }
        m_last.paused = f.paused;
    }
    // The paused text goes once the run goes on, stops or the link is gone, unless another
    // message has taken its place since.
    if (m_pausedShown && m_port.GetState() != kPaused)
        ShowMessage("", "");
    m_last.hold = f.hold;

    if (f.busy) {
        m_commands.SetBusy(true);
        m_runOn = -1;
        m_busyCount = 0;
    } else if (m_commands.IsBusy() && ++m_busyCount > kBusyFallTicks) {
        m_commands.SetBusy(false);
        m_busyCount = 0;
    }
    m_last.busy = f.busy;

    m_port.UpdateHeadPosition(f.busy);
    RunOn();
    if (!m_port.IsConnected() || m_port.GetState() != kSending)
        RescanSpool();
}

void KX_EngraverStatus::ReportLaserError(const std::string& text) {
    m_lastError = text;
    m_lastErrorTime = m_localNow();
    const QLDateTime& t = m_lastErrorTime;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d %02d:%02d:%02d", int(t.date.day),
                  int(t.date.month), int(t.date.year), int(t.time.hour), int(t.time.minute),
                  int(t.time.second));
    if (FILE* log = std::fopen((platform::ProgramDirectory() + "ZIVO.log").c_str(), "a+")) {
        std::fprintf(log, "%s\t%s\n", stamp, text.c_str());
        std::fclose(log);
    }
    m_frame.ReArmTimer();
    platform::MessageBox("[PYLT] Remote-Maintenance-Diagnose-System reports:\nThere has a machine "
                         "error occured!\n\n\t" +
                             text +
                             " (Firmware - Error Code)\n\nTurn the engraver off and on again.\n"
                             "Notify your Korvex dealer, in order to rectify any problems.",
                         kErrorCaption, platform::MB_OK | platform::MB_ICONSTOP);
}

bool KX_EngraverStatus::WarningArmed() const {
    return m_commands.IsLogPending() && !m_settings.GetIgnoreAbsWarn() && m_startFlag == 0 &&
           !m_exhaustWarning;
}

void KX_EngraverStatus::DebounceExhaust(int ready) {
    if (ready) {
        m_frame.ShowExhaustReady(true);
        m_last.exhaustReady = 1;
        m_exhaustStamp.reset();
        return;
    }
    if (m_last.exhaustReady == 0)
        return;
    const uint64_t now = platform::MonotonicMs();
    if (!m_exhaustStamp) {
        m_exhaustStamp = now;
        return;
    }
    if (now - *m_exhaustStamp < kDebounceMs)
        return;
    m_frame.ShowExhaustReady(false);
    m_last.exhaustReady = 0;
    m_exhaustStamp.reset();
    m_lampStamp.reset();
    if (WarningArmed())
        ShowExhaustWarning();
}

void KX_EngraverStatus::ShowLamps(int value) {
    const bool type4 = m_port.GetProtocolType() == kType4;
    m_frame.ShowLamps(value == 1 || value == 3 || (value == 2 && !type4), value == 2 || value == 3);
}

void KX_EngraverStatus::DebounceLamps(int value) {
    if (value > 0) {
        ShowLamps(value);
        m_last.lamps = value;
        m_lampStamp.reset();
        return;
    }
    if (m_last.lamps == value)
        return;
    const uint64_t now = platform::MonotonicMs();
    if (!m_lampStamp) {
        m_lampStamp = now;
        return;
    }
    if (now - *m_lampStamp < kDebounceMs)
        return;
    ShowLamps(0);
    m_last.lamps = 0;
    m_exhaustStamp.reset();
    m_lampStamp.reset();
    if (WarningArmed() && m_port.GetProtocolType() == kType4)
        ShowExhaustWarning();
}

void KX_EngraverStatus::ShowPaused() {
    m_frame.ShowStatusMessage("INFOS", kPausedKey);
    m_pausedShown = true;
}

void KX_EngraverStatus::ShowMessage(const std::string& section, const std::string& key) {
    // While a run stands paused, a message that would empty the field (a lid closed again, a
    // filter emptied) leaves the paused text instead.
    const bool empties = key.empty() || key == " ";
    if (empties && m_port.GetState() == kPaused && m_port.IsConnected() && !m_exhaustWarning) {
        ShowPaused();
        return;
    }
    m_pausedShown = false;
    m_frame.ShowStatusMessage(section, key);
}

void KX_EngraverStatus::ShowExhaustWarning() {
    OnPauseKey();
    m_exhaustPaused = true;
    m_exhaustWarning = true;
    ShowMessage("WARNINGS", "W_EXHAUST_NOT_READY");
}

void KX_EngraverStatus::RunOn() {
    if (m_runOn < 0)
        return;
    ++m_runOn;
    if (float(m_runOn) < m_settings.GetVentDelay() * kRunOnTicksPerMinute)
        return;
    m_runOn = -1;
    try {
        m_port.SetExhaustFlag(0);
        if (m_port.GetProtocolType() == kType4)
            m_port.SwitchOffNow(kExhaustOutput);
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
}

void KX_EngraverStatus::RescanSpool() {
    if (++m_spoolTicks < kSpoolRescanTicks)
        return;
    m_spoolTicks = 0;
    m_frame.RescanSpool();
}

// ---- plate start

bool KX_EngraverStatus::CheckPpiMode(const CPlatteDoc& document) {
    if (m_port.GetProtocolType() != kType2 || !document.HasPlateMaterial())
        return true;
    const ZD_Material& material = document.GetPlatte().GetMaterial();
    for (int i = 1; i <= material.GetProcessCount(); ++i) {
        const ZD_Process& process = material.GetProcess(i);
        if (IsCutProcess(process.GetKind()) && process.GetFrequencyUnit() == kUnitPpi) {
            Box("ERRORS", "E_PPI_MODUS_NOT_SUPPORTED_BY_ENGRAVER",
                platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return false;
        }
    }
    return true;
}

void KX_EngraverStatus::StartAllJobs(CPlatteDoc& document) {
    KX_JobArray& jobs = document.GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i)
        jobs.GetAt(i)->ClearState();
    StartPlate(&document, 1);
}

void KX_EngraverStatus::StartPlate(CPlatteDoc* document, int byStartKey) {
    if (!document || !m_port.IsConnected() || m_port.GetState() != kIdle)
        return;
    if (!CheckPpiMode(*document))
        return;
    const bool type4 = m_port.GetProtocolType() == kType4;
    try {
        if (type4)
            m_port.SwitchOnInStream(kExhaustOutput);
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
        return;
    }
    MoveGraverTo(KX_COORD(0, 0));
    m_port.DelayMs(kHeadSettleMs);
    m_commands.SetWysiwyg(false);
    m_frame.SetPollInterval(kPlatePollMs);
    m_startFlag = byStartKey;
    m_exhaustWarning = false;

    if (m_last.lidClosed == 0) {
        Box("INFOS", "I_GRAVER_IS_OPEN", platform::MB_OK);
        return;
    }
    const ZD_Material& material = document->GetPlatte().GetMaterial();
    int laserProcesses = 0;
    if (document->HasPlateMaterial())
        for (int i = 1; i <= material.GetProcessCount(); ++i)
            if (IsLaserProcess(material.GetProcess(i).GetKind()))
                ++laserProcesses;
    if (laserProcesses == 0) {
        Box("ERRORS", "E_NO_MATERIAL_DEFINED", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    bool allowed = m_last.exhaustReady == 1 || m_settings.GetIgnoreAbsWarn();
    if (!allowed && Box("WARNINGS", "W_EXHAUST_NOT_READY",
                        platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION) == platform::IDOK) {
        allowed = true;
        m_startFlag = 0;
    }
    if (m_settings.GetAutoFocus() && !m_startLatch) {
        const auto thickness = int32_t(material.GetThickness() * 1000.0f);
        if (thickness > 0) {
            MoveGraverToFocus(thickness);
        } else if (Box("WARNINGS", "W_NO_MATERIAL_THICKNESS",
                       platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION) != platform::IDOK) {
            m_startFlag = 1;
            return;
        }
    }
    if (!allowed)
        return;

    try {
        m_port.SetExhaustFlag(1);
        if (type4)
            m_port.SwitchOnNow(kExhaustOutput);
        m_port.BeginSendPlate(document);
        m_runStart = m_localNow();
        m_stretchStart = platform::MonotonicMs();
        m_runMs = 0;
        m_commands.SetBusy(true);
        m_port.SetExhaustFlag(1);
        m_commands.SetLogPending(true);
        m_runOn = -1;
    } catch (const KX_Exception& error) {
        m_commands.SetLogPending(false);
        Report(m_frame, error);
    }
}

// ---- engraver commands

void KX_EngraverStatus::OnConnect() {
    if (m_port.IsConnected())
        return;
    try {
        ReleaseErrorPort();
        m_port.Connect();
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
}

void KX_EngraverStatus::ReleaseErrorPort() {
    if (!m_port.IsErrorPortOpen())
        return;
    m_port.CloseErrorPort();
    m_lastError.clear();
}

bool KX_EngraverStatus::EnsureConnection() {
    if (m_port.IsConnected())
        return true;
    OnConnect();
    return m_port.IsConnected();
}

void KX_EngraverStatus::OnStop() {
    try {
        const int32_t state = m_port.GetState();
        if ((state == kPaused || state == kSending || (state == kIdle && m_commands.IsBusy())) &&
            m_port.IsConnected()) {
            m_port.Stop();
            // The time paused is not working time.
            if (state == kPaused) {
                m_stretchStart = platform::MonotonicMs();
                // The controller reports the stop in the same field.
                m_pausedShown = false;
            }
        }
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
}

void KX_EngraverStatus::OnPauseKey() {
    const int32_t state = m_port.GetState();
    if (!((state == kSending || (state == kIdle && m_commands.IsBusy())) && m_port.IsConnected()))
        return;
    try {
        m_port.SetKeyFlag(1);
        if (m_port.GetProtocolType() == kType4)
            m_port.SendPauseKey();
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
}

void KX_EngraverStatus::OnStartKey() {
    if (!m_port.IsConnected() || m_last.lidClosed == 0)
        return;
    try {
        m_port.SetKeyFlag(1);
        if (m_port.GetProtocolType() == kType4) {
            m_port.SendStartKey();
            m_exhaustWarning = false;
        }
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
}

void KX_EngraverStatus::OnPauseStartButton() {
    const int32_t state = m_port.GetState();
    if (state == kPaused)
        OnStartKey();
    else if (state == kSending || (state == kIdle && m_commands.IsBusy()))
        OnPauseKey();
}

void KX_EngraverStatus::OnPaused() {
    if (!m_port.IsConnected())
        return;
    AddStretch();
    // The exhaust warning says why the run stands; otherwise the operator learns it here.
    if (!m_exhaustWarning)
        ShowPaused();
}

void KX_EngraverStatus::OnResumed() {
    if (!m_port.IsConnected())
        return;
    m_stretchStart = platform::MonotonicMs();
    if (m_exhaustPaused) {
        m_exhaustPaused = false;
        m_exhaustWarning = false;
        ShowMessage("INFOS", "I_TRANSMISSION_RESUMED");
    }
}

void KX_EngraverStatus::OnExhaustButton() {
    const bool running = m_last.exhaustRunning != 0;
    try {
        if (m_port.GetProtocolType() == kType4) {
            if (!m_port.IsConnected()) {
                Box("INFOS", "I_NO_CONNECTION", platform::MB_OK | platform::MB_ICONEXCLAMATION);
                return;
            }
            if (running)
                m_port.SwitchOffNow(kExhaustOutput);
            else
                m_port.SwitchOnNow(kExhaustOutput);
        } else {
            m_port.SetExhaustFlag(running ? 0 : 1);
        }
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
    // Switched on by hand: no run-on may switch it off again.
    if (!running)
        m_runOn = -1;
}

void KX_EngraverStatus::MoveGraverTo(const KX_COORD& position) {
    if (!m_port.IsConnected()) {
        Box("INFOS", "I_NO_CONNECTION", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    if (m_port.GetState() != kIdle) {
        Box("INFOS", "I_GRAVER_BUSY", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    try {
        m_port.MoveHead(position, 0);
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
}

void KX_EngraverStatus::LaserMove(const KX_LaserFields& fields) {
    if (!fields.x || !fields.y || !fields.z)
        return;
    KX_COORD position(KX_TruncateTo<int32_t>(*fields.x), KX_TruncateTo<int32_t>(*fields.y));
    if (m_settings.GetUseRotaryFixture() != 0) {
        const double divisor = m_settings.GetRotaryFactor() * m_settings.GetRotaryDiameter();
        // Without a diameter or a factor there is no rotary scale to apply.
        if (divisor != 0.0 && std::isfinite(divisor))
            position.y = KX_TruncateTo<int32_t>(position.y / divisor);
    }
    try {
        m_port.MoveHead(position, KX_TruncateTo<int32_t>(*fields.z));
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
}

namespace {
// Polls until the link reports ready before the query goes out.
constexpr int kReadyPolls = 5000;
// Ready-without-data polls, 10 ms apart, before the reply counts as missing.
constexpr int kReplyPolls = 1000;
constexpr uint32_t kReplyPollMs = 10;
// The reply's largest read.
constexpr uint16_t kReplyLength = 254;
// The protocol-type-2 information query.
constexpr unsigned char kInfoQuery[2] = {0x09, 0x0A};
constexpr int kErrSendQuery = -806;
constexpr int kErrGetInfo = -807;
constexpr int16_t kProtocolType2 = 2;
} // namespace

bool KX_EngraverStatus::ReadGraverInfo(KX_GraverInfo& info) {
    if (!m_port.IsConnected()) {
        Box("INFOS", "I_NO_CONNECTION", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (m_port.GetState() != kIdle) {
        Box("INFOS", "I_GRAVER_BUSY", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    bool ready = false;
    for (int i = 0; i < kReadyPolls && !ready; ++i) {
        const int16_t status = m_port.PollStatus();
        ready = status > 0 && (status & TP_ISREADY) != 0;
    }
    if (!ready) {
        Box("ERRORS", "E_CONNECTION_NOT_READY", platform::MB_OK);
        return false;
    }
    try {
        if (m_port.GetProtocolType() == kProtocolType2) {
            if (m_port.SendData(kInfoQuery, int32_t(sizeof kInfoQuery)) < 1)
                throw KX_Exception(kErrSendQuery, "E_SEND_QUERY_FAILED");
        } else {
            m_port.RequestGraverInfo();
        }
        int left = kReplyPolls;
        for (;;) {
            const int16_t status = m_port.PollStatus();
            if (status < 0)
                throw KX_Exception(kErrGetInfo, "E_GET_INFO_FAILED");
            if (status & TP_DATARECEIVED) {
                unsigned char reply[kReplyLength];
                uint16_t length = kReplyLength;
                if (m_port.ReadData(reply, &length) < 1 || length == 0 ||
                    info.ParseReply(reply, length, m_settings.GetStepSize()) == 0)
                    throw KX_Exception(kErrGetInfo, "E_GET_INFO_FAILED");
                return true;
            }
            if (status & TP_ISSENDING)
                continue; // the query is still going out
            // Ready without data (or a status with neither bit): wait for the reply, not forever.
            m_port.DelayMs(kReplyPollMs);
            if (--left <= 0)
                throw KX_Exception(kErrGetInfo, "E_GET_INFO_FAILED");
        }
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
    return false;
}

void KX_EngraverStatus::PreparePlate(CPlatteDoc& document) {
    try {
        m_port.PreparePlate(&document);
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
}

void KX_EngraverStatus::MoveGraverToFocus(int32_t focusUm) {
    try {
        m_port.MoveToFocus(focusUm);
    } catch (const KX_Exception& error) {
        Report(m_frame, error);
    }
}

// ---- enabling

bool KX_EngraverStatus::IsEngraverConnected() const {
    return m_port.IsConnected();
}

bool KX_EngraverStatus::IsPaused() const {
    return m_port.IsConnected() && m_port.GetState() == kPaused;
}

bool KX_EngraverStatus::CanPauseOrResume() {
    if (!m_port.IsConnected()) {
        m_commands.SetBusy(false);
        return false;
    }
    const int32_t state = m_port.GetState();
    return state == kPaused || state == kSending || m_commands.IsBusy();
}

bool KX_EngraverStatus::CanSwitchExhaust() const {
    return m_port.IsConnected() && m_port.GetState() == kIdle && !m_commands.IsBusy();
}

void KX_EngraverStatus::WatchConnectionForLamps() {
    if (m_port.IsConnected()) {
        m_lampsResetAfterLoss = false;
        return;
    }
    if (m_lampsResetAfterLoss)
        return;
    m_last.lamps = 0;
    ShowLamps(0);
    m_lampsResetAfterLoss = true;
}

// ---- job log

void KX_EngraverStatus::AddPendingLogJob(const KX_Job& job) {
    m_pending.push_back(std::make_unique<KX_JobLogInfo>(job));
}

void KX_EngraverStatus::AddStretch() {
    const uint64_t now = platform::MonotonicMs();
    if (now > m_stretchStart)
        m_runMs += now - m_stretchStart;
    m_stretchStart = now;
}

bool KX_EngraverStatus::UpdateStop() {
    if (!m_port.IsConnected())
        return false; // a pending log stays pending
    const int32_t state = m_port.GetState();
    if (state == kPaused || state == kSending || m_commands.IsBusy())
        return true;
    if (m_commands.IsLogPending()) {
        if (m_runOn < 0) {
            m_runOn = 0;
            try {
                m_port.ResetOutput();
            } catch (const KX_Exception& error) {
                Report(m_frame, error);
            }
        }
        AddStretch();
        WritePendingLogRecords();
        try {
            m_port.RemoveFlaggedJobs();
        } catch (const KX_Exception& error) {
            Report(m_frame, error);
        }
        m_commands.SetLogPending(false);
    }
    return false;
}

int KX_EngraverStatus::WritePendingLogRecords() {
    std::vector<const KX_JobLogInfo*> jobs;
    jobs.reserve(m_pending.size());
    for (const auto& entry : m_pending)
        jobs.push_back(entry.get());
    QLTimeSpan duration;
    duration.Normalize(0, 0, 0, int64_t(m_runMs / 1000), 0);
    int written = KX_JobLog::WriteRun(m_log, jobs, duration, m_runStart);
    // The records reach the disk now: a crash or power loss later keeps them.
    if (written > 0)
        KX_JobLog::Flush(m_log);
    while (!m_pending.empty())
        m_pending.pop_back();
    return written;
}
