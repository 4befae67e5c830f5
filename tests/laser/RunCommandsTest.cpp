// Commands the operator gives while a plate is being sent, through the real controller to the
// simulated engraver: new pass settings (a laser table) and the pause and start keys each take
// effect exactly once, also when the frame that carries them is lost on the line or only its
// acknowledgement is, and the plate burns every one of its lines all the same.
#include "ControllerRun.h"
#include "laser/KX_LaserOpcodes.h"
#include "link/TP_Transport.h"
#include "tests/sim/SimBurnDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kxtest::ControllerRun;
using Bytes = std::vector<unsigned char>;

// Pixels each way that hold the job below with a margin.
constexpr int kPictureWidth = 3040;
constexpr int kPictureHeight = 70;

enum class Fault { None, FrameLost, AckLost };

struct Case {
    int type;
    Fault fault;
    bool together = false; // the pause key comes before the settings were handed over
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    static const char* const kFaults[] = {"NoFault", "FrameLost", "AckLost"};
    return "Type" + std::to_string(info.param.type) + "_" + kFaults[int(info.param.fault)] +
           (info.param.together ? "_Together" : "");
}

bool Contains(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

class CommandsDuringARun : public ::testing::TestWithParam<Case> {
protected:
    int Type() const { return GetParam().type; }
    bool Sending() { return m_run.Trans()->GetState() == KX_TransState::Sending; }
    uint64_t Delivered() {
        return m_run.Sim([](kxsim::SimEngraver& e) { return e.deliveredCount(); });
    }
    // From now on the fault hits the next frames that carry one of the operator's commands:
    // protocol type 4 its immediate commands, type 2 (whose table goes with the job data) any
    // frame of job data.
    void ArmFault() {
        const Fault fault = GetParam().fault;
        if (fault == Fault::None)
            return;
        const bool type4 = Type() == 4;
        m_run.Sim(
            [fault, type4](kxsim::SimEngraver& e) { SimFaultsFor(e.faults(), fault, type4); });
    }
    static void SimFaultsFor(kxsim::SimFaults& faults, Fault fault, bool type4) {
        faults.which = [type4](const Bytes& immediate, const Bytes& data) {
            if (!type4)
                return !data.empty();
            return Contains(immediate, {kx_op4::PowerLevelTable}) ||
                   Contains(immediate, {kx_op4::PauseKey, kx_op4::ImmediateCommit}) ||
                   Contains(immediate, {kx_op4::StartKey, kx_op4::ImmediateCommit});
        };
        faults.dataFramesOnly = false;
        if (fault == Fault::FrameLost)
            faults.loseFrames = 3;
        else
            faults.dropAck = 3;
    }

    ControllerRun m_run;
};

TEST_P(CommandsDuringARun, ALaserTableAndThePauseAndStartKeysTakeEffectOnce) {
    const bool type4 = Type() == 4;
    // Lines of many runs: each stream takes several frames, so that commands given during the
    // run meet blocks in flight and full windows.
    m_run.AddJob(1, 3000, 40, 2, 4);
    kxsim::SimBurnDecoder reference(Type());
    ASSERT_TRUE(m_run.BurnReference(Type(), reference));
    const uint8_t table =
        type4 ? uint8_t(kx_op4::PowerLevelTable) : uint8_t(kx_op2::PowerLevelTable);
    ASSERT_GT(reference.Count(table), 0);
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    KX_Trans& trans = *m_run.Trans();

    trans.BeginSendPlate(&m_run.Doc());
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending() && Delivered() == 0; }));
    ASSERT_TRUE(Sending()) << "the plate went out before the commands could be given";
    ArmFault();
    // The operator changes the pass's settings and presses the pause key a few ticks later, or
    // before the next tick has handed the settings over.
    trans.SendNextIterationSettings();
    for (int i = 0; i < (GetParam().together ? 0 : 3); ++i)
        m_run.Tick();
    if (type4)
        trans.SendPauseKey();
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending(); }, std::chrono::seconds(60)));
    if (type4) {
        ASSERT_TRUE(m_run.TickWhile(
            [&] { return m_run.Sim([](kxsim::SimEngraver& e) { return e.runState() != 1; }); },
            std::chrono::seconds(30)))
            << "the pause key never arrived";
        trans.SendStartKey();
    }
    ASSERT_TRUE(
        m_run.TickWhile([&] { return m_run.Sim([](kxsim::SimEngraver& e) { return e.busy(); }); },
                        std::chrono::seconds(60)))
        << "the engraver never finished the plate";
    ASSERT_TRUE(m_run.Settle());
    for (int i = 0; i < 20; ++i) // whatever would still go out again has time to
        m_run.Tick();
    ASSERT_TRUE(m_run.Settle());

    kxsim::SimBurnDecoder burnt(Type());
    ASSERT_TRUE(m_run.BurnDelivered(burnt));
    EXPECT_EQ(burnt.Count(table), reference.Count(table) + 1);
    // New settings change how the lines burn from then on, never which lines burn.
    EXPECT_EQ(burnt.RasterLines(), reference.RasterLines());
    const double steps = m_run.PixelSteps();
    EXPECT_TRUE(burnt.Picture(steps, kPictureWidth, kPictureHeight) ==
                reference.Picture(steps, kPictureWidth, kPictureHeight))
        << "the burnt picture differs from the plate's";
    if (type4) {
        EXPECT_EQ(burnt.Count(kx_op4::PauseKey), 1);
        EXPECT_EQ(burnt.Count(kx_op4::StartKey), 1);
        EXPECT_NE(m_run.Sim([](kxsim::SimEngraver& e) { return e.runState(); }), 1)
            << "paused again";
    }
    if (GetParam().fault != Fault::None) {
        EXPECT_GE(m_run.Sim([](kxsim::SimEngraver& e) { return e.injectedFaults(); }), 1u);
    }
    EXPECT_TRUE(m_run.Host().errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, CommandsDuringARun,
                         ::testing::Values(Case{2, Fault::None}, Case{2, Fault::FrameLost},
                                           Case{4, Fault::None}, Case{4, Fault::FrameLost},
                                           Case{4, Fault::AckLost}, Case{4, Fault::None, true},
                                           Case{4, Fault::FrameLost, true}),
                         Name);

} // namespace
