// Immediate commands through the real controller to the simulated engraver while the engraver
// holds the host (its buffer is full), and more of them than one frame carries: a stop or the
// pause key reaches the holding engraver with the next frame written, no frame carries the
// status requests twice, and no command is cut or lost.
#include "ControllerRun.h"
#include "laser/KX_LaserOpcodes.h"
#include "link/Comm.h"
#include "platform/MessageBox.h"
#include "tests/sim/SimBurnDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using kxsim::SimFrameRead;
using kxtest::ControllerRun;
using Bytes = std::vector<unsigned char>;

// Pixels each way that hold the job below with a margin.
constexpr int kPictureWidth = 3040;
constexpr int kPictureHeight = 70;
constexpr double kFastClock = 50;
// Protocol type 2 stops with a header flag.
constexpr uint8_t kStopFlag = 0x80;

// How often a command with that opcode is in the part.
int CountOf(const Bytes& part, uint8_t opcode) {
    const std::vector<Bytes> commands = kxsim::SimImmediateCommands(part);
    return int(std::count_if(commands.begin(), commands.end(),
                             [opcode](const Bytes& c) { return c[0] == opcode; }));
}

// Whether the part carries these commands one after the other.
bool Carries(const Bytes& part, const Bytes& sequence) {
    const std::vector<Bytes> commands = kxsim::SimImmediateCommands(part);
    const std::vector<Bytes> wanted = kxsim::SimImmediateCommands(sequence);
    return std::search(commands.begin(), commands.end(), wanted.begin(), wanted.end()) !=
           commands.end();
}

class HoldingEngraver {
public:
    explicit HoldingEngraver(int type) : m_type(type) {}

    ControllerRun& Run() { return m_run; }
    KX_Trans& Trans() { return *m_run.Trans(); }
    bool Sending() { return Trans().GetState() == KX_TransState::Sending; }
    std::vector<SimFrameRead> Frames() {
        return m_run.Sim([](kxsim::SimEngraver& e) { return e.framesRead(); });
    }
    uint8_t RunState() {
        return m_run.Sim([](kxsim::SimEngraver& e) { return e.runState(); });
    }

