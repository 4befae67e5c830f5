// The run's path of the head and the place of each job's end on it: the head positions the
// engraver reports place it there, and a job counts as burnt whole only once the engraver is
// past its end.
#include "AppVectorHost.h"
#include "ControllerRun.h"
#include "TestProcesses.h"

#include "jobs/KX_Job.h"
#include "laser/KX_BurnTrace.h"
#include "laser/KX_LaserStream.h"
#include "laser/KX_RasterOutput.h"
#include "link/KX_ProtocolType.h"
#include "tests/sim/SimBurner.h"
#include "tests/sim/SimOpcodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const KX_Job* const kJob = reinterpret_cast<const KX_Job*>(0x1000);

// Reports of the head, one after the other, on a path of two passes over one line (points 1 to
// 4), an arc, a move and a line travelled by length. Each row: the report, the block of the
// frame it answers (0: not known), and the point the trace then knows the engraver reached.
TEST(BurnTrace, ReportsPlaceTheEngraverAtTheEarliestPlaceItCanHaveReached) {
    KX_BurnTrace trace;
    trace.Begin(0, 0);       // 0: the head's place before the run
    trace.MoveTo(0, 100);    // 1: the line's start
    trace.MoveTo(1000, 100); // 2: its end, first pass
    trace.Sent(5);
    trace.MoveTo(0, 100);                           // 3: the line's start again
    trace.MoveTo(1000, 100);                        // 4: its end, second pass
    trace.ArcAbout(1000, 0, 9000);                  // 5: a quarter turn about (1000, 0): (900, 0)
    trace.MoveTo(1071, 71);                         // 6: on the arc's circle, off its turn
    trace.MoveTo(100, 50);                          // 7
    trace.LineTravel(KX_BurnTrace::Travel::B, 400); // 8: (500, 50)
    trace.LineTravel(KX_BurnTrace::Travel::C, 50);  // 9: (500, 0)
    trace.Sent(7);
    const struct {
        const char* what;
        uint32_t x, y, block;
        std::optional<size_t> reached;
    } reports[] = {
        {"at home, before the run", 0, 0, 5, 0},
        {"on the first pass", 500, 100, 0, 1},
        {"the first pass's end, not sent by block 4", 1000, 100, 4, 1},
        {"the first pass's end", 1000, 100, 5, 2},
        {"the second pass's start, not sent by block 6", 0, 100, 6, 2},
        {"the second pass's start", 0, 100, 7, 3},
        {"on the line: the second pass, not back to the first", 500, 100, 7, 3},
        {"off the path", 700, 700, 0, 3},
        {"on the arc", 929, 71, 0, 4},
        {"on the arc's circle, off its turn: the move's end", 1071, 71, 0, 6},
        {"the second pass's end: not back", 1000, 100, 0, 6},
        {"on the travel by length", 300, 49, 0, 7},
        {"between the travel's end and the turn's", 500, 25, 0, 8},
        {"the last point", 500, 0, 0, 9},
        {"a report of an earlier place changes nothing", 500, 100, 0, 9},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.what);
        trace.Follow(r.x, r.y, r.block);
        EXPECT_EQ(trace.GetReached(), r.reached);
    }
}

