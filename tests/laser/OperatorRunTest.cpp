// Runs as the operator meets them, through the real controller to the simulated engraver:
// an intermediate plate that interrupts a running one (a plate of each process mode goes on as
// if sent in one go), one asked for a job the plate has begun, or within another, or once the
// plate has written its end, a stop in the middle of it, and a start on a plate whose jobs are
// all done. What the engraver burnt is decoded from what arrived.
#include "ControllerRun.h"
#include "TestProcesses.h"
#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "laser/KX_IntermediateOutcome.h"
#include "laser/KX_LaserOpcodes.h"
#include "laser/KX_LaserStreamBase.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_RasterOutputHost.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/MessageBox.h"
#include "settings/KX_WorkingArea.h"
#include "tests/sim/SimBurnDecoder.h"
#include "vectors/KX_JobVectors.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kxtest::ControllerRun;

constexpr int kPictureSize = 120;
// Job 1 spans these plate rows (micrometres); the run is interrupted inside it.
constexpr int32_t kJob1Top = 6 * 254;
constexpr int32_t kInsideJob1 = kJob1Top + 300;
constexpr int32_t kJob3Row = 14;
constexpr int32_t kJob3Column = 20;

// The main frame's job log as the engine hands it the sent jobs, and its poll timer: which
// engine was the controller's when the timer went back to its idle pace. Given the settings, it
// writes the jobs' vectors as the application does.
class LogRecorder : public KX_RasterOutputHost {
public:
    explicit LogRecorder(KX_Trans* trans = nullptr, const KX_Settings* settings = nullptr)
        : m_trans(trans), m_settings(settings) {
        Install(this);
    }
    ~LogRecorder() override { Install(nullptr); }
    void OutputVectors(KX_Job& job, CPlatteDoc& document, KX_LaserStreamBase& stream) override {
        if (m_settings)
            KX_JobVectors(stream, document, *m_settings).OutputVectors(job);
    }
    void AddPendingLogJob(KX_Job* job) override { logged.push_back(job); }
    void RestorePollTimer() override {
        timerRestoredBy.push_back(m_trans ? m_trans->GetRasterOutput() : nullptr);
    }
    std::vector<KX_Job*> logged;
    std::vector<KX_OutputEngine*> timerRestoredBy;

private:
    KX_Trans* m_trans;
    const KX_Settings* m_settings;
};

// What the laser was set to where it burnt one pixel: the power table's entry, the line's
// speed, whether the air assist was on, and the table's height.
using PixelSettings = std::tuple<uint16_t, uint32_t, bool, int32_t>;
// A move that burnt: from, to and the power level.
using BurntCut = std::tuple<int32_t, int32_t, int32_t, int32_t, int>;
using SettingsMap = std::map<std::pair<int, int>, PixelSettings>;

struct Burnt {
    QImage picture;
    int lines = 0;
    int overlaps = 0;
    int passSettings = 0;       // how often a pass's settings were sent
    SettingsMap settings;       // by pixel (x, y) and pass: a pixel may burn in each pass once
    std::vector<BurntCut> cuts; // in order of their places
    int32_t headZ = 0;          // where the table stood at the end
};

// Pixels as the burnt picture places them (SimBurnDecoder::Picture): each burn's pixels take
// its settings. A pixel burnt by two passes keeps both, ordered by their settings.
SettingsMap SettingsOf(const std::vector<kxsim::SimBurn>& burns, double stepsPerPixel,
                       uint32_t airMask) {
    std::map<std::pair<int, int>, std::vector<PixelSettings>> all;
    for (const kxsim::SimBurn& b : burns) {
        const int line = int(std::lround(b.cross / stepsPerPixel));
        const int first = int(std::ceil(b.from / stepsPerPixel - 0.5));
        const int last = int(std::ceil(b.to / stepsPerPixel - 0.5)) - 1;
        for (int k = first; k <= last; ++k) {
            const std::pair<int, int> pixel =
                b.alongX ? std::make_pair(k, line) : std::make_pair(line, k);
            all[pixel].emplace_back(b.power, b.speed, (b.outputs & airMask) != 0, b.z);
        }
    }
    SettingsMap out;
    for (auto& [pixel, list] : all) {
        std::sort(list.begin(), list.end());
        for (size_t i = 0; i < list.size(); ++i)
            out[{pixel.first * 4 + int(i), pixel.second}] = list[i];
    }
    return out;
}

// The first pixel whose settings differ, for the failure message.
std::string FirstDifference(const SettingsMap& burnt, const SettingsMap& expected) {
    std::ostringstream out;
    auto describe = [&out](const char* what, const PixelSettings* p) {
        out << what;
        if (p)
            out << " power " << std::get<0>(*p) << " speed " << std::get<1>(*p) << " air "
                << std::get<2>(*p) << " height " << std::get<3>(*p);
        else
            out << " nothing";
    };
    for (const auto& [pixel, settings] : expected) {
        auto it = burnt.find(pixel);
        if (it == burnt.end() || it->second != settings) {
            out << "pixel (" << pixel.first / 4 << ", " << pixel.second << "):";
            describe(" burnt", it == burnt.end() ? nullptr : &it->second);
            describe(", expected", &settings);
            return out.str();
        }
    }
    for (const auto& [pixel, settings] : burnt)
        if (!expected.count(pixel))
            return "pixel (" + std::to_string(pixel.first / 4) + ", " +
                   std::to_string(pixel.second) + ") burnt where nothing should";
    return "";
}

