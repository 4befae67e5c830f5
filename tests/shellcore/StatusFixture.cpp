/*
 * Implements the status timer fixture: FakePort operations that record themselves and can be made
 * to fail, and StatusTest's setup and helpers. The constructor points KORVEX_PROGDIR at a
 * temporary folder, swaps the monotonic clock and the message box handler for ones the test
 * controls, opens the job log and builds the status object through Reset; the destructor undoes
 * these. Tests drive the status by writing the port's status record through Report, then ticking;
 * Answer and Busy make engraver answers arrive on the fake clock.
 */
#include "StatusFixture.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "matlib/ZD_Material.h"
#include "platform/MessageBox.h"
#include "platform/MonotonicClock.h"

#include <cstdlib>
#include <fstream>

namespace statustest {

namespace {

// Bits that Report ORs into the status word it writes.
constexpr uint16_t kLidClosed = 0x0002;
constexpr uint16_t kExhaustReady = 0x0080;
constexpr uint16_t kBusy = 0x4000;
constexpr uint16_t kPaused = 0x2000;

// A fixed local time keeps every time the status writes the same from run to run.
QLDateTime FixedLocalTime() {
    return QLDateTime(QLDate(2026, 12, 14), QLTime(9, 30, 15));
}

} // namespace

void FakePort::Connect() {
    calls.push_back("Connect");
    connected = true;
    state = 1;
}

void FakePort::BeginSendPlate(CPlatteDoc*) {
    calls.push_back("BeginSendPlate");
    // The throw comes before the state change, so a refused send leaves state and runOnEngraver
    // untouched.
    if (refuseSend)
        throw KX_Exception(-997, "I_TRANS_NO_JOBS");
    state = 3;
    runOnEngraver = true;
}

KX_IntermediateOutcome FakePort::CheckIntermediatePlate(const CPlatteDoc&,
                                                        KX_IntermediateLeftOut&) const {
    return intermediate;
}

KX_IntermediateOutcome FakePort::PreparePlate(CPlatteDoc* document, KX_IntermediateLeftOut&) {
    calls.push_back("PreparePlate");
    // Throws before `prepared` is set, so a failed prepare records no document.
    if (failPrepare)
        throw KX_Exception(-998, "E_INVALID_TRANSMISSION_STATE");
    prepared = document;
    return intermediate;
}

void FakePort::MoveHead(const KX_COORD& position, int32_t focus) {
    calls.push_back("MoveHead " + std::to_string(position.x) + "," + std::to_string(position.y) +
                    " " + std::to_string(focus));
    // The call is recorded before the throw, so tests still see a move that was attempted and
    // failed.
    if (failMove)
        throw KX_Exception(-251, "E_GRAVER_NOT_READY");
}

StatusTest::StatusTest() {
    // Any earlier value is kept so the destructor can restore it, or unset the variable when there
    // was none.
    if (const char* old = std::getenv("KORVEX_PROGDIR")) {
        m_hadProgDir = true;
        m_oldProgDir = old;
    }
    setenv("KORVEX_PROGDIR", dir.str().c_str(), 1);
    // The clock reads the member `clock`, so Advance moves the time the code under test sees.
    platform::SetMonotonicClock([this] { return clock; });
    platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string& caption, unsigned style) {
            boxes.push_back({text, caption, style});
            // Scripted answers are used front first; once they run out, each box gets the default
            // answer for its style.
            if (answers.empty())
                return platform::DefaultAnswer(style);
            int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    catalogue = std::make_unique<KX_Catalogue>(dir.str());
    settings = std::make_unique<KX_Settings>(*catalogue, dir.str());
    settings->SetIgnoreAbsWarn(0);
    settings->SetAutoFocus(false);
    EXPECT_EQ(log.Open(dir.str() + "KXLOG.VOL", kLogPassword), 0);
    Reset();
}

StatusTest::~StatusTest() {
    // The status goes first because it was built on the port, frame, settings and log; the hooks
    // are cleared after, so nothing calls back into a fixture being torn down.
    status.reset();
    log.Close();
    platform::SetMessageBoxHandler({});
    platform::SetMonotonicClock({});
    if (m_hadProgDir)
        setenv("KORVEX_PROGDIR", m_oldProgDir.c_str(), 1);
    else
        unsetenv("KORVEX_PROGDIR");
}

void StatusTest::Reset() {
    status.reset();
    // The old status is destroyed before the port and frame it was built on are replaced.
    port = FakePort();
    frame = FakeFrame();
    commands.SetBusy(false);
    commands.SetLogPending(false);
    boxes.clear();
    answers.clear();
    m_busy = m_paused = false;
    status = std::make_unique<KX_EngraverStatus>(port, frame, commands, *settings);
    status->SetJobLog(&log);
    status->SetLocalTimeSource(&FixedLocalTime);
}

void StatusTest::Tick() {
    status->Tick();
    status->UpdateStop();
}

void StatusTest::Report() {
    port.record.statusValid = 1;
    port.record.currentStatus =
        uint16_t(kLidClosed | kExhaustReady | (m_busy ? kBusy : 0) | (m_paused ? kPaused : 0));
    // Paused takes precedence over busy when both flags are set.
    port.record.runState = m_paused ? 1 : m_busy ? 4 : 2;
    port.record.statusByte2 = 1;
    port.record.statusByte3 = 0x08;
}

void StatusTest::ShowIdleEngraver() {
    m_busy = m_paused = false;
    Report();
    Tick();
    port.calls.clear();
}

void StatusTest::Busy(bool on) {
    m_busy = on;
    Report();
    // Busy rises at once and falls once the engraver's answers have left it out long enough.
    constexpr uint32_t kAnswerMs = 200;
    // Falling takes kBusyQuietMs / 200 + 1 answers 200 ms apart, which spans more than the quiet
    // time; a quiet time of 1000 ms, for instance, gives 6 answers over 1200 ms.
    const uint32_t answers = on ? 1 : KX_EngraverStatus::kBusyQuietMs / kAnswerMs + 1;
    for (uint32_t i = 0; i < answers; ++i)
        Answer(kAnswerMs);
}

void StatusTest::Answer(uint32_t afterMs) {
    // Counter and arrival time move together so the status sees a new answer, not a repeat of the
    // last.
    ++port.record.statusAnswers;
    port.record.statusArrivedMs += afterMs;
    Tick();
}

void StatusTest::Paused(bool on) {
    m_paused = on;
    Report();
    Tick();
}

CPlatteDoc& StatusTest::MakePlate(const std::vector<int>& areasMm2) {
    // Plates live in `plates` so the returned reference stays valid when later plates are added.
    plates.push_back(std::make_unique<CPlatteDoc>());
    CPlatteDoc& plate = *plates.back();
    for (size_t i = 0; i < areasMm2.size(); ++i) {
        // Add hands the job to the plate's job list, which owns its jobs.
        auto* job = new KX_Job;
        job->SetName("Job " + std::to_string(i));
        job->SetNumber(std::to_string(4000 + i));
        job->SetDataFileName("job" + std::to_string(i) + ".tsf");
        job->GetWerkstueck().SetProcess(CPlatteDoc::Standard);
        job->GetWerkstueck().SetResIndex(2.0f);
        // A strip 1000 high and areasMm2[i] * 1000 wide; at 1000 units to the millimetre, 12 gives
        // 12 mm by 1 mm, 12 mm².
        job->SetSizeRect(KX_JobRect{0, 0, areasMm2[i] * 1000, 1000});
        // As placed: its data file read.
        job->SetActive(true);
        plate.GetJobs().Add(job);
    }
    // The default material has a single process of kind 1, thickness 0 and no ppi cut.
    SetMaterial(plate, {1}, 0, false);
    return plate;
}

void StatusTest::SetMaterial(CPlatteDoc& plate, const std::vector<int16_t>& kinds, float thickness,
                             bool ppiCut) {
    ZD_Material material;
    material.SetName(ZD_String("Acrylic"));
    material.SetThickness(thickness);
    for (int16_t kind : kinds) {
        ZD_Process process;
        process.SetKind(kind);
        if (ppiCut && (kind == 2 || kind == 5))
            process.SetFrequencyUnit(1);
        material.AddProcess(process);
    }
    plate.GetPlatte().SetMaterial(material);
}

std::vector<kx_joblog::Record> StatusTest::ReadLog() {
    std::vector<kx_joblog::Record> records;
    const uint32_t count = KX_JobLog::GetRecordCount(log.GetHandle());
    // Starts at logStart so records written before the last ClearLog are skipped.
    for (uint32_t i = logStart; i < count; ++i) {
        kx_joblog::Record record;
        EXPECT_TRUE(KX_JobLog::ReadRecord(log.GetHandle(), i, record));
        records.push_back(record);
    }
    return records;
}

void StatusTest::ClearLog() {
    logStart = KX_JobLog::GetRecordCount(log.GetHandle());
}

std::vector<std::string> StatusTest::ZivoLines() const {
    std::vector<std::string> lines;
    std::ifstream in(dir.str() + "ZIVO.log");
    // Only lines containing LaserError are kept; a missing file yields an empty list, since
    // getline fails at once.
    for (std::string line; std::getline(in, line);)
        if (line.find("LaserError") != std::string::npos)
            lines.push_back(line);
    return lines;
}

} // namespace statustest
