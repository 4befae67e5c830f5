#pragma once

#include "foundation/KX_COORD.h"
#include "foundation/QLDateTime.h"
#include "laser/KX_IntermediateOutcome.h"
#include "shellcore/KX_EngraverErrorReport.h"
#include "shellcore/KX_EngraverFlags.h"
#include "shellcore/KX_EngraverRunLog.h"
#include "shellcore/KX_JobLog.h"

#include <cstdint>
#include <optional>
#include <string>

class CPlatteDoc;
class KX_EngraverPort;
class KX_Exception;
class KX_FrameCommands;
class KX_GraverInfo;
class KX_Job;
class KX_JobArray;
class KX_Settings;
struct KX_RotaryFixture;

// What the status timer and the engraver commands change of the window around them: the
// indicators of the engraver control bar, the status message, the active plate, the spool
// rescan, timer 42. The main frame implements it; tests give a recorder.
// The laser position bar's X, Y and Z in micrometres; none for a field that is not a number.
struct KX_LaserFields {
    std::optional<double> x, y, z;
};

class KX_StatusFrame {
public:
    virtual ~KX_StatusFrame() = default;

    // Indicator 177 (image 130 full, 131 otherwise).
    virtual void ShowFilterFull(bool full) = 0;
    // Indicator 176 (image 131 ready, 130 otherwise).
    virtual void ShowExhaustReady(bool ready) = 0;
    // Button 21081 pressed while running.
    virtual void ShowExhaustRunning(bool running) = 0;
    // Indicators 174 and 175 lit or dark.
    virtual void ShowLamps(bool lamp174, bool lamp175) = 0;
    // The status message: the text of the key in the section, " " for a blank, "" to empty it.
    virtual void ShowStatusMessage(const std::string& section, const std::string& key) = 0;
    // The status message is emptied when it still shows the text of the key in the section.
    virtual void EndStatusMessage(const std::string& section, const std::string& key) = 0;
    virtual CPlatteDoc* GetActivePlatteDoc() const = 0;
    // The queue bar rescans the spool folder (and places or brings the window to the front).
    virtual void RescanSpool() = 0;
    // Timer 42 at this interval (re-armed, so that it keeps ticking under a modal box).
    virtual void SetPollInterval(int ms) = 0;
    // Keeps timer 42 ticking while a modal box of the handler is open.
    virtual void ReArmTimer() = 0;
    // The settings' rotary fixture becomes this one (the operator confirmed the workpiece on
    // the fixture); the plate windows show it.
    virtual void SetRotaryFixture(const KX_RotaryFixture& fixture) = 0;
};

// The engraver side of the main frame: the heartbeat of timer 42 (the controller's step, the
// engraver's status shown, its keys and stops turned into transmission states, the exhaust
// watch and run-on, error reports while no connection is open, the spool rescan), the plate
// start with its checks, the engraver commands, the run's bookkeeping and the job-log records
// written once the engraver has finished a run. Its parts lie in files of their own: the tick
// (KX_EngraverStatus.cpp), the plate start (KX_EngraverStart.cpp), the keys, stop and exhaust
// (KX_EngraverKeys.cpp), the head moves and the information request (KX_EngraverHead.cpp); the
// run's job log is a KX_EngraverRunLog, the error reports a KX_EngraverErrorReport, the request's
// bytes and reply KX_GraverInfoRequest.
//
// Ownership: the port, the frame, the frame's commands (busy, log pending, WYSIWYG) and the
// settings stay the caller's; the pending log entries are this object's. Failures of the
// controller are caught and reported (message box and ZIVO.log) where the commands run; the job
// log never stops the work it records.
class KX_EngraverStatus {
public:
    static constexpr int kPlatePollMs = 45;
    static constexpr int kSpoolRescanTicks = 31;
    static constexpr int kFirstSpoolTick = 28;
    // Busy falls once the engraver's answers have left it out for this long, from the first such
    // answer to the last, however often the timer ticks: so a single answer without it never
    // ends a run. At the installation's 200 ms a type-4 engraver answers every tick, and busy
    // falls on the eleventh quiet answer.
    static constexpr uint32_t kBusyQuietMs = 2000;
    // A dropped exhaust or lamp signal counts only after this long.
    static constexpr uint64_t kDebounceMs = 6000;
    // Ticks per minute of run-on at the default interval of 200 ms.
    static constexpr float kRunOnTicksPerMinute = 300.0f;
    static constexpr int kExhaustOutput = 4;
    static constexpr int kHeadSettleMs = 300;
    static constexpr const char* kErrorCaption = KX_EngraverErrorReport::kCaption;
    // The status message while the engraver holds a run paused.
    static constexpr const char* kPausedKey = "I_TRANSMISSION_PAUSED";

