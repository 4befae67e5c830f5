/*
 * Builds each test's setup: a pseudo-terminal that the port name COM9 is mapped to, the shipped
 * settings copied into a test environment, and a KX_Trans whose streams are TestStreams and whose
 * engines are TestEngines kept in m_engines. StartEngraver puts the simulated engraver on the
 * other end of the pseudo-terminal. Tick, RunUntil and RunTicks drive the controller's timer and
 * status reports step by step. RecordingHost keeps what the controller tells its host so that
 * tests can check it, and Expected replays the same plate through a reference stream and a
 * simulated burner to give what a run should produce.
 */
#include "TransFixture.h"

#include "ControllerRun.h"

#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "settings/KX_WorkingArea.h"
#include "tests/sim/SimBurner.h"

#include <filesystem>
#include <unistd.h>

namespace kxtest {

void RecordingHost::ReportError(const KX_Exception& error) {
    errors.emplace_back(error.GetCode(), error.GetKey());
}

void RecordingHost::ConnectProgress(const std::string& key, double fraction) {
    // Only a change of key is recorded, so repeated reports of the same step appear once; the
    // fraction is updated every time.
    if (progressTexts.empty() || progressTexts.back() != key)
        progressTexts.push_back(key);
    lastFraction = fraction;
}

void RecordingHost::ConnectWait(int ms) {
    // The progress window pumps messages: timer 42 keeps ticking every 45 ms meanwhile. The
    // settling is the window's own wait, shortened here; the engraver's answers are not.
    for (int waited = 0; waited < ms; waited += 45) {
        usleep(2000);
        if (tick)
            tick();
    }
}

bool RecordingHost::Shown(const std::string& text) const {
    return std::find(statusTexts.begin(), statusTexts.end(), text) != statusTexts.end();
}

TransTest::TransTest() : m_port("KORVEX_COM9", m_pty.devicePath()) {
    SetLinkHost(&m_trace);
    // The shipped settings: a real engraver type with its step size and working area.
    std::filesystem::copy_file(std::filesystem::path(KORVEX_SOURCE_DIR) / "data/KORVEX.INI",
                               m_env.SettingsFile(),
                               std::filesystem::copy_options::overwrite_existing);
    m_catalogue = std::make_unique<KX_Catalogue>(m_env.ProgramDir());
    m_settings = std::make_unique<KX_Settings>(*m_catalogue, m_env.ProgramDir());
    m_settings->Load("KORVEX5.INI");
    m_settings->SetSerialPort("COM9");
    // Every stream and engine the controller creates comes from these factories; each engine is
    // kept in m_engines for inspection, and all of them hold m_plate by reference, so changes to
    // it reach the next run.
    auto streams = [] { return std::make_unique<TestStream>(); };
    auto engines = [this] {
        auto engine = std::make_unique<TestEngine>(m_plate);
        m_engines.push_back(engine.get());
        return engine;
    };
    m_trans = std::make_unique<KX_Trans>(*m_settings, streams, engines);
    m_trans->SetHost(&m_host);
    // Lets ConnectWait drive the controller's timer while a connect is waiting.
    m_host.tick = [this] { m_trans->OnTimer(); };
}

TransTest::~TransTest() {
    if (m_sim) {
        // Checked before teardown, while the simulator is still running.
        EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.emptyFrames(); }), 0u)
            << "a frame went out with neither commands nor data";
    }
    // The controller goes before the document it may point at, and the links close before the
    // simulator stops. The process-wide protocol type, second number and working area are then
    // reset, so the next test starts from Unknown.
    m_trans.reset();
    m_document.reset();
    TP_Close();
    Comm_Close();
    m_sim.reset();
    SetLinkHost(nullptr);
    SetProtocolType(KX_ProtocolType::Unknown);
    SetSecondNumber(0);
    KX_WorkingArea::Reset();
}

