#include "shellcore/KX_EngraverStatus.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "link/TP_Transport.h"
#include "platform/MessageBox.h"
#include "platform/MonotonicClock.h"
#include "settings/KX_Settings.h"
#include "shellcore/KX_EngraverPort.h"
#include "shellcore/KX_FrameCommands.h"

// The heartbeat of timer 42: the engraver's status read, shown and turned into transmission
// states, the exhaust watch and run-on, the spool rescan; and what the bar's buttons may do.

KX_EngraverStatus::KX_EngraverStatus(KX_EngraverPort& port, KX_StatusFrame& frame,
                                     KX_FrameCommands& commands, const KX_Settings& settings)
    : m_port(port), m_frame(frame), m_commands(commands), m_settings(settings) {}

KX_EngraverStatus::~KX_EngraverStatus() = default;

int KX_EngraverStatus::Box(const std::string& section, const std::string& key, unsigned style) {
    return BoxText(TheLangIni().GetText(section, key, true), style);
}

int KX_EngraverStatus::BoxText(const std::string& text, unsigned style) {
    // Timer 42 keeps ticking under the box: the engraver's status must go on being read.
    m_frame.ReArmTimer();
    return platform::MessageBox(text, "", style);
}

void KX_EngraverStatus::Report(const KX_Exception& error) {
    m_frame.ReArmTimer();
    error.ReportError();
}

// ---- one tick

void KX_EngraverStatus::Tick() {
    const bool aborting = m_port.GetState() == KX_TransState::Aborting;
    m_port.OnTimer();
    // The controller ends an abort on an answer the engraver gave once it had the stop: it has
    // dropped all it had.
    const bool abortEnded = aborting && m_port.GetState() == KX_TransState::Idle;
    const KX_ProtocolType type = m_port.GetProtocolType();
    const bool connected = m_port.IsConnected();
    KX_EngraverFlags f;
    bool answer = false;
    if (!connected) {
        if (!m_suppressErrors && !m_connecting) {
            std::string text = m_port.ReadLaserError();
            if (m_errors.IsNew(text))
                ReportLaserError(text);
        }
    } else if (TP_ReceivedStatus* status = m_port.GetReceivedStatus();
               status && (type != KX_ProtocolType::Type4 || status->statusValid)) {
        // A type-4 record that has not arrived yet would read as "stopped" and abort the link.
        f = KX_EngraverFlags::Decode(type, status);
        answer = status->statusAnswers != m_answers;
        m_answers = status->statusAnswers;
        if (type == KX_ProtocolType::Type4)
            m_port.ResetHead();

        const KX_TransState state = m_port.GetState();
        if (!f.busy && !f.hold) {
            if (!m_startLatch && state == KX_TransState::Idle)
                m_startLatch = f.startKey;
            else
                m_startLatch = 0;
        }
        // An engraver that holds takes nothing: a start or a head reset would wait for it with
        // the window standing still, so a press while it holds is passed over.
        if (f.startKey && !f.hold) {
            if (CPlatteDoc* document = m_frame.GetActivePlatteDoc()) {
                status->currentStatus =
                    uint16_t(status->currentStatus & ~(1u << KX_EngraverFlags::kBitStartKey));
                try {
                    if (document->GetJobCount() > 0)
                        StartAllJobs(*document);
                    else
                        m_port.ResetHead();
                } catch (const KX_Exception& error) {
                    Report(error);
                }
            }
        }
        if (f.stopped)
            m_port.ClearStop();
        if (f.keyAck)
            m_port.SetKeyFlag(0);
    }

    // Busy rises at once and falls only after quiet answers: whether the run is still on the
    // engraver is decided by it, not by one answer nor by the host's ticks.
    DebounceBusy(f.busy, connected, answer, abortEnded);
    // The controller stops and ends a stop by what the engraver reports; a run the engraver
    // stopped by its own key hands on only the jobs it burnt whole, once the stop has ended.
    m_port.ReportEngraverStatus(f.stopped != 0, f.busy != 0, f.paused != 0, m_commands.IsBusy());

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
        const KX_TransState state = m_port.GetState();
        try {
            if (state == KX_TransState::Paused && !f.paused) {
                m_port.Resume();
                OnResumed();
            } else if ((state == KX_TransState::Sending ||
                        (state == KX_TransState::Idle && m_commands.IsBusy())) &&
                       f.paused) {
                m_port.Pause();
                OnPaused();
            }
        } catch (const KX_Exception& error) {
            Report(error);
        }
        m_last.paused = f.paused;
    }
    // The paused text goes once the run goes on, stops or the link is gone, unless another
    // message has taken its place since.
    if (m_pausedShown && m_port.GetState() != KX_TransState::Paused)
        ShowMessage("", "");
    m_last.hold = f.hold;

    m_port.UpdateHeadPosition(f.busy);
    RunOn();
    if (!m_port.IsConnected() || m_port.GetState() != KX_TransState::Sending)
        RescanSpool();
}

