// What an answer of the engraver can know of (TP_ReceivedStatus::statusBlock): the newest block
// the engraver had begun, its first frame taken with every frame before it, when the answered
// frame first went out; and how far its head can be (TP_ReceivedStatus::lineBlock): no further
// than the newest block on the line then. The engraver reports a stop until a new job begins, in
// every answer; an answer that knows of a job's first block was given after the engraver had begun
// the job, so a stop from before the job no longer shows in it, and a stop pressed during the job
// does. The simulated engraver takes frames in order and answers each as it arrives.
#include "LinkFixture.h"

#include "link/TP_Transport.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kJobBlocks = 3;
constexpr uint64_t kRoundMs = 10; // the host's clock moves on this much a round

struct Row {
    const char* what;
    std::function<void(kxsim::SimFaults&)> fault; // none: the line without faults
    bool stopDuringJob; // the engraver's Stop key during the job; else a stop before it
};

// An answer as the host read it: what it can know of, how far the data it can have reach, the
// last block handed over by then, and whether it reports the stop.
struct Answer {
    uint32_t knows;
    uint32_t line;
    uint32_t taken;
    bool stopped;
};

class JobOnTheLink : public kxtest::LinkTest, public ::testing::WithParamInterface<int> {
protected:
    int type() const { return GetParam(); }
    size_t Chunk() const { return type() == 4 ? 3821 : 4064; }
    // Data that begin no job: commands of one byte (the end of a group).
    Bytes Filler(size_t n) const { return Bytes(n, type() == 4 ? 0x86 : 0x0A); }
    // A block of two frames; the first block of the job begins with the status check every
    // plate begins with (type 2: followed by the begin command).
    Bytes JobBlock(bool first) const {
        Bytes block = Filler(Chunk() + 100);
        const Bytes begin =
            type() == 4 ? Bytes{0x1A, 0x4E, 0, 0, 0, 0} : Bytes{0x86, 0, 0, 0, 0, 0x01};
        if (first)
            std::copy(begin.begin(), begin.end(), block.begin());
        return block;
    }
    bool Ready() const { return Status() > 0 && (Status() & TP_ISREADY); }
    // Job bytes the engraver took so far, burnt or dropped.
    uint64_t Taken() const { return m_sim->deliveredCount() + m_sim->droppedCount(); }
    bool Stopped() const {
        const TP_ReceivedStatus& rs = *TP_GetReceivedStatus();
        return type() == 4 ? rs.statusValid && rs.runState == 0 : (rs.currentStatus & 0x0004);
    }
    // Hands the blocks over as the link takes them (behind the one being sent, as the controller
    // does), the clock moving on, until the engraver has taken all; every answer read meanwhile.
    // `jobFirst` receives the number of the job's first block.
    bool Send(const std::vector<Bytes>& blocks, size_t jobAt, uint32_t& jobFirst) {
        size_t next = 0;
        uint64_t total = Taken();
        for (const Bytes& b : blocks)
            total += b.size();
        return Run(
            [&] {
                Advance(kRoundMs);
                Read();
                if (next < blocks.size() && (Ready() || TP_TakesNextBlock())) {
                    const Bytes& b = blocks[next];
                    EXPECT_GT(TP_SendNext(b.data(), int32_t(b.size()), nullptr, 0), 0);
                    TP_Progress p{};
                    TP_GetProgress(&p);
                    if (next == jobAt)
                        jobFirst = p.block;
                    ++next;
                    Read(); // handing a block over polls the link too (type 4)
                }
                return next == blocks.size() && Ready() && Taken() >= total;
            },
            20000);
    }
    // One more poll of the host, answered: type 2 its idle frame once a second, type 4 a poll
    // block.
    bool Poll() {
        const uint16_t before = TP_GetReceivedStatus()->ackForId;
        if (type() == 4) {
            const unsigned char zero = 0;
            EXPECT_GT(TP_SendData(&zero, 1, kxtest::kPollImmediate4.data(),
                                  uint8_t(kxtest::kPollImmediate4.size())),
                      0);
            Read();
        }
        return Run([&] {
            Advance(kRoundMs);
            Read();
            return Ready() && TP_GetReceivedStatus()->ackForId != before;
        });
    }
    void Read() {
        const TP_ReceivedStatus& rs = *TP_GetReceivedStatus();
        TP_Progress p{};
        TP_GetProgress(&p);
        answers.push_back({rs.statusBlock, rs.lineBlock, p.block, Stopped()});
    }
    std::vector<Answer> answers;
};

