// The engraver's stop wherever it falls, against the faults of the line, on protocol types 2 and
// 4: the whole manager (the real status timer, controller and frame) on the simulated engraver.
// Each row of the table is one moment of the stop on one line on one type; every pair of values
// of any two of the three comes in at least one row. Each row also runs at one interval of the
// frame's timer (10, 50 or 200 ms), every interval meeting every moment, line and type; and the
// bar's Stop alone on protocol type 2, with late answers or the busy flag missing, comes with a job
// burnt whole just before and with one half burnt. Rows of one type and interval run one after
// the other on one manager and engraver (a connection takes seconds), each from its plates reset.
// The same invariants hold on every row:
// - a stop the engraver reported before the plate began never ends it: the plate burns whole
//   and each job is recorded once;
// - a stop of the run always ends it: the abort is shown and nothing more of the run is sent;
// - the job log records exactly the jobs the engraver burnt whole (as the engraver's executed
//   commands show, against each plate burnt alone), and exactly those are marked done;
// - Start afterwards burns every other job of the plate whole and none of those again, marks and
//   records agreeing.
// A row's fault of the line must hit unless the stop can come before it (it says why). The line
// lost is a moment of its own (LineLostSweep, below): judged by what the engraver's answers told.
#include "StoppedPlates.h"
#include "TestClock.h"

#include "foundation/QLLangIni.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimOpcodes.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace kx_cmd;
using namespace kxplates;

