#pragma once

#include "foundation/KX_COORD.h"
#include "laser/KX_BurnTrace.h"
#include "laser/KX_IntermediateOutcome.h"
#include "laser/KX_OutputEngine.h"
#include "laser/KX_TableHeight.h"
#include "laser/KX_TransState.h"
#include "laser/KX_TransStream.h"
#include "link/KX_ProtocolType.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CPlatteDoc;
class KX_DownloadProgress;
class KX_Exception;
class KX_HexFile;
class KX_Job;
class KX_JobArray;
class KX_ParamFile;
class KX_Settings;
class KX_TransHost;
struct TP_ReceivedStatus;

// The one transmission controller: the connection to the engraver, the two command streams that
// are filled and sent in turn, and the engine that turns the running plate into commands. It has
// no thread of its own: the main frame calls OnTimer on every tick of its timer 42, and that call
// alone moves a running plate forward; each tick sends at most one stream.
//
// Ownership: the controller owns its streams and engines (made by the factories it is given).
// The settings, the host and the plate document stay the caller's.
//
// Failures: operations throw KX_Exception (code and language key); OnTimer catches everything
// that happens on a tick, closes the link unless the code is -7, and reports it through the host.
class KX_Trans {
public:
    // Identification at this rate; the working rate follows the engraver's reply.
    static constexpr uint32_t kIdentifyBaud = 19200;
    static constexpr uint16_t kIdentifyBuffer = 2048;
    static constexpr uint16_t kWorkingBuffer = 4096;
    static constexpr int kIdentifyAttempts = 5;
    static constexpr int kIdentifyWaitMs = 700;
    static constexpr size_t kIdentifyLength = 17;
    // A stream holding this many job bytes is sent before the engine writes more.
    static constexpr size_t kRefillLimit = 100000;
    static constexpr int kFlushPolls = 1000;
    static constexpr int kFlushSleepMs = 50;
    static constexpr int kMovePolls = 5000;
    static constexpr int kMovePollPauseMs = 1;
    // Boot frames: 'R' 'S', type, length, data, check byte (type XOR length XOR data).
    enum BootFrameType : uint8_t { BootData = 0, BootPrepareFlash = 1, BootProgramFlash = 3 };
    static constexpr unsigned char kBootLead[2] = {'R', 'S'};
    static constexpr int kBootAttempts = 5;
    static constexpr int kBootReplyPolls = 20;
    // A reply that misses those 20 ms still answers its frame: it is awaited this much longer
    // before the frame is repeated, so that a late reply is never taken for the next frame's.
    static constexpr int kBootLateReplyPolls = 1000;
    static constexpr int kFlashPreparePolls = 40000;
    static constexpr size_t kBootReplyLength = 4;
    // Download mode: "DL;" at the identification rate, then a blank at the working rate.
    static constexpr unsigned char kDownloadMode[3] = {'D', 'L', ';'};
    static constexpr unsigned char kDownloadBlank = 0x20;
    // The request must have left the line before the port is opened anew at the download rate:
    // reopening discards what has not gone out.
    static constexpr uint32_t kDownloadRequestMs = 20;
    // The same for the last frame of an update before the port closes.
    static constexpr uint32_t kDownloadDrainMs = 100;
    static constexpr uint32_t kDownloadSettleMs = 100;
    static constexpr uint32_t kDownloadDropBytes = 10;
    // Clearing the engraver's RAM: it answers 0x02 within 20 waits of 500 ms.
    static constexpr unsigned char kRamClear = 0x02;
    static constexpr int kRamClearCycles = 20;
    static constexpr uint32_t kRamClearWaitMs = 500;
    static constexpr uint32_t kRamClearReadMax = 200;
    // Protocol type 4 sends the download stream each time this many record bytes were added.
    static constexpr size_t kFirmwareSendBytes = 3500;
    // Waiting for the engraver to report ready after a download.
    static constexpr int kReadyPolls = 10000;
    static constexpr uint32_t kReadySleepMs = 30;

    // Poll block of protocol type 4: one data byte 0, then commit and both status requests. The
    // transport also puts these commands on a frame without data that has nothing else left to
    // carry.
    static constexpr unsigned char kPollData = 0;
    static constexpr unsigned char kPollImmediate[3] = {0x10, 0x2C, 0x2E};
    // The status requests a stream carries: the same three commands in another order.
    static constexpr size_t kStatusRequestBytes = sizeof kPollImmediate;
    // Parameters the information request reads.
    static constexpr uint8_t kInfoParams[11] = {1, 250, 251, 252, 253, 254, 255, 82, 83, 86, 87};
    // Z speed of the focus move.
    static constexpr int32_t kFocusZVelocity = 7500;

