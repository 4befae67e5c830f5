#include "shellcore/KX_EngraverStatus.h"

#include "foundation/KX_Exception.h"
#include "platform/MessageBox.h"
#include "shellcore/KX_EngraverPort.h"
#include "shellcore/KX_FrameCommands.h"
#include "shellcore/KX_JobLogOpen.h"

// The engraver commands of the bar and the menu: connect, stop, the pause and start keys, the
// exhaust button; and the end of a run, whose job log is written once the engraver is idle.

void KX_EngraverStatus::OnConnect() {
    if (m_port.IsConnected())
        return;
    try {
        ReleaseErrorPort();
        m_port.Connect();
    } catch (const KX_Exception& error) {
        Report(error);
    }
}

void KX_EngraverStatus::ReleaseErrorPort() {
    if (!m_port.IsErrorPortOpen())
        return;
    m_port.CloseErrorPort();
    m_errors.Forget();
}

bool KX_EngraverStatus::EnsureConnection() {
    if (m_port.IsConnected())
        return true;
    OnConnect();
    return m_port.IsConnected();
}

void KX_EngraverStatus::OnStop() {
    try {
        const KX_TransState state = m_port.GetState();
        if ((state == KX_TransState::Paused || state == KX_TransState::Sending ||
             (state == KX_TransState::Idle && m_commands.IsBusy())) &&
            m_port.IsConnected()) {
            m_port.Stop();
            // The time paused is not working time.
            if (state == KX_TransState::Paused) {
                m_runLog.Restart();
                // The controller reports the stop in the same field.
                m_pausedShown = false;
            }
        }
    } catch (const KX_Exception& error) {
        Report(error);
    }
}

void KX_EngraverStatus::OnPauseKey() {
    const KX_TransState state = m_port.GetState();
    if (!((state == KX_TransState::Sending ||
           (state == KX_TransState::Idle && m_commands.IsBusy())) &&
          m_port.IsConnected()))
        return;
    try {
        m_port.SetKeyFlag(1);
        if (m_port.GetProtocolType() == KX_ProtocolType::Type4)
            m_port.SendPauseKey();
    } catch (const KX_Exception& error) {
        Report(error);
    }
}

void KX_EngraverStatus::OnStartKey() {
    if (!m_port.IsConnected() || m_last.lidClosed == 0)
        return;
    try {
        m_port.SetKeyFlag(1);
        if (m_port.GetProtocolType() == KX_ProtocolType::Type4) {
            m_port.SendStartKey();
            m_exhaustWarning = false;
        }
    } catch (const KX_Exception& error) {
        Report(error);
    }
}

void KX_EngraverStatus::OnPauseStartButton() {
    const KX_TransState state = m_port.GetState();
    if (state == KX_TransState::Paused)
        OnStartKey();
    else if (state == KX_TransState::Sending ||
             (state == KX_TransState::Idle && m_commands.IsBusy()))
        OnPauseKey();
}

void KX_EngraverStatus::OnPaused() {
    if (!m_port.IsConnected())
        return;
    m_runLog.AddStretch();
    // The exhaust warning says why the run stands; otherwise the operator learns it here.
    if (!m_exhaustWarning)
        ShowPaused();
}

void KX_EngraverStatus::OnResumed() {
    if (!m_port.IsConnected())
        return;
    m_runLog.Restart();
    if (m_exhaustPaused) {
        m_exhaustPaused = false;
        m_exhaustWarning = false;
        ShowMessage("INFOS", "I_TRANSMISSION_RESUMED");
    }
}

void KX_EngraverStatus::OnExhaustButton() {
    const bool running = m_last.exhaustRunning != 0;
    try {
        if (m_port.GetProtocolType() == KX_ProtocolType::Type4) {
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
        Report(error);
    }
    // Switched on by hand: no run-on may switch it off again.
    if (!running)
        m_runOn = -1;
}

void KX_EngraverStatus::AddPendingLogJob(const KX_Job& job) {
    m_runLog.AddJob(job);
}

void KX_EngraverStatus::DropPendingLogJobs() {
    m_runLog.DropJobs();
}

void KX_EngraverStatus::AddPartlyBurntLogJob(const KX_Job& job, double share) {
    m_runLog.AddPartlyBurnt(job, share);
}

bool KX_EngraverStatus::UpdateStop() {
    if (!m_port.IsConnected())
        return false; // a pending log stays pending
    const KX_TransState state = m_port.GetState();
    if (state == KX_TransState::Paused || state == KX_TransState::Sending || m_commands.IsBusy())
        return true;
    // A stopped run's records wait for the end of its abort: only then does the controller know
    // which of its jobs the engraver burnt whole, and hand those on.
    if (state == KX_TransState::Stopping || state == KX_TransState::Aborting)
        return false;
    // While the job log's box is open the ticks go on: the records wait for its answer.
    if (m_commands.IsLogPending() && !m_logBoxOpen) {
        if (m_runOn < 0) {
            m_runOn = 0;
            try {
                m_port.ResetOutput();
            } catch (const KX_Exception& error) {
                Report(error);
            }
        }
        m_runLog.AddStretch();
        WritePendingLogRecords();
        try {
            m_port.RemoveFlaggedJobs();
        } catch (const KX_Exception& error) {
            Report(error);
        }
        m_commands.SetLogPending(false);
        // The job log never stops the work, but records that did not reach the disk are told.
        if (!m_runLog.GetFailure().empty())
            TellLogFailure(KX_JobLogWriteFailure(m_runLog.GetFailure(), m_runLog.GetKeptCount()));
    }
    return false;
}

int KX_EngraverStatus::WritePendingLogRecords() {
    return m_runLog.WriteRecords();
}

void KX_EngraverStatus::CloseJobLog() {
    KX_JobLog* log = m_runLog.GetJobLog();
    if (!log)
        return;
    m_runLog.SaveKept();
    std::string reason = m_runLog.GetFailure();
    const size_t lost = m_runLog.GetKeptCount();
    const int16_t closed = log->Close();
    m_runLog.SetJobLog(nullptr);
    if (reason.empty() && closed != 0)
        reason = KX_JobLogFailureReason(closed);
    if (!reason.empty())
        TellLogFailure(KX_JobLogCloseFailure(reason, lost));
}

void KX_EngraverStatus::TellLogFailure(const std::string& text) {
    m_logBoxOpen = true;
    m_frame.ReArmTimer();
    platform::MessageBox(text, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    m_logBoxOpen = false;
}