// Process 1 burns at full power and speed without air; process 2 at 30 % power (table value
// 76), a slower speed and with the air assist. An 8-bit Standard plate runs a pass for each.
std::vector<ZD_Process> TwoProcesses() {
    std::vector<ZD_Process> processes;
    for (const auto& [power, velocity, air] : {std::tuple{100.f, 50.f, 0}, {30.f, 20.f, 1}}) {
        ZD_Process p;
        p.SetKind(ZD_Process::KindCO2Engrave);
        p.SetFrequencyUnit(ZD_Process::UnitPPI);
        p.SetFrequency(500);
        p.SetPower(power);
        p.SetVelocity(velocity);
        p.SetAirAssist(uint8_t(air));
        processes.push_back(p);
    }
    return processes;
}

// The run tests of either protocol type (Type()).
class RunFixture : public ::testing::Test {
protected:
    virtual int Type() const = 0;

    // Jobs 1 and 2 share rows at the top; job 3 lies below and right of them on rows and
    // columns of its own, more than one band of lines, so that an intermediate plate of it
    // takes several ticks and lines either way cross it alone.
    void AddJobs(int bitsPerPixel = 1, const std::string& mode = "Standard",
                 const std::string& cutline = "") {
        m_run.AddJob(1, 30, 20, 4, 6, bitsPerPixel, mode, cutline);
        m_run.AddJob(2, 24, 14, 12, 4, bitsPerPixel, mode, cutline);
        m_run.AddJob(3, 16, 30, kJob3Column, kJob3Row, bitsPerPixel, mode, cutline);
    }
    // The job placed with its corner on that row of cells.
    KX_Job* JobAtRow(int32_t cellY) {
        const KX_JobArray& jobs = m_run.Doc().GetJobs();
        for (int i = 0; i < jobs.GetSize(); ++i)
            if (jobs.GetAt(i)->GetPosition().y == cellY * 254)
                return jobs.GetAt(i);
        return nullptr;
    }
    KX_Job* Job3() { return JobAtRow(kJob3Row); }

