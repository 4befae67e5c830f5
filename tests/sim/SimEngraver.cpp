/*
 * Simulates the engraver's end of a serial line on a file descriptor, for tests. Service is the
 * pump: it refills the read and write byte budgets at the line rate, waits briefly, reads input
 * (ReadInput), parses it (Parse into TryFrame2, TryFrame4 or ParseBoot), lets the burner execute
 * by elapsed time (Drain), and writes replies that are due (WriteDue). Frames that pass their CRCs
 * and arrive in number order feed job data through TakeJobData and Deliver to the SimBurner.
 * Replies go through Queue into m_out with a due time, where they may carry faults drawn by
 * TakeFaults from m_faults. The functions share the input buffer m_in, the expected frame number
 * m_expected, the held out-of-order frames m_ahead, the job record m_job and the current line rate
 * m_lineBaud.
 */
#include "tests/sim/SimEngraver.h"

#include "platform/ByteOrder.h"
#include "platform/SerialRate.h"
#include "tests/fixtures/Crc16Arc.h"
#include "tests/sim/SimFrames.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace kxsim {

namespace {

// Parse searches for this sequence to find where a type-2 frame begins; TryFrame2 then reads the
// header from that point.
const unsigned char kPreamble2[] = {0xFF, 0xA5, 0xA5, 0xA5};
const unsigned char kPreamble4[] = {'S', 'F'};
// The identification request is searched anywhere in the input. When it comes before the next
// frame, it resets the session's numbering and held frames.
const unsigned char kIdentify[] = {'\n', '\n', '\n', 'T', 'P', ';'};
// The download request is only acted on while the line runs at the identification rate. It moves
// the parser to the boot loader.
const unsigned char kDownload[] = {'D', 'L', ';'};

// Returns the index of the first occurrence, or npos when it is absent, including when `in` is
// empty.
size_t Find(const std::vector<unsigned char>& in, const unsigned char* what, size_t n) {
    auto it = std::search(in.begin(), in.end(), what, what + n);
    return it == in.end() ? std::string::npos : size_t(it - in.begin());
}

// A check value made wrong: both of its bytes changed.
void Damage(Bytes& frame, size_t at) {
    // Flips the lowest bit of two adjacent bytes, so a CRC stored there no longer matches. `at +
    // 1` must lie inside the frame.
    frame[at] ^= 1;
    frame[at + 1] ^= 1;
}

// Stray bytes in front of a reply, alternating as a broken preamble would.
void PrependNoise(Bytes& frame, int count, unsigned char even, unsigned char odd) {
    // For example, count 3 with even 0xFF and odd 0xA5 puts FF A5 FF in front of the frame.
    Bytes noise;
    for (int i = 0; i < count; ++i)
        noise.push_back(i % 2 ? odd : even);
    frame.insert(frame.begin(), noise.begin(), noise.end());
}

// FNV-1a of a frame's job data, to tell a repeated frame from a different one.
uint64_t Fingerprint(const unsigned char* data, size_t length) {
    // 64-bit FNV-1a offset basis and prime. Equal data always give equal fingerprints.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// Preamble and header of a protocol-type-4 frame, with the header's CRC.
constexpr size_t kHead4 = 9;

// Frames the strict engraver remembers: more than either protocol's window.
constexpr size_t kRememberedFrames = 64;

// Protocol type 4: the data part of a frame is job data unless it is empty (a frame of commands
// alone) or the poll block's single zero byte, which carry nothing to execute.
bool IsJobData4(const unsigned char* data, size_t length) {
    // For example: length 0 gives false, a single 0x00 gives false, a single 0x05 gives true, and
    // two zero bytes give true.
    return length > 0 && !(length == 1 && data[0] == 0);
}

// The status check that every plate begins with: type 2 its opcode and a 32-bit value, then the
// begin command; type 4 the 32-bit parameter command of parameter 78.
constexpr unsigned char kCheckStatus2 = 0x86;
constexpr unsigned char kBegin2 = 0x01;
// The opcode byte and its 32-bit value take offsets 0 to 4, so the begin command sits at offset 5.
constexpr size_t kBeginAt2 = 5;
constexpr unsigned char kCheckStatus4[] = {0x1A, 0x4E};

// The busy flag: protocol type 2 bit 14 of the status word; type 4 run states.
constexpr uint16_t kBusy2 = 0x4000;
// Set in the status word while m_stopped is set.
constexpr uint16_t kStopped2 = 0x0004;
// runState picks these in priority order: stopped, then paused, then busy, then idle.
constexpr uint8_t kRunStopped4 = 0;
constexpr uint8_t kRunPaused4 = 1;
constexpr uint8_t kRunIdle4 = 2;
constexpr uint8_t kRunBusy4 = 4;

} // namespace

// Expands runs written as 'Z', value, count into count copies of value; every other byte is copied
// as it is. Example: 41 'Z' 42 03 gives 41 42 42 42. A run cut short by the end of the data (fewer
// than 3 bytes left) ends decoding, and its bytes are dropped. A count of 0 yields nothing. A
// literal 'Z' can only come out of a run.
std::vector<unsigned char> SimRleDecode(const unsigned char* data, size_t length) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i < length;) {
        if (data[i] != 'Z') {
            out.push_back(data[i++]);
            continue;
        }
        if (length - i < 3)
            break;
        out.insert(out.end(), data[i + 2], data[i + 1]);
        i += 3;
    }
    return out;
}

// The reply is the version, then "-KXSIM-V", then digits cycling 1 to 9 and back to 0 until 17
// characters, cut to 17. Example: "2.01" gives 12 characters plus 12345, so "2.01-KXSIM-V12345".
SimConfig SimConfig::Firmware(const std::string& version, int type, uint32_t working) {
    SimConfig config;
    config.protocolType = type;
    config.workingBaud = working;
    std::string reply = version + "-KXSIM-V";
    for (char digit = '1'; reply.size() < 17; digit = digit == '9' ? '0' : char(digit + 1))
        reply += digit;
    config.idReply = reply.substr(0, 17);
    return config;
}

SimConfig SimConfig::OfType(int type) {
    // Type 4 gets 4.02 at 460800. Any other type keeps its number and gets 2.01 at 57600.
    return type == 4 ? Firmware("4.02", 4, 460800) : Firmware("2.01", type, 57600);
}

SimEngraver::SimEngraver(int fd, SimConfig config)
    : m_fd(fd), m_config(std::move(config)), m_random(m_config.seed),
      m_burner(m_config.protocolType) {
    m_lastBudget = m_lastDrain = Clock::now();
    // The line starts at the identification rate only when a working rate is configured. A rate of
    // 0 means the line never switches rates and is not throttled by its own rate.
    m_lineBaud = m_config.workingBaud ? m_config.identifyBaud : 0;
}

