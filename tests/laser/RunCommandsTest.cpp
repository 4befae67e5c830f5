// Commands the operator gives while a plate is being sent, through the real controller to the
// simulated engraver: new pass settings (a laser table of another power) and the pause and start
// keys take effect in the order given, also when the frame that carries them is lost on the line
// or only its acknowledgement is, and the plate burns every one of its lines all the same, at
// the new power from the change on.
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

// The powers the laser burnt at, in order, each once for a run of burns.
std::vector<uint16_t> PowerRuns(const std::vector<kxsim::SimBurn>& burns) {
    std::vector<uint16_t> runs;
    for (const kxsim::SimBurn& burn : burns)
        if (runs.empty() || runs.back() != burn.power)
            runs.push_back(burn.power);
    return runs;
}

// Whether the runs take the powers one after the other as `given`, never going back to an
// earlier one, and end at the last.
bool InTheOrderGiven(const std::vector<uint16_t>& runs, const std::vector<uint16_t>& given) {
    auto at = given.begin();
    for (uint16_t power : runs) {
        at = std::find(at, given.end(), power);
        if (at == given.end())
            return false;
    }
    return !runs.empty() && runs.back() == given.back();
}

// The protocol-type-4 laser table of a Standard pass: laser off, and on at `power`.
Bytes Table4(uint16_t power) {
    return {kx_op4::PowerLevelTable, 2, 0, 0, uint8_t(power >> 8), uint8_t(power)};
}

// A plate of one job of w x h pixels, with the power its burns get with the engraving process at
// each percentage.
class PowerChanges {
public:
    PowerChanges(ControllerRun& run, int32_t w, int32_t h) : m_run(run) {
        m_run.AddJob(1, w, h, 2, 4);
    }
    // The plate sent in one go with the process at `percent`: what it burns and at which power.
    uint16_t Burn(int type, float percent, kxsim::SimBurnDecoder& burnt) {
        const float before = Process().GetPower();
        Process().SetPower(percent);
        EXPECT_TRUE(m_run.BurnReference(type, burnt));
        Process().SetPower(before);
        return burnt.Burns().empty() ? 0 : burnt.Burns().front().power;
    }
    // The operator's new power for the pass being sent.
    void Change(float percent) {
        Process().SetPower(percent);
        m_run.Trans()->SendNextIterationSettings();
    }

private:
    ZD_Process& Process() { return *m_run.Doc().GetPlatte().GetMaterial().GetProcess(1); }
    ControllerRun& m_run;
};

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

