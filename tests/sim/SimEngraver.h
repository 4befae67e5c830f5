#pragma once

#include "tests/sim/SimBurner.h"
#include "tests/sim/SimImmediate.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kxsim {

struct SimConfig {
    int protocolType = 2;                      // 2 or 4
    std::string idReply = "2.01-KXSIM-V1.230"; // 17 bytes, sent for "\n\n\nTP;"
    uint32_t baud = 0;                         // throttles reading and writing; 0: no limit
    bool longStatus = true;                    // protocol type 2: 14-byte status records
    size_t highWater = 0;                      // hold while more job bytes wait; 0: never
    uint32_t drainBytesPerSecond = 0;          // job bytes executed per second; 0: at once
    unsigned faultPercent = 0;                 // random faults on this share of frames
    uint32_t seed = 1;
    // Strict: the engraver checks that the host keeps the protocol, and counts each breach as a
    // deviation: a frame numbered outside the window ahead and the frames recently taken, or a
    // repeated frame whose data differ from the first copy.
    bool strict = false;
    // The line: the host's end (a terminal whose rate the host sets; -1: rates are not
    // checked) and the rates the engraver listens at. Identification requests are taken at
    // identifyBaud; after its reply the engraver switches to workingBaud by itself, and then
    // takes frames only at that rate. Bytes at any other rate are noise to it.
    int lineFd = -1;
    uint32_t identifyBaud = 19200;
    uint32_t workingBaud = 0;
    // Throttles reading and writing to the rate the engraver's line runs at.
    bool throttleToLine = false;
    // Download mode: "DL;" heard at the identification rate moves the engraver to bootBaud,
    // where it takes one blank, then bootRawBytes raw bytes (its loader), answers the RAM clear
    // byte 0x02 once they are in, and then takes boot frames ('R' 'S' type n data check).
    uint32_t bootBaud = 57600;
    size_t bootRawBytes = 0;
    int flashPrepareMs = 20; // the second reply to a prepare-flash frame comes this much later

    // An engraver with that firmware: it identifies itself with the version text (the piece
    // before the first '-', padded to the 17 bytes of a reply) and speaks protocol `type` at
    // `working` baud after the identification.
    static SimConfig Firmware(const std::string& version, int type, uint32_t working);
    // The usual firmware of protocol type 2 ("2.01", 57600 baud) or 4 ("4.02", 460800 baud).
    static SimConfig OfType(int type);
};

// When the engraver's Stop key is pressed by itself (SimFaults::stopKey). A stop before a plate
// is PressStopKey while nothing runs.
enum class SimStopKey : uint8_t {
    Off,
    JobFrame, // once it has taken the stopFrame-th frame of job data of the next job
    JobTaken, // once it has taken the whole of the next job (its end, below), still burning it
    Paused,   // while paused: at the first frame that comes after it answered with its pause
};