// split is clamped to the three report bytes. With split 0, an empty chunk is queued first and the
// whole report follows after gapMs.
void SimEngraver::SendErrorReportSplit(uint8_t number, size_t split, int gapMs) {
    std::vector<unsigned char> report = {'T', 'G', number};
    split = std::min(split, report.size());
    Queue(std::vector<unsigned char>(report.begin(), report.begin() + std::ptrdiff_t(split)));
    Queue(std::vector<unsigned char>(report.begin() + std::ptrdiff_t(split), report.end()), gapMs);
}

void SimEngraver::SetLidOpen(bool open) {
    // Status bit 1 set means the lid is closed. Acknowledge4 reports this same bit as a byte.
    SetStatusBit(1, !open);
}

void SimEngraver::StopExhaust() {
    m_exhaustStopped = true;
    // Clears bits 0 and 3, the same mask that immediate commands 0x0A and 0x0C set and clear.
    m_outputs = uint8_t(m_outputs & ~0x09);
}

bool SimEngraver::ExhaustOn() const {
    if (m_exhaustStopped)
        return false;
    // Type 4 reads the output bits. Type 2 reads the exhaust flag 0x20 from the last accepted
    // header.
    return m_config.protocolType == 4 ? (m_outputs & 0x09) != 0 : (m_lastFlags & 0x20) != 0;
}

void SimEngraver::ExecuteBurn(size_t bytes, bool all) {
    // Takes a snapshot first, so that only a move the burner executes replaces a head position the
    // test set.
    uint32_t x = m_burner.HeadX(), y = m_burner.HeadY(), z = m_burner.HeadZ();
    m_burner.Execute(bytes, all);
    // Moves the engraver executes take the head along; a position set by the test stays
    // until the next move.
    if (m_burner.HeadX() != x || m_burner.HeadY() != y || m_burner.HeadZ() != z) {
        m_headX = m_burner.HeadX();
        m_headY = m_burner.HeadY();
        m_headZ = m_burner.HeadZ();
    }
}

void SimEngraver::StopBurning() {
    // Zeroing the fill makes the status word and run state stop reporting busy at once.
    m_burner.Drop();
    m_jobFill = 0;
}

void SimEngraver::StopRun() {
    // A stop overrides a pause: runState and statusWord both report stopped.
    m_stopped = true;
    m_paused = false;
    StopBurning();
}

void SimEngraver::Log(const std::string& text) {
    if (m_log)
        m_log(text);
}

void SimEngraver::Deviation(const std::string& what) {
    ++m_deviations;
    Log("deviation: " + what);
}

// Works only in strict mode. It keeps a window of the last kRememberedFrames numbers: taking the
// 65th distinct number evicts the oldest.
void SimEngraver::Remember(uint32_t number, const unsigned char* data, size_t length) {
    if (!m_config.strict)
        return;
    // Numbers wrap: a number taken again replaces its older frame.
    if (m_taken.count(number))
        m_takenOrder.erase(std::find(m_takenOrder.begin(), m_takenOrder.end(), number));
    m_taken[number] = Fingerprint(data, length);
    m_takenOrder.push_back(number);
    while (m_takenOrder.size() > kRememberedFrames) {
        m_taken.erase(m_takenOrder.front());
        m_takenOrder.pop_front();
    }
}

// Every repeat is counted. In strict mode, a number outside the window, or one remembered with a
// different fingerprint, counts as a host deviation.
void SimEngraver::CheckRepeat(uint32_t number, const unsigned char* data, size_t length) {
    ++m_duplicates;
    if (!m_config.strict)
        return;
    auto it = m_taken.find(number);
    if (it == m_taken.end())
        Deviation("frame " + std::to_string(number) + " outside the window");
    else if (it->second != Fingerprint(data, length))
        Deviation("frame " + std::to_string(number) + " repeated with other data");
}

void SimEngraver::SetStatusBit(int bit, bool on) {
    if (on)
        m_status = uint16_t(m_status | (1u << bit));
    else
        m_status = uint16_t(m_status & ~(1u << bit));
}

// A position set here is what answers report until an executed move changes the burner's head (see
// ExecuteBurn).
void SimEngraver::SetHead(uint32_t x, uint32_t y, uint32_t z) {
    m_headX = x;
    m_headY = y;
    m_headZ = z;
}

void SimEngraver::PressStartKey() {
    m_startKey = true;
}

void SimEngraver::PressStopKey() {
    ++m_stopKeyPresses;
    // Records how many jobs had begun when the key was pressed.
    m_jobsBegunAtStopKey = m_jobsBegun;
    StopRun();
}

void SimEngraver::SendErrorReport(uint8_t number) {
    Queue({'T', 'G', number});
}

bool SimEngraver::Holding() const {
    // Holds when the hold fault is on, or when the fill exceeds highWater. A highWater of 0
    // disables the second test.
    return m_faults.hold || (m_config.highWater > 0 && m_jobFill > m_config.highWater);
}

uint16_t SimEngraver::statusWord() const {
    // Builds the word by OR-ing the stored bits with derived ones: 0x8000 holding, 0x4000 while
    // any fill remains, 0x2000 paused, 0x1000 start key, 0x0100 echo of key flag 0x40, 0x0088
    // exhaust, 0x0004 stopped.
    uint16_t s = m_status;
    if (Holding())
        s |= 0x8000;
    if (m_jobFill > 0)
        s |= kBusy2;
    if (m_paused)
        s |= 0x2000;
    if (m_startKey)
        s |= 0x1000;
    if (m_lastFlags & 0x40)
        s |= 0x0100; // key acknowledged
    if ((m_lastFlags & 0x20) && !m_exhaustStopped)
        s |= 0x0088; // exhaust ready and running
    if (m_stopped)
        s |= kStopped2;
    return s;
}

uint8_t SimEngraver::runState() const {
    return m_stopped       ? kRunStopped4
           : m_paused      ? kRunPaused4
           : m_jobFill > 0 ? kRunBusy4
                           : kRunIdle4;
}

// Only busy answers are counted. With busyMissingEvery 3, the 3rd, 6th, 9th and later busy answers
// in that pattern report not busy. Not-busy answers pass through unchanged.
bool SimEngraver::ReportBusy(bool busy) {
    if (!busy || m_faults.busyMissingEvery <= 0)
        return busy;
    if (++m_busyAnswers % uint64_t(m_faults.busyMissingEvery) != 0)
        return true;
    ++m_injectedFaults;
    Log("fault: busy flag missing");
    return false;
}

// m_chosen is stored for TakeFaults. Without a `which` predicate every frame is chosen. Each lost
// frame uses up one of loseFrames.
bool SimEngraver::LoseFrame(const std::vector<unsigned char>& immediate,
                            const std::vector<unsigned char>& data) {
    m_chosen = !m_faults.which || m_faults.which(immediate, data);
    if (m_faults.loseFrames <= 0 || !m_chosen)
        return false;
    --m_faults.loseFrames;
    ++m_injectedFaults;
    Log("fault: frame lost on the line");
    return true;
}

// Draws 0 to 99 and faults when the draw is below faultPercent. For example, 5 percent faults on
// draws 0 to 4, and 100 or more always faults.
bool SimEngraver::RollFault() {
    if (m_config.faultPercent == 0)
        return false;
    if (std::uniform_int_distribution<unsigned>(0, 99)(m_random) >= m_config.faultPercent)
        return false;
    ++m_randomFaults;
    return true;
}