// An engraver that reports nothing left to burn while it still stands where the run began, though
// it had taken path of the run, dropped that path unburnt; once seen on the path, or before it
// took any, that is not known. After its stop the trace holds: its head back home (the plate's end
// on the path) does not make the job burnt whole.
TEST(BurnTrace, TellsAnEngraverThatDroppedThePathAndHoldsAfterItsStop) {
    KX_BurnTrace trace;
    trace.Begin(0, 0); // where the engraver stands
    trace.Sent(3);     // the header: no path
    trace.MoveTo(100, 100);
    trace.MoveTo(1000, 100);
    trace.NoteJob(kJob);
    trace.EndJob(kJob);
    trace.Sent(4);
    trace.MoveTo(0, 0); // the plate's end: home
    trace.Sent(5);
    const struct {
        const char* what;
        uint32_t x, y, begun;
        bool dropped;
    } rows[] = {
        {"it had taken the header alone", 0, 0, 4, false},
        {"it had taken the job's path and stands where it began", 0, 0, 5, true},
        {"it had taken all and stands there", 1, 2, 6, true},
        {"it stands on the path", 500, 100, 5, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(trace.StandsShortOf(r.x, r.y, r.begun), r.dropped);
    }
    // Seen on the job's line, then stopped there.
    trace.Follow(500, 100, 5);
    trace.Hold();
    trace.Follow(0, 0, 5);
    EXPECT_FALSE(trace.IsBurntWhole(kJob)) << "home after the stop is no plate's end";
    EXPECT_EQ(trace.GetReached(), 1u);
    trace.Begin(0, 0);
    trace.Sent(6);
    EXPECT_EQ(trace.GetReached(), std::nullopt) << "a new run";
    trace.Follow(0, 0, 6);
    EXPECT_EQ(trace.GetReached(), 0u) << "followed again";
}

// From home (point 0), the first job's path to its end (point 4).
void FirstJobFromHome(KX_BurnTrace& trace) {
    trace.Begin(0, 0);
    trace.MoveTo(100, 100);
    trace.MoveTo(1000, 100);
    trace.MoveTo(1000, 200);
    trace.MoveTo(100, 200);
    trace.NoteJob(kJob);
    trace.EndJob(kJob);
}

// The engraver read the host's start key again, busy, from a frame of the block after the one
// that ends the first job: had its own Stop key come between, it dropped all it had and burnt
// that frame's data alone, home at their end. Until it is seen going on short of those data,
// nothing it reports moves the trace on; once seen so, it is followed again.
TEST(BurnTrace, HoldsAStartKeyReadAgainUntilTheEngraverIsSeenGoingOnWithWhatItHad) {
    const KX_Job* const second = reinterpret_cast<const KX_Job*>(0x2000);
    KX_BurnTrace trace;
    FirstJobFromHome(trace);
    trace.Sent(4);
    trace.MoveTo(100, 300);  // 5: the frame's data
    trace.MoveTo(1000, 300); // 6
    trace.NoteJob(second);
    trace.EndJob(second);
    trace.MoveTo(0, 0); // 7: the plate's end, home
    trace.Sent(5);
    // Seen off the path (on its way to the path's start), then the start key read again there.
    trace.Follow(7000, 7000, 5);
    trace.Doubt(7000, 7000, 5);
    const struct {
        const char* what;
        uint32_t x, y;
        std::optional<size_t> reached;
        bool inDoubt;
    } rows[] = {
        {"where it read the start key again: it may stand there, stopped", 7000, 7000, std::nullopt,
         true},
        {"home: where the run began, or the plate's end after the frame's data alone", 0, 0,
         std::nullopt, true},
        {"on the frame's data: it may have burnt them alone", 500, 300, std::nullopt, true},
        {"going on with what it had, short of the frame's data", 1000, 150, 2, false},
        {"followed again: home, the plate's end", 0, 0, 7, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        trace.Follow(r.x, r.y, 5);
        EXPECT_EQ(trace.GetReached(), r.reached);
        EXPECT_EQ(trace.InDoubt(), r.inDoubt);
        EXPECT_EQ(trace.IsBurntWhole(kJob), r.reached >= size_t(4));
    }
    EXPECT_TRUE(trace.IsBurntWhole(second));

    // Seen in the frame's block already: its place tells the two apart no more.
    trace.Begin(0, 0);
    trace.MoveTo(100, 100);
    trace.Sent(6);
    trace.MoveTo(1000, 100);
    trace.Sent(7);
    trace.Follow(100, 100, 7);
    trace.Doubt(100, 100, 7);
    EXPECT_FALSE(trace.InDoubt());

    // Last seen short of the frame's block, the start key read again further on: the engraver
    // answered that frame as it took it, before anything of its data, and came there going on
    // with what it had (the frame's block begun by frames before it). Where it was last seen, it
    // may have stopped.
    const struct {
        const char* what;
        uint32_t x, y;
        size_t reached;
        bool inDoubt;
    } reads[] = {
        {"where it was last seen: it may have stopped there", 1000, 150, 2, true},
        {"at the first job's end", 100, 200, 4, false},
        {"in the frame's block, begun by frames before it", 500, 300, 5, false},
        {"back where the path began, where its way home ends: it may have gone there stopped", 0, 0,
         2, true},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.what);
        KX_BurnTrace read;
        FirstJobFromHome(read);
        read.Sent(8);
        read.MoveTo(100, 300);  // 5: the frame's block
        read.MoveTo(1000, 300); // 6
        read.MoveTo(0, 0);      // 7: home
        read.Sent(9);
        read.Follow(1000, 150, 9);
        read.Doubt(r.x, r.y, 9);
        EXPECT_EQ(read.GetReached(), r.reached);
        EXPECT_EQ(read.InDoubt(), r.inDoubt);
        EXPECT_EQ(read.IsBurntWhole(kJob), r.reached >= 4);
    }
}

// Where a job's end lies: after the last content written of it; the first end counts; a job
// without content ends where the path stands; a job forgotten has none.
TEST(BurnTrace, AJobEndsWhereItsContentEnds) {
    const KX_Job* const other = kJob + 1;
    KX_JobArray forgotten;
    KX_BurnTrace trace;
    trace.Begin(0, 0);
    trace.MoveTo(10, 10);
    trace.NoteJob(kJob);
    trace.MoveTo(20, 10);
    trace.NoteJob(kJob);
    trace.MoveTo(30, 10);
    EXPECT_FALSE(trace.EndOf(kJob));
    trace.EndJob(kJob);
    trace.EndJob(other);
    trace.MoveTo(40, 10);
    trace.NoteJob(kJob);
    trace.EndJob(kJob);
    EXPECT_EQ(trace.EndOf(kJob), 2u);
    EXPECT_EQ(trace.EndOf(other), 3u);
    trace.Sent(1);
    trace.Follow(20, 10, 0);
    EXPECT_TRUE(trace.IsBurntWhole(kJob));
    EXPECT_FALSE(trace.IsBurntWhole(other));
    trace.Follow(25, 10, 0);
    EXPECT_FALSE(trace.IsBurntWhole(other));
    trace.Follow(30, 10, 0);
    EXPECT_TRUE(trace.IsBurntWhole(other));
    forgotten.Add(const_cast<KX_Job*>(other));
    trace.Forget(forgotten);
    EXPECT_FALSE(trace.IsBurntWhole(other));
    // A new run begins where the last one left the head.
    trace.Begin(7, 7);
    EXPECT_EQ(trace.LastPoint(), std::make_pair(40, 10));
    EXPECT_FALSE(trace.EndOf(kJob));
}

// How much of a job the engraver burnt as far as the trace knows: the part of the job's path
// written so far (to its end once known) behind the place the engraver reached; all of it once
// the engraver is past the job's end; nothing of a job never written.
TEST(BurnTrace, AJobsBurntShareIsThePartOfItsPathBehindTheEngraver) {
    const KX_Job* const other = kJob + 1;
    KX_BurnTrace trace;
    trace.Begin(0, 0);     // 0
    trace.MoveTo(0, 10);   // 1: the travel to the job's first line
    trace.MoveTo(100, 10); // 2: its first line
    trace.NoteJob(kJob);   // written from 1 to 2
    trace.MoveTo(100, 20); // 3
    trace.MoveTo(0, 20);   // 4: its second line
    trace.NoteJob(kJob);   // written from 1 to 4
    trace.Sent(1);
    EXPECT_EQ(trace.BurntShare(kJob), 0.0) << "nothing reported";
    trace.Follow(0, 10, 0);
    EXPECT_EQ(trace.BurntShare(kJob), 0.0) << "at its first line's start";
    trace.Follow(100, 20, 0);
    EXPECT_DOUBLE_EQ(trace.BurntShare(kJob), 2.0 / 3.0) << "of what was written so far";
    trace.MoveTo(0, 30);   // 5
    trace.MoveTo(100, 30); // 6: its last line
    trace.NoteJob(kJob);
    trace.EndJob(kJob);
    trace.MoveTo(100, 40); // 7
    trace.Sent(2);
    EXPECT_DOUBLE_EQ(trace.BurntShare(kJob), 2.0 / 5.0) << "of the whole job";
    trace.Follow(100, 30, 0);
    EXPECT_TRUE(trace.IsBurntWhole(kJob));
    EXPECT_EQ(trace.BurntShare(kJob), 1.0);
    EXPECT_EQ(trace.BurntShare(other), 0.0) << "a job never written";
}

// A stopped engraver stands where its run left it, and the next run's path may cross that
// place after a job's end (the same jobs sent again). Until the engraver is seen anywhere else,
// a report of that place places it at most at the run's start: the job is not burnt whole.
// Each row: the report and whether the job then counts as burnt whole.
TEST(BurnTrace, TheHeadWhereTheLastRunLeftItTellsNothingOfTheNextRun) {
    KX_BurnTrace trace;
    trace.Begin(0, 0);
    trace.MoveTo(0, 100);
    trace.MoveTo(1000, 100);
    trace.Sent(1);
    trace.Follow(500, 100, 1); // stopped half way along the line
    trace.Begin(500, 100);     // the next run; the head reported where it stopped
    trace.MoveTo(0, 0);        // 1: home
    trace.MoveTo(0, 200);      // 2
    trace.MoveTo(1000, 200);   // 3: the job's end
    trace.NoteJob(kJob);
    trace.EndJob(kJob);
    trace.MoveTo(1000, 100); // 4
    trace.MoveTo(0, 100);    // 5: crosses (500, 100)
    trace.Sent(2);
    const struct {
        const char* what;
        uint32_t x, y;
        bool whole;
    } reports[] = {
        {"still where the last run stopped", 500, 100, false},
        {"at home", 0, 0, false},
        {"where the last run stopped, now on the crossing line", 500, 100, true},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.what);
        trace.Follow(r.x, r.y, 2);
        EXPECT_EQ(trace.IsBurntWhole(kJob), r.whole);
    }
}