    Burnt Decode(kxsim::SimBurnDecoder& burner) {
        Burnt b;
        b.picture = burner.Picture(m_run.PixelSteps(), kPictureSize, kPictureSize);
        b.lines = burner.RasterLines();
        b.overlaps = burner.Overlaps();
        b.passSettings =
            burner.Count(Type() == 2 ? kx_op2::CorrectionOn : uint8_t(kx_op4::CorrectionOn));
        b.settings = SettingsOf(burner.Burns(), m_run.PixelSteps(), AirMask());
        for (const kxsim::SimCut& cut : burner.Cuts())
            if (cut.level > 0)
                b.cuts.emplace_back(cut.x0, cut.y0, cut.x1, cut.y1, cut.level);
        std::sort(b.cuts.begin(), b.cuts.end());
        b.headZ = burner.HeadZ();
        return b;
    }
    // What the plate sent in one go burns, and what arrived burnt, with the table at `startZ`
    // (Z units) before it.
    Burnt Reference(int32_t startZ = 0) {
        kxsim::SimBurnDecoder burner(Type());
        burner.SetHeadZ(startZ);
        m_run.BurnReference(Type(), burner);
        return Decode(burner);
    }
    Burnt Arrived(int32_t startZ = 0) {
        kxsim::SimBurnDecoder burner(Type());
        burner.SetHeadZ(startZ);
        m_run.BurnDelivered(burner);
        return Decode(burner);
    }
    void ClearArrived() {
        m_run.Sim([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
    }
    bool Sending() { return m_run.Trans()->GetState() == KX_TransState::Sending; }
    // The output the air assist of value 1 switches, in the engraver's codes.
    uint32_t AirMask() const {
        const KX_ProtocolType type = GetProtocolType();
        SetProtocolType(KX_ProtocolType(Type()));
        const uint32_t mask = 1u << KX_LaserStreamBase::GetOutputCode(1);
        SetProtocolType(type);
        return mask;
    }

    // Starts the plate and ticks until its engine is inside job 1; then the operator selects
    // job 3 alone and asks for it as an intermediate plate, which the next refill takes over.
    // Returns the plate's engine.
    KX_OutputEngine* StartAndInterrupt() {
        KX_Trans& trans = *m_run.Trans();
        KX_OutputEngine* plate = trans.GetRasterOutput();
        auto* engine = dynamic_cast<KX_RasterOutput*>(plate);
        EXPECT_NE(engine, nullptr);
        trans.BeginSendPlate(&m_run.Doc());
        EXPECT_TRUE(m_run.TickWhile([&] { return engine->GetLinePosition() < kInsideJob1; }));
        EXPECT_TRUE(Sending());
        for (int i = 0; i < m_run.Doc().GetJobs().GetSize(); ++i)
            m_run.Doc().GetJobs().GetAt(i)->SetSelected(false);
        Job3()->SetSelected(true);
        trans.PreparePlate(&m_run.Doc());
        EXPECT_TRUE(m_run.TickWhile([&] { return trans.GetRasterOutput() == plate; }));
        KX_OutputEngine* intermediate = trans.GetRasterOutput();
        EXPECT_EQ(intermediate->GetPreviousEngine(), plate);
        EXPECT_EQ(plate->GetNextEngine(), intermediate);
        return plate;
    }

    static bool SameBurn(const Burnt& burnt, const Burnt& expected) {
        EXPECT_EQ(burnt.lines, expected.lines);
        // Only the layers of a Layer plate burn a pixel again.
        EXPECT_EQ(burnt.overlaps, expected.overlaps);
        EXPECT_TRUE(burnt.picture == expected.picture);
        return burnt.lines == expected.lines && burnt.overlaps == expected.overlaps &&
               burnt.picture == expected.picture;
    }

    ControllerRun m_run;
};

class OperatorRun : public RunFixture, public ::testing::WithParamInterface<int> {
protected:
    int Type() const override { return GetParam(); }
};

TEST_P(OperatorRun, AnIntermediatePlateRunsAndTheInterruptedPlateGoesOnWhereItStopped) {
    AddJobs();
    const Burnt expected = Reference();
    ASSERT_GT(expected.lines, 0);
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    LogRecorder log;
    KX_Trans& trans = *m_run.Trans();
    KX_OutputEngine* plate = StartAndInterrupt();
    ASSERT_FALSE(testing::Test::HasFailure());
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending(); }));
    EXPECT_EQ(trans.GetState(), KX_TransState::Idle);

    // The plate's own engine finished the plate after the hand-over.
    EXPECT_EQ(trans.GetRasterOutput(), plate);
    EXPECT_EQ(plate->GetNextEngine(), nullptr);
    const auto& hints = m_run.View().hints;
    EXPECT_TRUE(std::any_of(hints.begin(), hints.end(),
                            [](const auto& h) { return h.first == KX_PlateHint::Progress; }));
    // Job 3 went first as the intermediate plate, then the plate logged its other jobs: each
    // job once.
    ASSERT_EQ(log.logged.size(), 3u);
    EXPECT_EQ(log.logged.front(), Job3());
    std::vector<KX_Job*> logged = log.logged;
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(std::unique(logged.begin(), logged.end()), logged.end());
    // Every job's lines burnt once: the same lines and picture as the plate sent in one go.
    const Burnt burnt = Arrived();
    if (!SameBurn(burnt, expected))
        burnt.picture.save("intermediate-burnt.png");
    // The intermediate plate sent its own settings, and the plate sent its own again before
    // it went on.
    EXPECT_EQ(burnt.passSettings, expected.passSettings + 2);
    EXPECT_TRUE(m_run.Host().errors.empty());
}

// While the intermediate plate of job 3 runs, the operator asks for job 4, which lies below
// everything, as another: it runs before the rest of job 3's plate, then that plate, then the
// plate they interrupted. Every job is burnt and logged once.
TEST_P(OperatorRun, AnIntermediatePlateOfAnIntermediatePlateLeavesEveryJobToOnePlate) {
    AddJobs();
    m_run.AddJob(4, 16, 10, 4, 40);
    const Burnt expected = Reference();
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    LogRecorder log;
    KX_Trans& trans = *m_run.Trans();
    KX_OutputEngine* plate = StartAndInterrupt();
    ASSERT_FALSE(testing::Test::HasFailure());
    KX_OutputEngine* first = trans.GetRasterOutput();
    ASSERT_FALSE(first->IsFinished());
    KX_Job* job4 = JobAtRow(40);
    Job3()->SetSelected(false);
    job4->SetSelected(true);
    ASSERT_EQ(trans.PreparePlate(&m_run.Doc()), KX_IntermediateOutcome::Prepared);
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending(); }));
    EXPECT_EQ(trans.GetRasterOutput(), plate);

    // Job 4's plate ended first, then job 3's.
    std::vector<KX_Job*> logged = log.logged;
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0], job4);
    EXPECT_EQ(logged[1], Job3());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(std::unique(logged.begin(), logged.end()), logged.end());
    const Burnt burnt = Arrived();
    if (!SameBurn(burnt, expected))
        burnt.picture.save("nested-burnt.png");
    EXPECT_TRUE(m_run.Host().errors.empty());
}