// Faults injected on the next frames; each counter is used up one frame at a time.
//
// The line's faults at a chosen frame (off by default) compose: each acts on its own frame, and
// a sweep sets any of them with any moment of the Stop key. Frames of a job are counted as they
// first arrive, from the frame that begins the job (1) on, frames of job data only; a frame that
// comes again (a re-send) keeps its place. The job faults act on the next job whose first frame
// arrives after they were set: the engraver takes them up then and each hits once.
struct SimFaults {
    int corruptHeader = 0;  // reply with a damaged header CRC
    int corruptPayload = 0; // reply with a damaged payload CRC (protocol type 2)
    int nak = 0;            // negative acknowledgement (protocol type 2)
    int dropAck = 0;        // acknowledgement lost
    int lateAcks = 0;       // acknowledgement sent lateAckMs later
    int lateAckMs = 0;
    int noiseBytes = 0; // stray bytes before the next reply
    // The faults above hit only replies to frames that carry job data (not idle or poll frames,
    // whose loss a later reply covers).
    bool dataFramesOnly = false;
    int loseFrames = 0; // frames from the host lost on the line: they never arrive
    // The host's frames that the injected faults hit (any when empty): it is given a frame's
    // immediate commands (protocol type 4) and its data as the host meant them (decoded).
    std::function<bool(const std::vector<unsigned char>& immediate,
                       const std::vector<unsigned char>& data)>
        which;
    // The job's nth frame of job data (0: none) is lost on the line the first time it comes;
    // its later copies arrive.
    int loseJobFrame = 0;
    // The answer to the first copy of the job's nth frame of job data (0: none) is lost.
    int dropJobAnswer = 0;
    // The Stop key at that moment, pressed once: JobFrame and JobTaken are job faults, pressed
    // right after the frame's data were taken (its answer reports the stop); stopFrame counts
    // the job's frames of job data taken, for JobFrame. Paused waits for the next pause.
    SimStopKey stopKey = SimStopKey::Off;
    int stopFrame = 0;
    // Every answer comes this much late (0: on time); answers keep their order (one made late
    // by lateAcks lets the answers after it pass).
    int answerDelayMs = 0;
    // Of the answers that report the engraver busy, every busyMissingEvery-th leaves the busy
    // flag out (0: none): protocol type 2 without bit 14, type 4 with run state 2. The rest of
    // the answer is as it stands.
    int busyMissingEvery = 0;
    // Hostile answers: what every answer claims, whatever the engraver does. Protocol type 2:
    // this status word in place of its own. Protocol type 4: these bytes behind its own tagged
    // records in the immediate part (junk, or records the test makes), as far as the part takes
    // them.
    std::optional<uint16_t> claimedStatus;
    std::vector<unsigned char> claimedRecords;
    // The engraver answers the frame that begins a job before it reads the frame's data: the
    // answer reports the engraver as it was before the job, a stop from before it included.
    // Reading the frame then takes jobStartReadMs, while the frames behind it wait.
    bool answerJobStartFirst = false;
    int jobStartReadMs = 0;
    // The line dies at the job's nth byte of job data (0: never), counted as the job's frames
    // first arrive: the frame that would bring the job beyond n bytes never arrives, nor any
    // frame after it (after the frame that brings the nth byte when it is the last), and no
    // answer goes out from then on, those already queued or late among them. The engraver burns
    // on what it took. Taken up with the job faults; lineDead holds the dead line until the
    // test mends it.
    uint64_t lineDiesAtByte = 0;
    bool lineDead = false;
    bool hold = false;        // ask the host to hold
    bool silent = false;      // read everything, answer nothing
    int bootRefuse = 0;       // boot frames answered "not accepted" (status 1)
    int bootStatus = -1;      // the status of the next boot reply, when not -1 (3, 4, 5 fail)
    bool flashSilent = false; // a prepare-flash frame gets no reply
    int flashStatus = -1;     // the status of the next prepare-flash confirmation, when not -1
    int flashLateMs = 0;      // both replies to a prepare-flash frame come this much later
    int bootLate = 0;         // boot frames whose replies come bootLateMs late
    int bootLateMs = 0;
    int bootLost = 0;       // boot frames whose (first) reply is lost
    int flashFirstLost = 0; // prepare-flash frames whose first reply is lost (not the second)
    bool ramSilent = false; // the RAM clear byte never comes
    // Prepare-flash frames that are answered but never confirmed.
    int flashUnconfirmed = 0;
};

// An answer that told the engraver's state (type 2 a status record, type 4 the record 0x11), as
// it went out whole on the line: what the host could know from it.
struct SimAnswer {
    std::chrono::steady_clock::time_point written;
    uint32_t headX = 0, headY = 0;
    bool busy = false;     // as reported: a busy flag left out reads not busy
    bool stopped = false;  // type 2 the stop bit, type 4 run state stopped
    uint64_t executed = 0; // the burner's commands executed when the engraver gave it
};

// A boot frame as the engraver received it.
struct SimBootFrame {
    uint8_t type = 0;
    std::vector<unsigned char> data;
    bool checkOk = true;
};

// The engraver's side of the link on the master end of a pseudo-terminal.
//
// Protocol type 4: the engraver reads the immediate part of every frame that arrives whole and
// executes it at once: a frame it holds (answered idle, its data not taken), a frame it has
// already taken and a repeated copy of one included, since immediate commands must act while
// the engraver's buffer is full and a repeat may carry commands put in since. The data part of
// a frame is taken once, in id order; a repeat is acknowledged again. A frame with neither
// immediate commands nor data is what an engraver sends as an acknowledgement: read from the
// host, it is neither taken nor answered (emptyFrames counts them).
class SimEngraver {
public:
    SimEngraver(int fd, SimConfig config);

