/*
 * Joins the real transport controller to a simulated engraver over a pseudo-terminal, with fixed
 * run settings, a temporary folder for job files and one "Standard" material. Tests first shape
 * processes, layers and jobs, then call Connect, which starts the simulator thread and the
 * KX_Trans. After that Tick drives the controller's timer and feeds it the engraver's reported
 * status, while TickWhile, Settle and SendPlate loop over Tick. BurnReference renders the jobs
 * straight through the raster engine, and BurnDelivered decodes what the simulator received, so
 * the two can be compared.
 */
#include "ControllerRun.h"

#include "JobFileFixture.h"
#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "laser/KX_LaserStream.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_RasterPassState.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "matlib/ZD_Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kxtest {

namespace {

constexpr double kFastClock = 50;
// Divisor for the settling waits the controller asks for: a 500 ms wait sleeps only 10 ms.
constexpr int kSettlingShortening = 50;

const char* const kRunSettings =
    "FotoOptimized=0\n"
    "[LaserLimits]\nPowerGravMin=0\nPowerGravMax=100\nVelocityGravMin=0\n"
    "VelocityGravMax=100\nPowerCutMin=0\nPowerCutMax=100\n"
    "VelocityCutMin=0\nVelocityCutMax=100\nPPIMin=1\nPPIMax=5000\n";

} // namespace

void QuietHost::ReportError(const KX_Exception& error) {
    errors.push_back(error.GetCode());
}

void QuietHost::ConnectWait(int ms) {
    // ms * 1000 gives microseconds, then divided by 50; 1000 ms becomes a 20000 µs sleep.
    usleep(useconds_t(ms * 1000 / kSettlingShortening));
}

ControllerRun::ControllerRun()
    : m_port("KORVEX_COM9", m_pty.devicePath()), m_settingsEnv(kRunSettings),
      m_folder(m_dir.str()) {
    KX_Settings& s = Settings();
    s.SetMaxGraveVelocity(2000000);
    s.SetMaxCutVelocity(1000000);
    s.SetSerialPort("COM9");
    m_env.spoolPath = m_env.workPath = m_folder;
    m_env.usableWidthMm = s.GetUsableWidth();
    m_env.usableHeightMm = s.GetUsableHeight();
    ZD_Material standard;
    standard.SetName("Standard");
    ZD_Process engrave;
    engrave.SetKind(ZD_Process::KindCO2Engrave);
    engrave.SetFrequencyUnit(ZD_Process::UnitPPI);
    engrave.SetFrequency(500);
    engrave.SetPower(100);
    engrave.SetVelocity(50);
    standard.AddProcess(engrave);
    m_env.materials = {standard};
    m_doc.AddView(&m_view);
    *m_doc.GetPlatte().GetWidthPtr() = float(m_env.usableWidthMm);
    *m_doc.GetPlatte().GetHeightPtr() = float(m_env.usableHeightMm);
    // The raster pass state is global, so it is reset here; otherwise a previous run's state would
    // carry into this one.
    TheRasterPassState() = KX_RasterPassState{};
}

ControllerRun::~ControllerRun() {
    if (m_sim) {
        // The check only runs once Connect has created the simulator.
        EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.emptyFrames(); }), 0u)
            << "a frame went out with neither commands nor data";
    }
    // The controller is destroyed before the transport and serial layers it uses are closed, and
    // the simulator thread stops last.
    m_trans.reset();
    TP_Close();
    Comm_Close();
    m_sim.reset();
    m_doc.DeleteContents();
    // The protocol type is global, so it is put back to Unknown for the next test.
    SetProtocolType(KX_ProtocolType::Unknown);
}

void ControllerRun::SetProcesses(const std::vector<ZD_Process>& processes) {
    ZD_Material standard;
    standard.SetName("Standard");
    for (const ZD_Process& p : processes)
        standard.AddProcess(p);
    // Replaces the whole material list, which drops the constructor's default engrave process.
    m_env.materials = {standard};
}

void ControllerRun::SetLayers(int32_t count, float stepMm) {
    Settings().SetLayerCount(count);
    Settings().SetZProgress(stepMm);
    m_env.layerCount = count;
}

void ControllerRun::AddJob(int index, int32_t w, int32_t h, int32_t cellX, int32_t cellY,
                           int bitsPerPixel, const std::string& mode, const std::string& cutline) {
    const std::string name = "j" + std::to_string(index) + ".tsf";
    kxfix::JobContent content = kxfix::StripedJob(index, w, h, kPitch);
    content.processMode = mode;
    // Layer jobs carry "count;step", e.g. 3 layers at 0.5 mm give "3;0.500000".
    if (mode == "Layer")
        content.layerParameter = std::to_string(Settings().GetLayerCount()) + ";" +
                                 std::to_string(Settings().GetZProgress());
    if (!cutline.empty())
        content.cutline = cutline;
    if (bitsPerPixel == 8) {
        // Colour index c belongs to process c % 16 + 1; 255 to none.
        content.bitmap->bitsPerPixel = 8;
        content.bitmap->pixel = [index](int32_t x, int32_t y) {
            // Stripes 0 and 1 give index 0 and stripe 2 gives index 1, while 3 and 4 give 255. For
            // x=1, y=0, index=0, stripe = 7 % 5 = 2, so the pixel is 1.
            const int stripe = (x * 7 + y * 3 + index) % 5;
            return uint8_t(stripe < 2 ? 0 : stripe == 2 ? 1 : 255);
        };
    }
    kxfix::WriteJobFile(m_dir.file(name), content);
    auto* job = new KX_Job;
    KX_JobLoader loader(m_folder, name);
    // The job is deleted here only on a load failure.
    if (!loader.LoadJob(*job)) {
        delete job;
        ADD_FAILURE() << name << " does not load";
        return;
    }
    job->InitGeometry();
    // A fatal assertion returns from this void method, so callers should wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(m_doc.CheckJobForPlatte(job, {.askAboutOtherMaterial = false}), 1);
    // Cell (2,1) lands at (508,254).
    job->SetPosition(KX_COORD(cellX * 254, cellY * 254));
}