namespace {

// The running plate: "Big" with "Sign" beside it on its first rows (each 240 pixels wide); the
// intermediate plate of another window below them.
constexpr int kBigRows = 40, kSignRows = 10, kTagRows = 10;
constexpr int32_t kTop = 10000, kBigLeft = 10000, kSignLeft = 25000, kTagTop = 14000;
// The frame of job data at which the engraver's Stop key comes while the host still sends.
constexpr int kSendingFrame = 5;
// Frames of job data the engraver has had before the moments that wait for the line's faults at
// the first frames to have come.
constexpr uint64_t kFirstFrames = 4;
// Lines of the running plate the engraver burns after the intermediate plate, before the stop.
constexpr uint64_t kLinesAfterTheTag = 3;
// Job bytes a second of an engraver that burns slowly, and the bytes it takes ahead before it
// holds the host.
constexpr uint32_t kSlowDrain = 3000;
constexpr size_t kHighWater = 1500;
// Job bytes a second of an engraver of protocol type 4 that the host pauses: it takes the
// plate whole and burns it for many seconds, long past the pause.
constexpr uint32_t kPausedDrain = 500;
// Of the answers that report the engraver busy, this one in so many leaves the flag out.
constexpr int kBusyMissingEvery = 3;

enum class Moment {
    Stale,             // the engraver's Stop key while idle, before the plate
    Frame1,            // as the engraver takes the plate's first frame of job data
    Frame2,            // its second
    Frame3,            // its third
    Sending,           // a later frame, while the host still sends
    AllSent,           // all of the plate sent, the engraver burning it
    Paused,            // while the host has paused the run (type 4: all sent, still burning)
    Twice,             // at the second frame, and again while the controller ends the run
    BeforeBarsStop,    // just before the bar's Stop, while the host sends
    AfterIntermediate, // after an intermediate plate of another window burnt whole
    // The bar's Stop alone (FactorRows).
    BarsStopSignWhole, // as soon as Sign's last line has burnt, the host still sending
    BarsStopSignHalf,  // half of Sign burnt, all of the plate sent
};
enum class Line {
    OnTime,
    Lost1, // the plate's first frame of job data lost once on the line
    Lost2,
    Lost3,
    AckLost1, // the answer to the plate's first frame of job data lost
    AckLost2,
    AckLost3,
    Late,        // every answer 600 ms late
    BusyMissing, // the busy flag missing from one answer of every few
};
constexpr int kLines = 9;

const char* NameOf(Moment m) {
    static const char* const names[] = {"Stale",
                                        "Frame1",
                                        "Frame2",
                                        "Frame3",
                                        "Sending",
                                        "AllSent",
                                        "Paused",
                                        "Twice",
                                        "BeforeBarsStop",
                                        "AfterIntermediate",
                                        "BarsStopSignWhole",
                                        "BarsStopSignHalf"};
    return names[int(m)];
}
const char* NameOf(Line l) {
    static const char* const names[] = {"OnTime",   "Lost1",    "Lost2", "Lost3",      "AckLost1",
                                        "AckLost2", "AckLost3", "Late",  "BusyMissing"};
    return names[int(l)];
}

struct Row {
    Moment moment;
    Line line;
    int type;
};

// ---- Factors of their own: the frame timer's interval, and the bar's Stop on protocol type 2.

// [UserSetup] TimerIntervall of a row: every interval meets every moment and every line, and both
// protocol types (which alternate with moment and line in the table), each at least once.
constexpr std::array<int, 3> kIntervals{10, 50, 200};
int IntervalOf(const Row& r) {
    return kIntervals[size_t(int(r.moment) + int(r.line)) % kIntervals.size()];
}

// The bar's Stop, protocol type 2, the engraver's answers kLateMs late: as soon as a job beside
// the one burning has burnt whole, the host still sending and held by the engraver; or with half
// of that job burnt, all of the plate sent. On the BusyMissing line the busy flag is missing from
// one answer in two as well. The stop ends the run only on an answer the engraver gave after it
// had the stop, and the run is judged from every answer up to it; one answer without the busy
// flag never ends a run, at any interval.
constexpr bool IsBarsStopAlone(Moment m) {
    return m == Moment::BarsStopSignWhole || m == Moment::BarsStopSignHalf;
}
constexpr int kBarsStopBusyMissingEvery = 2;
// Those rows, and the engraver's Stop key once all was sent on protocol type 2 (which answers
// once a second while the host has nothing to send) after an answer without the busy flag, at
// the quick ticks its row comes to (the table has that pair on type 4, answered every tick).
std::vector<Row> FactorRows() {
    std::vector<Row> rows;
    for (const Moment m : {Moment::BarsStopSignWhole, Moment::BarsStopSignHalf})
        for (const Line l : {Line::Late, Line::BusyMissing})
            rows.push_back({m, l, 2});
    rows.push_back({Moment::AllSent, Line::BusyMissing, 2});
    return rows;
}

// The covering table: for each moment, the protocol type of its row on each line. Every moment
// meets every line, and each of them both types.
//                                 OnTime Lost1 Lost2 Lost3 Ack1 Ack2 Ack3 Late Busy
const std::array<std::pair<Moment, std::array<int, kLines>>, 10> kTable{{
    {Moment::Stale, /*          */ {2, 4, 2, 4, 2, 4, 2, 4, 2}},
    {Moment::Frame1, /*         */ {4, 2, 4, 2, 4, 2, 4, 2, 4}},
    {Moment::Frame2, /*         */ {2, 4, 2, 4, 2, 4, 2, 4, 2}},
    {Moment::Frame3, /*         */ {4, 2, 4, 2, 4, 2, 4, 2, 4}},
    {Moment::Sending, /*        */ {2, 4, 2, 4, 2, 4, 2, 4, 2}},
    {Moment::AllSent, /*        */ {4, 2, 4, 2, 4, 2, 4, 2, 4}},
    {Moment::Paused, /*         */ {2, 4, 2, 4, 2, 4, 2, 4, 2}},
    {Moment::Twice, /*          */ {4, 2, 4, 2, 4, 2, 4, 2, 4}},
    {Moment::BeforeBarsStop, /* */ {2, 4, 2, 4, 2, 4, 2, 4, 2}},
    {Moment::AfterIntermediate, {4, 2, 4, 2, 4, 2, 4, 2, 4}},
}};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (const auto& [moment, types] : kTable)
        for (int line = 0; line < kLines; ++line)
            rows.push_back({moment, Line(line), types[size_t(line)]});
    for (const Row& r : FactorRows())
        rows.push_back(r);
    return rows;
}

std::string Name(const Row& r) {
    return std::string(NameOf(r.moment)) + NameOf(r.line) + "Type" + std::to_string(r.type) +
           "Every" + std::to_string(IntervalOf(r)) + "ms";
}

// Rows run in sessions of one manager and engraver: of one protocol type and one interval of the
// frame's timer, a few rows each.
constexpr size_t kRowsASession = 10;
struct Session {
    int type;
    int intervalMs;
    size_t part;
    std::vector<Row> rows;
};

std::vector<Session> Sessions() {
    std::vector<Session> sessions;
    for (const int type : {2, 4})
        for (const int interval : kIntervals) {
            std::vector<Row> rows;
            for (const Row& r : Rows())
                if (r.type == type && IntervalOf(r) == interval)
                    rows.push_back(r);
            for (size_t at = 0; at < rows.size(); at += kRowsASession) {
                const auto first = rows.begin() + std::ptrdiff_t(at);
                const auto last =
                    rows.begin() + std::ptrdiff_t(std::min(rows.size(), at + kRowsASession));
                sessions.push_back({type, interval, at / kRowsASession, {first, last}});
            }
        }
    return sessions;
}

