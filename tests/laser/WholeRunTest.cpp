// The whole road of a plate: placed jobs, the raster output engine and the command stream of
// the laser output, the transmission controller and the transport, to the simulated engraver,
// whose interpreter burns what arrived. The picture must be the one the engine produces when
// it writes straight into a stream, with and without faults on the line.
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
#include "matlib/ZD_Process.h"
#include "platform/MonotonicClock.h"
#include "tests/sim/SimBurnDecoder.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

namespace {

constexpr double kPitch = 50.8; // micrometres a pixel at 500 dpi
constexpr int kPictureSize = 120;

const char* const kLimits = "[LaserLimits]\nPowerGravMin=0\nPowerGravMax=100\nVelocityGravMin=0\n"
                            "VelocityGravMax=100\nPowerCutMin=0\nPowerCutMax=100\n"
                            "VelocityCutMin=0\nVelocityCutMax=100\nPPIMin=1\nPPIMax=5000\n";

class QuietHost : public KX_TransHost {
public:
    void ShowStatusText(const std::string&, const std::string&) override {}
    void ReportError(const KX_Exception& error) override { errors.push_back(error.GetCode()); }
    void ShowErrorBox(const std::string& key) override { boxes.push_back(key); }
    KX_GraverInfo* GetGraverInfo() override { return nullptr; }
    void BeginConnect() override {}
    void ConnectProgress(const std::string&, double) override {}
    // The progress window's settling, shortened.
    void ConnectWait(int ms) override { usleep(useconds_t(ms * 1000 / 50)); }
    void RunStatusTimer() override {}
    void EndConnect() override {}
    std::vector<int> errors;
    std::vector<std::string> boxes;
};

struct Case {
    const char* name;
    int type;
    unsigned faultPercent;
    int runs;
};

class WholeRun : public ::testing::TestWithParam<Case> {
protected:
    WholeRun() : m_port("KORVEX_COM9", m_pty.devicePath()) {
        // The process clock runs at the wall clock's pace while the engraver identifies itself,
        // then fifty times as fast, so that re-sends of lost acknowledgements pass quickly.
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
    }
    ~WholeRun() override {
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

    // The engine writing straight into one stream, burnt by the interpreter.
    QImage Reference(int type) {
        SetProtocolType(int16_t(type));
        KX_Settings& s = m_settingsEnv.Settings();
        KX_RasterOutput engine(s);
        KX_LaserStream stream(s);
        stream.Init();
        stream.SetStepSize(s.GetStepSize());
        kxsim::SimBurnDecoder burner(type);
        engine.InitAndStart(m_doc.GetJobs(), &m_doc, stream, nullptr);
        std::vector<unsigned char> all;
        auto take = [&] {
            size_t n = 0;
            const unsigned char* data = stream.GetJobData(n);
            all.insert(all.end(), data, data + n);
            stream.Reset();
        };
        take();
        for (int guard = 0; guard < 100000 && !engine.IsFinished(); ++guard) {
            engine.Produce(stream);
            take();
        }
        EXPECT_TRUE(burner.Execute(all)) << burner.Error();
        m_referenceLines = burner.RasterLines();
        engine.ResetJobs();
        return burner.Picture(kPitch / s.GetStepSize(), kPictureSize, kPictureSize);
    }

    void Connect(const Case& c) {
        kxsim::SimConfig config = kxsim::SimConfig::Firmware(c.type == 4 ? "4.02" : "2.01", c.type,
                                                             c.type == 4 ? 460800 : 57600);
        config.lineFd = m_pty.slave();
        config.faultPercent = c.faultPercent;
        config.seed = 1214;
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

    // One plate through the controller; the picture the engraver burnt from what arrived.
    QImage Burn(int type, int& lines) {
        m_sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
        m_trans->BeginSendPlate(&m_doc);
        for (int tick = 0; tick < 200000 && m_trans->GetState() == KX_Trans::StateSending; ++tick) {
            m_trans->OnTimer();
            usleep(200);
        }
        EXPECT_EQ(m_trans->GetState(), KX_Trans::StateIdle);
        std::vector<unsigned char> arrived =
            m_sim->With([](kxsim::SimEngraver& e) { return e.delivered(); });
        kxsim::SimBurnDecoder burner(type);
        EXPECT_TRUE(burner.Execute(arrived)) << burner.Error();
        lines = burner.RasterLines();
        m_trans->GetRasterOutput()->ResetJobs(); // the same jobs go again
        return burner.Picture(kPitch / m_settingsEnv.Settings().GetStepSize(), kPictureSize,
                              kPictureSize);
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
    int m_referenceLines = 0;
    std::chrono::steady_clock::time_point m_clockStart = std::chrono::steady_clock::now();
    uint64_t m_clockBase = 5000000;
    double m_speed = 1;
};

TEST_P(WholeRun, TheEngraverBurnsWhatTheEngineProduced) {
    const Case& c = GetParam();
    AddJob(1, 30, 20, 4, 6);
    AddJob(2, 24, 14, 12, 4);
    AddJob(3, 16, 10, 3, 14);
    const QImage expected = Reference(c.type);
    ASSERT_GT(m_referenceLines, 0);
    int burntPixels = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            burntPixels += expected.constScanLine(y)[x] != 0;
    ASSERT_GT(burntPixels, 100); // the three jobs' pixels, not an empty plate
    ASSERT_NO_FATAL_FAILURE(Connect(c));
    for (int run = 0; run < c.runs; ++run) {
        int lines = 0;
        const QImage burnt = Burn(c.type, lines);
        ASSERT_EQ(lines, m_referenceLines) << "run " << run;
        ASSERT_TRUE(burnt == expected) << "run " << run;
    }
    EXPECT_TRUE(m_host.errors.empty());
    if (c.faultPercent) {
        EXPECT_GT(m_sim->With([](kxsim::SimEngraver& e) { return e.randomFaults(); }), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Plates, WholeRun,
                         ::testing::Values(Case{"Type2", 2, 0, 1}, Case{"Type4", 4, 0, 1},
                                           Case{"Type2Faults", 2, 1, 20},
                                           Case{"Type4Faults", 4, 1, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
