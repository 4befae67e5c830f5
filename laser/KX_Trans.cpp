// The controller object, its timer step and the operations that move the head and end a run.
#include "laser/KX_Trans.h"

#include "foundation/KX_Exception.h"
#include "foundation/KX_PlateHintCode.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobArray.h"
#include "laser/KX_RasterOutputHost.h"
#include "laser/KX_TransClock.h"
#include "laser/KX_TransHost.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Frame.h"
#include "link/TP_Transport.h"
#include "link/TraceTime.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"

#include <algorithm>
#include <new>

namespace {

bool IsType4() {
    return GetProtocolType() == KX_ProtocolType::Type4;
}

// Protocol type 4: immediate commands handed to the transport that the engraver has not read
// yet. Every frame written carries them until it has.
bool CommandsUnread() {
    TP_Progress progress{};
    return TP_GetProgress(&progress) && progress.immediatePending;
}

bool IsReady(int16_t result) {
    return result > 0 && (result & TP_ISREADY);
}

bool LinkReady() {
    TP_Progress progress{};
    return TP_GetProgress(&progress) && IsReady(progress.statusWord);
}

int16_t TraceInternal(int16_t result, int line) {
    if (result == TP_ERR_INTERNAL)
        LinkTrace("%s, %s (%d) ret=TP_ERR_INTERNAL\n", GetTraceTime(), "Trans", line);
    return result;
}

// Hands a filled stream to the transport: its job buffer as the block, the whole commands of
// its immediate buffer that one frame carries as the immediate commands (the callers leave no
// more than that). `behind`: the block may follow the one being sent before its frames are
// acknowledged.
int16_t SendStream(KX_TransStream& stream, bool behind = false) {
    size_t length = 0, unused = 0;
    const unsigned char* data = stream.GetJobData(length);
    const unsigned char* immediate = stream.GetImmediateData(unused);
    const size_t immediateLength = stream.GetImmediateFit(TP_MAX_IMMEDIATE);
    auto send = behind ? TP_SendNext : TP_SendData;
    return send(data, int32_t(length), immediateLength ? immediate : nullptr,
                uint8_t(immediateLength));
}

} // namespace

KX_Trans::KX_Trans(const KX_Settings& settings, StreamFactory streams, EngineFactory engines)
    : m_settings(settings), m_makeStream(std::move(streams)), m_makeEngine(std::move(engines)) {
    if (m_makeEngine)
        m_engine = m_makeEngine();
}

KX_Trans::~KX_Trans() = default;

void KX_Trans::Report(const KX_Exception& error) {
    if (m_host)
        m_host->ReportError(error);
    else
        error.ReportError(true);
}

void KX_Trans::ShowStatus(const std::string& section, const std::string& key) {
    if (m_host)
        m_host->ShowStatusText(section, key);
}

void KX_Trans::ShowErrorBox(const std::string& key) {
    if (m_host)
        m_host->ShowErrorBox(key);
}

void KX_Trans::ResetEngineJobs() {
    if (m_engine)
        m_engine->ResetJobs();
}

// --- Timer step.

void KX_Trans::OnTimer() {
    try {
        int16_t result = TP_ISREADY;
        switch (m_state) {
        case KX_TransState::Idle:
        case KX_TransState::Paused:
            result = PollStatus();
            break;
        case KX_TransState::Stopping:
            StopAgainOnceBegun();
            result = PollStatus();
            break;
        case KX_TransState::Sending:
            TransmitStep();
            break;
        case KX_TransState::Aborting:
            if (StopAgainOnceBegun()) {
                result = PollStatus();
                break;
            }
            if (IsType4() && (CommandsUnread() || m_stopBeforeBegun != 0)) {
                // Idle, a new plate could start at once, and its first frames would carry the
                // stop the engraver has not read yet, or come behind the stopped run's first
                // frame, which the engraver has not taken yet.
                result = PollStatus();
                break;
            }
            if (IsType4()) {
                SetState(KX_TransState::Idle);
                PrepareStreams();
            }
            result = PollStatus();
            SetState(KX_TransState::Idle);
            m_stopWrite.reset();
            JudgeStoppedRun();
            EndIntermediateRuns(); // the engraver may have stopped by its own key
            m_tableHeight.Forget();
            ShowStatus("INFOS", "I_TRANS_ABORTED");
            break;
        default:
            return;
        }
        if (result <= 0)
            throw KX_Exception(result, "E_CONNECTION_INTERRUPTED");
    } catch (const KX_Exception& error) {
        HandleTimerFailure(error);
    } catch (const std::bad_alloc&) {
        HandleTimerFailure(KX_Exception(kx_code::kDefault, "E_OUT_OF_MEMORY"));
    }
}

void KX_Trans::HandleTimerFailure(const KX_Exception& error) {
    if (error.GetCode() != kx_code::kKeepOpen) {
        // A run the broken line ends is judged as a stopped run, by the engraver's last answers:
        // the engraver may have burnt only part of what it was sent, and the run's pending
        // records would otherwise be written once it is connected again.
        if (IsRunOnEngraver() || m_state == KX_TransState::Sending ||
            m_state == KX_TransState::Paused)
            EndStoppedRun();
        Comm_Close();
        Close();
        ResetEngineJobs();
    }
    Report(error);
}

