// The exhaust switched on at idle, through the real controller to the simulated engraver, while
// the frame of the last poll still waits for its answer: the switch rides on a frame of its own,
// without data. The first copy of that frame is lost on the line, or only its answer is; the
// controller's next poll carries the switch again, and the engraver's answer to it (a hold) shows
// that it has read the switch. Then the frame of the switch goes again: with nothing of its own
// left to carry it takes the idle poll's commands. With neither commands nor data it would be
// what the engraver sends as an acknowledgement, and the engraver would not answer it. Protocol
// type 2, whose exhaust is a header flag, meets the same faults.
#include "ControllerRun.h"
#include "laser/KX_LaserOpcodes.h"
#include "link/PktTable.h"
#include "link/TP_Transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using kxtest::ControllerRun;
using Bytes = std::vector<unsigned char>;

enum class Fault { FrameLost, AckLost };

struct Case {
    int type;
    Fault fault;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    return "Type" + std::to_string(info.param.type) +
           (info.param.fault == Fault::FrameLost ? "_FrameLost" : "_AckLost");
}

// Answers that reach the host this much later (real time): the controller's next steps happen
// before it takes them.
constexpr int kLateAnswerMs = 200;
// The clock moves on past the wait before a frame without its answer goes again early, well
// short of the time-out after which every frame would.
constexpr uint64_t kPastTheEarlyWaitMs = 4500;

bool SwitchesOn(const Bytes& immediate) {
    const std::vector<Bytes> commands = kxsim::SimImmediateCommands(immediate);
    return std::any_of(commands.begin(), commands.end(),
                       [](const Bytes& c) { return c[0] == kx_op4::SwitchOn; });
}

// Every frame written has been answered and every command read.
bool Quiet() {
    TP_Progress progress{};
    return TP_GetProgress(&progress) && !progress.immediatePending &&
           PktTable_FreeCount() == int16_t(PktTable_SlotCount());
}

// The id of a frame without data that waits for its answer; -1 when none does.
int32_t SentWithoutData() {
    for (int i = 0; i < PktTable_SlotCount(); ++i) {
        const PktSlot& slot = *PktTable_Slot(i);
        if (slot.state == PKT_SENT && slot.kind == PKT_KIND_IDLE)
            return slot.id;
    }
    return -1;
}

class ExhaustSwitchedWhileAPollWaits : public ::testing::TestWithParam<Case> {
protected:
    bool ExhaustOn() {
        return m_run.Sim([](kxsim::SimEngraver& e) { return e.ExhaustOn(); });
    }
    std::vector<kxsim::SimFrameRead> Frames() {
        return m_run.Sim([](kxsim::SimEngraver& e) { return e.framesRead(); });
    }
    // The next answer the engraver writes to a frame that `which` chooses comes late.
    void AnswerLate(std::function<bool(const Bytes&, const Bytes&)> which) {
        m_run.Sim([&](kxsim::SimEngraver& e) {
            e.faults().which = std::move(which);
            e.faults().lateAcks = 1;
            e.faults().lateAckMs = kLateAnswerMs;
        });
    }
    // One tick, then the engraver reads what went out and writes its answers.
    void TickAndWait() {
        m_run.Tick();
        ASSERT_TRUE(m_run.EngraverCaughtUp());
    }

    ControllerRun m_run;
};

TEST_P(ExhaustSwitchedWhileAPollWaits, ReachesTheEngraverAndTheLinkLives) {
    const Case& c = GetParam();
    const bool type4 = c.type == 4;
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(c.type));
    KX_Trans& trans = *m_run.Trans();
    // Time stands: nothing goes again but where the test moves the clock on.
    m_run.Clock().SetSpeed(0);
    ASSERT_TRUE(m_run.TickWhile([] { return !Quiet(); }, std::chrono::seconds(20)));
    auto fault = [&](kxsim::SimFaults& faults) {
        if (c.fault == Fault::FrameLost)
            faults.loseFrames = 1;
        else
            faults.dropAck = 1;
    };
    int32_t alone = -1;
    std::vector<kxsim::SimFrameRead> again; // the frames read once the switch was read
    if (type4) {
        // The poll goes out; its answer is late.
        AnswerLate([](const Bytes&, const Bytes&) { return true; });
        ASSERT_NO_FATAL_FAILURE(TickAndWait());
        // The switch rides on a frame of its own, which the fault hits.
        m_run.Sim([&](kxsim::SimEngraver& e) {
            e.faults().which = [](const Bytes& immediate, const Bytes& data) {
                return data.empty() && SwitchesOn(immediate);
            };
            fault(e.faults());
        });
        trans.SwitchOnNow(KX_TransStream::OutputExhaust);
        ASSERT_NO_FATAL_FAILURE(TickAndWait());
        alone = SentWithoutData();
        ASSERT_GE(alone, 0) << "the switch rode on a frame with data";
        // The next poll carries the switch; the engraver holds it, and its answer is late.
        m_run.Sim([](kxsim::SimEngraver& e) { e.faults().hold = true; });
        AnswerLate([](const Bytes& immediate, const Bytes& data) {
            return !data.empty() && SwitchesOn(immediate);
        });
        ASSERT_NO_FATAL_FAILURE(TickAndWait());
        // The answer comes in, and the frame of the switch is due to go again.
        const size_t before = Frames().size();
        m_run.Clock().Advance(kPastTheEarlyWaitMs);
        ASSERT_NO_FATAL_FAILURE(TickAndWait());
        const std::vector<kxsim::SimFrameRead> frames = Frames();
        again.assign(frames.begin() + std::ptrdiff_t(before), frames.end());
        m_run.Sim([](kxsim::SimEngraver& e) { e.faults().hold = false; });
    } else {
        m_run.Sim([&](kxsim::SimEngraver& e) { fault(e.faults()); });
        TP_SetExhaustFlag(1);
    }

    m_run.Clock().SetSpeed(50);
    ASSERT_TRUE(m_run.TickWhile(
        [&] { return trans.GetState() == KX_TransState::Idle && !(ExhaustOn() && Quiet()); },
        std::chrono::seconds(60)));
    EXPECT_EQ(trans.GetState(), KX_TransState::Idle) << "the link was lost";
    EXPECT_TRUE(m_run.Host().errors.empty());
    EXPECT_TRUE(ExhaustOn());
    EXPECT_GE(m_run.Sim([](kxsim::SimEngraver& e) { return e.injectedFaults(); }), 1u);
    if (type4) {
        EXPECT_EQ(m_run.Sim([](kxsim::SimEngraver& e) { return e.emptyFrames(); }), 0u);
        // The copy written once the switch was read carried the idle poll's commands (a copy
        // with neither part the engraver reads as an acknowledgement, and counts it above).
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].id, uint32_t(alone));
        EXPECT_EQ(again[0].immediate,
                  Bytes({kx_op4::ImmediateCommit, kx_op4::RequestStatusA, kx_op4::RequestStatusB}));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ExhaustSwitchedWhileAPollWaits,
                         ::testing::Values(Case{2, Fault::FrameLost}, Case{2, Fault::AckLost},
                                           Case{4, Fault::FrameLost}, Case{4, Fault::AckLost}),
                         Name);

} // namespace