void PrintTo(const Session& s, std::ostream* out) {
    *out << s.rows.size() << " rows of type " << s.type;
}

std::string SessionName(const ::testing::TestParamInfo<Session>& info) {
    const Session& s = info.param;
    return "Type" + std::to_string(s.type) + "Every" + std::to_string(s.intervalMs) + "msPart" +
           std::to_string(s.part);
}

class StopSweep : public StoppedPlates, public ::testing::WithParamInterface<Session> {
protected:
    int Type() const override { return GetParam().type; }

    // The manager on the engraver, the plates in their windows, each burnt alone once.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlatesOnEngraver::SetUp());
        ASSERT_NO_FATAL_FAILURE(TicksEvery(GetParam().intervalMs));
        ASSERT_NO_FATAL_FAILURE(Start(false));
        AddPlate("Big", kBigRows, kBigLeft, kTop);
        jobs.push_back(plates[0].job);
        jobs.push_back(AddJob(plates[0], "Sign", kSignRows, kSignLeft, kTop));
        AddPlate("Name tag", kTagRows, kBigLeft, kTagTop);
        jobs.push_back(plates[1].job);
        ASSERT_FALSE(HasFailure());
        Pace(0, 0);
        for (const Plate& p : plates)
            ASSERT_NO_FATAL_FAILURE(BurnAlone(p));
    }

    uint64_t Injected() {
        return Sim([](kxsim::SimEngraver& e) { return e.injectedFaults(); });
    }
    uint64_t NewDataFrames() { return kxstop::NewDataFrames(*sim); }
    void PressStopKey() {
        Sim([](kxsim::SimEngraver& e) { e.PressStopKey(); });
    }
    uint64_t StopKeyPresses() {
        return Sim([](kxsim::SimEngraver& e) { return e.stopKeyPresses(); });
    }
    uint64_t JobsBegun() {
        return Sim([](kxsim::SimEngraver& e) { return e.jobsBegun(); });
    }

    // The faults of the row's line, for the next plate's job.
    void FaultsOfTheLine(Line line) {
        Sim([line](kxsim::SimEngraver& e) {
            kxsim::SimFaults& f = e.faults();
            switch (line) {
            case Line::OnTime:
                break;
            case Line::Lost1:
            case Line::Lost2:
            case Line::Lost3:
                f.loseJobFrame = 1 + int(line) - int(Line::Lost1);
                break;
            case Line::AckLost1:
            case Line::AckLost2:
            case Line::AckLost3:
                f.dropJobAnswer = 1 + int(line) - int(Line::AckLost1);
                break;
            case Line::Late:
                f.answerDelayMs = kxstop::kLateMs;
                break;
            case Line::BusyMissing:
                f.busyMissingEvery = kBusyMissingEvery;
                break;
            }
        });
    }
    // The engraver's Stop key at a frame of job data of the next plate.
    void StopKeyAtFrame(int frameOfData) {
        Sim([frameOfData](kxsim::SimEngraver& e) {
            e.faults().stopKey = kxsim::SimStopKey::JobFrame;
            e.faults().stopFrame = frameOfData;
        });
    }
    // The host sends, and the engraver has had the plate's first frames since `before` came.
    void UntilPastTheFirstFrames(uint64_t before) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return frame->GetTransState() == KX_TransState::Sending &&
                       NewDataFrames() >= before + kFirstFrames;
            },
            kRunDeadlineMs))
            << "state " << int(frame->GetTransState());
    }

    // The run of the first plate started and brought to the moment of the stop, the stop
    // included.
    void RunToTheStop(Moment moment, Line line) {
        // Busy flags go missing only from answers of an engraver that is busy.
        const uint32_t drain = line == Line::BusyMissing ? kSlowDrain : 0;
        const Plate& plate = plates[0];
        const uint64_t frames = NewDataFrames();
        switch (moment) {
        case Moment::Stale:
            Pace(drain, 0);
            ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
            break;
        case Moment::Frame1:
        case Moment::Frame2:
        case Moment::Frame3:
            Pace(drain, 0);
            StopKeyAtFrame(1 + int(moment) - int(Moment::Frame1));
            ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
            break;
        case Moment::Sending:
            Pace(drain, 0);
            StopKeyAtFrame(kSendingFrame);
            ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
            break;
        case Moment::Twice:
            Pace(drain, 0);
            StopKeyAtFrame(2);
            ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
            // Again once the controller has seen the first: while it ends the run.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return frame->GetTransState() != KX_TransState::Sending; }, kRunDeadlineMs));
            PressStopKey();
            break;
        case Moment::AllSent:
            Pace(kSlowDrain, 0);
            ASSERT_NO_FATAL_FAILURE(UntilAllSentAndStillBurning(plate));
            if (line == Line::BusyMissing) {
                ASSERT_NO_FATAL_FAILURE(UntilAnAnswerLeftBusyOut());
            }
            PressStopKey();
            break;
        case Moment::Paused: {
            // Protocol type 4 answers a frame it holds without its status: paused while it
            // holds the host, the engraver would never tell its pause. It takes the plate
            // whole, then, and the host pauses it while it burns.
            if (Type() == 4) {
                Pace(kPausedDrain, 0);
                ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return NewDataFrames() >= frames + kFirstFrames; }, kRunDeadlineMs));
            } else {
                Pace(kSlowDrain, kHighWater);
                ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
                ASSERT_NO_FATAL_FAILURE(UntilPastTheFirstFrames(frames));
            }
            Sim([](kxsim::SimEngraver& e) { e.faults().stopKey = kxsim::SimStopKey::Paused; });
            // The engraver's Stop key comes with the first frame after it answered that it
            // paused: the controller may see the stop before the pause.
            const uint64_t presses = StopKeyPresses();
            ASSERT_NO_FATAL_FAILURE(PauseStartKey());
            ASSERT_TRUE(QTest::qWaitFor([&] { return StopKeyPresses() > presses; }, kDeadlineMs))
                << "the engraver never paused, or its Stop key never came; state "
                << int(frame->GetTransState());
            break;
        }
        case Moment::BeforeBarsStop:
            Pace(kSlowDrain, kHighWater);
            ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
            ASSERT_NO_FATAL_FAILURE(UntilPastTheFirstFrames(frames));
            // No tick of the frame's timer comes between the two.
            PressStopKey();
            frame->UpdateCommandUI();
            ASSERT_TRUE(frame->GetCommandAction(ID_STOP)->isEnabled());
            ASSERT_TRUE(frame->RunCommand(ID_STOP));
            break;
        case Moment::AfterIntermediate: {
            // The engraver holds the host: the plate goes out as it burns, and "Name tag" is
            // taken in the middle of "Big".
            Pace(kSlowDrain, kHighWater);
            ASSERT_NO_FATAL_FAILURE(
                UntilAnIntermediatePlateHasBurnt(plate, plates[1], kLinesAfterTheTag));
            PressStopKey();
            break;
        }
        case Moment::BarsStopSignWhole:
        case Moment::BarsStopSignHalf:
            ASSERT_NO_FATAL_FAILURE(RunToTheBarsStop(moment, line));
            break;
        }
    }
    void RunToTheBarsStop(Moment moment, Line line);
    void UntilAnAnswerLeftBusyOut();
    // What the engraver burnt of Sign is what the row's moment says.
    void SignAsTheMomentSays(Moment moment, const std::vector<KX_Job*>& rest);

    // Each job burnt whole or not as the engraver's commands show, marked done and recorded
    // exactly then; the jobs not burnt whole.
    std::vector<KX_Job*> JudgedAsBurnt(size_t loggedBefore) {
        const kxsim::SimBurnDecoder executed = Executed();
        std::vector<KX_Job*> whole, rest;
        for (KX_Job* job : jobs) {
            const Burn burn = BurnOf(executed, *job);
            SCOPED_TRACE(job->GetName() + " burnt " + Text(burn));
            (burn == Burn::Whole ? whole : rest).push_back(job);
            EXPECT_EQ(job->IsRasterDone(), burn == Burn::Whole);
        }
        EXPECT_EQ(LoggedSince(loggedBefore), Names(whole)) << "the job log";
        return rest;
    }

    void RunRow(const Row& row);
};