    KX_EngraverStatus(KX_EngraverPort& port, KX_StatusFrame& frame, KX_FrameCommands& commands,
                      const KX_Settings& settings);
    ~KX_EngraverStatus();
    KX_EngraverStatus(const KX_EngraverStatus&) = delete;
    KX_EngraverStatus& operator=(const KX_EngraverStatus&) = delete;

    // The job log the records go to (not owned; may be closed; opened again after a failure).
    void SetJobLog(KX_JobLog* log) { m_runLog.SetJobLog(log); }
    // Error reports stay away while a firmware update runs or the controller connects.
    void SetSuppressErrors(bool on) { m_suppressErrors = on; }
    void SetConnecting(bool on) { m_connecting = on; }
    bool IsConnecting() const { return m_connecting; }

    // One tick of timer 42.
    void Tick();

    // Commands.
    void StartPlate(CPlatteDoc* document, int byStartKey);
    bool CheckPpiMode(const CPlatteDoc& document);
    // A plate burns on its own fixture (CPlatteDoc::GetFixtureToBurn). Where the settings'
    // fixture is another (switched off, on for another diameter or without one, or on for a flat
    // plate; KX_Settings::HoldsFixture), the operator is asked before anything is sent, and no
    // diameter but a real one is named. OK gives the fixture the settings take once the run has
    // begun (`confirmed`, true); Cancel starts nothing (false).
    bool ConfirmRotaryFixture(const CPlatteDoc& document,
                              std::optional<KX_RotaryFixture>& confirmed);
    void StartAllJobs(CPlatteDoc& document);
    void OnConnect();
    // The port kept open for the engraver's error reports is closed, and its last report
    // forgotten, so that the same report after a new connection or an update shows again.
    void ReleaseErrorPort();
    bool EnsureConnection();
    void OnStop();
    void OnPauseKey();
    void OnStartKey();
    // Button 1073: the start key while paused, the pause key while sending or busy.
    void OnPauseStartButton();
    void OnPaused();
    void OnResumed();
    void OnExhaustButton();
    void MoveGraverTo(const KX_COORD& position);
    void MoveGraverToFocus(int32_t focusUm);
    // Intermediate (21042): the plate's selected jobs are sent next, within the running plate,
    // but for those a plate of the run has begun, which finish there, those an intermediate
    // plate of the run has burnt, and those whose files are missing; the operator is told which
    // they are, and when nothing was prepared (none left, the plate for another fixture, all of
    // the running plate sent, or the plate has ended). When
    // the jobs' layers would lower the table and no focus move told its height, the operator
    // is asked first; No prepares nothing.
    void PreparePlate(CPlatteDoc& document);
    // LaserMove (21103): the head to the position typed in the laser position bar
    // (micrometres; Y is scaled for the rotary fixture). A field that is not a number moves
    // nothing: reading it as 0 would send the head to the plate's edge.
    void LaserMove(const KX_LaserFields& fields);
    // Info (21022): asks the connected, idle engraver for its information and reads the reply
    // into `info`. False when nothing is to be shown; every refusal or failure has been reported
    // (no connection, busy, link not ready, query not sent, no or bad reply).
    bool ReadGraverInfo(KX_GraverInfo& info);

    // Enabling of the engraver control bar's buttons.
    bool IsEngraverConnected() const;
    bool IsPaused() const;
    // Button 1073: connected and paused, sending or busy; without a connection busy is cleared.
    bool CanPauseOrResume();
    // Button 21081: connected, idle and not busy.
    bool CanSwitchExhaust() const;
    // Once after the connection is lost the lamps go dark (they show nothing that is known).
    void WatchConnectionForLamps();

