// Hostile answers of the engraver through the whole manager: the real frame, status timer,
// controller and plate view against the simulated engraver on its pseudo-terminal, protocol type
// 2 or 4. Each row is an answer the engraver gives again and again and what the manager makes of
// it. On every row the window answers within a second throughout, the sanitizers stay silent, no
// box comes up while the answers last, the plate and the settings stay as they were, the
// engraver's silence afterwards is told as a dead line, and connecting again works.
#include "ManagerOnEngraver.h"
#include "RandomBytes.h"
#include "TestClock.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobsui/CPlatteView.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_EngraverFlags.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the answers claim, set on the engraver while it runs.
using Claim = std::function<void(kxsim::SimEngraver&)>;

// What the manager makes of the answers beyond the invariants.
enum class Outcome {
    HeadKept,   // the head reported lies off the working area: the view keeps the one it shows
    KeyIgnored, // the start key while the engraver holds: nothing goes to the engraver for it
};

struct HostileAnswer {
    const char* name;
    int type;
    Claim claim;
    Outcome outcome;
};

constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint16_t kHold = 1u << KX_EngraverFlags::kBitHold;
constexpr uint16_t kStartKey = 1u << KX_EngraverFlags::kBitStartKey;
constexpr uint16_t kExhaustReady = 1u << KX_EngraverFlags::kBitExhaustReady;
constexpr uint16_t kLidClosed = 1u << KX_EngraverFlags::kBitLidClosed;

// Tagged records of protocol type 4 that junk may make look like: status, information, head X
// and Y, head Z, start key.
constexpr unsigned char kTags4[] = {0x11, 0x21, 0x2D, 0x2F, 0x43};

// Junk for the immediate part of a protocol-type-4 answer: random bytes where every other one is
// a tag the manager reads, so that records of random values come among bytes it skips.
std::vector<unsigned char> Junk4(size_t n, unsigned seed) {
    std::vector<unsigned char> junk = kxtest::RandomBytes(n, seed);
    for (size_t i = 0; i < junk.size(); i += 2)
        junk[i] = kTags4[junk[i] % sizeof kTags4];
    return junk;
}

const HostileAnswer kAnswers[] = {
    {"Type2HeadAllOnes", 2, [](kxsim::SimEngraver& e) { e.SetHead(kAllOnes, kAllOnes, 0); },
     Outcome::HeadKept},
    {"Type4HeadAllOnes", 4, [](kxsim::SimEngraver& e) { e.SetHead(kAllOnes, kAllOnes, kAllOnes); },
     Outcome::HeadKept},
    {"Type4JunkRecords", 4,
     [](kxsim::SimEngraver& e) { e.faults().claimedRecords = Junk4(96, 75); }, Outcome::HeadKept},
    {"Type2HoldAndStartKey", 2,
     [](kxsim::SimEngraver& e) {
         e.faults().claimedStatus = kHold | kStartKey | kExhaustReady | kLidClosed;
     },
     Outcome::KeyIgnored},
    {"Type2EveryBit", 2, [](kxsim::SimEngraver& e) { e.faults().claimedStatus = 0xFFFF; },
     Outcome::KeyIgnored},
};

std::string RowName(const ::testing::TestParamInfo<HostileAnswer>& info) {
    return info.param.name;
}