// Why the row's line fault may not hit before the stop ends the run; "" when it must hit. Late
// answers are no fault the engraver counts.
std::string WhyTheFaultCannotHit(const Row& row) {
    if (row.line == Line::OnTime || row.line == Line::Late)
        return "the line has no fault the engraver counts";
    // The frame of job data at which the engraver's Stop key comes; the other moments come after
    // the plate's first frames (kFirstFrames and more).
    int stopFrame = 0;
    switch (row.moment) {
    case Moment::Frame1:
    case Moment::Frame2:
    case Moment::Frame3:
        stopFrame = 1 + int(row.moment) - int(Moment::Frame1);
        break;
    case Moment::Twice:
        stopFrame = 2;
        break;
    default:
        break;
    }
    if (stopFrame == 0)
        return "";
    if (row.line == Line::BusyMissing)
        return "the Stop key comes with frame " + std::to_string(stopFrame) +
               ": the engraver may answer busy fewer than " + std::to_string(kBusyMissingEvery) +
               " times before it stops";
    const int place = row.line >= Line::AckLost1 ? 1 + int(row.line) - int(Line::AckLost1)
                                                 : 1 + int(row.line) - int(Line::Lost1);
    if (place <= stopFrame)
        return "";
    return "the Stop key comes with frame " + std::to_string(stopFrame) +
           ": the host, stopped, may never send frame " + std::to_string(place);
}