    // Job log: a sent job waits here until the engraver has finished the run.
    void AddPendingLogJob(const KX_Job& job);
    // The jobs waiting so far are not to be logged (their run was stopped).
    void DropPendingLogJobs();
    // A job of a stopped run burnt in part: its share of the run's time is no record's.
    void AddPartlyBurntLogJob(const KX_Job& job, double share);
    // The update handler of Stop (21010, 1070): whether Stop is enabled; writes the run's
    // records once the engraver is connected, idle and no longer busy. A stopped run's records
    // wait until its abort has ended: the controller then knows which jobs the engraver burnt
    // whole. Records that do not reach the disk are told in one message box, opened once the
    // run's end is booked: ticks go on while it is open, and nothing is written until it is
    // answered.
    bool UpdateStop();
    // Writes one record per pending entry and the records kept from earlier runs, commits them
    // to the disk, empties the list: the number that reached the disk. What did not is kept
    // for the next run.
    int WritePendingLogRecords();
    // The frame closes: the kept records are written a last time and the job log is closed;
    // what it could not keep is told.
    void CloseJobLog();

    // State shown and kept.
    const KX_EngraverFlags& GetLastShown() const { return m_last; }
    int GetRunOnTicks() const { return m_runOn; }
    int GetStartFlag() const { return m_startFlag; }
    bool IsStartLatched() const { return m_startLatch != 0; }
    bool IsExhaustWarningActive() const { return m_exhaustWarning; }
    const std::string& GetLastErrorText() const { return m_errors.GetLastText(); }
    size_t GetPendingCount() const { return m_runLog.GetPendingCount(); }
    // The working time of the run so far, pauses left out (milliseconds).
    uint64_t GetRunDurationMs() const { return m_runLog.GetRunDurationMs(); }
    const QLDateTime& GetRunStart() const { return m_runLog.GetRunStart(); }
    // The local time of run starts and error reports; tests set their own.
    void SetLocalTimeSource(QLDateTime (*now)()) {
        m_localNow = now;
        m_runLog.SetLocalTimeSource(now);
    }

private:
    // A failure of the controller: reported while timer 42 keeps ticking.
    void Report(const KX_Exception& error);
    void ReportLaserError(const std::string& text);
    void ShowLamps(int value);
    void ShowExhaustWarning();
    // The status message of the timer; it replaces the paused text.
    void ShowMessage(const std::string& section, const std::string& key);
    void ShowPaused();
    // Busy rises with the report at once and falls after kBusyQuietMs of the engraver's answers
    // without it, counted once they can tell of all of the run sent; `answer`: a new answer came
    // on this tick. Without a connection nothing is known to burn, nor after a stop (`stopped`:
    // the controller ended an abort on an answer given after the stop).
    void DebounceBusy(int reported, bool connected, bool answer, bool stopped);
    void DebounceExhaust(int ready);
    void DebounceLamps(int value);
    bool WarningArmed() const;
    void RunOn();
    void RescanSpool();
    int Box(const std::string& section, const std::string& key, unsigned style);
    int BoxText(const std::string& text, unsigned style);
    // What became of an intermediate plate, when the operator did not get what was asked for.
    void TellIntermediatePlate(KX_IntermediateOutcome outcome,
                               const KX_IntermediateLeftOut& leftOut);
    // The jobs a start asks for whose data files are missing are not burnt: the operator is
    // told which.
    void TellJobsMissingFromRun(const CPlatteDoc& document);
    // One box for a job-log failure.
    void TellLogFailure(const std::string& text);

    KX_EngraverPort& m_port;
    KX_StatusFrame& m_frame;
    KX_FrameCommands& m_commands;
    const KX_Settings& m_settings;
    KX_EngraverRunLog m_runLog;
    KX_EngraverErrorReport m_errors;

    KX_EngraverFlags m_last; // as last shown
    bool m_shownOnce = false;
    std::optional<uint64_t> m_exhaustStamp;
    std::optional<uint64_t> m_lampStamp;
    // The count of answers last seen (TP_ReceivedStatus::statusAnswers), and when the first of
    // the answers in a row without busy arrived.
    uint32_t m_answers = 0;
    std::optional<uint32_t> m_quietSinceMs;
    int m_startLatch = 0;
    int m_runOn = -1;
    int m_spoolTicks = kFirstSpoolTick;
    int m_startFlag = 0;
    bool m_exhaustWarning = false;
    bool m_exhaustPaused = false;
    bool m_pausedShown = false;
    bool m_suppressErrors = false;
    bool m_connecting = false;
    bool m_lampsResetAfterLoss = false;
    bool m_logBoxOpen = false;
    QLDateTime (*m_localNow)() = &QLDateTime::GetCurrent;
};
