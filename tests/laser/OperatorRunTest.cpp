// Runs as the operator meets them, through the real controller to the simulated engraver:
// an intermediate plate that interrupts a running one, a stop in the middle of it, and a start
// on a plate whose jobs are all done. What the engraver burnt is decoded from what arrived.
#include "ControllerRun.h"
#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "laser/KX_LaserOpcodes.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_RasterOutputHost.h"
#include "link/TP_Transport.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using kxtest::ControllerRun;

constexpr int kPictureSize = 120;
// Job 1 spans these plate rows (micrometres); the run is interrupted inside it.
constexpr int32_t kJob1Top = 6 * 254;
constexpr int32_t kInsideJob1 = kJob1Top + 300;
constexpr int32_t kJob3Row = 14;

// The main frame's job log as the engine hands it the sent jobs.
class LogRecorder : public KX_RasterOutputHost {
public:
    LogRecorder() { Install(this); }
    ~LogRecorder() override { Install(nullptr); }
    void AddPendingLogJob(KX_Job* job) override { logged.push_back(job); }
    std::vector<KX_Job*> logged;
};

struct Burnt {
    QImage picture;
    int lines = 0;
    int overlaps = 0;
    int passSettings = 0; // how often a pass's settings were sent
};

class OperatorRun : public ::testing::TestWithParam<int> {
protected:
    int Type() const { return GetParam(); }

    // Jobs 1 and 2 share rows at the top; job 3 lies below them on rows of its own, more than
    // one band of lines, so that an intermediate plate of it takes several ticks.
    void AddJobs() {
        m_run.AddJob(1, 30, 20, 4, 6);
        m_run.AddJob(2, 24, 14, 12, 4);
        m_run.AddJob(3, 16, 30, 3, kJob3Row);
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
        return b;
    }
    Burnt Reference() {
        kxsim::SimBurnDecoder burner(Type());
        m_run.BurnReference(Type(), burner);
        return Decode(burner);
    }
    Burnt Arrived() {
        kxsim::SimBurnDecoder burner(Type());
        m_run.BurnDelivered(burner);

        return Decode(burner);
    }
    void ClearArrived() {
        m_run.Sim([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
    }
    bool Sending() { return m_run.Trans()->GetState() == KX_TransState::Sending; }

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
        EXPECT_EQ(burnt.overlaps, 0);
        EXPECT_TRUE(burnt.picture == expected.picture);
        return burnt.lines == expected.lines && burnt.overlaps == 0 &&
               burnt.picture == expected.picture;
    }

    ControllerRun m_run;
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

INSTANTIATE_TEST_SUITE_P(Types, OperatorRun, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

} // namespace