void StopSweep::RunRow(const Row& row) {
    Sim([](kxsim::SimEngraver& e) { e.faults() = kxsim::SimFaults{}; });
    Pace(0, 0);
    for (const Plate& p : plates)
        ASSERT_NO_FATAL_FAILURE(ResetJobs(p));
    ASSERT_NO_FATAL_FAILURE(Activate(plates[0]));
    const size_t logged = Logged().size();
    const uint64_t injected = Injected();
    ForgetExecuted();
    frame->ShowMessage("");
    const uint64_t begun = JobsBegun();
    if (row.moment == Moment::Stale) {
        ASSERT_NO_FATAL_FAILURE(kxstop::StopKeyWhileIdle(*sim, Type()));
    }
    FaultsOfTheLine(row.line);
    EngraverStopWatch watch(*frame, [this] { return Information(); });
    ASSERT_NO_FATAL_FAILURE(RunToTheStop(row.moment, row.line));

    // The row is judged by what the engraver did. Its Stop key is stale when the engraver had
    // not begun the plate when it was pressed: pressed while idle, or while paused when the
    // plate's first frame of job data had been lost on the line and the frames behind it were
    // kept, so that no answer of the engraver could know of the plate. The bar's Stop ends the
    // run all the same.
    const bool stale = row.moment != Moment::BeforeBarsStop && !IsBarsStopAlone(row.moment) &&
                       Sim([](kxsim::SimEngraver& e) { return e.jobsBegunAtStopKey(); }) == begun;
    if (stale) {
        // Never stopped: the plate burns whole, each job recorded once.
        if (row.moment == Moment::Paused) {
            // The engraver's stop ended its pause: once the plate's first frame comes again it
            // burns on, and the host goes on with it; where the host still shows its pause, the
            // operator ends it.
            Pace(0, 0);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return frame->GetTransState() == KX_TransState::Paused ||
                           !frame->GetCommands().IsLogPending();
                },
                kRunDeadlineMs));
            if (frame->GetTransState() == KX_TransState::Paused) {
                ASSERT_NO_FATAL_FAILURE(GoOn());
            }
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs));
        ASSERT_TRUE(kxstop::AllAnswered(*sim));
        ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        EXPECT_EQ(watch.states.count(int(KX_TransState::Stopping)), 0u);
        EXPECT_EQ(watch.states.count(int(KX_TransState::Aborting)), 0u);
        EXPECT_EQ(watch.texts.count(Aborted()), 0u);
        for (const KX_Job* job : JudgedAsBurnt(logged))
            EXPECT_FALSE(plates[0].doc->GetJobs().Contains(job)) << job->GetName() << " not whole";
        EXPECT_EQ(Logged().size(), logged + plates[0].doc->GetJobCount());
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        // Late answers are no fault the engraver counts.
        if (row.line != Line::OnTime && row.line != Line::Late) {
            EXPECT_GT(Injected(), injected) << "the line's fault never hit";
        }
        return;
    }

    // The run ends: the abort is shown, nothing more of it is sent.
    ASSERT_NO_FATAL_FAILURE(kxstop::RestsIdleAfterTheAbort(*frame, *sim));
    const std::string cannotHit = WhyTheFaultCannotHit(row);
    if (cannotHit.empty()) {
        EXPECT_GT(Injected(), injected) << "the line's fault never hit";
    } else if (Injected() == injected) {
        RecordProperty(Name(row), "the line's fault did not hit: " + cannotHit);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    const std::vector<KX_Job*> rest = JudgedAsBurnt(logged);
    EXPECT_NE(std::find(rest.begin(), rest.end(), jobs[0]), rest.end()) << "Big burnt whole";
    if (row.moment == Moment::AfterIntermediate) {
        EXPECT_EQ(std::find(rest.begin(), rest.end(), jobs[2]), rest.end()) << "Name tag";
    }
    if (IsBarsStopAlone(row.moment)) {
        ASSERT_NO_FATAL_FAILURE(SignAsTheMomentSays(row.moment, rest));
    }

    // Start again, without a reset, the line on time: the rest of the plate burns whole, nothing
    // burnt whole again.
    Sim([](kxsim::SimEngraver& e) { e.faults() = kxsim::SimFaults{}; });
    ASSERT_NO_FATAL_FAILURE(StartAgainBurnsTheRest(plates[0], jobs, rest));
}