TEST_P(OperatorRun, AfterAnIntermediatePlateTheInterruptedPassBurnsWithItsOwnSettings) {
    m_run.SetProcesses(TwoProcesses());
    AddJobs(8);
    const Burnt expected = Reference();
    ASSERT_GT(expected.lines, 0);
    // Both processes burn: the comparison below tells them apart.
    const uint16_t full = Type() == 2 ? 254 : 254 * 10000 / 255;
    const uint16_t weak = Type() == 2 ? 76 : 76 * 10000 / 255;
    auto burnsAt = [&](uint16_t power) {
        return std::any_of(expected.settings.begin(), expected.settings.end(),
                           [power](const auto& p) { return std::get<0>(p.second) == power; });
    };
    ASSERT_TRUE(burnsAt(full));
    ASSERT_TRUE(burnsAt(weak));
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    KX_Trans& trans = *m_run.Trans();
    LogRecorder host(&trans);
    KX_OutputEngine* plate = StartAndInterrupt();
    ASSERT_FALSE(testing::Test::HasFailure());
    // Interrupted in the first pass, which burns with process 1; the intermediate plate ends
    // with process 2.
    auto* engine = dynamic_cast<KX_RasterOutput*>(plate);
    ASSERT_EQ(engine->GetPassCount(), 2);
    ASSERT_EQ(engine->GetCurrentPass(), 1);
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending(); }));
    EXPECT_EQ(trans.GetRasterOutput(), plate);

    // Every line burnt once with the power, speed and air of its own pass, as in one go.
    const Burnt burnt = Arrived();
    if (!SameBurn(burnt, expected))
        burnt.picture.save("processes-burnt.png");
    EXPECT_EQ(burnt.settings.size(), expected.settings.size());
    EXPECT_TRUE(burnt.settings == expected.settings)
        << FirstDifference(burnt.settings, expected.settings);
    // The poll timer kept the sending pace until the interrupted plate had ended too.
    ASSERT_EQ(host.timerRestoredBy.size(), 1u);
    EXPECT_EQ(host.timerRestoredBy[0], plate);
    EXPECT_TRUE(m_run.Host().errors.empty());
}

TEST_P(OperatorRun, StopDuringAnIntermediatePlateEndsTheInterruptedPlateToo) {
    AddJobs();
    const Burnt expected = Reference();
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    KX_Trans& trans = *m_run.Trans();
    KX_OutputEngine* plate = StartAndInterrupt();
    ASSERT_FALSE(testing::Test::HasFailure());
    m_run.Tick();
    trans.Stop();
    ASSERT_TRUE(m_run.TickWhile([&] { return trans.GetState() != KX_TransState::Idle; }));
    TP_ClearStop(); // the status timer does so once the engraver reported the stop
    EXPECT_EQ(trans.GetRasterOutput(), plate);
    EXPECT_EQ(plate->GetNextEngine(), nullptr);
    // Whatever the stopped plate still had on the line has arrived before the picture is
    // cleared.
    ASSERT_TRUE(m_run.Settle());

    // Start all jobs: only this plate burns, each line once, and nothing of the one stopped.
    m_run.ClearJobStates();
    ClearArrived();
    ASSERT_TRUE(m_run.SendPlate());
    const Burnt burnt = Arrived();
    if (!SameBurn(burnt, expected))
        burnt.picture.save("stopped-burnt.png");
    EXPECT_TRUE(m_run.Host().errors.empty());
}

TEST_P(OperatorRun, StartOnAFinishedPlateSendsAndLogsNothing) {
    AddJobs();
    const Burnt expected = Reference();
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    LogRecorder log;
    KX_Trans& trans = *m_run.Trans();
    ASSERT_TRUE(m_run.SendPlate());
    EXPECT_EQ(log.logged.size(), 3u);
    // What the main frame does once it has written the job log.
    trans.ResetOutput();

    ClearArrived();
    try {
        trans.BeginSendPlate(&m_run.Doc());
        ADD_FAILURE() << "a finished plate was started";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kInformation);
        EXPECT_EQ(e.GetKey(), "I_TRANS_NO_JOBS");
    }
    EXPECT_EQ(trans.GetState(), KX_TransState::Idle);
    for (int i = 0; i < 20; ++i)
        m_run.Tick();
    EXPECT_EQ(Arrived().lines, 0);
    EXPECT_EQ(log.logged.size(), 3u);

    // Start all jobs sends the whole plate again.
    m_run.ClearJobStates();
    ClearArrived();
    ASSERT_TRUE(m_run.SendPlate());
    SameBurn(Arrived(), expected);
    EXPECT_EQ(log.logged.size(), 6u);
}