int16_t KX_Trans::PollStatus() {
    if (IsType4()) {
        // The transport keeps what it takes until the engraver has read it, and the frames carry
        // it all: status requests go only while nothing else is unread, so that a frame carries
        // one set of them.
        if (m_current && m_current->GetImmediateLength() > 0)
            HandOverImmediate();
        else if (!CommandsUnread())
            TP_SendData(&kPollData, 1, kPollImmediate, sizeof kPollImmediate);
        else if (LinkReady())
            // The frame that carries them waits for its answer: the link must send again for it.
            TP_SendData(&kPollData, 1, nullptr, 0);
    }
    int16_t result = TP_Poll();
    if (result == TP_ERR_LINK)
        return TP_ERR_LINK;
    return TraceInternal(result, __LINE__);
}

bool KX_Trans::HandOverImmediate() {
    size_t length = 0;
    const unsigned char* immediate = m_current->GetImmediateData(length);
    const size_t m = m_current->GetImmediateFit(TP_MAX_IMMEDIATE);
    if (m == 0)
        return false;
    // With frames outstanding the commands ride on the frames written next, else on a poll block
    // of their own. The transport keeps what it took until the engraver has read it; kept here
    // too, the commands would go again behind newer ones. What one frame cannot carry waits here
    // for a later hand-over.
    if (TP_SetImmediateData(immediate, uint8_t(m)) != 1 &&
        TP_SendData(&kPollData, 1, immediate, uint8_t(m)) <= 0)
        return false;
    m_current->DropImmediate(m);
    NoteImmediateHandedOver(m);
    return true;
}

void KX_Trans::NoteImmediateHandedOver(size_t bytes) {
    if (m_startKeyBytes == 0)
        return;
    if (bytes < m_startKeyBytes) {
        m_startKeyBytes -= bytes;
        return;
    }
    // The start key ends the set the transport took last.
    m_startKeyBytes = 0;
    TP_Progress progress{};
    if (TP_GetProgress(&progress))
        TP_WatchImmediate(progress.immediateTaken);
}

void KX_Trans::TransmitStep() {
    if (!m_current || !m_engine)
        throw KX_Exception(kx_code::kNoStreams, "E_INVALID_TRANSMISSION_STATE");
    // 1. Refill, unless what was produced is still waiting or the stream is full enough.
    if (!m_dataPending && m_current->GetJobLength() < kRefillLimit) {
        // A plate that has written its end is burnt before anything taken over now; one whose
        // window closed has nothing left, and what other windows asked for goes on.
        if (!m_waiting.empty() && m_waitedFor == nullptr &&
            (!m_engine->IsFinished() || m_engine->GetDocument() == nullptr))
            TakeOverWaiting();
        if (!m_engine->IsFinished())
            m_dataPending = m_engine->Produce(*m_current) ? 1 : 0;
    }
    // 2. Service the link: every frame the window and the line take moves on this tick. Every
    // failure ends the run: a stalled run reports nothing otherwise.
    int16_t result = PollStatus();
    if (result > 0 && (result & TP_ISSENDING))
        result = TP_Service();
    if (result <= 0) {
        if (result == TP_ERR_LINK)
            throw KX_Exception(kx_code::kConnectionBroken, "E_CONNECTION_BROKEN");
        throw KX_Exception(result, "E_CONNECTION_INTERRUPTED");
    }
    // The next stream follows while the frames of the last one wait for their acknowledgement,
    // so that the line does not fall idle between streams.
    bool behind = m_dataPending && TP_TakesNextBlock();
    if (!(result & TP_ISREADY) && !behind)
        return;
    // 3. Nothing to send: the run ends once the engine has written its end.
    if (!m_dataPending) {
        if (m_engineDone) {
            SetState(KX_TransState::Idle);
            // The engraver may still burn them: a stop or a broken line judges them yet.
            for (const auto& engine : m_ended)
                KeepJobs(*engine, m_sentIntermediate);
            EndIntermediateRuns();
        }
        return;
    }
    // 4. The engraver is ready: the filled stream goes out with the status requests. Immediate
    // commands that one frame cannot carry with them go first, on the polls of the next ticks.
    if (IsType4()) {
        const size_t waiting = m_current->GetImmediateLength();
        if (waiting > 0 &&
            m_current->GetImmediateFit(TP_MAX_IMMEDIATE - kStatusRequestBytes) < waiting)
            return;
        // While commands handed over before are unread, the frames carry them with their status
        // requests: the stream commits its own alone.
        const bool requests = !CommandsUnread();
        if (requests)
            m_current->RequestStatusA();
        m_current->ImmediateCommit();
        if (requests)
            m_current->RequestStatusB();
    }
    std::swap(m_sent, m_current);
    int16_t sent = SendSentStream(behind);
    if (sent <= 0)
        throw KX_Exception(sent, "E_SEND_DATA_FAILED");
    NoteRunBlock();
    NoteSentPath();
    // Its frames go out on this tick too; a failure shows on the next poll.
    TP_Service();
    // 5.
    m_dataPending = 0;
    if (m_engine->IsFinished())
        m_engineDone = 1;
    m_current->Reset();
}