void StopSweep::RunToTheBarsStop(Moment moment, Line line) {
    Sim([line](kxsim::SimEngraver& e) {
        e.faults().answerDelayMs = kxstop::kLateMs;
        e.faults().busyMissingEvery = line == Line::BusyMissing ? kBarsStopBusyMissingEvery : 0;
    });
    const Plate& plate = plates[0];
    const KX_Job& sign = *jobs[1];
    const int whole = reference.at(sign.GetName()).lines;
    if (moment == Moment::BarsStopSignWhole) {
        Pace(kSlowDrain, kHighWater);
        ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return LinesOf(Executed(), sign) >= whole; }, kRunDeadlineMs));
    } else {
        // The engraver takes the plate whole and burns it for many seconds.
        Pace(kPausedDrain, 0);
        ASSERT_NO_FATAL_FAILURE(UntilAllSentAndStillBurning(plate));
        ASSERT_TRUE(QTest::qWaitFor([&] { return LinesOf(Executed(), sign) >= whole / 2; },
                                    kRunDeadlineMs));
    }
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->GetCommandAction(ID_STOP)->isEnabled())
        << "the run was taken as ended while the engraver burnt it";
    ASSERT_TRUE(frame->RunCommand(ID_STOP));
}

// An answer without the busy flag has come, and the frame's timer has ticked eleven times and
// more since, the engraver still burning.
void StopSweep::UntilAnAnswerLeftBusyOut() {
    const uint64_t injected = Injected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Injected() > injected; }, kRunDeadlineMs));
    ASSERT_FALSE(StatesDuringTicks(*frame, 12, kDeadlineMs).empty());
    ASSERT_TRUE(Sim([](kxsim::SimEngraver& e) { return e.busy(); })) << "the plate was burnt";
}

void StopSweep::SignAsTheMomentSays(Moment moment, const std::vector<KX_Job*>& rest) {
    const bool signWhole = std::find(rest.begin(), rest.end(), jobs[1]) == rest.end();
    if (moment == Moment::BarsStopSignWhole) {
        EXPECT_TRUE(signWhole) << "Sign was not burnt whole before the stop";
    } else {
        EXPECT_FALSE(signWhole) << "Sign was burnt whole before the stop";
        EXPECT_GT(LinesOf(Executed(), *jobs[1]), 0) << "nothing of Sign was burnt";
    }
}