// The budget assumes ten bit times per byte. At 57600 that is 5760 bytes/s, capped at max(115.2,
// 64) = 115.2 bytes. At 9600 the cap is 64. Unused budget never grows past the cap.
void SimEngraver::Service(int waitMs) {
    auto now = Clock::now();
    double seconds = std::chrono::duration<double>(now - m_lastBudget).count();
    m_lastBudget = now;
    // An explicit baud wins. Otherwise the line's current rate applies when throttleToLine is set.
    // Otherwise there is no budget.
    uint32_t lineRate = m_config.baud ? m_config.baud : m_config.throttleToLine ? m_lineBaud : 0;
    if (lineRate) {
        double rate = lineRate / 10.0;
        double cap = std::max(rate * 0.02, 64.0);
        m_readBudget = std::min(m_readBudget + seconds * rate, cap);
        m_writeBudget = std::min(m_writeBudget + seconds * rate, cap);
    }
    bool idle = m_out.empty() && m_writing.empty();
    const bool reading = now < m_readingUntil;
    // With less than one byte of budget, or while a read delay runs, the loop sleeps briefly
    // instead of polling.
    if ((lineRate && m_readBudget < 1) || reading) {
        usleep(500); // the line is busy: its speed is real time, as on the wire
    } else if (waitMs > 0) {
        pollfd p{m_fd, POLLIN, 0};
        // The full wait is only used when no reply is pending. Otherwise the wait is at most 1 ms,
        // so due replies go out on time.
        poll(&p, 1, idle ? waitMs : std::min(waitMs, 1));
    }
    // While m_readingUntil lies ahead, nothing is read or parsed, but burning and writing go on.
    if (!reading) {
        ReadInput();
        Parse();
    }
    Drain();
    WriteDue();
}

// Reads until read returns 0 or less. When throttled, each read asks for the whole bytes left in
// the budget, and an empty budget ends the loop.
void SimEngraver::ReadInput() {
    unsigned char buffer[4096];
    bool throttled = m_config.baud || (m_config.throttleToLine && m_lineBaud);
    for (;;) {
        size_t want = sizeof buffer;
        if (throttled)
            want = std::min(want, size_t(m_readBudget));
        if (want == 0)
            return;
        ssize_t n = read(m_fd, buffer, want);
        if (n <= 0)
            return;
        if (throttled)
            m_readBudget -= double(n);
        m_lineBytesRead += uint64_t(n);
        // When the host's rate differs from the engraver's line rate, the bytes are counted as
        // noise and discarded. Only the special cases below are kept.
        if (m_config.lineFd >= 0 && m_config.workingBaud) {
            m_hostBaud = platform::SerialRateOf(m_config.lineFd);
            // The host has gone back to the identification rate: boot mode ends and pending input
            // is discarded.
            if (m_hostBaud == m_config.identifyBaud && m_lineBaud != m_config.identifyBaud) {
                // A host at the identification rate starts a new session.
                m_lineBaud = m_config.identifyBaud;
                m_boot = false;
                m_in.clear();
            }
            // The host has already left the identification rate, but the engraver has not. A chunk
            // holding the download request still switches the engraver, and at + 3 skips the three
            // request bytes.
            if (m_hostBaud != m_lineBaud && !m_boot && m_lineBaud == m_config.identifyBaud) {
                // The download request went out at the identification rate before the host
                // moved on to the download rate; what follows it came at the new rate.
                std::vector<unsigned char> chunk(buffer, buffer + n);
                size_t at = Find(chunk, kDownload, sizeof kDownload);
                if (at != std::string::npos) {
                    EnterDownload();
                    if (m_hostBaud == m_lineBaud)
                        m_in.insert(m_in.end(), chunk.begin() + std::ptrdiff_t(at + 3),
                                    chunk.end());
                    // The chunk has been handled; it must not also be counted as noise.
                    continue;
                }
            }
            if (m_hostBaud != m_lineBaud) {
                m_noise += uint64_t(n); // the host talks at a rate the engraver does not
                continue;
            }
        }
        m_in.insert(m_in.end(), buffer, buffer + n);
        // The switch happens inside the loop. The next read is then judged against the boot rate.
        if (!m_boot && m_config.workingBaud && m_lineBaud == m_config.identifyBaud) {
            // The download request switches the line at once: what follows it comes at the
            // download rate, possibly in this very read loop.
            size_t at = Find(m_in, kDownload, sizeof kDownload);
            if (at != std::string::npos) {
                std::vector<unsigned char> rest(m_in.begin() + std::ptrdiff_t(at + 3), m_in.end());
                EnterDownload();
                m_in = std::move(rest);
            }
        }
    }
}

// Clears m_in, so callers that want the bytes after the request save them first.
void SimEngraver::EnterDownload() {
    Log("rx download request");
    m_boot = true;
    ++m_downloads;
    m_bootPhase = BootBlank;
    m_bootRaw.clear();
    m_bootFrames.clear();
    m_in.clear();
    m_lineBaud = m_config.bootBaud;
}