void KX_EngraverStatus::DebounceBusy(int reported, bool connected, bool answer, bool stopped) {
    // Quiet answers count only once an answer can tell of all of the run sent so far: one the
    // engraver gave before it had taken it (a frame lost and sent again, its answer lost or late)
    // says nothing of whether the run is done. The time between them is the time the engraver
    // was seen quiet: the host's ticks, quicker or slower, come between answers or not.
    if (reported || m_port.AwaitsRunAnswer()) {
        m_commands.SetBusy(true);
        m_runOn = -1;
        m_quietSinceMs.reset();
    } else if (!connected || stopped) {
        m_commands.SetBusy(false);
        m_quietSinceMs.reset();
    } else if (answer && m_commands.IsBusy()) {
        const TP_ReceivedStatus* status = m_port.GetReceivedStatus();
        const uint32_t arrived = status ? status->statusArrivedMs : 0;
        if (!m_quietSinceMs) {
            m_quietSinceMs = arrived;
        } else if (arrived - *m_quietSinceMs >= kBusyQuietMs) {
            m_commands.SetBusy(false);
            m_quietSinceMs.reset();
        }
    }
    m_last.busy = reported;
}

void KX_EngraverStatus::ReportLaserError(const std::string& text) {
    // Timer 42 keeps ticking under the box.
    m_frame.ReArmTimer();
    m_errors.Report(text, m_localNow());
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
    const bool type4 = m_port.GetProtocolType() == KX_ProtocolType::Type4;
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
    if (WarningArmed() && m_port.GetProtocolType() == KX_ProtocolType::Type4)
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
    if (empties && m_port.GetState() == KX_TransState::Paused && m_port.IsConnected() &&
        !m_exhaustWarning) {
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
        if (m_port.GetProtocolType() == KX_ProtocolType::Type4)
            m_port.SwitchOffNow(kExhaustOutput);
    } catch (const KX_Exception& error) {
        Report(error);
    }
}

void KX_EngraverStatus::RescanSpool() {
    if (++m_spoolTicks < kSpoolRescanTicks)
        return;
    m_spoolTicks = 0;
    m_frame.RescanSpool();
}

// ---- enabling

bool KX_EngraverStatus::IsEngraverConnected() const {
    return m_port.IsConnected();
}

bool KX_EngraverStatus::IsPaused() const {
    return m_port.IsConnected() && m_port.GetState() == KX_TransState::Paused;
}

bool KX_EngraverStatus::CanPauseOrResume() {
    if (!m_port.IsConnected()) {
        m_commands.SetBusy(false);
        return false;
    }
    const KX_TransState state = m_port.GetState();
    return state == KX_TransState::Paused || state == KX_TransState::Sending || m_commands.IsBusy();
}

bool KX_EngraverStatus::CanSwitchExhaust() const {
    return m_port.IsConnected() && m_port.GetState() == KX_TransState::Idle && !m_commands.IsBusy();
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