// The plate has written its end while its last streams are still on their way: an intermediate
// plate asked for then could never run before the engraver burns the rest, and is not prepared
// (the plate is not said to have ended: it was sent whole); none waits to interrupt the next
// plate.
TEST_P(OperatorRun, NoIntermediatePlateIsPreparedOnceThePlateHasWrittenItsEnd) {
    AddJobs();
    const Burnt expected = Reference();
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    LogRecorder log;
    KX_Trans& trans = *m_run.Trans();
    KX_OutputEngine* plate = trans.GetRasterOutput();
    trans.BeginSendPlate(&m_run.Doc());
    ASSERT_TRUE(m_run.TickWhile([&] { return !plate->IsFinished(); }));
    ASSERT_TRUE(Sending());
    for (int i = 0; i < m_run.Doc().GetJobs().GetSize(); ++i)
        m_run.Doc().GetJobs().GetAt(i)->SetSelected(false);
    Job3()->SetSelected(true);
    EXPECT_EQ(trans.PreparePlate(&m_run.Doc()), KX_IntermediateOutcome::AllSent);
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending(); }));
    ASSERT_TRUE(m_run.Settle());

    // Start all jobs: the plate's own engine sends the whole plate.
    m_run.ClearJobStates();
    ClearArrived();
    trans.BeginSendPlate(&m_run.Doc());
    bool ownEngine = true;
    ASSERT_TRUE(m_run.TickWhile([&] {
        ownEngine = ownEngine && trans.GetRasterOutput() == plate;
        return Sending();
    }));
    EXPECT_TRUE(ownEngine) << "an intermediate plate interrupted the next plate";
    SameBurn(Arrived(), expected);
    EXPECT_EQ(log.logged.size(), 6u);
    EXPECT_TRUE(m_run.Host().errors.empty());
}