void ControllerRun::Connect(int type, unsigned faultPercent, uint32_t seed) {
    kxsim::SimConfig config = kxsim::SimConfig::OfType(type);
    config.lineFd = m_pty.slave();
    config.faultPercent = faultPercent;
    config.seed = seed;
    // The simulator thread gets both ends of the pty: the master to run on and the slave as its
    // line.
    m_sim = std::make_unique<kxsim::SimThread>(m_pty.master(), config);
    m_sim->With([](kxsim::SimEngraver& e) { e.burner().SetLogging(false); });
    KX_Settings& s = Settings();
    m_trans = std::make_unique<KX_Trans>(
        s, [&s] { return std::make_unique<KX_LaserStream>(s); },
        [&s] { return std::make_unique<KX_RasterOutput>(s); });
    m_trans->SetHost(&m_host);
    m_trans->Connect();
    // On failure this returns early and leaves the clock speed unset.
    ASSERT_EQ(m_trans->GetState(), KX_TransState::Idle);
    m_clock.SetSpeed(kFastClock);
}

bool EngraverReportsBusy() {
    if (GetProtocolType() == KX_ProtocolType::Type4) {
        const TP_ReceivedStatus* status = TP_GetReceivedStatus();
        // Type 4 counts run states 4 and 1 as busy; with no received status the engraver is not
        // busy.
        return status && (status->runState == 4 || status->runState == 1);
    }
    // Other protocol types read busy from bit 0x4000 of the status word.
    return (TP_GetStatus() & 0x4000) != 0;
}

void ControllerRun::Tick() {
    m_trans->OnTimer();
    // What the status timer reports of the engraver (a paused engraver counts as busy), its
    // busy taken as it is reported.
    if (m_trans->IsTransportOpen()) {
        const bool busy = EngraverReportsBusy();
        m_trans->ReportEngraverStatus(false, busy, false, busy);
    }
    // Gives the simulator thread time to read and answer between ticks.
    usleep(200);
}

bool ControllerRun::TickWhile(const std::function<bool()>& going, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition is tested before each tick, so a false condition returns true without ticking.
    // Only the deadline returns false.
    while (going()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Tick();
    }
    return true;
}

void ControllerRun::ClearJobStates() {
    for (int i = 0; i < m_doc.GetJobs().GetSize(); ++i)
        m_doc.GetJobs().GetAt(i)->ClearState();
}

bool ControllerRun::BurnReference(int type, kxsim::SimBurnDecoder& burner) {
    const KX_ProtocolType type0 = GetProtocolType();
    // The produced bytes depend on the global protocol type, which is restored at the end.
    SetProtocolType(KX_ProtocolType(type));
    KX_Settings& s = Settings();
    KX_RasterOutput engine(s);
    KX_LaserStream stream(s);
    stream.Init();
    stream.SetStepSize(s.GetStepSize());
    engine.InitAndStart(m_doc.GetJobs(), &m_doc, stream, nullptr);
    std::vector<unsigned char> all;
    auto take = [&] {
        size_t n = 0;
        const unsigned char* data = stream.GetJobData(n);
        all.insert(all.end(), data, data + n);
        stream.Reset();
    };
    take();
    // Capped at 100000 calls; whatever was produced is still decoded if the engine never finishes.
    for (int guard = 0; guard < 100000 && !engine.IsFinished(); ++guard) {
        engine.Produce(stream);
        take();
    }
    // The jobs are reset so that a later send starts from clean job state.
    engine.ResetJobs();
    ClearJobStates();
    SetProtocolType(type0);
    const bool parsed = burner.Execute(all);
    EXPECT_TRUE(parsed) << burner.Error();
    return parsed;
}

bool ControllerRun::BurnDelivered(kxsim::SimBurnDecoder& burner) {
    std::vector<unsigned char> arrived = Sim([](kxsim::SimEngraver& e) { return e.delivered(); });
    std::vector<kxsim::SimImmediateBlock> immediates =
        Sim([](kxsim::SimEngraver& e) { return e.immediateBlocks(); });
    const bool parsed = burner.Execute(arrived, immediates);
    EXPECT_TRUE(parsed) << burner.Error();
    return parsed;
}

bool ControllerRun::Settle() {
    const bool quiet = TickWhile([] {
        TP_Progress progress{};
        // Ticking goes on while progress can be read and the status word is zero or lacks
        // TP_ISREADY.
        return TP_GetProgress(&progress) &&
               !(progress.statusWord > 0 && (progress.statusWord & TP_ISREADY));
    });
    // The engraver is still waited for even when the ticking timed out.
    return EngraverCaughtUp() && quiet;
}

bool ControllerRun::EngraverCaughtUp() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the simulator to owe no answers, for at most 10 s of real time.
    while (m_sim->Owes()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        usleep(200);
    }
    return true;
}

bool ControllerRun::SendPlate() {
    m_trans->BeginSendPlate(&m_doc);
    TickWhile([this] { return m_trans->GetState() == KX_TransState::Sending; });
    // A send that ends in any state other than Idle counts as failed.
    return m_trans->GetState() == KX_TransState::Idle;
}

} // namespace kxtest