// Three phases. Blank skips bytes up to a space. Raw takes bootRawBytes verbatim and then replies
// 0x02 unless ramSilent. Frames reads 'R' 'S' type n data check, where check is the XOR of type, n
// and the data. Example: type 1, n 2, data 10 20 gives 1^2^0x10^0x20 = 0x33.
void SimEngraver::ParseBoot() {
    for (;;) {
        if (m_in.empty())
            return;
        if (m_bootPhase == BootBlank) {
            // The space itself is consumed too. The raw phase is skipped when bootRawBytes is 0.
            if (m_in.front() == ' ')
                m_bootPhase = m_config.bootRawBytes > 0 ? BootRaw : BootFrames;
            m_in.erase(m_in.begin());
            continue;
        }
        if (m_bootPhase == BootRaw) {
            // Takes only what is still missing, so extra bytes stay for the frame phase.
            size_t take = std::min(m_in.size(), m_config.bootRawBytes - m_bootRaw.size());
            m_bootRaw.insert(m_bootRaw.end(), m_in.begin(), m_in.begin() + std::ptrdiff_t(take));
            m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(take));
            if (m_bootRaw.size() == m_config.bootRawBytes) {
                m_bootPhase = BootFrames;
                Log("boot: loader in, RAM cleared");
                if (!m_faults.ramSilent)
                    Queue({0x02});
            }
            continue;
        }
        // 'R' 'S' type n data check
        if (m_in[0] != 'R') {
            m_in.erase(m_in.begin());
            continue;
        }
        // Four bytes are needed to read n, and 5 + n bytes to hold the whole frame. Until then it
        // waits without consuming.
        if (m_in.size() < 4)
            return;
        if (m_in[1] != 'S') {
            m_in.erase(m_in.begin());
            continue;
        }
        size_t n = m_in[3];
        if (m_in.size() < 5 + n)
            return;
        SimBootFrame frame;
        frame.type = m_in[2];
        frame.data.assign(m_in.begin() + 4, m_in.begin() + 4 + std::ptrdiff_t(n));
        uint8_t check = uint8_t(frame.type ^ n);
        for (unsigned char b : frame.data)
            check ^= b;
        frame.checkOk = check == m_in[4 + n];
        m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(5 + n));
        // Status 0 means the check matched and 1 means it did not. bootRefuse forces 1 for as many
        // frames as it counts, and bootStatus replaces the status once.
        uint8_t status = frame.checkOk ? 0 : 1;
        if (m_faults.bootRefuse > 0) {
            --m_faults.bootRefuse;
            status = 1;
        }
        if (m_faults.bootStatus >= 0) {
            status = uint8_t(m_faults.bootStatus);
            m_faults.bootStatus = -1;
        }
        char line[80];
        std::snprintf(line, sizeof line, "boot: frame type=%u n=%zu status=%u", frame.type, n,
                      status);
        Log(line);
        m_bootFrames.push_back(std::move(frame));
        // A type-1 frame gets a second, confirming reply, and its own silence, delay and loss
        // faults.
        bool prepare = m_bootFrames.back().type == 1;
        if (m_faults.silent || (prepare && m_faults.flashSilent))
            continue;
        // The delay is bootLateMs for each counted late frame, plus flashLateMs for a type-1
        // frame.
        int late = 0;
        if (m_faults.bootLate > 0) {
            --m_faults.bootLate;
            late = m_faults.bootLateMs;
        }
        if (prepare)
            late += m_faults.flashLateMs;
        if (m_faults.bootLost > 0) {
            --m_faults.bootLost;
            Log("boot: reply lost");
        } else if (prepare && m_faults.flashFirstLost > 0) {
            --m_faults.flashFirstLost;
            Log("boot: first reply to the flash preparation lost");
        } else {
            Queue({'R', 'S', status, status}, late);
        }
        if (prepare && m_faults.flashUnconfirmed > 0) {
            --m_faults.flashUnconfirmed;
            Log("boot: the flash preparation is not confirmed");
        } else if (prepare) {
            uint8_t confirm = 0;
            if (m_faults.flashStatus >= 0) {
                confirm = uint8_t(m_faults.flashStatus);
                m_faults.flashStatus = -1;
            }
            // The confirmation is queued even when the first reply was lost, and comes
            // flashPrepareMs after it.
            Queue({'R', 'S', confirm, confirm}, late + m_config.flashPrepareMs);
        }
    }
}

void SimEngraver::Parse() {
    if (m_boot) {
        ParseBoot();
        return;
    }
    bool type4 = m_config.protocolType == 4;
    const unsigned char* preamble = type4 ? kPreamble4 : kPreamble2;
    size_t preLength = type4 ? 2 : 4;
    for (;;) {
        // Once the job has had its bytes, the line dies as the next frame comes.
        if (!m_in.empty() && m_job.diesAt != 0 && m_job.bytes >= m_job.diesAt)
            KillLine();
        if (m_faults.lineDead) {
            m_in.clear(); // nothing arrives on a dead line
            return;
        }
        // A frame answered before being read holds back everything behind it.
        if (Clock::now() < m_readingUntil)
            return; // the rest waits until the engraver has read the frame before
        size_t ident = Find(m_in, kIdentify, sizeof kIdentify);
        // While the line runs at the identification rate only identification is understood.
        bool identifying = m_config.workingBaud && m_lineBaud == m_config.identifyBaud;
        if (identifying) {
            size_t download = Find(m_in, kDownload, sizeof kDownload);
            // A download request that comes before any identification request wins, and its
            // trailing bytes go to the boot parser.
            if (download != std::string::npos && (ident == std::string::npos || download < ident)) {
                std::vector<unsigned char> rest(m_in.begin() + std::ptrdiff_t(download + 3),
                                                m_in.end());
                EnterDownload();
                m_in = std::move(rest);
                ParseBoot();
                return;
            }
        }
        // At the identification rate, frames are not looked for at all.
        size_t frame = identifying ? std::string::npos : Find(m_in, preamble, preLength);
        // The identification request resets the session. Numbering restarts at 1, job and held
        // frames are forgotten, unfinished burner commands are dropped, and the reply is padded
        // with spaces to 17 characters. The rate switch waits until WriteDue has written the
        // reply.
        if (ident != std::string::npos && (frame == std::string::npos || ident < frame)) {
            m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(ident + sizeof kIdentify));
            ++m_identifications;
            m_expected = 1;
            ForgetJobFrames();
            m_burner.DropUnfinished();
            m_ahead.clear();
            m_taken.clear();
            m_takenOrder.clear();
            Log("rx identification request");
            if (!m_faults.silent) {
                std::string reply = m_config.idReply;
                reply.resize(17, ' ');
                Queue(std::vector<unsigned char>(reply.begin(), reply.end()));
                m_switchAfterReply = m_config.workingBaud != 0;
            }
            continue;
        }
        if (frame == std::string::npos) {
            // Keep a tail that may begin a preamble or the identification request.
            if (m_in.size() > 8)
                m_in.erase(m_in.begin(), m_in.end() - 8);
            return;
        }
        m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(frame));
        // 0 means the frame is incomplete, so Parse waits. 1 means a bad header CRC, so Parse
        // resynchronises one byte later. Any other value is the frame's full length.
        size_t used = type4 ? TryFrame4() : TryFrame2();
        if (used == 0)
            return;
        m_in.erase(m_in.begin(), m_in.begin() + std::ptrdiff_t(used));
    }
}