void TransTest::StartEngraver(kxsim::SimConfig config) {
    // The simulator gets both ends of the pseudo-terminal: the slave as its line and the master to
    // serve.
    config.lineFd = m_pty.slave();
    m_sim = std::make_unique<kxsim::SimThread>(m_pty.master(), std::move(config));
}

void TransTest::StartBootEngraver(size_t raw) {
    kxsim::SimConfig config = kxsim::SimConfig::OfType(2);
    config.bootRawBytes = raw;
    StartEngraver(config);
}

void TransTest::HoldClockForEngraver() {
    m_clock.HoldWhile([this] { return m_sim && m_sim->Owes(); });
}

void TransTest::ConnectTo(int type, kxsim::SimConfig config) {
    kxsim::SimConfig firmware = kxsim::SimConfig::OfType(type);
    // Only these five fields of config are taken; the firmware identity always comes from
    // OfType(type).
    firmware.drainBytesPerSecond = config.drainBytesPerSecond;
    firmware.faultPercent = config.faultPercent;
    firmware.seed = config.seed;
    firmware.throttleToLine = config.throttleToLine;
    firmware.strict = config.strict;
    StartEngraver(firmware);
    m_trans->Connect();
    ASSERT_EQ(m_trans->GetState(), KX_TransState::Idle);
    ASSERT_EQ(GetProtocolType(), KX_ProtocolType(type));
}

CPlatteDoc& TransTest::MakePlate(int jobs) {
    m_document = std::make_unique<CPlatteDoc>();
    for (int i = 0; i < jobs; ++i) {
        // Each job is active, with the Standard process and resolution index 1.0, so the whole
        // plate is sent.
        auto* job = new KX_Job;
        job->GetWerkstueck().SetProcess(CPlatteDoc::Standard);
        job->GetWerkstueck().SetResIndex(1.0f);
        job->SetActive(true); // as with its data file attached: the plate sends it
        m_document->GetJobs().Add(job);
    }
    return *m_document;
}

bool TransTest::EngraverBusy() const {
    return EngraverReportsBusy();
}

void TransTest::Tick() {
    m_trans->OnTimer();
    // A closed transport always counts as not busy, and the head position update follows the same
    // value.
    bool busy = m_trans->IsTransportOpen() && EngraverBusy();
    // What the status timer reports of the engraver (a paused engraver counts as busy), its
    // busy taken as it is reported.
    m_trans->ReportEngraverStatus(false, busy, false, busy);
    m_trans->UpdateHeadPosition(busy ? 1 : 0);
    usleep(300); // the engraver's thread answers meanwhile
}

bool TransTest::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Tick();
    }
    return true;
}

// Counts ticks instead of time and checks done once more after the last tick, so a count of 0 just
// returns done().
bool TransTest::RunTicks(const std::function<bool()>& done, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        if (done())
            return true;
        Tick();
    }
    return done();
}

bool TransTest::EngraverCaughtUp() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits on the simulator alone, without ticking the controller, for at most 10 s.
    while (m_sim->Owes()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        usleep(200);
    }
    return true;
}

bool TransTest::RunPlate(CPlatteDoc& document) {
    m_trans->BeginSendPlate(&document);
    // Done only when the controller has left Sending and the simulator has also finished burning.
    return RunUntil([&] {
        return m_trans->GetState() != KX_TransState::Sending &&
               !Sim([](kxsim::SimEngraver& e) { return e.busy(); });
    });
}

std::pair<uint64_t, uint64_t> TransTest::Expected(int jobs) const {
    // Takes the settings' step size and the connected protocol type, so call it after connecting,
    // because TestStream and the burner both encode by the process-wide type.
    TestStream reference;
    reference.SetStepSize(m_settings->GetStepSize());
    TestEngine::WholeRun(m_plate, jobs, reference);
    kxsim::SimBurner burner(static_cast<int>(GetProtocolType()));
    size_t length = 0;
    const unsigned char* data = reference.GetJobData(length);
    burner.Feed(data, length);
    burner.Execute(0, true);
    return {burner.Picture(), burner.RasterLines()};
}

} // namespace kxtest