// --- Run control.

void KX_Trans::BeginSendPlate(CPlatteDoc* document) {
    if (m_state != KX_TransState::Idle)
        throw KX_Exception(kx_code::kTransInProgress, "E_TRANS_IN_PROGRESS");
    m_runFirstBlock = m_runLastBlock = 0;
    m_sentIntermediate.clear();
    try {
        SendPlate(document);
        if (IsType4())
            SwitchOnNow(KX_TransStream::OutputExhaust);
        TransmitStep();
    } catch (const KX_Exception&) {
        if (m_state != KX_TransState::Idle)
            Stop();
        throw;
    }
}

void KX_Trans::Stop() {
    ShowStatus("INFOS", "I_TRANS_ABORTING");
    // The engraver drops what it has not done yet, a layer step among it or not.
    m_tableHeight.Forget();
    if (IsType4()) {
        if (m_current)
            m_current->StopNow();
        // The rest of the block being sent must not follow the stop: the engraver would burn
        // it after it stopped.
        TP_EndBlock();
        // The engraver reads the stop as it comes, ahead of data it has not taken: a run whose
        // first frame it has not taken yet (that frame lost, or still on its way) begins when
        // the frame comes again, after the stop.
        TP_Progress progress{};
        if (m_runFirstBlock != 0 && TP_GetProgress(&progress) && progress.begun < m_runFirstBlock)
            m_stopBeforeBegun = m_runFirstBlock;
    } else {
        TP_SendIdle(); // an idle frame with the stop flag
        TP_Progress progress{};
        if (TP_GetProgress(&progress))
            m_stopWrite = progress.written;
    }
    PollStatus();
    SetState(KX_TransState::Stopping);
    EndStoppedRun();
}

bool KX_Trans::StopAgainOnceBegun() {
    TP_Progress progress{};
    if (m_stopBeforeBegun == 0 || !TP_GetProgress(&progress))
        return false;
    if (progress.begun < m_stopBeforeBegun) {
        // Every frame answered and the run not begun: its first frame was never built, and
        // nothing of it reaches the engraver.
        if (IsReady(progress.statusWord))
            m_stopBeforeBegun = 0;
        return false;
    }
    // The engraver has taken the stopped run's first frame: it stops that run too.
    m_stopBeforeBegun = 0;
    if (!m_current)
        return false;
    m_current->StopNow();
    SetState(KX_TransState::Stopping);
    return true;
}

bool KX_Trans::StopAnswered(const TP_ReceivedStatus* status) const {
    return !m_stopWrite || (status && status->answeredWrite > *m_stopWrite);
}

void KX_Trans::KeepJobs(KX_OutputEngine& engine, std::vector<StoppedJob>& into) {
    CPlatteDoc* document = engine.GetDocument();
    const KX_JobArray* jobs = engine.GetJobArray();
    if (document == nullptr || jobs == nullptr)
        return;
    for (int i = 0; i < jobs->GetSize(); ++i)
        if (KX_Job* job = jobs->GetAt(i);
            job != nullptr && std::none_of(into.begin(), into.end(),
                                           [job](const StoppedJob& s) { return s.job == job; }))
            into.push_back({job, document});
}

void KX_Trans::EndStoppedRun() {
    // The jobs of every plate of the run, the intermediate plates' among them, as they are
    // before the run's engines let go of them; a closed plate's are gone with it.
    if (m_engine)
        KeepJobs(*m_engine, m_stoppedRun);
    for (const auto& engine : m_interrupted)
        KeepJobs(*engine, m_stoppedRun);
    for (const auto& engine : m_ended)
        KeepJobs(*engine, m_stoppedRun);
    for (const StoppedJob& s : m_sentIntermediate)
        if (std::none_of(m_stoppedRun.begin(), m_stoppedRun.end(),
                         [&s](const StoppedJob& t) { return t.job == s.job; }))
            m_stoppedRun.push_back(s);
    m_sentIntermediate.clear();
    // Which of them the engraver burnt whole is known once it stands still.
    KX_RasterOutputHost::Current().DropPendingLogJobs();
    ResetEngineJobs();
    EndIntermediateRuns();
    m_runFirstBlock = m_runLastBlock = 0;
}