// What the engraver has burnt of a job: its raster lines and its cuts, in motor steps.
struct JobBurn {
    int lines = 0;
    int cuts = 0;
    bool operator==(const JobBurn&) const = default;
};

JobBurn BurnOf(const kxsim::SimBurnDecoder& decoded, const KX_Job& job, double step) {
    KX_JobRect r;
    job.GetRect(r);
    const auto inside = [&](int32_t x, int32_t y) {
        return x * step >= r.left - step && x * step <= r.right + step &&
               y * step >= r.top - step && y * step <= r.bottom + step;
    };
    std::set<int32_t> lines;
    for (const kxsim::SimBurn& b : decoded.Burns())
        if (b.alongX && b.cross * step >= r.top && b.cross * step < r.bottom &&
            b.to * step > r.left && b.from * step < r.right)
            lines.insert(b.cross);
    JobBurn burn;
    burn.lines = int(lines.size());
    for (const kxsim::SimCut& c : decoded.Cuts())
        if (c.level > 0 && inside(c.x0, c.y0) && inside(c.x1, c.y1))
            ++burn.cuts;
    return burn;
}

// Writes the plate of `run` through `engine` into `stream`, its path on `trace` from home, until
// the engine has finished or `stop` holds.
void WritePlate(
    kxtest::ControllerRun& run, KX_RasterOutput& engine, KX_LaserStream& stream,
    KX_BurnTrace& trace, const std::function<bool()>& stop = [] { return false; }) {
    trace.Begin(0, 0);
    stream.Init();
    stream.SetStepSize(run.Settings().GetStepSize());
    stream.TrackBurnTrace(&trace);
    engine.InitAndStart(run.Doc().GetJobs(), &run.Doc(), stream, nullptr);
    for (int guard = 0; guard < 100000 && !engine.IsFinished() && !stop(); ++guard)
        engine.Produce(stream);
}