    using StreamFactory = std::function<std::unique_ptr<KX_TransStream>()>;
    using EngineFactory = std::function<std::unique_ptr<KX_OutputEngine>()>;

    KX_Trans(const KX_Settings& settings, StreamFactory streams, EngineFactory engines);
    ~KX_Trans();
    KX_Trans(const KX_Trans&) = delete;
    KX_Trans& operator=(const KX_Trans&) = delete;

    void SetHost(KX_TransHost* host) { m_host = host; }
    // The progress window of a firmware download (not owned; null: none).
    void SetDownloadProgress(KX_DownloadProgress* progress) { m_progress = progress; }

    // --- Timer step and run control.
    void OnTimer();
    int16_t PollStatus();
    // Protocol type 4: hands the whole commands at the front of the current stream's immediate
    // buffer that one frame carries to the transport, and takes them out of the buffer once it
    // took them (true); the rest, and what it could not take (a failed link), stays for a later
    // poll.
    bool HandOverImmediate();
    void TransmitStep();
    void BeginSendPlate(CPlatteDoc* document);
    void Stop();
    int Pause();
    int Resume();
    void PrepareStreams();
    void FlushAndSend();
    void Close();

    // --- Connection and identification.
    void Connect();
    void InitCom(const std::string& port);
    void CheckConnection();
    void SwitchCom(const std::string& port);
    void EndConnection();
    // An engraver error report read while no connection is open ("LaserError: 042"), or "".
    std::string ReadLaserError();

    // --- Firmware and parameter download. Files are read and checked whole before anything
    // of them is sent (KX_HexFile, KX_ParamFile).
    // Download mode when not connected, and the progress window over the main frame.
    void FirmwareUpdate(int count);
    void DownloadHexFile(const std::string& path, int count, int number, bool raw);
    // `name` is the file's name as the update lists it; protocol type 4 takes the target from it.
    void DownloadHexFile(const KX_HexFile& file, const std::string& name, int count, int number,
                         bool raw);
    // 1 when every file was sent and the engraver reported ready.
    int DownloadFiles(const std::vector<std::string>& paths);
    int DownloadFiles(const std::vector<KX_ParamFile>& files);
    int SendParameterFile(const KX_ParamFile& file);
    void WaitClearRam();
    void UpdateFlash(const std::string& start);
    void EndFirmwareUpdate();
    // Throws -302 when the engraver refused the frame 5 times, -303 and -304 for its failures,
    // -309 when a flash preparation is not confirmed within 40 s.
    void SendBootRecord(uint8_t type, uint8_t length, const unsigned char* data, bool wait);
    // 1 accepted, 0 not accepted or no reply within `polls` ms; throws -303 and -304.
    int ReadBootReply(int polls);
    enum class BootReply { None, Refused, Accepted };
    // The same, telling silence from a reply that was not accepted.
    BootReply AwaitBootReply(int polls);
    // Drops what waits on the line: before a boot frame goes, anything there answers an
    // earlier frame and came after it was given up.
    void DropStaleBootReplies();
    // Bytes straight to the serial link, outside the packet transport.
    void WriteRaw(size_t length, const unsigned char* data);
    // Up to 10000 status polls 30 ms apart until the transport is ready; -999 otherwise.
    void WaitEngraverReady();
    // The download target of a type-4 firmware file: 1 to 5 by its title, else its number in
    // the update list; 0 for none.
    static uint8_t DownloadTarget(const std::string& name, int number);
    // The check byte of a boot frame.
    static uint8_t BootCheck(uint8_t type, uint8_t length, const unsigned char* data);

    // --- Plate transmission.
    void SendPlate(CPlatteDoc* document);
    int AllJobsSameSettings(const KX_JobArray& jobs);
    // What decides whether jobs may go in one transmission.
    struct JobSettings {
        int32_t process;
        float resIndex;
        uint8_t bitsPerPixel;
    };
    // A job differs only when its resolution or process differs from the first job's, it is
    // not of process Standard and its colour depth differs as well.
    static int AllSameSettings(const std::vector<JobSettings>& jobs);
    void SendJobHeader();
    // Testpulse page: CO2 laser and marker laser. Report "E_UPDATE_FAILED" themselves.
    void SendLaserSettings(int32_t tickle, int32_t testPulsePercent, uint8_t accelX, uint8_t accelY,
                           uint8_t accelV, uint8_t accelK, int32_t tickleDelay);
    void SendSingleSetting(int32_t diodeCurrentPercent);