void KX_Trans::JudgeStoppedRun() {
    if (m_stoppedRun.empty())
        return;
    std::vector<StoppedJob> burnt;
    for (const StoppedJob& s : m_stoppedRun) {
        // A job deleted from its plate meanwhile has nothing left to mark.
        if (!s.document->GetJobs().Contains(s.job))
            continue;
        if (m_trace.IsBurntWhole(s.job)) {
            s.job->SetRasterDone(true);
            s.job->SetVectorOutputDone(true);
            burnt.push_back(s);
        } else {
            // The part the engraver burnt took its share of the run's time.
            KX_RasterOutputHost::Current().AddPartlyBurntLogJob(s.job, m_trace.BurntShare(s.job));
            s.job->ClearState();
        }
        s.document->UpdateAllViews(nullptr, KX_PlateHint::Job, s.job);
    }
    m_stoppedRun.clear();
    std::stable_sort(burnt.begin(), burnt.end(), [this](const StoppedJob& a, const StoppedJob& b) {
        return m_trace.EndOf(a.job) < m_trace.EndOf(b.job);
    });
    for (const StoppedJob& s : burnt)
        KX_RasterOutputHost::Current().AddPendingLogJob(s.job);
}

void KX_Trans::FollowEngraver() {
    if (!m_transportOpen || !KX_IsKnownProtocolType(GetProtocolType()))
        return;
    if (!IsRunOnEngraver() && m_stoppedRun.empty())
        return;
    const TP_ReceivedStatus* status = TP_GetReceivedStatus();
    if (status && (!IsType4() || status->statusValid))
        m_trace.Follow(status->headX, status->headY, status->lineBlock);
}

void KX_Trans::NoteSentPath() {
    TP_Progress progress{};
    if (TP_GetProgress(&progress))
        m_trace.Sent(progress.block);
}

void KX_Trans::NoteRunBlock() {
    TP_Progress progress{};
    if (!TP_GetProgress(&progress))
        return;
    if (m_runFirstBlock == 0)
        m_runFirstBlock = progress.block;
    m_runLastBlock = progress.block;
}

bool KX_Trans::AwaitsRunAnswer() const {
    const TP_ReceivedStatus* status = TP_GetReceivedStatus();
    return IsRunOnEngraver() && (!status || status->statusBlock < m_runLastBlock);
}

// The immediate buffer holds only commands not yet handed to the transport (PollStatus hands
// each over once): a pause or resume keeps them, so that none given just before is lost.
int KX_Trans::Pause() {
    m_savedState = m_state;
    SetState(KX_TransState::Paused);
    return 1;
}

int KX_Trans::Resume() {
    SetState(m_savedState);
    return 1;
}

KX_TransState KX_Trans::StateAfterEngraverStatus(KX_TransState state, KX_ProtocolType type,
                                                 bool runStopped, bool busy, bool paused) {
    const bool type4 = type == KX_ProtocolType::Type4;
    // Idle with the run on the engraver: all of it sent, not all of it burnt.
    const bool running = state == KX_TransState::Sending || state == KX_TransState::Paused ||
                         state == KX_TransState::Idle;
    if (runStopped && running)
        state = KX_TransState::Stopping;
    if (state == KX_TransState::Stopping && !busy && (!type4 || !paused))
        state = KX_TransState::Aborting;
    return state;
}

KX_Trans::RunReport KX_Trans::ReadRunReport(KX_TransState state, uint32_t runFirstBlock,
                                            uint32_t answeredBlock, bool stopped, bool burning) {
    // Once all of the run was sent (idle), it stays on the engraver while the engraver is busy
    // with it: one answer without the busy flag does not end it.
    const bool onEngraver = runFirstBlock != 0 && (state != KX_TransState::Idle || burning);
    // An answer the engraver gave before it had taken the run's first data tells of the time
    // before the run, whatever frame of the run it answers: a stop it reports is not the run's.
    return {onEngraver, onEngraver && stopped && answeredBlock >= runFirstBlock};
}

bool KX_Trans::StopEndedByStartKey(bool startKeyReadAgain, bool wasStopped, bool wasRunning,
                                   bool shortOfTaken, bool stopped, bool busy, bool paused) {
    return startKeyReadAgain && (wasStopped || (wasRunning && shortOfTaken)) && !stopped && !busy &&
           !paused;
}