    // Reads what arrived (within the baud budget), answers, writes due replies; waits up to
    // `waitMs` for input first.
    void Service(int waitMs);

    SimFaults& faults() { return m_faults; }
    SimConfig& config() { return m_config; }
    void SetLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }

    // Engraver state that the host sees in status records. A paused engraver burns nothing:
    // protocol type 4 pauses on the pause key command and goes on with the start key; type 2
    // has one key, pressed by the rise of the key flag in a frame header, which pauses a
    // running engraver and lets a paused one go on (the status word acknowledges the press
    // while the flag stays raised); its stop flag ends a pause.
    //
    // A stopped engraver drops what it has not burnt, reports that it stopped and drops the job
    // data that come after, until a new job begins; type 4 also ends its stop by the start key,
    // type 2 when the host lowers the stop flag it raised (the host has seen the stop). What
    // ends an engraver's stop is the engraver's own affair, which the protocol leaves open. The
    // simulated one assumes that a stopped engraver takes nothing more of the job it stopped,
    // and takes a new job's beginning from the job's first command, the status check that every
    // plate begins with (type 2: followed by the begin command), at the front of a frame's data
    // part; anything else that comes while it is stopped (a head move too) is dropped. It cannot
    // tell the rest of a stopped plate from other commands otherwise, and a host that sends the
    // rest of a plate after the engraver's stop must show as lines that never burn, not as a
    // stop that ends by itself. A new plate ends the stop with its first frame of data; so does
    // the first frame of a plate that it had not taken when it stopped (the frame lost and sent
    // again after the stop), with the frames it kept behind that one.
    //
    // What else the simulated engraver assumes where the protocol leaves it open:
    // - It takes job data in order (type 2 by the data counter, type 4 by the frame id) and
    //   answers every frame as it arrives: a frame that comes before the one missing ahead of it
    //   is kept and answered at once, its data taken once the missing one has come; a frame it
    //   has taken already is answered again and not taken twice.
    // - An answer reports the engraver as it is when it answers: having taken what the frame
    //   brought (unless answerJobStartFirst), so the answer to the frame that begins a job after
    //   a stop no longer reports the stop, while answers to the frames it keeps for later still
    //   do. The busy flag (type 2 bit 14, type 4 run state 4) means job data not yet burnt;
    //   a stopped engraver has none.
    // - A stopped engraver has nothing to pause: the pause command of protocol type 4 that comes
    //   while it is stopped (the host attaches it to the frames it writes next, so that it may
    //   still come after the engraver's Stop key) is dropped, as is the press of the type-2 key
    //   (its rise in a header that reaches the engraver after its own Stop key), and the job
    //   that ends the stop begins unpaused.
    // - A new session (the identification) drops a command that the line cut short, and a raster
    //   line begun without its data: the frames that would have brought the rest are gone.
    // - A job ends, as far as the engraver can tell, with the plate's end at the back of a
    //   frame's data: the head's move back to the origin and the end of its group (SimStopKey::
    //   JobTaken).
    void SetStatusBit(int bit, bool on);
    void SetHead(uint32_t x, uint32_t y, uint32_t z);
    void PressStartKey();
    // Its own Stop key: it stops as above, as after the host's stop.
    void PressStopKey();
    // The line dies now, as at SimFaults::lineDiesAtByte.
    void CutLine() { KillLine(); }
    void SendErrorReport(uint8_t number); // "TG" and the error number, outside any frame
    // The same report in two writes, the first `split` bytes `gapMs` before the rest.
    void SendErrorReportSplit(uint8_t number, size_t split, int gapMs);
    void SetLidOpen(bool open);
    // The exhaust fails: reported off until the host switches it on again.
    void StopExhaust();
    bool ExhaustOn() const;

    // What the engraver burnt.
    const SimBurner& burner() const { return m_burner; }
    SimBurner& burner() { return m_burner; }
    uint32_t lineBaud() const { return m_lineBaud; }
    // The rate the host's end of the line was set to when bytes last arrived.
    uint32_t hostBaud() const { return m_hostBaud; }
    uint64_t noiseBytes() const { return m_noise; }
    bool busy() const { return m_jobFill > 0; }

    // Job bytes delivered in order, and counters.
    const std::vector<unsigned char>& delivered() const { return m_delivered; }
    void ClearDelivered() {
        m_delivered.clear();
        m_immediateBlocks.clear();
        m_framesRead.clear();
        m_answers.clear();
    }
    void SetKeepDelivered(bool keep) { m_keepDelivered = keep; }
    uint64_t deliveredCount() const { return m_deliveredCount; }
    // Job bytes that came while the engraver was stopped and were dropped.
    uint64_t droppedCount() const { return m_droppedCount; }
    // Jobs whose beginning the engraver took (see the stop above), stopped or not.
    uint64_t jobsBegun() const { return m_jobsBegun; }
    // Presses of its Stop key, by the test or at a moment of SimFaults::stopKey, and the jobs it
    // had begun at the last one: a key pressed before the engraver took a plate's beginning
    // could not stop that plate.
    uint64_t stopKeyPresses() const { return m_stopKeyPresses; }
    uint64_t jobsBegunAtStopKey() const { return m_jobsBegunAtStopKey; }
    // Frames of job data that arrived intact for the first time (not again), taken or not.
    uint64_t newDataFrames() const { return m_newDataFrames; }
    bool stopped() const { return m_stopped; }
    bool paused() const { return m_paused; }
    // The job bytes of the data frames taken, counted once a frame, as they crossed the line:
    // protocol type 2 run-length codes a frame's payload, which the engraver delivers decoded.
    uint64_t payloadLineBytes() const { return m_payloadLineBytes; }
    // For a measurement of the line's use: the bytes taken from the line so far; those taken
    // but not delivered yet (a frame in part, frames held for an earlier one); and the bytes
    // the line's speed lets in at once (its unused time, up to 20 ms of it).
    uint64_t lineBytesRead() const { return m_lineBytesRead; }
    size_t heldBytes() const;
    double readBudget() const { return m_readBudget; }
    uint64_t framesReceived() const { return m_framesReceived; }
    uint64_t identifications() const { return m_identifications; }
    uint64_t randomFaults() const { return m_randomFaults; }
    // Injected faults (SimFaults) that hit a reply.
    uint64_t injectedFaults() const { return m_injectedFaults; }
    // Job bytes of the job whose frames arrive, counted as its frames first arrive.
    uint64_t jobBytesArrived() const { return m_job.bytes; }
    // The burner's commands executed (SimBurner::CommandsExecuted) when the last answer that
    // told the engraver's state (its head among it) went out on the line: what the host can
    // know of what it burnt.
    uint64_t executedWhenLastAnswered() const { return m_executedAnswered; }
    // Strict mode: breaches of the protocol seen, and repeated frames taken once.
    uint64_t deviations() const { return m_deviations; }
    uint64_t duplicates() const { return m_duplicates; }
    // Protocol type 4: frames from the host with neither immediate commands nor data, which
    // the engraver reads as acknowledgements and leaves unanswered.
    uint64_t emptyFrames() const { return m_emptyFrames; }
    uint16_t statusWord() const;
    uint8_t runState() const;
    uint8_t lastHeaderFlags() const { return m_lastFlags; }
    const std::vector<unsigned char>& lastImmediate() const { return m_lastImmediate; }
    // Every immediate block taken (protocol type 4), one after the other.
    const std::vector<unsigned char>& immediates() const { return m_immediates; }
    // The same blocks, each with the count of delivered job bytes it arrived behind.
    const std::vector<SimImmediateBlock>& immediateBlocks() const { return m_immediateBlocks; }
    // Every frame read from the host, in order (kept while delivered bytes are kept).
    const std::vector<SimFrameRead>& framesRead() const { return m_framesRead; }
    // Every answer that told the engraver's state and went out whole on the line, in order
    // (kept while delivered bytes are kept), and where its head stands now.
    const std::vector<SimAnswer>& answers() const { return m_answers; }
    std::pair<uint32_t, uint32_t> head() const { return {m_headX, m_headY}; }
    size_t jobFill() const { return m_jobFill; }
    // Download mode: whether the engraver is in it, the raw bytes and boot frames it took, and
    // how often it entered it.
    bool inDownload() const { return m_boot; }
    const std::vector<unsigned char>& bootRaw() const { return m_bootRaw; }
    const std::vector<SimBootFrame>& bootFrames() const { return m_bootFrames; }
    uint64_t downloads() const { return m_downloads; }
    bool ramCleared() const { return m_bootPhase == BootFrames; }
    // Whether a reply is queued or being written (a late one too), or frames wait while the
    // engraver reads a frame (jobStartReadMs).
    bool owesOutput() const {
        return !m_out.empty() || !m_writing.empty() || Clock::now() < m_readingUntil;
    }