    // --- Head, outputs and keys.
    void ResetHead();
    void UpdateHeadPosition(int32_t busy);
    void MoveHead(const KX_COORD& position, int32_t focus);
    void MoveToFocus(int32_t focus);
    void SendCheckStatus(uint32_t value);
    void RequestGraverInfo();
    void SwitchOnInStream(int output);
    void SwitchOnNow(int output);
    void SwitchOffNow(int output);
    void SendPauseKey();
    void SendStartKey();
    void SendNextIterationSettings();

    // --- Plate and engine.
    // An intermediate plate of the document's selected jobs goes next, within the running
    // plate. A selected job that a plate of the run has begun (a line of it written) stays with
    // that plate, which burns it to its end: the intermediate plate would burn it from its first
    // line again. A job that an intermediate plate of this run has burnt is not burnt again in
    // it, and a job whose data file is missing cannot be burnt. `leftOut` receives those jobs.
    // Nothing is prepared when no job is left, when no plate runs any more, or when the
    // document's plate is for another rotary fixture than the run's, flat or on it (it would
    // burn on the run's).
    // Intermediate plates asked for before the first of them was taken over wait and go one
    // after the other, in the order asked; the jobs asked for again in the window of one that
    // waits join it. One asked for while none waits goes before the rest of the plate running
    // then, an intermediate plate too.
    KX_IntermediateOutcome PreparePlate(CPlatteDoc* document,
                                        KX_IntermediateLeftOut* leftOut = nullptr);
    // What PreparePlate would make of the document's selected jobs now: `jobs` receives those it
    // would take, `leftOut` the others.
    KX_IntermediateOutcome IntermediateJobs(const CPlatteDoc& document, KX_JobArray& jobs,
                                            KX_IntermediateLeftOut* leftOut = nullptr) const;
    // A plate is being sent, or paused while it was being sent, and has not written its end.
    bool IsPlateRunning() const;
    void ResetOutput();
    // The document is closing: nothing of the run keeps its jobs. Its intermediate plates that
    // wait go with it; one that runs or was interrupted ends where it is, and the plate it
    // interrupted goes on. Its plate, the run's own, ends where it is too; intermediate plates of
    // other windows still go. 1 when nothing is left to send: the caller stops a run still being
    // sent.
    int ReleaseDocument(CPlatteDoc* document);
    KX_JobArray* GetJobArray();
    KX_OutputEngine* GetRasterOutput() { return m_engine.get(); }
    // An intermediate engine has written its plate end: the engine it interrupted goes on.
    void EndIntermediateRun(KX_OutputEngine& finished);