TEST_P(JobOnTheLink, AnAnswerKnowsOnlyOfWhatTheEngraverHadTakenWhenItsFrameWent) {
    const Row rows[] = {
        {"a stop before the job, the line without faults", nullptr, false},
        {"its first frame lost", [](kxsim::SimFaults& f) { f.loseJobFrame = 1; }, false},
        {"its second frame lost", [](kxsim::SimFaults& f) { f.loseJobFrame = 2; }, false},
        {"the answer to its first frame lost", [](kxsim::SimFaults& f) { f.dropJobAnswer = 1; },
         false},
        {"the frame before it lost",
         [](kxsim::SimFaults& f) {
             f.loseFrames = 1;
             f.which = [](const Bytes&, const Bytes& data) { return data.size() > 1; };
         },
         false},
        {"its first frame answered before its data are read",
         [](kxsim::SimFaults& f) { f.answerJobStartFirst = true; }, false},
        {"the Stop key at its first frame",
         [](kxsim::SimFaults& f) {
             f.stopKey = kxsim::SimStopKey::JobFrame;
             f.stopFrame = 1;
         },
         true},
        {"the Stop key at its third frame, the answer to its first lost",
         [](kxsim::SimFaults& f) {
             f.stopKey = kxsim::SimStopKey::JobFrame;
             f.stopFrame = 3;
             f.dropJobAnswer = 1;
         },
         true},
    };
    Open(type());
    kxsim::SimConfig config;
    config.protocolType = type();
    auto& sim = StartSim(config);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        answers.clear();
        sim.faults() = kxsim::SimFaults{};
        sim.PressStopKey();
        const uint64_t injected = sim.injectedFaults();
        if (row.fault)
            row.fault(sim.faults());
        // A head move, then the job.
        std::vector<Bytes> blocks = {Filler(60), JobBlock(true)};
        for (int i = 1; i < kJobBlocks; ++i)
            blocks.push_back(JobBlock(false));
        uint32_t jobFirst = 0;
        ASSERT_TRUE(Send(blocks, 1, jobFirst));
        ASSERT_TRUE(Poll());
        ASSERT_NE(jobFirst, 0u);
        if (row.fault && !row.stopDuringJob) {
            EXPECT_GT(sim.injectedFaults(), injected) << "the fault never hit";
        }
        if (!row.stopDuringJob) {
            EXPECT_EQ(
                std::count_if(answers.begin(), answers.end(),
                              [&](const Answer& a) { return a.knows >= jobFirst && a.stopped; }),
                0)
                << "answers that know of the job report the stop from before it";
        }
        EXPECT_FALSE(answers.empty());
        EXPECT_GE(answers.back().knows, jobFirst) << "no answer knows of the job";
        // The head's place in an answer lies in data the engraver had been sent, and that can
        // be the data of a block it had not yet begun when the answered frame went out.
        for (const Answer& a : answers) {
            EXPECT_GE(a.line, a.knows);
            EXPECT_LE(a.line, a.taken);
        }
        EXPECT_TRUE(std::any_of(answers.begin(), answers.end(), [&](const Answer& a) {
            return a.knows < jobFirst && a.line >= jobFirst;
        })) << "no answer places the head in the job's first data before it knows of the job";
        EXPECT_EQ(answers.back().stopped, row.stopDuringJob);
        EXPECT_EQ(sim.stopped(), row.stopDuringJob);
    }
}