TEST_P(StopSweep, AStopEndsWhatItShouldAndStartBurnsTheRestWhole) {
    for (const Row& row : GetParam().rows) {
        SCOPED_TRACE(Name(row));
        ASSERT_NO_FATAL_FAILURE(RunRow(row));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StopSweep, ::testing::ValuesIn(Sessions()), SessionName);

// The line lost as a moment of its own: the engraver falls silent from a chosen byte of the
// plate's job data, the plate's end still to come or all of it taken; the host tells the broken
// line and closes it. The run is judged as a stopped run, by what the engraver's answers told
// before the line died: exactly the jobs they showed burnt whole are marked done and recorded
// once the engraver is connected again, and Start then burns the rest whole. Every pair of the
// moment, the protocol type and the line's answers (on time or late) comes in a row.
enum class Cut {
    Middle,     // at a raster line three quarters through the plate, "Sign" long burnt
    JustBefore, // at the plate's last raster line: the frames with it and the plate's end never
                // come
    JustAfter,  // once the engraver has taken all of the plate, still burning it
    // Once all of the run was sent, an intermediate plate of another window among it burnt whole
    // (the engraver holds the host).
    AfterIntermediate,
};
struct LineLostRow {
    Cut cut;
    Line line; // OnTime or Late
};
struct LineLostSession {
    int type;
    std::vector<LineLostRow> rows;
};
const LineLostSession kLineLostSessions[] = {
    {2,
     {{Cut::Middle, Line::Late},
      {Cut::JustBefore, Line::OnTime},
      {Cut::JustAfter, Line::Late},
      {Cut::AfterIntermediate, Line::OnTime}}},
    {4,
     {{Cut::Middle, Line::OnTime},
      {Cut::JustBefore, Line::Late},
      {Cut::JustAfter, Line::OnTime},
      {Cut::AfterIntermediate, Line::Late}}},
};
// The line's silence passes this much faster than the wall clock (the host's retries), once the
// line has died.
constexpr double kSilenceSpeed = 50;

const char* NameOf(Cut c) {
    static const char* const names[] = {"Middle", "JustBefore", "JustAfter", "AfterIntermediate"};
    return names[int(c)];
}
void PrintTo(const LineLostSession& s, std::ostream* out) {
    *out << s.rows.size() << " rows of type " << s.type;
}

class LineLostSweep : public StoppedPlates, public ::testing::WithParamInterface<LineLostSession> {
protected:
    kxtest::TestClock clock;
    // Job bytes of the running plate, and where its raster lines' data begin among them.
    uint64_t plateBytes = 0;
    std::vector<uint64_t> linesAt;

    int Type() const override { return GetParam().type; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlatesOnEngraver::SetUp());
        ASSERT_NO_FATAL_FAILURE(QuickTicks());
        ASSERT_NO_FATAL_FAILURE(Start(false));
        AddPlate("Big", kBigRows, kBigLeft, kTop);
        jobs.push_back(plates[0].job);
        jobs.push_back(AddJob(plates[0], "Sign", kSignRows, kSignLeft, kTop));
        AddPlate("Name tag", kTagRows, kBigLeft, kTagTop);
        jobs.push_back(plates[1].job);
        ASSERT_FALSE(HasFailure());
        Pace(0, 0);
        ASSERT_NO_FATAL_FAILURE(BurnAlone(plates[0]));
        const auto [taken, delivered] = Sim([](kxsim::SimEngraver& e) {
            return std::make_pair(e.jobBytesArrived(), e.delivered());
        });
        plateBytes = taken;
        // The plate's job begins behind the head's move to the origin that Start sends first.
        ASSERT_LE(plateBytes, delivered.size());
        const uint64_t ahead = delivered.size() - plateBytes;
        for (const size_t at : RasterLines(delivered))
            if (at >= ahead)
                linesAt.push_back(at - ahead);
        ASSERT_GT(linesAt.size(), size_t(kBigRows / 2));
        ASSERT_NO_FATAL_FAILURE(BurnAlone(plates[1]));
    }

    // Where each raster line's data begin in the job bytes.
    std::vector<size_t> RasterLines(const std::vector<unsigned char>& bytes) const {
        std::vector<size_t> lines;
        size_t at = 0;
        while (at < bytes.size()) {
            const long operands =
                kxsim::SimOperandLength(Type(), bytes.data() + at, bytes.size() - at);
            if (operands < 0)
                break;
            if (const kxsim::SimOpcode* op = kxsim::FindSimOpcode(Type(), bytes[at]);
                op && (op->form == kxsim::SimOperands::CountedRuns ||
                       op->form == kxsim::SimOperands::SizedData))
                lines.push_back(at);
            at += 1 + size_t(operands);
        }
        return lines;
    }
    uint64_t CutByte(Cut cut) const {
        switch (cut) {
        case Cut::Middle:
            return linesAt[linesAt.size() * 3 / 4];
        case Cut::JustBefore:
            return linesAt.back();
        case Cut::JustAfter:
            break;
        case Cut::AfterIntermediate:
            return 0; // cut by the test
        }
        return plateBytes;
    }
    bool LineDead() {
        return Sim([](kxsim::SimEngraver& e) { return e.faults().lineDead; });
    }
    bool ToldBrokenLine() {
        const std::string interrupted = TheLangIni().GetText("ERRORS", "E_CONNECTION_INTERRUPTED");
        const std::string broken = TheLangIni().GetText("ERRORS", "E_CONNECTION_BROKEN");
        return std::any_of(boxes.begin(), boxes.end(), [&](const std::string& box) {
            return box.find(interrupted) != std::string::npos ||
                   box.find(broken) != std::string::npos;
        });
    }
    // What the engraver had burnt when its last answer went out: all the host can know.
    kxsim::SimBurnDecoder Told() {
        const auto [executed, total, answered] = Sim([](kxsim::SimEngraver& e) {
            return std::make_tuple(e.burner().Executed(), e.burner().CommandsExecuted(),
                                   e.executedWhenLastAnswered());
        });
        const size_t after = size_t(std::min<uint64_t>(total - answered, executed.size()));
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i + after < executed.size(); ++i) {
            bytes.push_back(executed[i].opcode);
            bytes.insert(bytes.end(), executed[i].operands.begin(), executed[i].operands.end());
        }
        kxsim::SimBurnDecoder decoded(Type());
        EXPECT_TRUE(decoded.Execute(bytes)) << decoded.Error();
        return decoded;
    }

    void RunRow(const LineLostRow& row);
};