TEST_P(CommandsDuringARun, ALaserTableAndThePauseAndStartKeysTakeEffectInOrder) {
    const bool type4 = Type() == 4;
    // Lines of many runs: each stream takes several frames, so that commands given during the
    // run meet blocks in flight and full windows.
    PowerChanges plate(m_run, 3000, 40);
    kxsim::SimBurnDecoder reference(Type()), changed(Type());
    const uint16_t before = plate.Burn(Type(), 100, reference);
    const uint16_t after = plate.Burn(Type(), 40, changed);
    ASSERT_NE(before, after);
    const uint8_t table =
        type4 ? uint8_t(kx_op4::PowerLevelTable) : uint8_t(kx_op2::PowerLevelTable);
    ASSERT_GT(reference.Count(table), 0);
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(Type()));
    KX_Trans& trans = *m_run.Trans();

    trans.BeginSendPlate(&m_run.Doc());
    ASSERT_TRUE(m_run.TickWhile([&] { return Sending() && Delivered() == 0; }));
    ASSERT_TRUE(Sending()) << "the plate went out before the commands could be given";
    ArmFault();
    // The operator changes the pass's power and presses the pause key a few ticks later, or
    // before the next tick has handed the settings over.
    plate.Change(40);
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
    EXPECT_GT(burnt.Count(table), reference.Count(table));
    // New settings change how the lines burn from then on, never which lines burn.
    EXPECT_EQ(burnt.RasterLines(), reference.RasterLines());
    const double steps = m_run.PixelSteps();
    EXPECT_TRUE(burnt.Picture(steps, kPictureWidth, kPictureHeight) ==
                reference.Picture(steps, kPictureWidth, kPictureHeight))
        << "the burnt picture differs from the plate's";
    EXPECT_TRUE(InTheOrderGiven(PowerRuns(burnt.Burns()), {before, after}));
    if (type4) {
        EXPECT_GE(burnt.Count(kx_op4::PauseKey), 1);
        EXPECT_GE(burnt.Count(kx_op4::StartKey), 1);
        const auto frames = m_run.Sim([](kxsim::SimEngraver& e) { return e.framesRead(); });
        EXPECT_TRUE(kxsim::SimStaysInForce(frames, {kx_op4::PauseKey}, {kx_op4::StartKey}));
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

// The frame that brought table A (a new power for the pass being sent) is lost, or only its
// acknowledgement is; table B (another power) follows at once and goes out while time stands;
// then whatever was not answered goes again. The engraver reads the immediate part of every
// frame it receives, repeats too: none may bring table A back, or the rest of the pass would
// burn at its power.
class NewerPassSettings : public ::testing::TestWithParam<Fault> {
protected:
    ControllerRun m_run;
};

TEST_P(NewerPassSettings, StayInForceWhenAFrameOfTheOlderOnesGoesAgain) {
    // Short lines, many of them: a stream takes a frame, so that table B follows table A within
    // the frames the engraver takes while the one before them waits for its answer.
    PowerChanges plate(m_run, 200, 300);
    kxsim::SimBurnDecoder reference(4), withA(4), withB(4);
    const uint16_t power = plate.Burn(4, 100, reference);
    const uint16_t powerA = plate.Burn(4, 60, withA);
    const uint16_t powerB = plate.Burn(4, 30, withB);
    const Bytes tableA = Table4(powerA), tableB = Table4(powerB);
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(4));
    KX_Trans& trans = *m_run.Trans();
    auto sending = [&] { return trans.GetState() == KX_TransState::Sending; };
    auto frames = [&] { return m_run.Sim([](kxsim::SimEngraver& e) { return e.framesRead(); }); };
    auto brought = [&](const Bytes& table) {
        const auto read = frames();
        return std::any_of(read.begin(), read.end(), [&](const kxsim::SimFrameRead& f) {
            return Contains(f.immediate, table);
        });
    };

    trans.BeginSendPlate(&m_run.Doc());
    ASSERT_TRUE(m_run.TickWhile([&] {
        return sending() &&
               m_run.Sim([](kxsim::SimEngraver& e) { return e.deliveredCount(); }) == 0;
    }));
    m_run.Sim([&](kxsim::SimEngraver& e) {
        e.faults().which = [tableA](const Bytes& immediate, const Bytes&) {
            return Contains(immediate, tableA);
        };
        if (GetParam() == Fault::FrameLost)
            e.faults().loseFrames = 1;
        else
            e.faults().dropAck = 1;
    });
    plate.Change(60);
    m_run.Tick(); // table A is handed over and goes out
    m_run.Clock().SetSpeed(0);
    plate.Change(30);
    ASSERT_TRUE(m_run.TickWhile([&] { return sending() && !brought(tableB); }));
    ASSERT_TRUE(sending()) << "the plate went out before the tables could follow each other";
    EXPECT_EQ(m_run.Sim([](kxsim::SimEngraver& e) { return e.injectedFaults(); }), 1u);
    m_run.Clock().SetSpeed(50);
    ASSERT_TRUE(m_run.TickWhile([&] { return sending(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(
        m_run.TickWhile([&] { return m_run.Sim([](kxsim::SimEngraver& e) { return e.busy(); }); },
                        std::chrono::seconds(60)))
        << "the engraver never finished the plate";
    ASSERT_TRUE(m_run.Settle());

    kxsim::SimBurnDecoder burnt(4);
    ASSERT_TRUE(m_run.BurnDelivered(burnt));
    EXPECT_EQ(burnt.RasterLines(), reference.RasterLines());
    const double steps = m_run.PixelSteps();
    EXPECT_TRUE(burnt.Picture(steps, kPictureWidth, kPictureHeight) ==
                reference.Picture(steps, kPictureWidth, kPictureHeight))
        << "the burnt picture differs from the plate's";
    EXPECT_TRUE(InTheOrderGiven(PowerRuns(burnt.Burns()), {power, powerA, powerB}))
        << "the laser went back to an earlier power";
    EXPECT_TRUE(kxsim::SimStaysInForce(frames(), tableA, tableB));
    EXPECT_TRUE(m_run.Host().errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, NewerPassSettings,
                         ::testing::Values(Fault::FrameLost, Fault::AckLost),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return info.param == Fault::FrameLost ? "FrameLost" : "AckLost";
                         });

} // namespace