    // --- State.
    KX_TransState GetState() const { return m_state; }
    bool IsTransmitting() const {
        return m_state != KX_TransState::Closed && m_state != KX_TransState::Idle;
    }
    // What the engraver reported on this tick: stopped, busy, paused; `burning`: busy as the
    // status timer decides it, which outlasts an answer without the busy flag. The engraver
    // reports a stop until a new job begins, so a stop counts only while the run is on the
    // engraver and in an answer the engraver gave after it had taken the run's first data (see
    // RunReport). Such a stop (its own Stop key, either protocol type) ends the run: nothing
    // more of it is sent, its jobs are reset, and the stop ends as the host's does. A stop ends
    // once the engraver is no longer busy (type 4: nor paused) in an answer it gave after it had
    // the stop (type 4 waits in the abort for the stop to be read), and the next step finishes
    // the abort. True when the report ended the run.
    bool ReportEngraverStatus(bool stopped, bool busy, bool paused, bool burning);
    // What a report tells of the run whose first block the transport took as `runFirstBlock`
    // (0: no run on the engraver), in `state`: whether the run is still on the engraver (being
    // sent or paused, or all sent while `burning`), and whether a stop in the answer is the
    // run's own: the answer can know of the run (`answeredBlock`: the block the engraver had
    // begun when the answered frame first went out, TP_ReceivedStatus::statusBlock).
    struct RunReport {
        bool onEngraver;
        bool runStopped;
    };
    static RunReport ReadRunReport(KX_TransState state, uint32_t runFirstBlock,
                                   uint32_t answeredBlock, bool stopped, bool burning);
    // The state a report leads to from `state` with that protocol type; `runStopped`: the
    // engraver reports that it stopped the run (a run being sent, paused, or all sent and still
    // burning).
    static KX_TransState StateAfterEngraverStatus(KX_TransState state, KX_ProtocolType type,
                                                  bool runStopped, bool busy, bool paused);
    // Protocol type 4: whether an answer tells a stop of the engraver's own Stop key that no
    // answer reports. The host's start key rides on every frame written until an answer shows it
    // read, and the engraver reads it from each of them: one written before the answer to the
    // first had come brings it again, and a Stop key pressed in between ends there, the run's
    // data dropped. The answer to that frame (`startKeyReadAgain`) then reports the engraver
    // neither busy, paused nor stopped, where the answer before it reported it stopped
    // (`wasStopped`), or busy or paused (`wasRunning`) while the first has it stand short of the
    // end of the run's data it had taken (`shortOfTaken`, KX_BurnTrace::StandsShortOf): an
    // engraver that goes on with the run, or has burnt all it had, has dropped nothing. (A frame
    // with job data that brings the start key again has them taken, and its answer is busy:
    // that stop shows in no answer at all.)
    static bool StopEndedByStartKey(bool startKeyReadAgain, bool wasStopped, bool wasRunning,
                                    bool shortOfTaken, bool stopped, bool busy, bool paused);
    // The run is on the engraver: its data are being sent or have not all been burnt.
    bool IsRunOnEngraver() const { return m_runFirstBlock != 0; }
    // The run is on the engraver and the answer last read was given before the engraver had
    // begun the run's last block sent so far: it tells nothing of whether the run is done.
    bool AwaitsRunAnswer() const;
    bool IsConnected() const { return m_connected != 0; }
    void SetConnected(bool on) { m_connected = on ? 1 : 0; }
    bool IsTransportOpen() const { return m_transportOpen != 0; }
    bool IsErrorPortOpen() const { return m_errorPortOpen != 0; }
    void SetErrorPortOpen(bool on) { m_errorPortOpen = on ? 1 : 0; }
    // The stream being filled (null before the first PrepareStreams).
    KX_TransStream* GetCurrentStream() { return m_current.get(); }
    // Where the commands written so far leave the engraver's table.
    const KX_TableHeight& GetTableHeight() const { return m_tableHeight; }
    // What the run has written for the engraver and how far the engraver got with it.
    const KX_BurnTrace& GetBurnTrace() const { return m_trace; }

    // Busy wait on the process clock; pumps nothing.
    static void DelayMs(uint32_t ms);
    // The working rate of an identified engraver; 0 when the type has none.
    static uint32_t WorkingBaud(KX_ProtocolType protocolType, int16_t secondNumber);
    // Protocol type and second number of an identification reply.
    static void ParseIdentification(const std::string& reply, KX_ProtocolType& type,
                                    int16_t& second);

private:
    // Tests put a controller without an engraver into a state.
    friend class KX_TransTestAccess;

    void SetState(KX_TransState state) { m_state = state; }
    void SwapAndSend(int16_t errorCode, const char* errorKey);
    // Hands the stream last swapped in as sent to the transport (SendStream): 1 or 2, or the
    // transport's failure, after which its commands did not go and the table's height is no
    // longer known.
    int16_t SendSentStream(bool behind = false);
    bool ShowDownload(const std::string& text, double fraction);
    void HandleTimerFailure(const KX_Exception& error);
    void Report(const KX_Exception& error);
    void ShowStatus(const std::string& section, const std::string& key);
    void ShowErrorBox(const std::string& key);
    int16_t SendImmediateOrPoll();
    void ResetEngineJobs();
    // A stopped, closed or finished run ends its intermediate runs too: the first engine is the
    // output engine again, the jobs of the interrupted and the ended ones are reset (their
    // processed marks belong to this run), and none waits.
    void EndIntermediateRuns();
    // The first intermediate plate that waits interrupts the running engine.
    void TakeOverWaiting();
    // Jobs an intermediate plate has burnt are burnt by none that waits; one left without jobs
    // goes.
    void DropFromWaiting(const KX_JobArray& burnt);
    // A run stopped, by the host or by the engraver, or broken off by the line: nothing more of
    // it goes out, none of its jobs waits for the job log, and its jobs are kept for the end of
    // the abort (or the closing of the line) to judge.
    void EndStoppedRun();
    // The abort has ended, the engraver stands where it stopped: a job of the stopped run that
    // it burnt whole stays done and goes to the job log; every other one is ready to be sent
    // whole again.
    void JudgeStoppedRun();
    // Protocol type 4: once the engraver has taken the first frame of a run the host stopped
    // before that, the stop goes once more and the abort waits for it. True when it went.
    bool StopAgainOnceBegun();
    // The answer last read was given after the engraver had the host's stop (or no stop of the
    // host's waits for its answer).
    bool StopAnswered(const TP_ReceivedStatus* status) const;
    // The head position the engraver reported, on the run's path.
    void FollowEngraver();
    // Everything written of the run so far went out with the block the transport took last.
    void NoteSentPath();
    // The transport took a stream of the run: the run's blocks reach to it.
    void NoteRunBlock();
    // Protocol type 4: `bytes` of the current stream's immediate commands went to the transport;
    // once those up to the start key have gone, the transport watches its set
    // (StopEndedByStartKey).
    void NoteImmediateHandedOver(size_t bytes);