void LineLostSweep::RunRow(const LineLostRow& row) {
    Sim([](kxsim::SimEngraver& e) { e.faults() = kxsim::SimFaults{}; });
    Pace(0, 0);
    for (const Plate& p : plates)
        ASSERT_NO_FATAL_FAILURE(ResetJobs(p));
    ASSERT_NO_FATAL_FAILURE(Activate(plates[0]));
    const size_t logged = Logged().size();
    const uint64_t injected = Sim([](kxsim::SimEngraver& e) { return e.injectedFaults(); });
    ForgetExecuted();
    // Before the plate's end the engraver keeps up with the host (protocol type 2 holds it), and
    // its answers tell how far it got; at the plate's end it still burns: what it took is more
    // than its answers told.
    if (row.cut == Cut::JustBefore || row.cut == Cut::JustAfter)
        Pace(kSlowDrain, 0);
    else if (Type() == 2 || row.cut == Cut::AfterIntermediate)
        Pace(kSlowDrain, kHighWater);
    const uint64_t cut = CutByte(row.cut);
    Sim([&](kxsim::SimEngraver& e) {
        e.faults().lineDiesAtByte = cut;
        e.faults().answerDelayMs = row.line == Line::Late ? kxstop::kLateMs : 0;
    });
    if (row.cut == Cut::AfterIntermediate) {
        ASSERT_NO_FATAL_FAILURE(
            UntilAnIntermediatePlateHasBurnt(plates[0], plates[1], kLinesAfterTheTag));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetTransState() == KX_TransState::Idle; },
                                    kRunDeadlineMs));
        ASSERT_TRUE(frame->GetCommands().IsLogPending()) << "the run ended before the cut";
        Sim([](kxsim::SimEngraver& e) { e.CutLine(); });
    } else {
        ASSERT_NO_FATAL_FAILURE(StartPlate(plates[0]));
    }

    // The fault hits on every row: the plate's job data reach the chosen byte.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LineDead(); }, kRunDeadlineMs))
        << "the line never died at byte " << cut << " of " << plateBytes;
    EXPECT_EQ(Sim([](kxsim::SimEngraver& e) { return e.injectedFaults(); }), injected + 1);
    clock.SetSpeed(kSilenceSpeed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->IsConnected(); }, kRunDeadlineMs))
        << "state " << int(frame->GetTransState());
    clock.SetSpeed(1);
    EXPECT_TRUE(ToldBrokenLine()) << ::testing::PrintToString(boxes);
    // The engraver burns on what it took, at once now; the host knows only what it told.
    Pace(0, 0);
    const kxsim::SimBurnDecoder told = Told();

    // Connected again: the run is judged by the engraver's answers.
    Sim([](kxsim::SimEngraver& e) { e.faults() = kxsim::SimFaults{}; });
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs));
    std::vector<KX_Job*> whole, rest;
    for (KX_Job* job : jobs) {
        const Burn burn = BurnOf(told, *job);
        SCOPED_TRACE(job->GetName() + " told burnt " + Text(burn));
        (burn == Burn::Whole ? whole : rest).push_back(job);
        EXPECT_EQ(job->IsRasterDone(), burn == Burn::Whole);
    }
    EXPECT_EQ(LoggedSince(logged), Names(whole)) << "the job log";
    EXPECT_NE(std::find(rest.begin(), rest.end(), jobs[0]), rest.end()) << "Big told whole";
    if (row.cut == Cut::AfterIntermediate) {
        EXPECT_EQ(std::find(rest.begin(), rest.end(), jobs[2]), rest.end())
            << "Name tag not told whole";
    }
    if (row.cut == Cut::Middle) {
        EXPECT_EQ(std::find(rest.begin(), rest.end(), jobs[1]), rest.end())
            << "Sign not told whole";
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_NO_FATAL_FAILURE(StartAgainBurnsTheRest(plates[0], jobs, rest));
}

TEST_P(LineLostSweep, ABrokenLineIsJudgedByTheAnswersAndStartBurnsTheRestWhole) {
    for (const LineLostRow& row : GetParam().rows) {
        SCOPED_TRACE(std::string(NameOf(row.cut)) + NameOf(row.line));
        ASSERT_NO_FATAL_FAILURE(RunRow(row));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LineLostSweep, ::testing::ValuesIn(kLineLostSessions),
                         [](const ::testing::TestParamInfo<LineLostSession>& info) {
                             return "Type" + std::to_string(info.param.type);
                         });

} // namespace