// A stop while the engraver (protocol type 4) is still taking the frames of a band: none of
// them follows the stop command, so that nothing burns once the engraver has stopped.
TEST(OperatorStop, NothingOfTheBandBeingSentFollowsTheStop) {
    ControllerRun run;
    // Lines of many runs: one band takes more frames than the window holds.
    run.AddJob(1, 4000, 30, 2, 4);
    kxsim::SimBurnDecoder reference(4);
    ASSERT_TRUE(run.BurnReference(4, reference));
    ASSERT_NO_FATAL_FAILURE(run.Connect(4));
    // Acknowledgements come late, well inside the re-send time-out at the wall clock's pace,
    // so that the frames beyond the window wait for them; the engraver burns slower than the
    // line delivers, so that it is busy until the stop reaches it.
    run.Clock().SetSpeed(1);
    run.Sim([](kxsim::SimEngraver& e) {
        e.config().drainBytesPerSecond = 20000;
        e.faults().dataFramesOnly = true;
        e.faults().lateAcks = 1000;
        e.faults().lateAckMs = 500;
    });
    KX_Trans& trans = *run.Trans();
    trans.BeginSendPlate(&run.Doc());
    TP_Progress progress{};
    ASSERT_TRUE(TP_GetProgress(&progress));
    ASSERT_LT(progress.chunksFramed, progress.chunkCount) << "the band went out whole";
    trans.Stop();
    ASSERT_TRUE(run.TickWhile([&] { return trans.GetState() != KX_TransState::Idle; }));
    TP_ClearStop();
    ASSERT_TRUE(run.Settle());

    const auto [delivered, immediates] = run.Sim([](kxsim::SimEngraver& e) {
        return std::make_pair(e.delivered().size(), e.immediateBlocks());
    });
    const auto stop = std::find_if(immediates.begin(), immediates.end(), [](const auto& block) {
        const auto commands = kxsim::SimImmediateCommands(block.bytes);
        return std::any_of(commands.begin(), commands.end(),
                           [](const auto& command) { return command[0] == kx_op4::Stop; });
    });
    ASSERT_NE(stop, immediates.end()) << "the stop never arrived";
    EXPECT_EQ(delivered, stop->at) << "job bytes arrived after the stop";
    // The band was cut where the stop came: fewer lines burnt than the plate has.
    const uint64_t lines = run.Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); });
    EXPECT_LT(lines, uint64_t(reference.RasterLines()));
    EXPECT_TRUE(run.Host().errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Types, OperatorRun, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// How the table's height was set before the plate started.
enum class Height {
    Unset,     // by hand: no focus move since connecting
    AutoFocus, // the focus move of the plate start (AutoFocus)
    MoveLaser, // Move laser with a height
};

// A plate of each process mode, every job with a cut line, interrupted in its first pass by an
// intermediate plate of its job 3. The intermediate plate leaves its own settings in the
// engraver: its cut lines' three-level table, frequency, velocity and air; a Standard plate its
// second process's before them; a Layer plate the table two layers down.
struct InterruptedCase {
    int type;
    const char* mode;
    int bitsPerPixel;
    int passes;
    int heights; // the heights the plate burns at
    Height height;
    // A job the plate has begun, selected for the intermediate plate: the pass the plate is
    // in, whether job 3 is selected beside job 1, and what the intermediate plate becomes.
    int pass = 1;
    bool withJob3 = true;
    KX_IntermediateOutcome outcome = KX_IntermediateOutcome::Prepared;
};

void PrintTo(const InterruptedCase& c, std::ostream* os) {
    *os << c.mode << " type " << c.type << ", pass " << c.pass;
}

class InterruptedPlate : public RunFixture, public ::testing::WithParamInterface<InterruptedCase> {
protected:
    static constexpr int32_t kThicknessUm = 3000;

    int Type() const override { return GetParam().type; }

    // The materials, layers and jobs of the row's process mode, and the connection.
    void SetUpPlate() {
        const InterruptedCase& c = GetParam();
        std::vector<ZD_Process> processes = TwoProcesses();
        // The cut lines burn with the air assist.
        processes.push_back(kxtest::CutProcess(ZD_Process::KindCO2Cut, 1, 1));
        m_run.SetProcesses(processes);
        m_run.SetLayers(3, 0.5f);
        m_run.Settings().SetCrosswise(1);
        AddJobs(c.bitsPerPixel, c.mode, "rectangular");
        // Connected first: the engraver's Z unit is known only then.
        ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    }
    // Sets the table's height as the row says, the lens question answered Yes; returns where
    // the engraver's table stands then (Z units), and forgets what arrived so far.
    int32_t SetHeight() {
        KX_Trans& trans = *m_run.Trans();
        auto old = platform::SetMessageBoxHandler(
            [](const std::string&, const std::string&, unsigned) { return int(platform::IDYES); });
        if (GetParam().height == Height::AutoFocus)
            trans.MoveToFocus(kThicknessUm);
        else if (GetParam().height == Height::MoveLaser)
            trans.MoveHead(KX_COORD(20000, 10000), kThicknessUm);
        platform::SetMessageBoxHandler(old);
        EXPECT_TRUE(m_run.Settle());
        EXPECT_EQ(trans.GetTableHeight().IsKnown(), GetParam().height != Height::Unset);
        ClearArrived();
        return int32_t(m_run.Sim([](kxsim::SimEngraver& e) { return e.burner().HeadZ(); }));
    }
    // The row's plate, connected, the table's height set as the row says (m_startZ), and what
    // the plate burns sent in one go (m_expected); from then on the main frame's job log and
    // poll timer are recorded (m_host).
    void SetUpRun() {
        ASSERT_NO_FATAL_FAILURE(SetUpPlate());
        m_host = std::make_unique<LogRecorder>(m_run.Trans(), &m_run.Settings());
        m_startZ = SetHeight();
        m_expected = Reference(m_startZ);
        ASSERT_GT(m_expected.lines, 0);
        m_host->logged.clear();
        m_host->timerRestoredBy.clear();
    }
    // What arrived: every line burnt once, with the power, speed, air and height of its own
    // pass; the cut lines as in one go; the table where the plate sent in one go leaves it; the
    // poll timer back at its idle pace once, when `plate` has ended. The picture is saved under
    // that name when it differs.
    void ExpectAsInOneGo(const KX_OutputEngine* plate, const QString& picture) {
        const Burnt burnt = Arrived(m_startZ);
        if (!SameBurn(burnt, m_expected))
            burnt.picture.save(picture);
        EXPECT_EQ(burnt.settings.size(), m_expected.settings.size());
        EXPECT_TRUE(burnt.settings == m_expected.settings)
            << FirstDifference(burnt.settings, m_expected.settings);
        EXPECT_EQ(burnt.cuts, m_expected.cuts);
        EXPECT_EQ(burnt.headZ, m_expected.headZ);
        ZMovesWithinTravel();
        ASSERT_EQ(m_host->timerRestoredBy.size(), 1u);
        EXPECT_EQ(m_host->timerRestoredBy[0], plate);
        EXPECT_TRUE(m_run.Host().errors.empty());
    }
    // The engraver took every Z move: each within 0 ... the Z travel in its Z units, the only
    // values the firmware knows. Returns their values.
    std::vector<uint32_t> ZMovesWithinTravel() {
        EXPECT_TRUE(m_run.Settle());
        const std::vector<uint32_t> refused =
            m_run.Sim([](kxsim::SimEngraver& e) { return e.burner().RefusedZMoves(); });
        EXPECT_TRUE(refused.empty()) << "refused Z move " << refused.front();
        kxsim::SimBurnDecoder burner(Type());
        m_run.BurnDelivered(burner);
        const KX_WorkingArea& area = TheWorkingArea();
        const auto travel = uint32_t(area.zTravel / area.zUnitFactor);
        for (uint32_t z : burner.ZMoves())
            EXPECT_LE(z, travel);
        return burner.ZMoves();
    }

    std::unique_ptr<LogRecorder> m_host;
    int32_t m_startZ = 0;
    Burnt m_expected;
};

TEST_P(InterruptedPlate, GoesOnAsIfSentInOneGo) {
    const InterruptedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpRun());
    KX_Trans& trans = *m_run.Trans();
    ASSERT_FALSE(m_expected.cuts.empty());
    std::set<int32_t> heights;
    for (const auto& [pixel, settings] : m_expected.settings)
        heights.insert(std::get<3>(settings));
    ASSERT_EQ(int(heights.size()), c.heights);
    KX_OutputEngine* plate = StartAndInterrupt();
    ASSERT_FALSE(testing::Test::HasFailure());
    auto* engine = dynamic_cast<KX_RasterOutput*>(plate);
    ASSERT_EQ(engine->GetPassCount(), c.passes);
    ASSERT_EQ(engine->GetCurrentPass(), 1);
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending(); }));
    EXPECT_EQ(trans.GetRasterOutput(), plate);
    ExpectAsInOneGo(plate, QString("interrupted-%1-%2.png").arg(c.mode).arg(c.type));
}

