#include "ControllerRun.h"

#include "JobFileFixture.h"
#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "laser/Comm.h"
#include "laser/KX_LaserStream.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_RasterPassState.h"
#include "laser/ProtocolType.h"
#include "laser/TP_Transport.h"
#include "matlib/ZD_Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace kxtest {

namespace {

constexpr double kFastClock = 50;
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
    TheRasterPassState() = KX_RasterPassState{};
}

ControllerRun::~ControllerRun() {
    m_trans.reset();
    TP_Close();
    Comm_Close();
    m_sim.reset();
    m_doc.DeleteContents();
    SetProtocolType(0);
}

void ControllerRun::AddJob(int index, int32_t w, int32_t h, int32_t cellX, int32_t cellY) {
    const std::string name = "j" + std::to_string(index) + ".tsf";
    kxfix::WriteJobFile(m_dir.file(name), kxfix::StripedJob(index, w, h, kPitch));
    auto* job = new KX_Job;
    KX_JobLoader loader(m_folder, name);
    if (!loader.LoadJob(*job)) {
        delete job;
        ADD_FAILURE() << name << " does not load";
        return;
    }
    job->InitGeometry();
    ASSERT_EQ(m_doc.CheckJobForPlatte(job, 1, 0, 1), 1);
    job->SetPosition(KX_COORD(cellX * 254, cellY * 254));
}

void ControllerRun::Connect(int type, unsigned faultPercent, uint32_t seed) {
    kxsim::SimConfig config = kxsim::SimConfig::OfType(type);
    config.lineFd = m_pty.slave();
    config.faultPercent = faultPercent;
    config.seed = seed;
    m_sim = std::make_unique<kxsim::SimThread>(m_pty.master(), config);
    m_sim->With([](kxsim::SimEngraver& e) { e.burner().SetLogging(false); });
    KX_Settings& s = Settings();
    m_trans = std::make_unique<KX_Trans>(
        s, [&s] { return std::make_unique<KX_LaserStream>(s); },
        [&s] { return std::make_unique<KX_RasterOutput>(s); });
    m_trans->SetHost(&m_host);
    m_trans->Connect();
    ASSERT_EQ(m_trans->GetState(), KX_Trans::StateIdle);
    m_clock.SetSpeed(kFastClock);
}

void ControllerRun::Tick() {
    m_trans->OnTimer();
    usleep(200);
}

bool ControllerRun::TickWhile(const std::function<bool()>& going, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (going()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Tick();
    }
    return true;
}

bool ControllerRun::SendPlate() {
    m_trans->BeginSendPlate(&m_doc);
    TickWhile([this] { return m_trans->GetState() == KX_Trans::StateSending; });
    return m_trans->GetState() == KX_Trans::StateIdle;
}

} // namespace kxtest