bool KX_Trans::ReportEngraverStatus(bool stopped, bool busy, bool paused, bool burning) {
    const TP_ReceivedStatus* status = TP_GetReceivedStatus();
    // An answer read since the last report brought the start key again: judged by what that
    // answer and the one before it reported, whatever answers came after them.
    const uint32_t readAgain = status ? status->watchedReadAgain : 0;
    const bool startKeyReadAgain = status && IsType4() && readAgain != m_startKeyReadAgain;
    m_startKeyReadAgain = readAgain;
    const uint8_t prior = status ? status->readAgainPriorRunState : 0;
    const bool stopNotReported =
        startKeyReadAgain &&
        StopEndedByStartKey(
            true, prior == TP_RUN4_STOPPED, prior == TP_RUN4_BUSY || prior == TP_RUN4_PAUSED,
            m_trace.StandsShortOf(status->readAgainHeadX, status->readAgainHeadY,
                                  status->readAgainBlock),
            status->readAgainRunState == TP_RUN4_STOPPED, status->readAgainRunState == TP_RUN4_BUSY,
            status->readAgainRunState == TP_RUN4_PAUSED);
    // Read again by a frame with the run's data, the start key leaves the engraver busy whether
    // or not its own Stop key came between: the trace tells which once it sees the engraver go on.
    if (startKeyReadAgain && (prior == TP_RUN4_BUSY || prior == TP_RUN4_PAUSED) &&
        status->readAgainRunState == TP_RUN4_BUSY)
        m_trace.Doubt(status->readAgainHeadX, status->readAgainHeadY, status->readAgainBlock);
    // Through with all it had (as the status timer's busy decides) and never seen going on with
    // what it had before that frame: it stopped there, and took only what came after.
    const bool stopInDoubt = IsType4() && IsRunOnEngraver() && m_trace.InDoubt() && !burning &&
                             !stopped && !busy && !paused;
    // All of the run sent, and the engraver quiet long enough since it could have all of it to
    // tell that it has burnt all of it (as ends any run): paused since, a stop judges its jobs by
    // that, where its head, back where it stood before the run, tells nothing. The quiet of an
    // answer that reports a stop is the stop's.
    const bool allSent = m_state == KX_TransState::Idle ||
                         (m_state == KX_TransState::Paused && m_savedState == KX_TransState::Idle);
    if (IsRunOnEngraver() && allSent && !burning && !stopped && !stopNotReported && !stopInDoubt)
        m_trace.ReachedTheEnd();
    const RunReport report =
        ReadRunReport(m_state, m_runFirstBlock, status ? status->statusBlock : 0,
                      stopped || stopNotReported || stopInDoubt, burning || stopInDoubt);
    if (!report.onEngraver)
        m_runFirstBlock = m_runLastBlock = 0; // the engraver has done all of it
    KX_TransState next =
        StateAfterEngraverStatus(m_state, GetProtocolType(), report.runStopped, busy, paused);
    // An answer the engraver gave before it had the host's stop tells nothing of its end: it may
    // be one without the busy flag from a moment it had nothing left, and the stopped run would
    // be judged from where it stood then.
    if (m_state == KX_TransState::Stopping && next == KX_TransState::Aborting &&
        !StopAnswered(status))
        next = KX_TransState::Stopping;
    const bool ended = report.runStopped && next != m_state;
    if (ended) {
        // The engraver stopped where this answer has it, or, for a stop no answer reports, where
        // it was seen before; what it does after is no part of the run (a start key read again
        // lets it take what follows).
        if (!stopNotReported && !stopInDoubt)
            FollowEngraver();
        m_trace.Hold();
        ShowStatus("INFOS", "I_TRANS_ABORTING");
        // The engraver has dropped the run: nothing more of it goes out.
        m_tableHeight.Forget();
        TP_EndBlock();
        EndStoppedRun();
    }
    SetState(next);
    return ended;
}

void KX_Trans::PrepareStreams() {
    if (m_state != KX_TransState::Idle)
        throw KX_Exception(kx_code::kInvalidState, "E_INVALID_TRANSMISSION_STATE");
    // Immediate commands given before (an exhaust switch, a key) still waiting to be handed over
    // go ahead of what the streams are prepared for; emptied with them, they would be lost.
    if (IsType4() && m_transportOpen && m_current) {
        bool taken = true;
        while (taken && m_current->GetImmediateLength() > 0)
            taken = HandOverImmediate();
    }
    m_dataPending = 0;
    m_engineDone = 0;
    try {
        if (!m_sent && m_makeStream)
            m_sent = m_makeStream();
        if (!m_current && m_makeStream)
            m_current = m_makeStream();
        if (!m_sent || !m_current)
            throw std::bad_alloc();
        m_sent->TrackTableHeight(&m_tableHeight);
        m_current->TrackTableHeight(&m_tableHeight);
        m_sent->TrackBurnTrace(&m_trace);
        m_current->TrackBurnTrace(&m_trace);
        // Head moves and the like go on the fixture as the settings have it; a plate's run
        // sets its own.
        m_sent->SetRotaryFixture(m_settings.GetRotaryFixture());
        m_current->SetRotaryFixture(m_settings.GetRotaryFixture());
        m_sent->Init();
        m_current->Init();
    } catch (const std::bad_alloc&) {
        m_sent.reset();
        m_current.reset();
        throw KX_Exception(kx_code::kNoStreams, "E_INVALID_TRANSMISSION_STATE");
    }
    m_sent->Reset();
    m_current->Reset();
    m_startKeyBytes = 0; // what was not handed over is gone
}

void KX_Trans::FlushAndSend() {
    if (!m_current || !m_sent)
        throw KX_Exception(kx_code::kNoStreams, "E_INVALID_TRANSMISSION_STATE");
    bool ready = false;
    for (int i = 0; i < kFlushPolls && !ready; ++i) {
        ready = IsReady(PollStatus());
        if (!ready)
            KX_TransSleepMs(kFlushSleepMs);
    }
    if (!ready) {
        m_tableHeight.Forget(); // the commands written did not go
        throw KX_Exception(kx_code::kNotReady, "E_CONNECTION_NOT_READY");
    }
    SwapAndSend(kx_code::kSendRefused, "E_SEND_DATA_FAILED");
}