    const KX_Settings& m_settings;
    StreamFactory m_makeStream;
    EngineFactory m_makeEngine;
    KX_TransHost* m_host = nullptr;
    KX_DownloadProgress* m_progress = nullptr;

    std::unique_ptr<KX_OutputEngine> m_engine;
    // The engines intermediate plates interrupted, the first run's first; each runs again when
    // the one that interrupted it has finished.
    std::vector<std::unique_ptr<KX_OutputEngine>> m_interrupted;
    // Intermediate plates asked for and not taken over yet, in the order asked.
    std::deque<std::unique_ptr<KX_OutputEngine>> m_waiting;
    // The intermediate plate taken over while others waited: they wait until it has ended.
    KX_OutputEngine* m_waitedFor = nullptr;
    // The intermediate engines of this run that have handed over, kept with their jobs until the
    // run ends (their Produce may still be on the stack when they hand over).
    std::vector<std::unique_ptr<KX_OutputEngine>> m_ended;
    KX_TransState m_state = KX_TransState::Closed;
    KX_TransState m_savedState = KX_TransState::Closed;
    int32_t m_connected = 0;
    int32_t m_dataPending = 0;
    int32_t m_engineDone = 0;
    std::unique_ptr<KX_TransStream> m_sent;    // handed to the transport last
    std::unique_ptr<KX_TransStream> m_current; // being filled
    KX_TableHeight m_tableHeight;              // kept by both streams as they write
    KX_BurnTrace m_trace;                      // kept by both streams as they write
    // The jobs of a stopped run and their plates, until the abort has ended.
    struct StoppedJob {
        KX_Job* job;
        CPlatteDoc* document;
    };
    std::vector<StoppedJob> m_stoppedRun;
    // The jobs of an engine that worked for the run, added to the list once each.
    static void KeepJobs(KX_OutputEngine& engine, std::vector<StoppedJob>& into);
    // The jobs of the run's intermediate plates once all of the run was sent (their engines are
    // gone then), until the run's records are written: a stop or a broken line still judges them.
    std::vector<StoppedJob> m_sentIntermediate;
    // Protocol type 4: the first block of a run the host stopped before the engraver had taken
    // that block's first frame; 0 when none. The abort ends only once the engraver has taken it
    // and been stopped again (StopAgainOnceBegun).
    uint32_t m_stopBeforeBegun = 0;
    // Protocol type 2: the host's stop went out with the frame written as this one
    // (TP_Progress::written). Answers to it and to frames before it tell of the engraver before
    // it had the stop, busy or not; the stop ends only on an answer to a frame written after it.
    // The frames written after it carry the stop flag too. None: no stop of the host's waits.
    std::optional<uint64_t> m_stopWrite;
    // The first and the last block of the run that the transport took (TP_Progress::block); 0
    // while no run is on the engraver.
    uint32_t m_runFirstBlock = 0;
    uint32_t m_runLastBlock = 0;
    // Protocol type 4: immediate bytes of the current stream up to the end of the host's start
    // key that have not gone to the transport (0: none waits), and the count of answers that
    // brought the start key again as last read (TP_ReceivedStatus::watchedReadAgain).
    size_t m_startKeyBytes = 0;
    uint32_t m_startKeyReadAgain = 0;
    int32_t m_transportOpen = 0;
    uint8_t m_errorPortOpen = 0;
    bool m_downloadProgress = false; // the download's progress window is open
    // Bytes of an error report that arrived without its end.
    std::vector<unsigned char> m_errorPending;
};
