// A value committed in the parameter bar while a plate is being sent reaches the simulated
// engraver before the plate's next pass: the whole road from the field through the controller,
// the raster output engine, the command stream and the transport.
#include "JobFileFixture.h"
#include "OutputEnv.h"
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "laser/Comm.h"
#include "laser/KX_LaserStream.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_RasterPassState.h"
#include "laser/KX_Trans.h"
#include "laser/KX_TransHost.h"
#include "laser/ProtocolType.h"
#include "laser/TP_Transport.h"
#include "platform/MonotonicClock.h"
#include "shell/KX_ParamBar.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace {

using M = KX_ParamBarModel;

constexpr double kPitch = 50.8; // micrometres a pixel at 500 dpi

const char* const kLimits = "[LaserLimits]\nPowerGravMin=0\nPowerGravMax=100\nVelocityGravMin=0\n"
                            "VelocityGravMax=100\nPowerCutMin=0\nPowerCutMax=100\n"
                            "VelocityCutMin=0\nVelocityCutMax=100\nPPIMin=1\nPPIMax=5000\n";

class QuietHost : public KX_TransHost {
public:
    void ShowStatusText(const std::string&, const std::string&) override {}
    void ReportError(const KX_Exception& error) override { errors.push_back(error.GetCode()); }
    void ShowErrorBox(const std::string&) override {}
    KX_GraverInfo* GetGraverInfo() override { return nullptr; }
    void BeginConnect() override {}
    void ConnectProgress(const std::string&, double) override {}
    void ConnectWait(int ms) override { usleep(useconds_t(ms * 1000 / 50)); }
    void RunStatusTimer() override {}
    void EndConnect() override {}
    std::vector<int> errors;
};

// Protocol type 4 sends a pass's power as command 0x44: 2, 0, then the power byte
// (percent x 255 / 100, truncated) x 10000 / 255, truncated, as 16 bits big-endian.
std::vector<unsigned char> PowerCommand(int percent) {
    int byte = percent * 255 / 100;
    int value = byte * 10000 / 255;
    return {0x44, 0x02, 0x00, 0x00, uint8_t(value >> 8), uint8_t(value & 0xFF)};
}

bool Contains(const std::vector<unsigned char>& data, const std::vector<unsigned char>& part) {
    return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}

class ParamBarRun : public ::testing::Test {
protected:
    ParamBarRun() : m_port("KORVEX_COM9", m_pty.devicePath()) {
        platform::SetMonotonicClock([this] {
            auto real = std::chrono::steady_clock::now() - m_clockStart;
            return m_clockBase +
                   uint64_t(std::chrono::duration<double, std::milli>(real).count() * m_speed);
        });
        KX_Settings& s = m_settingsEnv.Settings();
        s.SetMaxGraveVelocity(2000000);
        s.SetMaxCutVelocity(1000000);
        s.SetSerialPort("COM9");
        m_env.spoolPath = m_env.workPath = m_dir.str() + "/";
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
        // The parameter bar on a bar of its own, over this plate and controller.
        for (int i = 0; i < 18; ++i)
            m_toolBar.addSeparator();
        m_bar = std::make_unique<KX_ParamBar>(KX_ParamBar::Environment{
            [this] { return &m_doc; }, [] { return nullptr; }, [] { return M::kMillimetre; },
            [this] { return m_trans.get(); }});
        m_bar->SetupControls(&m_toolBar);
    }
    ~ParamBarRun() override {
        m_bar.reset();
        m_trans.reset();
        TP_Close();
        Comm_Close();
        m_sim.reset();
        m_doc.DeleteContents();
        platform::SetMonotonicClock({});
        SetProtocolType(0);
    }

    void AddJob(int index, int32_t w, int32_t h, int32_t cellX, int32_t cellY) {
        const std::string name = "j" + std::to_string(index) + ".tsf";
        kxfix::WriteJobFile(m_dir.file(name), kxfix::StripedJob(index, w, h, kPitch));
        auto* job = new KX_Job;
        KX_JobLoader loader(m_dir.str(), name);
        ASSERT_TRUE(loader.LoadJob(*job));
        job->InitGeometry();
        ASSERT_EQ(m_doc.CheckJobForPlatte(job, 1, 0, 1), 1);
        job->SetPosition(KX_COORD(cellX * 254, cellY * 254));
    }