void KX_Trans::SwapAndSend(int16_t errorCode, const char* errorKey) {
    std::swap(m_sent, m_current);
    m_current->Reset();
    int16_t sent = SendSentStream();
    if (sent <= 0)
        throw KX_Exception(errorCode, errorKey);
}

int16_t KX_Trans::SendSentStream(bool behind) {
    const int16_t sent = SendStream(*m_sent, behind);
    if (sent <= 0)
        m_tableHeight.Forget();
    else if (IsType4())
        NoteImmediateHandedOver(m_sent->GetImmediateFit(TP_MAX_IMMEDIATE));
    return sent;
}

void KX_Trans::Close() {
    if (m_transportOpen) {
        TP_Close();
        m_transportOpen = 0;
    }
    m_connected = 0;
    m_tableHeight.Forget();
    m_runFirstBlock = m_runLastBlock = 0;
    m_stopBeforeBegun = 0;
    m_stopWrite.reset();
    m_startKeyBytes = 0;
    m_startKeyReadAgain = 0;
    // A stopped run is judged by where its engraver was last known to stand.
    JudgeStoppedRun();
    m_sentIntermediate.clear();
    m_trace.Clear();
    SetState(KX_TransState::Closed);
    if (m_engine) {
        m_engine->ResetJobs();
        m_engine->ClearRun();
    }
    EndIntermediateRuns();
}

void KX_Trans::EndIntermediateRuns() {
    m_waiting.clear();
    m_waitedFor = nullptr;
    for (const auto& engine : m_ended)
        engine->ResetJobs();
    m_ended.clear();
    if (m_interrupted.empty())
        return;
    for (const auto& engine : m_interrupted)
        engine->ResetJobs();
    // Unlinked before any of them goes, so that no link is left dangling.
    m_engine->Unlink();
    for (const auto& engine : m_interrupted)
        engine->Unlink();
    m_engine = std::move(m_interrupted.front());
    m_interrupted.clear();
}

void KX_Trans::EndIntermediateRun(KX_OutputEngine& finished) {
    const bool ours = m_engine.get() == &finished && !m_interrupted.empty() &&
                      finished.GetPreviousEngine() == m_interrupted.back().get();
    finished.Unlink();
    if (!ours)
        return;
    if (m_waitedFor == &finished)
        m_waitedFor = nullptr;
    m_ended.push_back(std::move(m_engine));
    m_engine = std::move(m_interrupted.back());
    m_interrupted.pop_back();
    if (const KX_JobArray* burnt = finished.GetJobArray())
        DropFromWaiting(*burnt);
    // Behind the intermediate plate's end, in the stream it was written to.
    if (m_current)
        m_engine->Resume(*m_current);
}

void KX_Trans::TakeOverWaiting() {
    std::unique_ptr<KX_OutputEngine> next = std::move(m_waiting.front());
    m_waiting.pop_front();
    next->LinkAfter(*m_engine);
    m_interrupted.push_back(std::move(m_engine));
    m_engine = std::move(next);
    m_waitedFor = m_waiting.empty() ? nullptr : m_engine.get();
    m_engineDone = 0;
    m_engine->Start(*m_current);
}

void KX_Trans::DropFromWaiting(const KX_JobArray& burnt) {
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        KX_OutputEngine& waiting = **it;
        KX_JobArray left;
        left.CopyFrom(*waiting.GetJobArray());
        left.RemoveJobsOf(burnt);
        if (left.GetSize() == 0) {
            it = m_waiting.erase(it);
            continue;
        }
        if (left.GetSize() != waiting.GetJobArray()->GetSize())
            waiting.Init(left, waiting.GetDocument(), this);
        ++it;
    }
}

// --- Head, outputs and keys.

void KX_Trans::ResetHead() {
    if (IsType4()) {
        if (TP_ReceivedStatus* status = TP_GetReceivedStatus())
            status->startKey = 0;
        return;
    }
    if (!m_current)
        return;
    m_current->Begin();
    m_current->MoveToXY(0, 0);
    m_current->EndGroup();
    FlushAndSend();
}

void KX_Trans::UpdateHeadPosition(int32_t busy) {
    // Paused or stopped, the engraver still tells where its head stands.
    FollowEngraver();
    if (!m_transportOpen || busy == 0)
        return;
    int64_t x = busy, y = busy;
    if (KX_IsKnownProtocolType(GetProtocolType())) {
        const TP_ReceivedStatus* status = TP_GetReceivedStatus();
        if (!status)
            return;
        double step = m_settings.GetStepSize();
        x = int64_t(double(status->headX) * step);
        y = int64_t(double(status->headY) * step);
    }
    const KX_WorkingArea& area = TheWorkingArea();
    // Compared unsigned, so that a negative position counts as outside.
    if (uint64_t(x) > uint64_t(uint32_t(area.plateWidthUm)) ||
        uint64_t(y) > uint64_t(uint32_t(area.plateHeightUm)))
        return;
    // The head of the running plate moves on that plate's fixture.
    int32_t ox = 0, oy = 0;
    if (m_current)
        m_settings.GetOffsetsUm(ox, oy, m_current->GetRotaryFixture());
    else
        m_settings.GetOffsetsUm(ox, oy);
    if (m_engine)
        m_engine->SetHeadPosition(int32_t(x) - ox, int32_t(y) - oy);
}