    // Lines of many runs on the plate, and the plate as the engraver burns it when sent in one
    // go.
    void Prepare() {
        m_run.AddJob(1, 3000, 40, 2, 4);
        ASSERT_TRUE(m_run.BurnReference(m_type, m_reference));
        ASSERT_NO_FATAL_FAILURE(m_run.Connect(m_type));
    }
    // Starts the plate; once the engraver has taken some of it, it holds the host. Then the
    // clock stands, so that nothing more is written, until every frame written has reached the
    // engraver and every answer the controller.
    void StartAndHold() {
        ASSERT_NO_FATAL_FAILURE(Prepare());
        Trans().BeginSendPlate(&m_run.Doc());
        ASSERT_TRUE(m_run.TickWhile([&] {
            return Sending() &&
                   m_run.Sim([](kxsim::SimEngraver& e) { return e.deliveredCount(); }) == 0;
        }));
        ASSERT_TRUE(Sending()) << "the plate went out before the engraver could hold";
        m_run.Sim([](kxsim::SimEngraver& e) { e.faults().hold = true; });
        ASSERT_TRUE(m_run.TickWhile([&] {
            return m_run.Sim([](kxsim::SimEngraver& e) {
                return e.framesRead().empty() || !e.framesRead().back().held;
            });
        }));
        m_run.Clock().SetSpeed(0);
        ASSERT_TRUE(
            m_run.TickWhile([&] { return !m_run.EngraverCaughtUp() || Comm_PollReceive() > 0; },
                            std::chrono::seconds(20)));
    }
    // The clock runs again, fast.
    void Go() { m_run.Clock().SetSpeed(kFastClock); }
    // Gives a command while the clock stands, then lets the clock run until the engraver is in
    // run state `state`. The frames the engraver read before the command, and the first after.
    void GiveDuringTheHold(const std::function<void()>& give, uint8_t state,
                           std::vector<SimFrameRead>& earlier, SimFrameRead& next) {
        earlier = Frames();
        give();
        Go();
        ASSERT_TRUE(m_run.TickWhile([&] { return RunState() != state; }, std::chrono::seconds(20)))
            << "the command never reached the holding engraver";
        const std::vector<SimFrameRead> frames = Frames();
        ASSERT_GT(frames.size(), earlier.size());
        next = frames[earlier.size()];
    }
    void Release() {
        m_run.Sim([](kxsim::SimEngraver& e) { e.faults().hold = false; });
    }
    // Ticks until the plate is burnt and nothing is left to go again; then the burnt picture
    // equals the plate's.
    void FinishAndCompare() {
        ASSERT_TRUE(m_run.TickWhile([&] { return Sending(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(m_run.TickWhile(
            [&] { return m_run.Sim([](kxsim::SimEngraver& e) { return e.busy(); }); },
            std::chrono::seconds(60)))
            << "the engraver never finished the plate";
        ASSERT_TRUE(m_run.Settle());
        kxsim::SimBurnDecoder burnt(m_type);
        ASSERT_TRUE(m_run.BurnDelivered(burnt));
        m_tablesGiven =
            burnt.Count(kx_op4::PowerLevelTable) - m_reference.Count(kx_op4::PowerLevelTable);
        EXPECT_EQ(burnt.RasterLines(), m_reference.RasterLines());
        const double steps = m_run.PixelSteps();
        EXPECT_TRUE(burnt.Picture(steps, kPictureWidth, kPictureHeight) ==
                    m_reference.Picture(steps, kPictureWidth, kPictureHeight))
            << "the burnt picture differs from the plate's";
        EXPECT_TRUE(m_run.Host().errors.empty());
    }
    // Laser tables that took effect beyond those of the plate (protocol type 4), once finished.
    int TablesGiven() const { return m_tablesGiven; }
    // Every frame's immediate part holds whole commands and at most one of each status request.
    void ExpectOneSetOfStatusRequestsPerFrame() {
        for (const SimFrameRead& frame : Frames()) {
            bool whole = true;
            kxsim::SimImmediateCommands(frame.immediate, &whole);
            EXPECT_TRUE(whole) << "frame " << frame.id << " carries a command cut short";
            EXPECT_LE(CountOf(frame.immediate, kx_op4::RequestStatusA), 1) << "frame " << frame.id;
            EXPECT_LE(CountOf(frame.immediate, kx_op4::RequestStatusB), 1) << "frame " << frame.id;
        }
    }

private:
    int m_type;
    ControllerRun m_run;
    kxsim::SimBurnDecoder m_reference{m_type};
    int m_tablesGiven = 0;
};

class CommandsDuringAHold : public ::testing::TestWithParam<int> {};

TEST_P(CommandsDuringAHold, AStopReachesTheHoldingEngraverWithTheNextFrameWritten) {
    const bool type4 = GetParam() == 4;
    HoldingEngraver run(GetParam());
    ASSERT_NO_FATAL_FAILURE(run.StartAndHold());
    std::vector<SimFrameRead> earlier;
    SimFrameRead next;
    ASSERT_NO_FATAL_FAILURE(run.GiveDuringTheHold([&] { run.Trans().Stop(); }, 0, earlier, next));
    EXPECT_TRUE(next.held);
    if (type4) {
        EXPECT_TRUE(Carries(next.immediate, {kx_op4::Stop, kx_op4::ImmediateCommit}));
        // A frame the engraver had read before: a held frame written again.
        EXPECT_TRUE(std::any_of(earlier.begin(), earlier.end(),
                                [&](const SimFrameRead& f) { return f.id == next.id; }));
    } else {
        EXPECT_EQ(next.flags & kStopFlag, kStopFlag);
    }
    // The abort finishes once the engraver no longer holds.
    run.Release();
    ASSERT_TRUE(run.Run().TickWhile([&] { return run.Trans().GetState() != KX_TransState::Idle; },
                                    std::chrono::seconds(30)));
    EXPECT_TRUE(run.Run().Host().errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Types, CommandsDuringAHold, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

TEST(Type4CommandsDuringAHold, ThePauseKeyReachesTheHoldingEngraverWithTheNextFrameWritten) {
    HoldingEngraver run(4);
    ASSERT_NO_FATAL_FAILURE(run.StartAndHold());
    std::vector<SimFrameRead> earlier;
    SimFrameRead next;
    ASSERT_NO_FATAL_FAILURE(
        run.GiveDuringTheHold([&] { run.Trans().SendPauseKey(); }, 1, earlier, next));
    EXPECT_TRUE(next.held);
    EXPECT_TRUE(Carries(next.immediate, {kx_op4::PauseKey, kx_op4::ImmediateCommit}));
    // Paused and no longer holding; the start key lets it burn the rest of the plate, and no
    // frame brings the pause key back.
    run.Release();
    run.Trans().SendStartKey();
    ASSERT_NO_FATAL_FAILURE(run.FinishAndCompare());
    EXPECT_TRUE(kxsim::SimStaysInForce(run.Frames(), {kx_op4::PauseKey}, {kx_op4::StartKey}));
}

// Commands handed over wait for a frame while the engraver holds; new pass settings given then
// wait behind them in the stream. A pause and a resume the engraver reports meanwhile (its own
// pause key) leave them: the settings still take effect.
TEST(Type4CommandsDuringAHold, CommandsWaitingForAFrameOutlastAPauseTheEngraverReports) {
    HoldingEngraver run(4);
    ASSERT_NO_FATAL_FAILURE(run.StartAndHold());
    run.Trans().SwitchOnNow(KX_TransStream::OutputExhaust);
    run.Run().Tick(); // handed over; no frame goes while the clock stands
    run.Trans().SendNextIterationSettings();
    run.Run().Tick();
    run.Trans().Pause();
    run.Run().Tick();
    run.Trans().Resume();
    run.Go();
    run.Release();
    ASSERT_NO_FATAL_FAILURE(run.FinishAndCompare());
    EXPECT_GE(run.TablesGiven(), 1);
}

// The controller polls on every tick; while the engraver holds, each poll's status requests
// take the place of the last one's, and the frames after the hold carry one set.
TEST(Type4CommandsDuringAHold, NoFrameCarriesTheStatusRequestsTwiceAfterFortyTicks) {
    HoldingEngraver run(4);
    ASSERT_NO_FATAL_FAILURE(run.StartAndHold());
    for (int tick = 0; tick < 40; ++tick)
        run.Run().Tick();
    run.Go();
    run.Release();
    ASSERT_NO_FATAL_FAILURE(run.FinishAndCompare());
    run.ExpectOneSetOfStatusRequestsPerFrame();
}

// A whole plate on an engraver that burns slower than the line delivers: it holds the host
// again and again.
class PlateRunWithHolds : public ::testing::TestWithParam<int> {};

TEST_P(PlateRunWithHolds, BurnsThePlateWithOneSetOfStatusRequestsPerFrame) {
    HoldingEngraver run(GetParam());
    ASSERT_NO_FATAL_FAILURE(run.Prepare());
    run.Run().Sim([](kxsim::SimEngraver& e) {
        e.config().highWater = 3000;
        e.config().drainBytesPerSecond = 40000;
    });
    run.Trans().BeginSendPlate(&run.Run().Doc());
    ASSERT_NO_FATAL_FAILURE(run.FinishAndCompare());
    const std::vector<SimFrameRead> frames = run.Frames();
    const auto held =
        std::count_if(frames.begin(), frames.end(), [](const SimFrameRead& f) { return f.held; });
    EXPECT_GT(held, 3) << "the engraver hardly held";
    if (GetParam() == 4)
        run.ExpectOneSetOfStatusRequestsPerFrame();
}

INSTANTIATE_TEST_SUITE_P(Types, PlateRunWithHolds, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

// Exhaust switches of 2 bytes, more than one frame's 255 immediate bytes: switched on again and
// again, and off last. They arrive whole, in later frames, and the switch-off stays in force: no
// frame brings a switch-on back after it.
class ExhaustSwitches {
public:
    static constexpr uint8_t kExhaustCode = 3;

    explicit ExhaustSwitches(HoldingEngraver& run) : m_run(run) {}
    // Switches on count - 1 times, then off.
    void Give(int count) {
        for (int i = 1; i < count; ++i)
            m_run.Trans().SwitchOnNow(KX_TransStream::OutputExhaust);
        m_run.Trans().SwitchOffNow(KX_TransStream::OutputExhaust);
    }
    // Switch-ons the engraver read.
    int On() {
        int done = 0;
        for (const SimFrameRead& frame : m_run.Frames())
            for (const Bytes& command : kxsim::SimImmediateCommands(frame.immediate))
                done += command == kOn;
        return done;
    }
    bool OffArrived() {
        const std::vector<SimFrameRead> frames = m_run.Frames();
        return std::any_of(frames.begin(), frames.end(),
                           [](const SimFrameRead& f) { return Carries(f.immediate, kOff); });
    }
    // The job bytes that had arrived when the switch-off first did; none when it never did.
    std::optional<size_t> OffArrivedBehind() {
        const auto blocks =
            m_run.Run().Sim([](kxsim::SimEngraver& e) { return e.immediateBlocks(); });
        for (const kxsim::SimImmediateBlock& block : blocks)
            if (Carries(block.bytes, kOff))
                return block.at;
        return std::nullopt;
    }
    // Every switch of `Give(count)` arrived behind `before` switch-ons, and none came back after
    // the last.
    void ExpectArrived(int count, int before) {
        EXPECT_GE(On(), before + count - 1);
        EXPECT_TRUE(kxsim::SimStaysInForce(m_run.Frames(), kOn, kOff))
            << "the last switch never arrived, or a switch-on came back after it";
        EXPECT_FALSE(m_run.Run().Sim([](kxsim::SimEngraver& e) { return e.ExhaustOn(); }));
        m_run.ExpectOneSetOfStatusRequestsPerFrame();
    }

private:
    static inline const Bytes kOn = {kx_op4::SwitchOn, kExhaustCode};
    static inline const Bytes kOff = {kx_op4::SwitchOff, kExhaustCode};
    HoldingEngraver& m_run;
};

// 130 switches given to the idle controller, 300 during a run (more than a stream's frame
// carries beside its own status requests).
class ImmediateCommandsBeyondAFrame : public ::testing::TestWithParam<bool> {};

TEST_P(ImmediateCommandsBeyondAFrame, ArriveWholeAndTheLastStaysInForce) {
    const bool duringARun = GetParam();
    const int switches = duringARun ? 300 : 130;
    HoldingEngraver run(4);
    ASSERT_NO_FATAL_FAILURE(run.Prepare());
    ExhaustSwitches exhaust(run);
    int before = 0;
    if (duringARun) {
        run.Trans().BeginSendPlate(&run.Run().Doc());
        ASSERT_TRUE(run.Run().TickWhile([&] { return run.Sending() && exhaust.On() == 0; }));
        ASSERT_TRUE(run.Sending());
        before = exhaust.On(); // the plate's own exhaust switch
    }
    exhaust.Give(switches);
    if (duringARun) {
        ASSERT_NO_FATAL_FAILURE(run.FinishAndCompare());
    } else {
        ASSERT_TRUE(
            run.Run().TickWhile([&] { return !exhaust.OffArrived(); }, std::chrono::seconds(20)));
        ASSERT_TRUE(run.Run().Settle());
    }
    exhaust.ExpectArrived(switches, before);
}

INSTANTIATE_TEST_SUITE_P(Controller, ImmediateCommandsBeyondAFrame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "DuringARun" : "Idle";
                         });

// 130 switches given to the idle controller, one tick (it hands over what one frame carries),
// then a head move or a move to the focus prepares the streams: the switches still waiting go
// ahead of the move.
class ImmediateCommandsBeforeAMove : public ::testing::TestWithParam<bool> {};

TEST_P(ImmediateCommandsBeforeAMove, ArriveAheadOfIt) {
    const bool toTheFocus = GetParam();
    const int switches = 130;
    HoldingEngraver run(4);
    ASSERT_NO_FATAL_FAILURE(run.Prepare());
    ExhaustSwitches exhaust(run);
    exhaust.Give(switches);
    run.Run().Tick();
    const size_t beforeTheMove =
        run.Run().Sim([](kxsim::SimEngraver& e) { return e.delivered().size(); });
    const auto moves = [&] {
        return run.Run().Sim([](kxsim::SimEngraver& e) { return e.burner().HeadZ(); });
    };
    const uint32_t z = moves();
    auto old = platform::SetMessageBoxHandler(
        [](const std::string&, const std::string&, unsigned) { return int(platform::IDYES); });
    if (toTheFocus)
        run.Trans().MoveToFocus(3000);
    else
        run.Trans().MoveHead(KX_COORD(2540, 2540), 0);
    platform::SetMessageBoxHandler(old);
    ASSERT_TRUE(run.Run().Settle());
    if (toTheFocus) {
        EXPECT_NE(moves(), z) << "the table did not move";
    } else {
        EXPECT_NE(run.Run().Sim([](kxsim::SimEngraver& e) { return e.burner().HeadX(); }), 0u)
            << "the head did not move";
    }
    exhaust.ExpectArrived(switches, 0);
    const std::optional<size_t> off = exhaust.OffArrivedBehind();
    ASSERT_TRUE(off.has_value());
    EXPECT_LE(*off, beforeTheMove) << "the move's commands arrived before the last switch";
    EXPECT_TRUE(run.Run().Host().boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Controller, ImmediateCommandsBeforeAMove, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ToTheFocus" : "HeadMove";
                         });

} // namespace