    void Connect(int type) {
        kxsim::SimConfig config = kxsim::SimConfig::Firmware(type == 4 ? "4.02" : "2.01", type,
                                                             type == 4 ? 460800 : 57600);
        config.lineFd = m_pty.slave();
        m_sim = std::make_unique<kxsim::SimThread>(m_pty.master(), config);
        m_sim->With([](kxsim::SimEngraver& e) { e.burner().SetLogging(false); });
        KX_Settings& s = m_settingsEnv.Settings();
        m_trans = std::make_unique<KX_Trans>(
            s, [&s] { return std::make_unique<KX_LaserStream>(s); },
            [&s] { return std::make_unique<KX_RasterOutput>(s); });
        m_trans->SetHost(&m_host);
        m_trans->Connect();
        ASSERT_EQ(m_trans->GetState(), KX_Trans::StateIdle);
        m_clockBase = platform::MonotonicMs();
        m_clockStart = std::chrono::steady_clock::now();
        m_speed = 50;
    }

    std::vector<unsigned char> LastImmediate() {
        return m_sim->With([](kxsim::SimEngraver& e) { return e.lastImmediate(); });
    }

    kxsim::SimPty m_pty;
    kxtest::ScopedEnv m_port;
    kxtest::OutputEnv m_settingsEnv{std::string("FotoOptimized=0\n") + kLimits};
    kxtest::TempDir m_dir;
    PlateEnvironment m_env;
    CPlatteDoc m_doc;
    RecordingView m_view;
    QuietHost m_host;
    std::unique_ptr<kxsim::SimThread> m_sim;
    std::unique_ptr<KX_Trans> m_trans;
    QToolBar m_toolBar;
    std::unique_ptr<KX_ParamBar> m_bar;
    std::chrono::steady_clock::time_point m_clockStart = std::chrono::steady_clock::now();
    uint64_t m_clockBase = 5000000;
    double m_speed = 1;
};

TEST_F(ParamBarRun, EnterInAFieldDuringARunSendsThePassSettingsAtOnce) {
    AddJob(1, 60, 40, 4, 6);
    AddJob(2, 60, 40, 4, 60);
    ASSERT_NO_FATAL_FAILURE(Connect(4));
    m_trans->BeginSendPlate(&m_doc);
    ASSERT_EQ(m_trans->GetState(), KX_Trans::StateSending);
    for (int tick = 0; tick < 3; ++tick) {
        m_trans->OnTimer();
        usleep(200);
    }
    ASSERT_EQ(m_trans->GetState(), KX_Trans::StateSending) << "the run must still be going";
    m_bar->UpdateControls();
    auto* power = qobject_cast<QLineEdit*>(m_bar->GetControl(M::kPowerEngrave));
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->text(), "100.00");
    power->setText("37");
    QTest::keyClick(power, Qt::Key_Return);
    EXPECT_FLOAT_EQ(m_doc.GetPlatte().GetMaterial().GetProcess(1).GetPower(), 37.0f);
    // The engraver gets the new power among the immediate commands while the run goes on.
    bool arrived = false;
    for (int tick = 0; tick < 20000 && !arrived && m_trans->GetState() == KX_Trans::StateSending;
         ++tick) {
        m_trans->OnTimer();
        arrived = Contains(LastImmediate(), PowerCommand(37));
        usleep(200);
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(m_trans->GetState(), KX_Trans::StateSending) << "before the run ended";
    for (int tick = 0; tick < 200000 && m_trans->GetState() == KX_Trans::StateSending; ++tick) {
        m_trans->OnTimer();
        usleep(200);
    }
    EXPECT_EQ(m_trans->GetState(), KX_Trans::StateIdle);
    EXPECT_TRUE(m_host.errors.empty());
}

TEST_F(ParamBarRun, EnterWhileIdleStoresTheValueAndSendsNothing) {
    AddJob(1, 30, 20, 4, 6);
    ASSERT_NO_FATAL_FAILURE(Connect(4));
    m_sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
    auto* power = qobject_cast<QLineEdit*>(m_bar->GetControl(M::kPowerEngrave));
    power->setText("37");
    QTest::keyClick(power, Qt::Key_Return);
    EXPECT_FLOAT_EQ(m_doc.GetPlatte().GetMaterial().GetProcess(1).GetPower(), 37.0f);
    for (int tick = 0; tick < 20; ++tick) {
        m_trans->OnTimer();
        usleep(200);
    }
    EXPECT_FALSE(Contains(LastImmediate(), PowerCommand(37)));
    EXPECT_EQ(m_sim->With([](kxsim::SimEngraver& e) { return e.delivered().size(); }), 0u);
}

} // namespace