private:
    using Clock = std::chrono::steady_clock;
    // What goes wrong with one reply, from the injected and the random faults.
    struct ReplyFaults {
        bool lost = false, nak = false, corruptHeader = false, corruptPayload = false;
        int delayMs = 0, noise = 0;
        bool overtaken = false; // late on its own (lateAcks): the answers after it may pass it
    };
    struct Reply {
        Clock::time_point due;
        std::vector<unsigned char> bytes;
        std::optional<uint64_t> executed; // an answer with the state: commands executed then
        std::optional<SimAnswer> told;    // and what it told
    };

    void ReadInput();
    void EnterDownload();
    void ParseBoot();
    void Parse();
    size_t TryFrame2(); // bytes used from the front of the input, 0 when incomplete
    size_t TryFrame4();
    // Job data taken in order: delivered, or dropped while the engraver is stopped.
    void TakeJobData(const unsigned char* data, size_t length);
    bool BeginsJob(const unsigned char* data, size_t length) const;
    void Deliver(const unsigned char* data, size_t length);
    void Execute2(const std::vector<unsigned char>& payload);
    void Execute4Immediate(const unsigned char* data, size_t length);
    // Reads a frame's immediate part and executes it.
    void ReadImmediate4(const unsigned char* data, size_t length);
    void NoteFrame(uint32_t id, uint8_t flags, const unsigned char* immediate, size_t m, bool held);
    void Acknowledge2(uint16_t id, bool positive, bool dataFrame);
    void Acknowledge4(uint8_t id, bool idle, bool dataFrame);
    // A frame of the host arrived with that number (type 2 data counter, type 4 id): its place
    // among the job's frames of job data when it is one arriving the first time, else 0. A frame
    // that begins a job opens the next job, which takes up the job faults.
    int JobFrameArrived(uint32_t number, const unsigned char* data, size_t length, bool jobData);
    // The job faults of that arrival: true when the frame is lost on the line.
    bool JobFrameFaults(int place);
    // answerJobStartFirst hits the frame about to be answered.
    void AnswerBeforeReading();
    // Numbering of the host's frames starts again (a new session, the host's stop).
    void ForgetJobFrames();
    // The Stop key at its moment, after job data were taken or an answer went.
    void StopKeyAfterTaking();
    void StopKeyOnArrival();
    // The busy flag of an answer, left out of every so many.
    bool ReportBusy(bool busy);
    // A reply due `delayMs` from now; `inOrder`: not before the replies queued in order before;
    // `answer`: it tells the engraver's state as it is now.
    void Queue(std::vector<unsigned char> bytes, int delayMs = 0, bool inOrder = false,
               bool answer = false);
    // SimFaults::lineDiesAtByte has come: nothing more arrives or goes out.
    void KillLine();
    void WriteDue();
    void Drain();
    bool Holding() const;
    bool RollFault();
    // Chooses the frame for the injected faults or not; true when they lose it on the line.
    bool LoseFrame(const std::vector<unsigned char>& immediate,
                   const std::vector<unsigned char>& data);
    ReplyFaults TakeFaults(bool type4, bool dataFrame);
    // Strict mode: a frame taken again (its id or counter behind the next expected one) must
    // repeat the first copy; one outside both windows is a breach.
    void CheckRepeat(uint32_t number, const unsigned char* data, size_t length);
    void Remember(uint32_t number, const unsigned char* data, size_t length);
    void Deviation(const std::string& what);
    void Log(const std::string& text);
    void ExecuteBurn(size_t bytes, bool all);
    void StopBurning();
    // A stop: nothing is left to burn or to go on with.
    void StopRun();

    int m_fd;
    SimConfig m_config;
    SimFaults m_faults;
    std::function<void(const std::string&)> m_log;
    std::mt19937 m_random;
    std::vector<unsigned char> m_in;
    std::deque<Reply> m_out;
    std::vector<unsigned char> m_writing; // bytes of the reply being written
    std::optional<uint64_t> m_writingExecuted;
    uint64_t m_executedAnswered = 0;
    double m_readBudget = 0, m_writeBudget = 0;
    Clock::time_point m_lastBudget;
    Clock::time_point m_lastDrain;
    Clock::time_point m_lastInOrder;  // when the last reply queued in order is due
    Clock::time_point m_readingUntil; // the engraver reads a frame; the rest of the input waits

    // Engraver state.
    uint16_t m_status = 0x0002; // lid closed
    uint32_t m_headX = 0, m_headY = 0, m_headZ = 0;
    bool m_stopped = false, m_paused = false, m_startKey = false;
    uint8_t m_outputs = 0;
    size_t m_jobFill = 0;
    std::vector<unsigned char> m_reply;    // reply data for the next status record
    std::vector<unsigned char> m_records4; // 0x21 records for the next acknowledgement
    uint8_t m_lastFlags = 0;
    std::vector<unsigned char> m_lastImmediate;
    std::vector<unsigned char> m_immediates;
    std::vector<SimImmediateBlock> m_immediateBlocks;
    std::vector<SimFrameRead> m_framesRead;
    std::vector<SimAnswer> m_answers;
    std::optional<SimAnswer> m_telling;     // what the answer queued next tells
    std::optional<SimAnswer> m_writingTold; // what the reply being written tells

    // In-order delivery: the next data counter (type 2) or frame id (type 4) expected.
    uint32_t m_expected = 1;
    std::map<uint32_t, std::vector<unsigned char>> m_ahead;
    std::vector<unsigned char> m_delivered;
    bool m_keepDelivered = true;
    uint64_t m_deliveredCount = 0;
    uint64_t m_droppedCount = 0;
    uint64_t m_jobsBegun = 0;
    uint64_t m_stopKeyPresses = 0;
    uint64_t m_jobsBegunAtStopKey = 0;
    uint64_t m_newDataFrames = 0;
    uint64_t m_payloadLineBytes = 0;
    uint64_t m_lineBytesRead = 0;
    uint64_t m_framesReceived = 0;
    uint64_t m_identifications = 0;
    uint64_t m_randomFaults = 0;
    uint64_t m_injectedFaults = 0;
    bool m_chosen = true;      // the frame being answered is one the injected faults hit
    bool m_loseAnswer = false; // the answer to the frame being handled is lost (dropJobAnswer)
    // The job whose frames arrive: the number of the newest frame that came (`numbered`: since
    // the numbering began), the job's frames of job data counted as they first arrive and as
    // they are taken, and the job faults taken up for it.
    struct JobFrames {
        bool numbered = false;
        uint32_t newest = 0;
        bool open = false;
        int arrived = 0;
        int taken = 0;
        int lose = 0;
        int dropAnswer = 0;
        uint64_t bytes = 0;
        uint64_t diesAt = 0;
        SimStopKey stopKey = SimStopKey::Off;
        int stopFrame = 0;
    } m_job;
    bool m_pauseAnswered = false; // an answer reported the pause (SimStopKey::Paused)
    uint64_t m_busyAnswers = 0;   // answers that reported the engraver busy
    uint64_t m_deviations = 0;
    uint64_t m_duplicates = 0;
    uint64_t m_emptyFrames = 0;
    // Strict mode: the frames taken last, by number (oldest first), with their data hashed.
    std::map<uint32_t, uint64_t> m_taken;
    std::deque<uint32_t> m_takenOrder;

    SimBurner m_burner;
    uint32_t m_lineBaud = 0;
    uint32_t m_hostBaud = 0;
    bool m_switchAfterReply = false;
    bool m_exhaustStopped = false;
    uint64_t m_noise = 0;

    enum BootPhase { BootBlank, BootRaw, BootFrames };
    bool m_boot = false;
    BootPhase m_bootPhase = BootBlank;
    std::vector<unsigned char> m_bootRaw;
    std::vector<SimBootFrame> m_bootFrames;
    uint64_t m_downloads = 0;
};

// The 'Z' run-length decoder of the engraver.
std::vector<unsigned char> SimRleDecode(const unsigned char* data, size_t length);

} // namespace kxsim