class BurnTraceRun : public ::testing::TestWithParam<int> {};

// A plate of "Big" with a rectangular cut line and "Sign" beside it, a third of its height,
// written by the engine and executed by the engraver command by command, protocol type 2 and 4.
// At every moment the head's place, reported, has a job burnt whole exactly when every raster
// line and cut of it has burnt: "Sign" halfway through "Big", "Big" only after its cut line.
TEST_P(BurnTraceRun, AJobCountsBurntWholeFromTheCommandThatBurnsItsLastPartOn) {
    const int type = GetParam();
    kxtest::ControllerRun run;
    run.SetProcesses({kxtest::CutProcess(ZD_Process::KindCO2Engrave), kxtest::CutProcess()});
    run.AddJob(1, 40, 30, 2, 4, 1, "Standard", "rectangular");
    run.AddJob(2, 40, 10, 14, 4);
    ASSERT_FALSE(::testing::Test::HasFailure());
    KX_JobArray& jobs = run.Doc().GetJobs();
    ASSERT_EQ(jobs.GetSize(), 2);
    // "Big" has the cut line.
    const std::vector<const KX_Job*> plate =
        jobs.GetAt(0)->GetAutoCut() ? std::vector<const KX_Job*>{jobs.GetAt(0), jobs.GetAt(1)}
                                    : std::vector<const KX_Job*>{jobs.GetAt(1), jobs.GetAt(0)};
    const char* const names[] = {"Big", "Sign"};
    KX_Settings& settings = run.Settings();
    const double step = settings.GetStepSize();
    AppVectorHost host(settings);
    SetProtocolType(KX_ProtocolType(type));

    KX_BurnTrace trace;
    KX_LaserStream stream(settings);
    KX_RasterOutput engine(settings);
    WritePlate(run, engine, stream, trace);
    ASSERT_TRUE(engine.IsFinished());
    trace.Sent(1);
    size_t length = 0;
    const unsigned char* data = stream.GetJobData(length);
    const std::vector<unsigned char> bytes(data, data + length);

    kxsim::SimBurnDecoder all(type);
    ASSERT_TRUE(all.Execute(bytes)) << all.Error();
    std::vector<JobBurn> whole;
    for (const KX_Job* job : plate)
        whole.push_back(BurnOf(all, *job, step));
    ASSERT_GT(whole[0].cuts, 0) << "Big has its cut line";
    ASSERT_EQ(whole[1].cuts, 0);

    kxsim::SimBurner engraver(type);
    engraver.Feed(bytes.data(), bytes.size());
    std::vector<int> becameWhole(plate.size(), -1);
    std::ostringstream wrong;
    size_t at = 0;
    for (int command = 0; at < bytes.size(); ++command) {
        const long operands = kxsim::SimOperandLength(type, bytes.data() + at, bytes.size() - at);
        ASSERT_GE(operands, 0) << "at byte " << at;
        const size_t size = 1 + size_t(operands);
        engraver.Execute(size, false);
        at += size;
        trace.Follow(engraver.HeadX(), engraver.HeadY(), 1);
        kxsim::SimBurnDecoder executed(type);
        ASSERT_TRUE(executed.Execute(bytes.data(), at)) << executed.Error();
        for (size_t i = 0; i < plate.size(); ++i) {
            const bool burnt = BurnOf(executed, *plate[i], step) == whole[i];
            if (burnt && becameWhole[i] < 0)
                becameWhole[i] = command;
            if (trace.IsBurntWhole(plate[i]) != burnt && wrong.tellp() == 0)
                wrong << names[i] << " after command " << command << ": burnt "
                      << (burnt ? "whole" : "not whole") << ", the trace says otherwise";
        }
    }
    EXPECT_TRUE(wrong.str().empty()) << wrong.str();
    ASSERT_GE(becameWhole[0], 0);
    ASSERT_GE(becameWhole[1], 0);
    EXPECT_LT(becameWhole[1], becameWhole[0]) << "Sign was burnt whole before Big";
    SetProtocolType(KX_ProtocolType::Unknown);
}