// Frame layout: preamble at 0 to 3, id at 4, counter at 6, flags and kind at 8, coding at 9, n at
// 10, header CRC at 12, payload at 14, payload CRC at 14 + n. The total is 16 + n, so n 10 gives
// 26 bytes.
size_t SimEngraver::TryFrame2() {
    if (m_in.size() < 14)
        return 0;
    const unsigned char* f = m_in.data();
    if (fixtures::Crc16Arc(f, 12) != GetBE16(f + 12)) {
        Log("rx bad header CRC");
        return 1;
    }
    uint16_t id = GetBE16(f + 4), counter = GetBE16(f + 6), n = GetBE16(f + 10);
    uint8_t flags = f[8] & 0xF0, kind = f[8] & 0x0F, coding = f[9];
    if (m_in.size() < 16u + n)
        return 0;
    // Only coding 1 is RLE-decoded. The payload CRC below is still checked over the raw line
    // bytes.
    std::vector<unsigned char> payload =
        coding == 1 ? SimRleDecode(f + 14, n) : std::vector<unsigned char>(f + 14, f + 14 + n);
    // A lost frame is consumed with no effect and no answer.
    if (LoseFrame({}, payload))
        return 16u + n;
    const bool intact = fixtures::Crc16Arc(f + 14, n) == GetBE16(f + 14 + n);
    // Edges of the stop flag 0x80 are judged against the flags of the last accepted header.
    const bool stopRaised = (flags & 0x80) && !(m_lastFlags & 0x80);
    const bool stopLowered = !(flags & 0x80) && (m_lastFlags & 0x80);
    // The stop is handled before JobFrameArrived, so a restarted counter is not mistaken for a
    // repeat.
    if (stopRaised)
        ForgetJobFrames(); // the host's stop: its data frames count from 0 again
    const bool dataFrame = kind == 1;
    // JobFrameFaults may swallow the frame, because it is lost or the line dies, before the frame
    // is counted or answered.
    if (intact && dataFrame &&
        JobFrameFaults(JobFrameArrived(counter, payload.data(), payload.size(), true)))
        return 16u + n;
    ++m_framesReceived;
    char line[160];
    std::snprintf(line, sizeof line, "rx id=%u counter=%u kind=%u flags=%02x coding=%u n=%u", id,
                  counter, kind, flags, coding, n);
    Log(line);
    // A damaged payload gets a negative answer, and its flags are not taken.
    if (!intact) {
        Log("rx bad payload CRC");
        Acknowledge2(id, false, dataFrame);
        return 16u + n;
    }
    StopKeyOnArrival();
    NoteFrame(id, flags, nullptr, 0, Holding());
    // Only a rise of the exhaust flag restarts an exhaust stopped by StopExhaust.
    if ((flags & 0x20) && !(m_lastFlags & 0x20))
        m_exhaustStopped = false;
    // The key flag raised presses the engraver's one key: it pauses a plate, and goes on with
    // a paused one. The flag stays in every header until the host has seen the press
    // acknowledged, so only its rise is a press. A stopped engraver has nothing to pause (the
    // press is acknowledged all the same): a pause taken then would hold the next job, which
    // ends the stop.
    if ((flags & 0x40) && !(m_lastFlags & 0x40) && !m_stopped)
        m_paused = !m_paused;
    m_lastFlags = flags;
    if (stopRaised) {
        // Also when it stopped by its own key before: data frames count from 0 after the host's
        // stop.
        StopRun();
        m_ahead.clear();
        m_taken.clear();
        m_takenOrder.clear();
        // After the host's stop, data frames count from 0; after identification they count from 1.
        m_expected = 0;
    } else if (stopLowered) {
        m_stopped = false;
    }
    bool answered = false;
    if (dataFrame) {
        // The distance is taken modulo 65536. Counter 3 with 65535 expected gives 4, so the frame
        // is held.
        uint16_t ahead = uint16_t(counter - m_expected);
        if (ahead == 0) {
            // Answers the frame before it is read: the answer goes out, and input is ignored for
            // jobStartReadMs.
            if (m_faults.answerJobStartFirst && BeginsJob(payload.data(), payload.size())) {
                AnswerBeforeReading();
                Acknowledge2(id, true, true);
                answered = true;
            }
            // Counts n, the line length, not the decoded payload size.
            m_payloadLineBytes += n;
            Remember(counter, payload.data(), payload.size());
            Execute2(payload);
            m_expected = uint16_t(m_expected + 1);
            for (auto it = m_ahead.find(m_expected); it != m_ahead.end();
                 it = m_ahead.find(m_expected)) {
                Remember(it->first, it->second.data(), it->second.size());
                Execute2(it->second);
                m_ahead.erase(it);
                m_expected = uint16_t(m_expected + 1);
            }
        } else if (ahead < 64) {
            auto held = m_ahead.find(counter);
            if (held != m_ahead.end() && held->second != payload)
                Deviation("frame " + std::to_string(counter) + " repeated with other data");
            if (held == m_ahead.end())
                m_payloadLineBytes += n;
            m_ahead[counter] = std::move(payload);
        } else {
            // A distance of 64 or more is taken as an old frame coming again.
            CheckRepeat(counter, payload.data(), payload.size());
        }
    }
    if (!answered)
        Acknowledge2(id, true, dataFrame);
    return 16u + n;
}

void SimEngraver::Execute2(const std::vector<unsigned char>& payload) {
    // The information request 09 0A is never fed to the burner. Its eight words wait in m_reply
    // and go out with the next positive answer.
    if (payload.size() == 2 && payload[0] == 0x09 && payload[1] == 0x0A) {
        // Engraver information: eight 32-bit words.
        const uint32_t words[8] = {0, 123456, 0, 654321, 3600, 7200, 60, 0};
        for (uint32_t w : words)
            AppendBE32(m_reply, w);
        return;
    }
    TakeJobData(payload.data(), payload.size());
}

bool SimEngraver::BeginsJob(const unsigned char* data, size_t length) const {
    if (m_config.protocolType == 4)
        return length >= sizeof kCheckStatus4 &&
               std::equal(kCheckStatus4, kCheckStatus4 + sizeof kCheckStatus4, data);
    return length > kBeginAt2 && data[0] == kCheckStatus2 && data[kBeginAt2] == kBegin2;
}

// While stopped, only data that begin a job end the stop. Any other data are counted as dropped
// and never reach the burner.
void SimEngraver::TakeJobData(const unsigned char* data, size_t length) {
    const bool begins = BeginsJob(data, length);
    if (begins)
        ++m_jobsBegun;
    if (m_stopped) {
        if (!begins) {
            m_droppedCount += length;
            return;
        }
        Log("a new job ends the stop");
        m_stopped = false;
    }
    Deliver(data, length);
    // The frame that begins a job is place 1. Later frames count on only once a job has begun.
    if (begins)
        m_job.taken = 1;
    else if (m_job.taken > 0)
        ++m_job.taken;
    StopKeyAfterTaking();
}

// Returns the frame's place in the current job: 0 for a repeat, non-job data, or data outside a
// job. The number is compared modulo 256 or 65536, and a distance of 0 or in the upper half counts
// as old. Type-4 example: newest 250, number 2 gives 8, so it is new; number 200 gives 206, so it
// is old.
int SimEngraver::JobFrameArrived(uint32_t number, const unsigned char* data, size_t length,
                                 bool jobData) {
    const uint32_t modulus = m_config.protocolType == 4 ? 256u : 65536u;
    const uint32_t ahead = (number + modulus - m_job.newest) % modulus;
    if (m_job.numbered && (ahead == 0 || ahead >= modulus / 2))
        return 0; // it came before
    m_job.numbered = true;
    m_job.newest = number;
    if (!jobData)
        return 0;
    ++m_newDataFrames;
    if (!BeginsJob(data, length)) {
        if (!m_job.open)
            return 0;
        m_job.bytes += length;
        return ++m_job.arrived;
    }
    m_job.open = true;
    m_job.arrived = 1;
    m_job.taken = 0;
    m_job.bytes = length;
    // The one-shot job faults move into this job and are cleared from m_faults.
    m_job.lose = std::exchange(m_faults.loseJobFrame, 0);
    m_job.dropAnswer = std::exchange(m_faults.dropJobAnswer, 0);
    m_job.diesAt = std::exchange(m_faults.lineDiesAtByte, 0);
    m_job.stopKey = SimStopKey::Off;
    // A Paused stop key stays in m_faults for StopKeyOnArrival.
    if (m_faults.stopKey == SimStopKey::JobFrame || m_faults.stopKey == SimStopKey::JobTaken) {
        m_job.stopKey = std::exchange(m_faults.stopKey, SimStopKey::Off);
        m_job.stopFrame = m_faults.stopFrame;
    }
    return 1;
}