void KX_Trans::MoveHead(const KX_COORD& position, int32_t focus) {
    if (m_state != KX_TransState::Idle)
        return;
    if (m_settings.GetUseRotaryFixture() &&
        !(double(m_settings.GetRotaryDiameter()) * m_settings.GetRotaryFactor() > 0)) {
        Report(KX_Exception(kx_code::kInformation, "I_ROTARY_DIAMETER_INVALID"));
        return;
    }
    try {
        PrepareStreams();
    } catch (const KX_Exception& error) {
        Report(error);
        return;
    }
    // The lens question comes before the ready poll: while its box is open the status timer
    // polls on, and a poll frame still unacknowledged when the move is handed over would refuse
    // it as busy.
    const bool focusMove =
        !m_settings.GetUseRotaryFixture() && focus > 0 && m_current->ConfirmFocusLens();
    // The box's events may have started a plate (the engraver's start key): its streams are
    // not the move's to use.
    if (m_state != KX_TransState::Idle)
        return;
    // A poll's answer takes a round trip on the line; polls in a tight loop would give up
    // long before it can arrive.
    bool ready = false;
    for (int i = 0; i < kMovePolls && !ready; ++i) {
        ready = IsReady(PollStatus());
        if (!ready)
            KX_TransSleepMs(kMovePollPauseMs);
    }
    if (!ready) {
        ShowErrorBox("E_CONNECTION_NOT_READY");
        return;
    }
    double step = m_settings.GetStepSize();
    m_sent->SetStepSize(step);
    m_current->SetStepSize(step);
    m_current->LaserOnOff(0);
    m_current->SetVelocity(m_settings.GetMaxCutVelocity(), false);
    m_current->MoveToXY(position.x, position.y);
    if (focusMove)
        m_current->FocusMoveConfirmed(focus, true);
    if (IsType4()) {
        m_current->ImmediateCommit();
        if (!CommandsUnread()) { // else the frames carry those with their status requests
            m_current->RequestStatusA();
            m_current->RequestStatusB();
        }
    }
    m_current->EndGroup();
    std::swap(m_sent, m_current);
    m_current->Reset();
    if (SendSentStream() <= 0)
        ShowErrorBox("E_MOVE_FAILED");
}

void KX_Trans::MoveToFocus(int32_t focus) {
    if (m_settings.GetUseRotaryFixture())
        return;
    try {
        PrepareStreams();
        m_current->SetZVelocity(kFocusZVelocity);
        m_current->FocusMove(focus, false);
        m_current->EndGroup();
        FlushAndSend();
    } catch (const KX_Exception&) {
        // The focus move is a convenience; the status timer shows a lost link.
    }
}

void KX_Trans::SendCheckStatus(uint32_t value) {
    try {
        PrepareStreams();
        m_current->CheckStatus(value);
        m_current->EndGroup();
        FlushAndSend();
    } catch (const KX_Exception&) {
        // The check is repeated with every plate; a lost link shows in the status timer.
    }
}

void KX_Trans::RequestGraverInfo() {
    if (!m_current)
        return;
    m_current->EndGroup();
    for (uint8_t id : kInfoParams)
        m_current->RequestParam(id, true);
    FlushAndSend();
}

void KX_Trans::SwitchOnInStream(int output) {
    if (m_current)
        m_current->SwitchOnInJob(output);
}

void KX_Trans::SwitchOnNow(int output) {
    if (m_current)
        m_current->SwitchOnNow(output);
}

void KX_Trans::SwitchOffNow(int output) {
    if (m_current)
        m_current->SwitchOffNow(output);
}

// Behind any command not yet handed over (new pass settings just given), which must not be lost.
void KX_Trans::SendPauseKey() {
    if (!m_current)
        return;
    m_current->PauseKey();
    m_current->ImmediateCommit();
}

void KX_Trans::SendStartKey() {
    if (!m_current)
        return;
    m_current->StartKey();
    m_current->ImmediateCommit();
    if (IsType4())
        m_startKeyBytes = m_current->GetImmediateLength();
}

void KX_Trans::SendNextIterationSettings() {
    if (IsTransmitting() && m_current && m_engine)
        m_engine->SendIterationSettings(*m_current);
}

// --- Plate and engine.

bool KX_Trans::IsPlateRunning() const {
    const bool sending =
        m_state == KX_TransState::Sending ||
        (m_state == KX_TransState::Paused && m_savedState == KX_TransState::Sending);
    return sending && m_engine && !m_engine->IsFinished();
}