// A run stopped while the line that ends "Sign" still waits to be written, then the same plate
// started again on the same engine: the new run's path gives every job the end it has when the
// plate is written alone, never an end at the new run's first line.
TEST_P(BurnTraceRun, ARunStoppedBeforeAJobsLastLineLeavesTheNextRunsEndsAsWrittenAlone) {
    const int type = GetParam();
    kxtest::ControllerRun run;
    run.AddJob(1, 40, 30, 2, 4);
    run.AddJob(2, 40, 10, 14, 4);
    ASSERT_FALSE(::testing::Test::HasFailure());
    KX_JobArray& jobs = run.Doc().GetJobs();
    ASSERT_EQ(jobs.GetSize(), 2);
    KX_Settings& settings = run.Settings();
    AppVectorHost host(settings);
    SetProtocolType(KX_ProtocolType(type));
    // The ends of a run written whole, on an engine of its own.
    auto runWhole = [&](KX_RasterOutput& engine, KX_BurnTrace& trace) {
        KX_LaserStream stream(settings);
        WritePlate(run, engine, stream, trace);
        ASSERT_TRUE(engine.IsFinished());
    };
    KX_BurnTrace alone;
    {
        KX_RasterOutput engine(settings);
        runWhole(engine, alone);
        engine.ResetJobs();
    }
    auto height = [](const KX_Job* job) {
        KX_JobRect r;
        job->GetRect(r);
        return r.bottom - r.top;
    };
    const KX_Job* sign =
        height(jobs.GetAt(0)) < height(jobs.GetAt(1)) ? jobs.GetAt(0) : jobs.GetAt(1);
    ASSERT_TRUE(alone.EndOf(sign));

    KX_RasterOutput engine(settings);
    KX_BurnTrace trace;
    {
        KX_LaserStream stream(settings);
        // Stopped once Sign's rows are all taken and its last line still waits.
        WritePlate(run, engine, stream, trace, [&] { return sign->IsRasterDone(); });
        ASSERT_TRUE(sign->IsRasterDone());
        ASSERT_FALSE(trace.EndOf(sign)) << "Sign's last line is written before the stop";
    }
    engine.ResetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i)
        jobs.GetAt(i)->ClearState();
    KX_BurnTrace again;
    runWhole(engine, again);
    for (int i = 0; i < jobs.GetSize(); ++i)
        EXPECT_EQ(again.EndOf(jobs.GetAt(i)), alone.EndOf(jobs.GetAt(i))) << "job " << i;
    SetProtocolType(KX_ProtocolType::Unknown);
}

INSTANTIATE_TEST_SUITE_P(Types, BurnTraceRun, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

} // namespace