// true means the frame is swallowed. m_loseAnswer is reset on every call, so a dropped answer
// belongs only to the frame at dropAnswer.
bool SimEngraver::JobFrameFaults(int place) {
    m_loseAnswer = false;
    if (place == 0)
        return false;
    // A frame that takes the job past diesAt never arrives. A frame ending exactly at diesAt is
    // taken, and Parse kills the line when the next bytes come.
    if (m_job.diesAt != 0 && m_job.bytes > m_job.diesAt) {
        KillLine(); // the frame that would take the job beyond the byte never arrives
        return true;
    }
    if (place == m_job.lose) {
        m_job.lose = 0;
        ++m_injectedFaults;
        Log("fault: frame " + std::to_string(place) + " of the job lost on the line");
        return true;
    }
    if (place == m_job.dropAnswer) {
        m_job.dropAnswer = 0;
        m_loseAnswer = true;
    }
    return false;
}

void SimEngraver::KillLine() {
    m_job.diesAt = 0;
    // Answers due by now went out as their frames were read; only later ones are lost.
    WriteDue();
    m_faults.lineDead = true;
    ++m_injectedFaults;
    Log("fault: the line dies at byte " + std::to_string(m_job.bytes) + " of the job");
    m_out.clear();
    m_writing.clear();
    m_writingExecuted.reset();
    m_writingTold.reset();
}

void SimEngraver::AnswerBeforeReading() {
    ++m_injectedFaults;
    Log("fault: the frame that begins a job is answered before its data are read");
    // Service and Parse stop reading and parsing until this time has passed.
    m_readingUntil = Clock::now() + std::chrono::milliseconds(m_faults.jobStartReadMs);
}

void SimEngraver::ForgetJobFrames() {
    m_job = JobFrames{};
}

void SimEngraver::StopKeyAfterTaking() {
    // JobFrame presses the key when frame stopFrame of the job has been taken. JobTaken presses it
    // after a taken frame leaves the burner at a plate's end.
    const bool now =
        (m_job.stopKey == SimStopKey::JobFrame && m_job.taken == m_job.stopFrame) ||
        (m_job.stopKey == SimStopKey::JobTaken && m_job.taken > 0 && m_burner.AtPlateEnd());
    if (!now)
        return;
    m_job.stopKey = SimStopKey::Off;
    Log("the Stop key is pressed after frame " + std::to_string(m_job.taken) + " of the job");
    PressStopKey();
}

void SimEngraver::StopKeyOnArrival() {
    // The press waits until the engraver is paused and an answer has reported that pause
    // (m_pauseAnswered).
    if (m_faults.stopKey != SimStopKey::Paused || !m_paused || !m_pauseAnswered)
        return;
    m_faults.stopKey = SimStopKey::Off;
    Log("the Stop key is pressed while paused");
    PressStopKey();
}

size_t SimEngraver::heldBytes() const {
    // Bytes not yet parsed, plus the data of out-of-order frames still waiting for their
    // predecessors.
    size_t held = m_in.size();
    for (const auto& [number, payload] : m_ahead)
        held += payload.size();
    return held;
}

void SimEngraver::Deliver(const unsigned char* data, size_t length) {
    if (m_keepDelivered)
        m_delivered.insert(m_delivered.end(), data, data + length);
    m_deliveredCount += length;
    m_burner.Feed(data, length);
    // Drain lowers the fill as the burn proceeds; StopBurning zeroes it.
    m_jobFill += length;
}

// First a random roll may pick one fault; type 4 draws from 1 to 3, so it never picks a negative
// answer. Then the configured counters apply, each used up only when the frame is injectable.
SimEngraver::ReplyFaults SimEngraver::TakeFaults(bool type4, bool dataFrame) {
    ReplyFaults f;
    if (RollFault()) {
        // Protocol type 4 has no negative acknowledgement.
        switch (std::uniform_int_distribution<int>(type4 ? 1 : 0, 3)(m_random)) {
        case 0:
            f.nak = true;
            break;
        case 1:
            f.lost = true;
            break;
        case 2:
            f.corruptHeader = true;
            break;
        default:
            f.noise = 3;
            break;
        }
    }
    // Injectable means chosen by the `which` predicate and, when dataFramesOnly is set, a data
    // frame.
    bool injectable = (dataFrame || !m_faults.dataFramesOnly) && m_chosen;
    auto take = [&](int& counter) {
        if (!injectable || counter <= 0)
            return false;
        --counter;
        ++m_injectedFaults;
        return true;
    };
    // Because of short-circuiting, the dropAck and nak counters are not used up when the roll
    // already set that fault. The corruptHeader counter is always tried first and so is used up.
    f.lost = f.lost || take(m_faults.dropAck);
    f.nak = f.nak || (!type4 && take(m_faults.nak));
    f.corruptHeader = take(m_faults.corruptHeader) || f.corruptHeader;
    f.corruptPayload = !type4 && take(m_faults.corruptPayload);
    // A late answer is also queued out of order, so later answers may overtake it.
    if (take(m_faults.lateAcks)) {
        f.delayMs = m_faults.lateAckMs;
        f.overtaken = true;
    } else if (m_faults.answerDelayMs > 0) {
        f.delayMs = m_faults.answerDelayMs;
    }
    if (m_loseAnswer) {
        m_loseAnswer = false;
        f.lost = true;
        ++m_injectedFaults;
    }
    // noiseBytes is spent whole on one answer.
    if (injectable && m_faults.noiseBytes > 0) {
        f.noise = m_faults.noiseBytes;
        m_faults.noiseBytes = 0;
        ++m_injectedFaults;
    }
    if (f.lost)
        Log("fault: ack lost");
    return f;
}

void SimEngraver::Acknowledge2(uint16_t id, bool positive, bool dataFrame) {
    if (m_faults.silent)
        return;
    ReplyFaults f = TakeFaults(false, dataFrame);
    if (f.lost)
        return;
    positive = positive && !f.nak;
    bool corruptHeader = f.corruptHeader, corruptPayload = f.corruptPayload;
    int delay = f.delayMs, noise = f.noise;

    uint16_t status = statusWord();
    // ReportBusy may hide the busy bit, and claimedStatus then replaces the whole word.
    if (!ReportBusy((status & kBusy2) != 0))
        status = uint16_t(status & ~kBusy2);
    status = m_faults.claimedStatus.value_or(status);
    // Records whether this answer reports a pause, for StopKeyOnArrival.
    m_pauseAnswered = m_paused;
    Bytes record =
        StatusRecord2(id, positive ? 1 : 0, status, m_headX, m_headY, m_config.longStatus);
    // Only positive answers carry the pending m_reply data and clear the start key.
    if (positive) {
        record.insert(record.end(), m_reply.begin(), m_reply.end());
        m_reply.clear();
        m_startKey = false;
    }
    Bytes frame = EngraverFrame2(id, 2, 0, record);
    // Damage runs before the noise is prepended: offset 12 is the header CRC, and the last two
    // bytes are the payload CRC.
    if (corruptHeader)
        Damage(frame, 12);
    if (corruptPayload)
        Damage(frame, frame.size() - 2);
    PrependNoise(frame, noise, 0xFF, 0xA5);
    char line[120];
    std::snprintf(line, sizeof line, "tx %s id=%u status=%04x%s%s", positive ? "ack" : "nak", id,
                  status, corruptHeader ? " bad-header" : "", corruptPayload ? " bad-payload" : "");
    Log(line);
    // Queue attaches m_telling to this answer and clears it.
    m_telling =
        SimAnswer{{}, m_headX, m_headY, (status & kBusy2) != 0, (status & kStopped2) != 0, 0};
    Queue(std::move(frame), delay, !f.overtaken, true);
}