// A plate of each process mode on either protocol type, interrupted in its first pass; the
// table's height of a Layer plate told by AutoFocus.
std::vector<InterruptedCase> EveryMode(std::initializer_list<InterruptedCase> more) {
    std::vector<InterruptedCase> rows = {InterruptedCase{2, "Standard", 8, 2, 1, Height::Unset},
                                         InterruptedCase{4, "Standard", 8, 2, 1, Height::Unset},
                                         InterruptedCase{2, "Layer", 8, 3, 3, Height::AutoFocus},
                                         InterruptedCase{4, "Layer", 8, 3, 3, Height::AutoFocus},
                                         InterruptedCase{2, "Relief", 8, 1, 1, Height::Unset},
                                         InterruptedCase{4, "Relief", 8, 1, 1, Height::Unset},
                                         InterruptedCase{2, "Stamp", 1, 1, 1, Height::Unset},
                                         InterruptedCase{4, "Stamp", 1, 1, 1, Height::Unset}};
    rows.insert(rows.end(), more);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Modes, InterruptedPlate,
                         ::testing::ValuesIn(EveryMode({
                             // The Z field of Move laser takes a height on type 4 only.
                             InterruptedCase{4, "Layer", 8, 3, 3, Height::MoveLaser},
                         })),
                         [](const auto& info) {
                             return std::string(info.param.mode) +
                                    (info.param.height == Height::MoveLaser ? "MoveLaser" : "") +
                                    "Type" + std::to_string(info.param.type);
                         });

// Without a focus move since connecting (the operator set the table by hand) no command can
// bring the table back up: the operator agreed to go on (the question is the main frame's), and
// the interrupted plate burns the rest of its layers below the two the intermediate plate's
// layers stepped down. Nothing but the layer steps moves the table.
class InterruptedLayerPlate : public InterruptedPlate {};