// A frame written again while its answer was late: the answer to the copy frees its slot, and
// the late answer to the first copy still knows what the frame knew when it first went out.
TEST_P(JobOnTheLink, ALateAnswerToAFrameWrittenAgainKnowsWhatItsFrameKnew) {
    Open(type());
    kxsim::SimConfig config;
    config.protocolType = type();
    auto& sim = StartSim(config);
    uint32_t begun = 0;
    ASSERT_TRUE(Send({Filler(60)}, 0, begun));
    sim.faults().lateAcks = 1;
    sim.faults().lateAckMs = 200;
    const uint64_t frames = sim.framesReceived();
    const Bytes late = Filler(60);
    ASSERT_GT(TP_SendData(late.data(), int32_t(late.size()), nullptr, 0), 0);
    ASSERT_TRUE(Run([&] { return sim.framesReceived() > frames; }));
    Advance(5001); // its answer overdue: written again, and the copy answered at once
    ASSERT_TRUE(Run([&] {
        Read();
        return Ready();
    }));
    ASSERT_TRUE(Run([&] { return !sim.owesOutput(); })); // the late answer waits for the host
    answers.clear();
    uint32_t next = 0;
    ASSERT_TRUE(Send({Filler(60)}, 0, next)); // the host reads it as the next block goes
    EXPECT_EQ(sim.duplicates(), 1u);
    ASSERT_FALSE(answers.empty());
    for (const Answer& a : answers)
        EXPECT_GE(a.knows, begun);
}

// The engraver's Stop key pressed by itself: once it has taken the whole of a job (its data
// ending with the plate's end, the head back at the origin), while it still burns it; and while
// paused, at the first frame after an answer reported the pause. Its answers report the stop
// from then on.
TEST_P(JobOnTheLink, TheEngraversStopKeyComesAtItsMoment) {
    Open(type());
    kxsim::SimConfig config;
    config.protocolType = type();
    config.drainBytesPerSecond = 1; // still burning when the Stop key comes
    auto& sim = StartSim(config);

    sim.faults().stopKey = kxsim::SimStopKey::JobTaken;
    Bytes end = JobBlock(false);
    const Bytes plateEnd = type() == 4 ? Bytes{0x9E, 0, 0, 0, 0, 0, 0, 0, 0, 0x86}
                                       : Bytes{0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A};
    end.insert(end.end(), plateEnd.begin(), plateEnd.end());
    const std::vector<Bytes> job = {JobBlock(true), JobBlock(false), end};
    uint32_t jobFirst = 0;
    ASSERT_TRUE(Send(job, 0, jobFirst));
    EXPECT_TRUE(sim.stopped());
    EXPECT_EQ(sim.droppedCount(), 0u) << "stopped before all of the job was taken";
    ASSERT_TRUE(Poll());
    EXPECT_TRUE(answers.back().stopped);

    // A new job ends the stop; the host's pause key pauses it, and the next frame after the
    // pause was reported brings the Stop key.
    sim.config().drainBytesPerSecond = 0;
    ASSERT_TRUE(Send({JobBlock(true)}, 0, jobFirst));
    ASSERT_FALSE(sim.stopped());
    sim.faults().stopKey = kxsim::SimStopKey::Paused;
    if (type() == 4) {
        const Bytes pause = {0, 0x04, 0x10}; // data byte 0, the pause key and its commit
        ASSERT_GT(TP_SendData(pause.data(), 1, pause.data() + 1, 2), 0);
    } else {
        TP_SetKeyFlag(1);
    }
    ASSERT_TRUE(Run([&] {
        Advance(kRoundMs);
        return Ready() && (sim.runState() == 1 || (sim.statusWord() & 0x2000));
    }));
    EXPECT_FALSE(sim.stopped());
    ASSERT_TRUE(Poll());
    ASSERT_TRUE(Poll());
    EXPECT_TRUE(sim.stopped());
    EXPECT_TRUE(answers.back().stopped);
}

INSTANTIATE_TEST_SUITE_P(Types, JobOnTheLink, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

} // namespace