// Header layout: preamble at 0 and 1, id at 2, m at 4, n at 5 and 6, CRC at 7 over bytes 0 to 6.
// Then come m immediate bytes plus their CRC when m is nonzero, then n data bytes and four more,
// the first two the data CRC. Example: m 3, n 10 gives 9 + 5 + 10 + 4 = 28.
size_t SimEngraver::TryFrame4() {
    if (m_in.size() < kHead4)
        return 0;
    const unsigned char* f = m_in.data();
    if (fixtures::Crc16Arc(f, 7) != GetBE16(f + 7)) {
        Log("rx bad header CRC");
        return 1;
    }
    uint8_t id = f[2], m = f[4];
    uint16_t n = GetBE16(f + 5);
    if (m == 0 && n == 0) {
        // A frame with neither part is an acknowledgement, complete with its header: nothing to
        // take and nothing to answer. The host must never send one.
        ++m_emptyFrames;
        char line[80];
        std::snprintf(line, sizeof line, "rx id=%u m=0 n=0: an acknowledgement, not answered", id);
        Log(line);
        return kHead4;
    }
    size_t immediatePart = m ? m + 2u : 0u;
    size_t total = kHead4 + immediatePart + n + 4;
    if (m_in.size() < total)
        return 0;
    const unsigned char* immediate = f + kHead4;
    const unsigned char* data = f + kHead4 + immediatePart;
    if (LoseFrame({immediate, immediate + m}, {data, data + n}))
        return total;
    // The data CRC is checked even when n is 0; the immediate CRC only when m is nonzero.
    const bool intact = !(m && fixtures::Crc16Arc(immediate, m) != GetBE16(immediate + m)) &&
                        fixtures::Crc16Arc(data, n) == GetBE16(data + n);
    const bool jobData = IsJobData4(data, n);
    if (intact && JobFrameFaults(JobFrameArrived(id, data, n, jobData)))
        return total;
    ++m_framesReceived;
    char line[120];
    std::snprintf(line, sizeof line, "rx id=%u m=%u n=%u", id, m, n);
    Log(line);
    if (!intact) {
        // Type 4 has no negative answer, so a damaged frame is consumed silently.
        Log("rx bad data CRC");
        return total;
    }
    StopKeyOnArrival();
    // Holding is judged before the immediates run, so a stop inside this frame still gets the idle
    // answer. A held frame's data are not stored, and the host must send them again.
    const bool holding = Holding();
    ReadImmediate4(immediate, m);
    NoteFrame(id, 0, immediate, m, holding);
    if (holding) {
        Acknowledge4(id, true, jobData);
        return total;
    }
    // The distance is taken modulo 256 with a window of 8. Id 1 with 254 expected gives 3.
    uint8_t ahead = uint8_t(id - m_expected);
    bool answered = false;
    if (ahead >= 8) {
        CheckRepeat(id, data, n);
    } else {
        if (ahead == 0 && m_faults.answerJobStartFirst && jobData && BeginsJob(data, n)) {
            AnswerBeforeReading();
            Acknowledge4(id, false, jobData);
            answered = true;
        }
        auto held = m_ahead.find(id);
        // A held frame repeated is counted once; its data are not taken again.
        if (held != m_ahead.end()) {
            // A frame taken out of order comes again: its data are taken once.
            ++m_duplicates;
            if (!std::equal(held->second.begin(), held->second.end(), data, data + n))
                Deviation("frame " + std::to_string(id) + " repeated with other data");
        } else {
            if (jobData)
                m_payloadLineBytes += n;
            // Non-job blocks are stored too, so that their numbers advance m_expected.
            m_ahead[id] = std::vector<unsigned char>(data, data + n);
        }
        for (auto it = m_ahead.find(m_expected); it != m_ahead.end();
             it = m_ahead.find(m_expected)) {
            const auto& block = it->second;
            Remember(it->first, block.data(), block.size());
            // Empty frames and poll blocks only advance the numbering; nothing is fed to the
            // burner.
            if (IsJobData4(block.data(), block.size()))
                TakeJobData(block.data(), block.size());
            m_ahead.erase(it);
            m_expected = (m_expected + 1) & 0xFF;
        }
    }
    if (!answered)
        Acknowledge4(id, false, jobData);
    return total;
}

void SimEngraver::ReadImmediate4(const unsigned char* data, size_t length) {
    if (length == 0)
        return;
    // m_immediateBlocks records where in the delivered stream each block came.
    m_lastImmediate.assign(data, data + length);
    m_immediates.insert(m_immediates.end(), data, data + length);
    if (m_keepDelivered)
        m_immediateBlocks.push_back({m_delivered.size(), m_lastImmediate});
    Execute4Immediate(data, length);
}

void SimEngraver::NoteFrame(uint32_t id, uint8_t flags, const unsigned char* immediate, size_t m,
                            bool held) {
    if (!m_keepDelivered)
        return;
    SimFrameRead frame;
    frame.id = id;
    frame.flags = flags;
    if (m > 0)
        frame.immediate.assign(immediate, immediate + m);
    frame.held = held;
    m_framesRead.push_back(std::move(frame));
}