TEST_P(InterruptedLayerPlate, WithoutAKnownHeightGoesOnWhereTheLayersLeftTheTable) {
    ASSERT_NO_FATAL_FAILURE(SetUpRun());
    KX_Trans& trans = *m_run.Trans();
    const int32_t startZ = m_startZ;
    const Burnt& expected = m_expected;
    KX_OutputEngine* plate = StartAndInterrupt();
    ASSERT_FALSE(testing::Test::HasFailure());
    ASSERT_EQ(dynamic_cast<KX_RasterOutput*>(plate)->GetCurrentPass(), 1);
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending(); }));

    // Every pixel burnt with the power, speed and air of its pass, as in one go.
    kxsim::SimBurnDecoder burner(Type());
    burner.SetHeadZ(startZ);
    m_run.BurnDelivered(burner);
    const Burnt burnt = Decode(burner);
    SameBurn(burnt, expected);
    auto withoutHeights = [](const SettingsMap& settings) {
        std::map<std::pair<int, int>, std::tuple<uint16_t, uint32_t, bool>> out;
        for (const auto& [pixel, s] : settings)
            out[pixel] = {std::get<0>(s), std::get<1>(s), std::get<2>(s)};
        return out;
    };
    EXPECT_TRUE(withoutHeights(burnt.settings) == withoutHeights(expected.settings));
    // The plate's first lines, the intermediate plate's three layers, the rest of the plate's
    // first layer at the intermediate plate's last height, its two further layers below.
    const KX_WorkingArea& area = TheWorkingArea();
    const auto step = int32_t(500 / area.zUnitFactor);
    EXPECT_EQ(burner.BurnHeights(), (std::vector<int32_t>{startZ, startZ - step, startZ - 2 * step,
                                                          startZ - 3 * step, startZ - 4 * step}));
    EXPECT_EQ(burnt.headZ, expected.headZ - 2 * step);
    EXPECT_EQ(burner.Count(Type() == 2 ? uint8_t(kx_op2::FocusMove) : uint8_t(kx_op4::FocusMove)),
              0);
    EXPECT_EQ(ZMovesWithinTravel(), std::vector<uint32_t>(4, uint32_t(step)));
    EXPECT_FALSE(trans.GetTableHeight().IsKnown());
    EXPECT_TRUE(m_run.Host().errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, InterruptedLayerPlate,
                         ::testing::Values(InterruptedCase{2, "Layer", 8, 3, 3, Height::Unset},
                                           InterruptedCase{4, "Layer", 8, 3, 3, Height::Unset}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

// While the plate burns job 1 the operator selects it, with job 3 of rows of its own below, and
// asks for an intermediate plate. Job 1 stays with the plate, which burns it to its end: the
// intermediate plate takes job 3 alone, or nothing when the plate has begun it too (every job is
// begun once a plate's first layer is done). Every line burns once, as in one go.
class BegunJobPlate : public InterruptedPlate {
protected:
    KX_Job* Job1() { return JobAtRow(6); }
    // The plate's engine is inside job 1 in the row's pass, whichever way its lines run.
    bool InsideJob1(const KX_RasterOutput& engine) {
        if (engine.GetCurrentPass() != GetParam().pass)
            return false;
        KX_JobRect r;
        Job1()->GetRect(r);
        const double at = engine.GetLinePosition();
        const int32_t edge = engine.GetDirection() == 1 ? r.top : r.left;
        return at > edge + (kInsideJob1 - kJob1Top) &&
               at < (engine.GetDirection() == 1 ? r.bottom : r.right);
    }
};

TEST_P(BegunJobPlate, StaysWithThePlateThatBeganItAndNoLineBurnsTwice) {
    const InterruptedCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(SetUpRun());
    KX_Trans& trans = *m_run.Trans();
    KX_OutputEngine* plate = trans.GetRasterOutput();
    auto* engine = dynamic_cast<KX_RasterOutput*>(plate);
    ASSERT_NE(engine, nullptr);
    trans.BeginSendPlate(&m_run.Doc());
    ASSERT_TRUE(m_run.TickWhile([&] { return !InsideJob1(*engine); }));
    ASSERT_TRUE(Sending());
    ASSERT_EQ(engine->GetPassCount(), c.passes);

    for (int i = 0; i < m_run.Doc().GetJobs().GetSize(); ++i)
        m_run.Doc().GetJobs().GetAt(i)->SetSelected(false);
    Job1()->SetSelected(true);
    Job3()->SetSelected(c.withJob3);
    KX_IntermediateLeftOut leftOut;
    EXPECT_EQ(trans.PreparePlate(&m_run.Doc(), &leftOut), c.outcome);
    EXPECT_EQ(leftOut.burnt.GetSize(), 0);
    EXPECT_EQ(leftOut.missing.GetSize(), 0);
    const KX_JobArray& begun = leftOut.begun;
    std::vector<KX_Job*> expectedBegun = {Job1()};
    if (c.withJob3 && c.outcome == KX_IntermediateOutcome::AllLeftOut)
        expectedBegun.push_back(Job3());
    std::vector<KX_Job*> told;
    for (int i = 0; i < begun.GetSize(); ++i)
        told.push_back(begun.GetAt(i));
    std::sort(told.begin(), told.end());
    std::sort(expectedBegun.begin(), expectedBegun.end());
    EXPECT_EQ(told, expectedBegun);
    if (c.outcome == KX_IntermediateOutcome::Prepared) {
        ASSERT_TRUE(m_run.TickWhile([&] { return trans.GetRasterOutput() == plate; }));
        EXPECT_EQ(trans.GetRasterOutput()->GetJobArray()->GetSize(), 1);
        EXPECT_EQ(trans.GetRasterOutput()->GetJobArray()->GetAt(0), Job3());
    }
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending(); }));
    EXPECT_EQ(trans.GetRasterOutput(), plate);
    ExpectAsInOneGo(plate, QString("begun-%1-%2-pass%3.png").arg(c.mode).arg(c.type).arg(c.pass));
    // Each job logged once.
    std::vector<KX_Job*> logged = m_host->logged;
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged.size(), 3u);
    EXPECT_EQ(std::unique(logged.begin(), logged.end()), logged.end());
}

INSTANTIATE_TEST_SUITE_P(Modes, BegunJobPlate,
                         ::testing::ValuesIn(EveryMode({
                             // Job 1 alone: nothing is left for an intermediate plate.
                             InterruptedCase{2, "Standard", 8, 2, 1, Height::Unset, 1, false,
                                             KX_IntermediateOutcome::AllLeftOut},
                             InterruptedCase{4, "Standard", 8, 2, 1, Height::Unset, 1, false,
                                             KX_IntermediateOutcome::AllLeftOut},
                             // In the second layer the first has begun every job.
                             InterruptedCase{2, "Layer", 8, 3, 3, Height::AutoFocus, 2, true,
                                             KX_IntermediateOutcome::AllLeftOut},
                             InterruptedCase{4, "Layer", 8, 3, 3, Height::AutoFocus, 2, true,
                                             KX_IntermediateOutcome::AllLeftOut},
                         })),
                         [](const auto& info) {
                             const InterruptedCase& c = info.param;
                             return std::string(c.mode) + (c.withJob3 ? "" : "Alone") + "Pass" +
                                    std::to_string(c.pass) + "Type" + std::to_string(c.type);
                         });

} // namespace