KX_IntermediateOutcome KX_Trans::IntermediateJobs(const CPlatteDoc& document, KX_JobArray& jobs,
                                                  KX_IntermediateLeftOut* leftOut) const {
    KX_JobArray selected;
    document.GetSelectedJobs(selected);
    if (selected.GetSize() == 0)
        return KX_IntermediateOutcome::NoSelection;
    // An engine taken over once the last plate has written its end would never run. While the
    // controller sends or is paused, or the engraver has not yet burnt all it was sent, that
    // plate has not ended: the engraver burns the rest of it first.
    if (!IsPlateRunning())
        return m_state == KX_TransState::Sending || m_state == KX_TransState::Paused ||
                       IsRunOnEngraver()
                   ? KX_IntermediateOutcome::AllSent
                   : KX_IntermediateOutcome::PlateEnded;
    // Another plate would burn on the fixture the running plate's header set up, whatever its
    // own is; the run's own plates go on as they started.
    bool ofTheRun = m_engine->GetDocument() == &document;
    for (const auto& engine : m_interrupted)
        ofTheRun = ofTheRun || engine->GetDocument() == &document;
    if (!ofTheRun && !document.GetFixtureToBurn().SameAs(m_current->GetRotaryFixture()))
        return KX_IntermediateOutcome::OtherFixture;
    const auto burntInThisRun = [this](const KX_Job* job) {
        for (const auto& ended : m_ended)
            if (const KX_JobArray* burnt = ended->GetJobArray(); burnt && burnt->Contains(job))
                return true;
        return false;
    };
    KX_IntermediateLeftOut ignored;
    KX_IntermediateLeftOut& out = leftOut ? *leftOut : ignored;
    for (int i = 0; i < selected.GetSize(); ++i) {
        KX_Job* job = selected.GetAt(i);
        if (!job->IsActive())
            out.missing.Add(job);
        else if (!job->IsProcessed())
            jobs.Add(job);
        else if (burntInThisRun(job))
            out.burnt.Add(job);
        else
            out.begun.Add(job);
    }
    return jobs.GetSize() > 0 ? KX_IntermediateOutcome::Prepared
                              : KX_IntermediateOutcome::AllLeftOut;
}

KX_IntermediateOutcome KX_Trans::PreparePlate(CPlatteDoc* document,
                                              KX_IntermediateLeftOut* leftOut) {
    if (!document)
        return KX_IntermediateOutcome::NoSelection;
    KX_JobArray jobs;
    const KX_IntermediateOutcome outcome = IntermediateJobs(*document, jobs, leftOut);
    if (outcome != KX_IntermediateOutcome::Prepared)
        return outcome;
    // No plate of this run has begun them: they go from their first line, whatever an earlier
    // run left of them.
    for (int i = 0; i < jobs.GetSize(); ++i)
        jobs.GetAt(i)->ClearState();
    // The window's intermediate plate that waits takes the jobs in with its own, each once, in
    // the plate's order.
    for (const auto& waiting : m_waiting) {
        if (waiting->GetDocument() != document)
            continue;
        const KX_JobArray& plate = document->GetJobs();
        KX_JobArray all;
        for (int i = 0; i < plate.GetSize(); ++i)
            if (waiting->GetJobArray()->Contains(plate.GetAt(i)) || jobs.Contains(plate.GetAt(i)))
                all.Add(plate.GetAt(i));
        waiting->Init(all, document, this);
        return outcome;
    }
    // The factory that made the running plate's engine makes this one.
    std::unique_ptr<KX_OutputEngine> engine = m_makeEngine();
    engine->Init(jobs, document, this);
    m_waiting.push_back(std::move(engine));
    return outcome;
}

void KX_Trans::ResetOutput() {
    m_runFirstBlock = m_runLastBlock = 0;
    m_sentIntermediate.clear();
    if (m_engine)
        m_engine->ClearRun(); // and the engines it interrupted, through the links
    EndIntermediateRuns();
}

int KX_Trans::ReleaseDocument(CPlatteDoc* document) {
    if (!document)
        return 0;
    std::erase_if(m_waiting, [document](const std::unique_ptr<KX_OutputEngine>& waiting) {
        return waiting->GetDocument() == document;
    });
    // Its jobs go with it.
    std::erase_if(m_stoppedRun, [document](const StoppedJob& s) { return s.document == document; });
    std::erase_if(m_sentIntermediate,
                  [document](const StoppedJob& s) { return s.document == document; });
    m_trace.Forget(document->GetJobs());
    const auto release = [document](KX_OutputEngine& engine) {
        if (engine.GetDocument() == document)
            engine.ReleaseDocument();
    };
    for (const auto& ended : m_ended)
        release(*ended);
    for (const auto& interrupted : m_interrupted)
        release(*interrupted);
    if (!m_engine || m_engine->GetDocument() != document)
        return 0;
    m_engine->ReleaseDocument();
    // The run's own plate has nothing left to send; intermediate plates of other windows that
    // it interrupted or that wait still go.
    return m_interrupted.empty() && m_waiting.empty() ? 1 : 0;
}

KX_JobArray* KX_Trans::GetJobArray() {
    return m_engine ? m_engine->GetJobArray() : nullptr;
}

void KX_Trans::DelayMs(uint32_t ms) {
    KX_TransBusyWaitMs(ms);
}