// Walks the commands by their sizes. Unknown opcodes take one byte. For 0x44, a count of 3 gives 2
// + 6 = 8 bytes. A command cut short ends the walk.
void SimEngraver::Execute4Immediate(const unsigned char* data, size_t length) {
    for (size_t i = 0; i < length;) {
        uint8_t op = data[i];
        size_t size = 1;
        switch (op) {
        case 0x02:
            StopRun();
            break;
        case 0x04:
            // A stopped engraver has nothing to pause: a pause taken then would hold the next
            // job, which ends the stop.
            if (!m_stopped)
                m_paused = true;
            break;
        case 0x06:
            m_paused = false;
            m_stopped = false;
            break;
        case 0x0A:
        case 0x0C:
            size = 2;
            // Only argument 3 touches output bits 0x09.
            if (i + 1 < length && data[i + 1] == 3) {
                m_outputs = op == 0x0A ? uint8_t(m_outputs | 0x09) : uint8_t(m_outputs & ~0x09);
                if (op == 0x0A)
                    m_exhaustStopped = false;
            }
            break;
        case 0x20:
            size = 2;
            // Queues a 10-byte record: 0x21, the parameter, four zero bytes, then param*1000+7.
            // Parameter 78 gives 78007.
            if (i + 1 < length) {
                uint8_t param = data[i + 1];
                m_records4.push_back(0x21);
                m_records4.push_back(param);
                AppendBE32(m_records4, 0);
                AppendBE32(m_records4, param * 1000u + 7u);
            }
            break;
        case 0x1A:
            size = 6;
            break;
        case 0x44: // laser table: a count and as many 16-bit entries
            size = i + 1 < length ? 2 + 2 * size_t(data[i + 1]) : 1;
            break;
        case 0x1C:
            size = 4;
            break;
        case 0x1E:
            size = 3;
            break;
        default:
            break; // 0x10 commit, 0x2C and 0x2E status requests, 0x85
        }
        i += size;
    }
}

// Idle answers (0x90) carry no fields. Other answers (0x80) carry tags 0x11, 0x2D and 0x2F (19
// bytes), then records, the start key and any claimed records, all within 255 bytes.
void SimEngraver::Acknowledge4(uint8_t id, bool idle, bool dataFrame) {
    if (m_faults.silent)
        return;
    ReplyFaults f = TakeFaults(true, dataFrame);
    if (f.lost)
        return;
    bool corruptHeader = f.corruptHeader;
    int delay = f.delayMs, noise = f.noise;
    std::vector<unsigned char> tagged;
    uint8_t run = runState();
    if (!idle) {
        if (run == kRunBusy4 && !ReportBusy(true))
            run = kRunIdle4;
        m_pauseAnswered = m_paused;
        tagged = {0x11, run, uint8_t(m_status & 0x02 ? 1 : 0), m_outputs,
                  uint8_t(m_startKey ? 1 : 0)};
        tagged.push_back(0x2D);
        AppendBE32(tagged, m_headX);
        AppendBE32(tagged, m_headY);
        tagged.push_back(0x2F);
        AppendBE32(tagged, m_headZ);
        // Records go in whole 10-byte units and leave one byte free. With 19 bytes:
        // (255-19-1)/10*10 = 230. The rest waits for the next answer.
        size_t fit = std::min(m_records4.size(), (255 - tagged.size() - 1) / 10 * 10);
        tagged.insert(tagged.end(), m_records4.begin(), m_records4.begin() + std::ptrdiff_t(fit));
        m_records4.erase(m_records4.begin(), m_records4.begin() + std::ptrdiff_t(fit));
        if (m_startKey)
            tagged.push_back(0x43);
        m_startKey = false;
        const Bytes& claimed = m_faults.claimedRecords;
        tagged.insert(tagged.end(), claimed.begin(),
                      claimed.begin() +
                          std::ptrdiff_t(std::min(claimed.size(), 255 - tagged.size())));
    }
    Bytes frame = EngraverFrame4(id, idle ? 0x90 : 0x80, tagged);
    // Offset 7 is the header CRC of the engraver frame, before any noise is prepended.
    if (corruptHeader)
        Damage(frame, 7);
    PrependNoise(frame, noise, 'S', 0x00);
    char line[80];
    std::snprintf(line, sizeof line, "tx %s id=%u run=%u%s", idle ? "idle" : "ack", id, run,
                  corruptHeader ? " bad-header" : "");
    Log(line);
    if (!idle)
        m_telling = SimAnswer{{}, m_headX, m_headY, run == kRunBusy4, run == kRunStopped4, 0};
    Queue(std::move(frame), delay, !f.overtaken, !idle);
}

// Replies sent in order are never due before the previous in-order reply. If A is delayed 50 ms
// and B is queued at once, B waits for A. Overtaking replies keep their own due time.
void SimEngraver::Queue(std::vector<unsigned char> bytes, int delayMs, bool inOrder, bool answer) {
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMs);
    if (inOrder) {
        due = std::max(due, m_lastInOrder);
        m_lastInOrder = due;
    }
    std::optional<uint64_t> executed;
    // Answers record how many burner commands had executed when they were queued.
    if (answer)
        executed = m_burner.CommandsExecuted();
    // Each Queue call takes m_telling, which is kept only for answers.
    std::optional<SimAnswer> told = std::exchange(m_telling, std::nullopt);
    if (told && answer)
        told->executed = *executed;
    else
        told.reset();
    m_out.push_back({due, std::move(bytes), executed, told});
}

// Takes the first reply in queue order whose time has come, and writes it as far as the budget and
// write allow. The rest continues on the next call.
void SimEngraver::WriteDue() {
    if (m_faults.lineDead) {
        m_out.clear();
        return;
    }
    auto now = Clock::now();
    for (;;) {
        if (m_writing.empty()) {
            auto due = std::find_if(m_out.begin(), m_out.end(),
                                    [&](const Reply& r) { return r.due <= now; });
            if (due == m_out.end())
                return;
            m_writing = std::move(due->bytes);
            m_writingExecuted = due->executed;
            m_writingTold = due->told;
            m_out.erase(due);
        }
        size_t want = m_writing.size();
        bool throttled = m_config.baud || (m_config.throttleToLine && m_lineBaud);
        if (throttled)
            want = std::min(want, size_t(m_writeBudget));
        if (want == 0)
            return;
        ssize_t n = write(m_fd, m_writing.data(), want);
        if (n <= 0)
            return;
        if (throttled)
            m_writeBudget -= double(n);
        m_writing.erase(m_writing.begin(), m_writing.begin() + n);
        // Once the reply is fully written, its time is stamped and kept when delivered data are
        // recorded.
        if (m_writing.empty() && m_writingTold) {
            m_writingTold->written = Clock::now();
            if (m_keepDelivered)
                m_answers.push_back(*m_writingTold);
            m_writingTold.reset();
        }
        if (m_writing.empty() && m_writingExecuted)
            m_executedAnswered = *std::exchange(m_writingExecuted, std::nullopt);
        // The rate moves only after the identification reply is out and nothing else is queued.
        if (m_writing.empty() && m_switchAfterReply && m_out.empty()) {
            // The identification is out: the engraver's end moves to its working rate.
            m_switchAfterReply = false;
            m_lineBaud = m_config.workingBaud;
        }
    }
}

void SimEngraver::Drain() {
    auto now = Clock::now();
    if (m_paused || m_stopped) {
        m_lastDrain = now; // a paused engraver burns nothing
        return;
    }
    if (m_config.drainBytesPerSecond == 0) {
        m_jobFill = 0;
        ExecuteBurn(0, true);
    } else {
        double seconds = std::chrono::duration<double>(now - m_lastDrain).count();
        size_t done = size_t(seconds * m_config.drainBytesPerSecond);
        if (done == 0)
            return; // keep the fraction for later
        m_jobFill -= std::min(m_jobFill, done);
        ExecuteBurn(done, false);
    }
    m_lastDrain = now;
}

} // namespace kxsim