void PrintTo(const HostileAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

// Head counts of the engraver on its working area, and others there.
constexpr uint32_t kHeadX = 1000, kHeadY = 2000;
constexpr uint32_t kOtherHeadX = 3000, kOtherHeadY = 1500;
// Answers the engraver gives under the claim, and the least time it gives them in: a type-2
// engraver answers once a second while the host has nothing to send.
constexpr uint64_t kHostileAnswers = 5;
constexpr int kHostileMs = 4000;
constexpr int kDeadlineMs = 60000;
// The window answers within this.
constexpr qint64 kAnswerMs = 1000;
// The engraver's silence passes this much faster than the wall clock.
constexpr double kSilenceSpeed = 50;

// A timer of the test's own: the longest gap between two of its ticks is the longest the window
// took to answer an event.
class Heartbeat {
public:
    Heartbeat() {
        m_timer.callOnTimeout([this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_timer.start(kBeatMs);
        m_since.start();
    }
    // The gap since the last tick counts too: the window may stand still now.
    qint64 Longest() const { return std::max(m_longest, m_since.elapsed()); }

private:
    static constexpr int kBeatMs = 50;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

class EngraverAnswers : public ManagerOnEngraver,
                        public ::testing::WithParamInterface<HostileAnswer> {
protected:
    kxtest::TestClock clock;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        StartEngraver(kxsim::SimConfig::OfType(GetParam().type));
        ASSERT_NO_FATAL_FAILURE(StartManager());
        ASSERT_NO_FATAL_FAILURE(Connect());
    }

    CPlatteView& View() { return frame->GetActiveGraverFrame()->GetView(); }
    KX_COORD ShownHead() {
        KX_COORD head;
        View().GetPosition(head);
        return head;
    }
    template <class F> auto Sim(F&& f) { return sim->With(std::forward<F>(f)); }
    uint64_t Answered() {
        return Sim([](kxsim::SimEngraver& e) { return e.framesReceived(); });
    }
    uint64_t Delivered() {
        return Sim([](kxsim::SimEngraver& e) { return e.deliveredCount(); });
    }
    // The engraver reports its head there, and the view shows it.
    KX_COORD HeadReportedAt(uint32_t x, uint32_t y) {
        const KX_COORD before = ShownHead();
        Sim([&](kxsim::SimEngraver& e) { e.SetHead(x, y, 0); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(ShownHead() == before); }, kDeadlineMs))
            << "the view never followed a head on the working area";
        return ShownHead();
    }
    std::string Settings() { return kxtest::ReadFile(dir.file("win/KORVEX5.INI")); }
    bool ToldDeadLine() {
        const std::string interrupted = TheLangIni().GetText("ERRORS", "E_CONNECTION_INTERRUPTED");
        const std::string broken = TheLangIni().GetText("ERRORS", "E_CONNECTION_BROKEN");
        return std::any_of(boxes.begin(), boxes.end(), [&](const std::string& box) {
            return box.find(interrupted) != std::string::npos ||
                   box.find(broken) != std::string::npos;
        });
    }
};

TEST_P(EngraverAnswers, NeitherOverflowNorFreezeTheWindow) {
    const HostileAnswer& row = GetParam();
    const KX_COORD shown = HeadReportedAt(kHeadX, kHeadY);
    CPlatteDoc& plate = *frame->GetActivePlatteDoc();
    const std::string material = plate.GetPlatte().GetMaterial().GetName().str();
    const std::string settings = Settings();
    const uint64_t delivered = Delivered();
    boxes.clear();

    Heartbeat heartbeat;
    Sim(row.claim);
    const uint64_t answered = Answered();
    QElapsedTimer hostile;
    hostile.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Answered() >= answered + kHostileAnswers && hostile.elapsed() >= kHostileMs; },
        kDeadlineMs));
    EXPECT_LT(heartbeat.Longest(), kAnswerMs) << "the window stood still";
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_TRUE(frame->IsConnected());
    EXPECT_EQ(ShownHead(), shown) << "the view took a head it cannot draw";

    // The engraver answers as itself again: a key it reported while it held has sent nothing.
    Sim([](kxsim::SimEngraver& e) {
        e.faults().claimedStatus.reset();
        e.faults().claimedRecords.clear();
    });
    if (row.outcome == Outcome::KeyIgnored) {
        const uint64_t calm = Answered();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Answered() >= calm + 2 && !sim->Owes(); }, kDeadlineMs));
        EXPECT_EQ(Delivered(), delivered) << "the start key sent the head home while held";
    }

    // The engraver falls silent: the dead line is told, and connecting again works.
    Sim([](kxsim::SimEngraver& e) { e.faults().silent = true; });
    clock.SetSpeed(kSilenceSpeed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->IsConnected(); }, kDeadlineMs));
    clock.SetSpeed(1);
    EXPECT_TRUE(ToldDeadLine()) << ::testing::PrintToString(boxes);
    EXPECT_LT(heartbeat.Longest(), kAnswerMs) << "the window stood still";
    Sim([](kxsim::SimEngraver& e) { e.faults().silent = false; });
    ASSERT_NO_FATAL_FAILURE(Connect());
    HeadReportedAt(kOtherHeadX, kOtherHeadY);

    EXPECT_EQ(frame->GetActivePlatteDoc(), &plate);
    EXPECT_EQ(plate.GetJobCount(), 0);
    EXPECT_FALSE(plate.IsModified());
    EXPECT_EQ(plate.GetPlatte().GetMaterial().GetName().str(), material);
    EXPECT_EQ(Settings(), settings);
}

INSTANTIATE_TEST_SUITE_P(Rows, EngraverAnswers, ::testing::ValuesIn(kAnswers), RowName);

} // namespace
