// The engraver's keys during a plate run, as the operator presses them at the engraver control
// bar: the status timer, the real controller and raster output, the simulated engraver of
// either protocol type on a pseudo-terminal. The pause key holds the engraver and the plate;
// an intermediate plate asked for during the pause goes first once the start key lets the
// engraver go on; what burns is what the plate burns sent in one go.
#include "ControllerRun.h"
#include "StatusFixture.h"

#include "jobs/KX_Job.h"
#include "laser/KX_RasterOutput.h"
#include "link/TP_Transport.h"
#include "shellcore/KX_EngraverFlags.h"
#include "shellcore/KX_TransPort.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

using statustest::FakeFrame;
using statustest::FakeFrameHost;

constexpr int kPictureSize = 200;
// Job 1 spans these plate rows (micrometres), a dozen bands; the pause key is pressed near its
// top, and the plate stops well before job 3.
constexpr int32_t kJob1Top = 6 * 254;
constexpr int32_t kInsideJob1 = kJob1Top + 300;
constexpr int32_t kJob3Row = 32;
// Protocol type 2: the key flag of a frame header, and the engraver's acknowledgement of it.
constexpr uint8_t kKeyFlag = TP_FLAG_KEY;
constexpr uint16_t kKeyAcknowledged = 1u << KX_EngraverFlags::kBitKeyAck;
// The engraver's status word: paused.
constexpr uint16_t kPaused = 1u << KX_EngraverFlags::kBitPaused;

class PausedRun : public ::testing::TestWithParam<int> {
protected:
    PausedRun() {
        KX_Settings& s = m_run.Settings();
        s.SetIgnoreAbsWarn(1);
        s.SetAutoFocus(false);
        // Jobs 1 and 2 share rows; job 3, the intermediate plate, has rows of its own below.
        m_run.AddJob(1, 30, 120, 4, 6);
        m_run.AddJob(2, 24, 14, 12, 4);
        m_run.AddJob(3, 16, 30, 20, kJob3Row);
    }

    int Type() const { return GetParam(); }
    KX_TransState State() { return m_run.Trans()->GetState(); }
    // One tick of timer 42 as the main frame runs it, then a moment for the engraver's thread.
    void Tick() {
        m_status->Tick();
        m_status->UpdateStop();
        usleep(200);
    }
    // Ticks while `going` holds; false when it still held after a minute of real time.
    bool TickWhile(const std::function<bool()>& going) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (going()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Tick();
        }
        return true;
    }
    uint64_t LinesBurnt() {
        return m_run.Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); });
    }
    bool EngraverPaused() {
        return m_run.Sim([](kxsim::SimEngraver& e) { return (e.statusWord() & kPaused) != 0; });
    }

    kxtest::ControllerRun m_run;
    FakeFrame m_frame;
    FakeFrameHost m_frameHost;
    KX_FrameCommands m_commands{m_frameHost};
    std::unique_ptr<KX_TransPort> m_port;
    std::unique_ptr<KX_EngraverStatus> m_status;
};

TEST_P(PausedRun, ThePauseKeyHoldsThePlateAndAnIntermediatePlateGoesFirstWhenItGoesOn) {
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    kxsim::SimBurnDecoder reference(Type());
    ASSERT_TRUE(m_run.BurnReference(Type(), reference));
    KX_Trans& trans = *m_run.Trans();
    m_port = std::make_unique<KX_TransPort>(trans);
    m_status = std::make_unique<KX_EngraverStatus>(*m_port, m_frame, m_commands, m_run.Settings());
    ASSERT_TRUE(TickWhile([&] { return m_status->GetLastShown().lidClosed != 1; }));

    m_status->StartPlate(&m_run.Doc(), 0);
    ASSERT_EQ(State(), KX_TransState::Sending);
    KX_OutputEngine* plate = trans.GetRasterOutput();
    auto* engine = dynamic_cast<KX_RasterOutput*>(plate);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(TickWhile([&] { return engine->GetLinePosition() < kInsideJob1; }));
    ASSERT_EQ(State(), KX_TransState::Sending);

    // The pause key: the engraver pauses, the controller follows its report.
    m_status->OnPauseStartButton();
    ASSERT_TRUE(TickWhile([&] { return State() != KX_TransState::Paused; }))
        << "the engraver never reported the pause";
    EXPECT_TRUE(m_status->IsPaused());
    // Paused, the engraver burns nothing and the controller sends no more of the plate. The
    // press is over once a frame has carried the key flag down again and the engraver's status
    // no longer acknowledges it (type 2): a press before would find the flag still up.
    const uint64_t lines = LinesBurnt();
    const double position = engine->GetLinePosition();
    for (int i = 0; i < 40; ++i)
        Tick();
    ASSERT_TRUE(TickWhile([&] {
        return (TP_GetStatus() & kKeyAcknowledged) != 0 || m_run.Sim([](kxsim::SimEngraver& e) {
            return (e.lastHeaderFlags() & kKeyFlag) != 0;
        });
    }));
    EXPECT_TRUE(EngraverPaused());
    EXPECT_EQ(LinesBurnt(), lines);
    EXPECT_EQ(engine->GetLinePosition(), position);
    EXPECT_EQ(State(), KX_TransState::Paused);

    // The operator asks for job 3, not begun, as an intermediate plate, then presses the start
    // key.
    for (int i = 0; i < m_run.Doc().GetJobs().GetSize(); ++i) {
        KX_Job* job = m_run.Doc().GetJobs().GetAt(i);
        job->SetSelected(job->GetPosition().y == kJob3Row * 254);
        if (job->IsSelected())
            ASSERT_FALSE(job->IsProcessed()) << "the plate had reached job 3 before the pause";
    }
    m_status->PreparePlate(m_run.Doc());
    m_status->OnPauseStartButton();
    // Where the plate stood when the intermediate plate took over.
    std::optional<double> interruptedAt;
    ASSERT_TRUE(TickWhile([&] {
        if (!interruptedAt && trans.GetRasterOutput() != plate)
            interruptedAt = engine->GetLinePosition();
        return State() != KX_TransState::Idle ||
               m_run.Sim([](kxsim::SimEngraver& e) { return e.busy() || e.owesOutput(); });
    })) << "the plate never ended";
    ASSERT_TRUE(interruptedAt) << "the intermediate plate did not run";
    EXPECT_EQ(*interruptedAt, position) << "the plate went on before the intermediate plate";
    EXPECT_FALSE(EngraverPaused());
    EXPECT_EQ(trans.GetRasterOutput(), plate);

    // Every line burnt once, as the plate sent in one go.
    kxsim::SimBurnDecoder burnt(Type());
    ASSERT_TRUE(m_run.BurnDelivered(burnt));
    EXPECT_EQ(burnt.RasterLines(), reference.RasterLines());
    const double steps = m_run.PixelSteps();
    const QImage picture = burnt.Picture(steps, kPictureSize, kPictureSize);
    EXPECT_EQ(burnt.Overlaps(), 0);
    EXPECT_TRUE(picture == reference.Picture(steps, kPictureSize, kPictureSize));
    EXPECT_EQ(LinesBurnt(), uint64_t(reference.RasterLines()));
    EXPECT_TRUE(m_run.Host().errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Types, PausedRun, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

} // namespace
