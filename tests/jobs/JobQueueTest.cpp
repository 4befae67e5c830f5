/*
 * Tests the job queue that takes job files from a spool folder. Fixture helpers write real job
 * files into a temporary folder and scan or load them, then read the results back as sorted file
 * names, display lines, material reloads and failure reports from the PlateEnvironment. The
 * constructor points the platform's monotonic clock at `nowMs`, so the quiet-time rules depend
 * only on how far `ScanAfter` moves that value before each scan. Other tests cover the process and
 * resolution filters, numbered copies, selection, deletion and the commands sent through
 * `sendCommand`.
 */
#include "JobFileFixture.h"
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::WriteFile;

namespace {

// Each test gets a fresh fixture, with its own empty spool folder, environment, queue and clock
// value.
class JobQueue : public ::testing::Test {
protected:
    TempDir spool;
    // The tests watch the queue through this object: `reloads` counts material reloads, `failures`
    // collects reported file names, and `onReload` can change `materials` while a reload runs.
    PlateEnvironment env;
    KX_JobQueue queue;
    // The scan's clock, moved on by the test alone.
    uint64_t nowMs = 1000000;

    JobQueue() {
        env.spoolPath = spool.str();
        env.materials = {NamedMaterial("Standard")};
        // The lambda captures `this`, so each scan reads the current `nowMs`. For the same reason
        // the destructor has to remove it before the fixture goes away.
        platform::SetMonotonicClock([this] { return nowMs; });
    }
    // Clears the clock hook so that nothing later calls a lambda bound to a destroyed fixture.
    ~JobQueue() override { platform::SetMonotonicClock({}); }
    // Scans as the frame's timer does, `ms` apart.
    void ScanAfter(uint64_t ms, int scans = 1) {
        for (int i = 0; i < scans; ++i) {
            // The clock moves before each scan, so even the first scan sees `ms` more. For
            // example, `ScanAfter(6200, 3)` scans at +6200, +12400 and +18600.
            nowMs += ms;
            queue.ScanSpoolDirectory(false);
        }
    }

    // With the default `{}` content, the fixture's own default job is written. The returned bytes
    // are ignored by most tests.
    kxfix::JobFileBytes Spool(const std::string& name, kxfix::JobContent content = {}) {
        return kxfix::WriteJobFile(spool.file(name), content);
    }
    // The job name becomes the display line while numbers are hidden. The number shows up only
    // after `SetShowNumbers(true)`, as in the selection test.
    kxfix::JobContent Named(const std::string& jobName, const std::string& number = "1") {
        kxfix::JobContent content;
        content.jobName = jobName;
        content.jobNumber = number;
        return content;
    }
    // Sorted because `directory_iterator` yields entries in no fixed order.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(spool.path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Kept in the queue's own order rather than re-sorted, so the tests can check how the queue
    // sorts its lines.
    std::vector<std::string> Lines() const {
        std::vector<std::string> texts;
        for (const KX_JobQueue::Line& line : queue.GetLines()) {
            texts.push_back(line.text);
        }
        return texts;
    }
    // Sorted by data file name, so these checks ignore the queue's job order.
    std::vector<std::string> Queued() const {
        std::vector<std::string> names;
        for (int i = 0; i < queue.GetJobs().GetSize(); ++i) {
            names.push_back(queue.GetJobs().GetAt(i)->GetDataFileName());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The clock never moves here. A file is taken once two scans see the same size and time, without
// any time passing in between.
TEST_F(JobQueue, NewFileIsTakenOnceItKeptSizeAndTime) {
    Spool("a.tsf", Named("Alpha"));
    EXPECT_EQ(queue.ScanSpoolDirectory(false), 0) << "first seen: may still be written";
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(queue.ScanSpoolDirectory(false), 1);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"a.tsf"}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Alpha"}));
    EXPECT_EQ(queue.ScanSpoolDirectory(false), 0) << "already queued";
    EXPECT_EQ(Queued(), (std::vector<std::string>{"a.tsf"}));
}

// The second scan returns 1 while all three files are queued, and the reload with `true` happens
// once for that scan, not once per file.
TEST_F(JobQueue, MaterialsAreReadAgainAtMostOncePerScan) {
    Spool("a.tsf", Named("A"));
    Spool("b.tsf", Named("B"));
    Spool("c.tsf", Named("C"));
    queue.ScanSpoolDirectory(true);
    EXPECT_EQ(env.reloads, 0) << "nothing was loaded";
    EXPECT_EQ(queue.ScanSpoolDirectory(true), 1);
    EXPECT_EQ(env.reloads, 1);
    EXPECT_EQ(Queued().size(), 3u);
}

// A damaged file stays in the spool folder and is retried at every scan: the materials are read
// again only for a file that loads, and that job takes a material the reading brought.
TEST_F(JobQueue, MaterialsAreReadAgainOnlyForAFileThatLoads) {
    // Five scans run without moving the clock, so the damaged file is never quiet for long and is
    // not yet reported. It only shows that a file failing to load triggers no reload.
    WriteFile(spool.file("damaged.tsf"), "this is no job file");
    for (int scan = 0; scan < 5; ++scan) {
        EXPECT_EQ(queue.ScanSpoolDirectory(true), 0);
    }
    EXPECT_EQ(env.reloads, 0) << "a file that does not load reads no materials";

    ZD_Material oak = NamedMaterial("Oak");
    oak.SetThickness(7);
    // Oak appears only while a reload runs. If the new job finds Oak with thickness 7, the reload
    // must have happened before its material was looked up.
    env.onReload = [&] { env.materials.push_back(oak); };
    kxfix::JobContent content = Named("New");
    content.materialName = "Oak";
    Spool("new.tsf", content);
    // The first scan only sees `new.tsf`; the next one loads it and reloads the materials.
    queue.ScanSpoolDirectory(true);
    EXPECT_EQ(queue.ScanSpoolDirectory(true), 1);
    EXPECT_EQ(env.reloads, 1);
    ASSERT_EQ(Queued(), (std::vector<std::string>{"new.tsf"}));
    EXPECT_EQ(queue.FindJobByFile("new.tsf")->GetMaterial().GetName().str(), "Oak");
    EXPECT_FLOAT_EQ(queue.FindJobByFile("new.tsf")->GetMaterial().GetThickness(), 7);
    // A further scan retries the damaged file again, but with nothing new loaded the reload count
    // stays at 1.
    queue.ScanSpoolDirectory(true);
    EXPECT_EQ(env.reloads, 1);
}

TEST_F(JobQueue, JobGivenBackFromAPlate) {
    Spool("a.tsf", Named("A"));
    ASSERT_EQ(queue.LoadSpoolFile("a.tsf", false), 1);
    KX_Job* job = queue.FindJobByFile("a.tsf");
    // The test holds the pointer while the job is out of the queue, as a plate would, and then
    // returns the same object.
    queue.RemoveJob(job);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(queue.FindJobByFile("a.tsf"), nullptr);
    queue.AddJob(job); // the queue owns it again
    EXPECT_EQ(queue.FindJobByFile("a.tsf"), job);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A"}));
    // Checks that a file already queued is not loaded a second time by name.
    EXPECT_EQ(queue.LoadSpoolFile("a.tsf", false), 0) << "queued already";
}

TEST_F(JobQueue, FileStillBeingWrittenIsNeverParsed) {
    // The driver writes the file in three steps between scans.
    std::string bytes = kxfix::MakeJobFile(Named("Growing")).bytes;
    // Each write changes the size, so no two scans see the same file. With 300 bytes, for example,
    // the writes are 100, 200 and 300 bytes long.
    const size_t third = bytes.size() / 3;
    WriteFile(spool.file("g.tsf"), bytes.substr(0, third));
    EXPECT_EQ(queue.ScanSpoolDirectory(false), 0);
    WriteFile(spool.file("g.tsf"), bytes.substr(0, 2 * third));
    EXPECT_EQ(queue.ScanSpoolDirectory(false), 0);
    WriteFile(spool.file("g.tsf"), bytes);
    // The full file is seen here for the first time, so it is not parsed yet. Only the next,
    // unchanged scan takes it.
    EXPECT_EQ(queue.ScanSpoolDirectory(false), 0);
    EXPECT_TRUE(env.failures.empty()) << "a growing file is no failure";
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(queue.ScanSpoolDirectory(false), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Growing"}));
}

// The driver stops between two parts of a file for longer than a scan, and again just short of
// the quiet time: the file is retried without a word and queued once complete. Had it stayed
// incomplete, it would have been reported once, after the quiet time.
TEST_F(JobQueue, AWriterThatPausesIsWaitedForAndOnlyAQuietFileIsDamaged) {
    // Timeline: after the three scans, the file has been quiet for 2 × 6200 since the first of
    // them. The fourth scan adds `kDamagedAfterQuietMs - 12401`, so the quiet time reaches exactly
    // one below the limit.
    std::string bytes = kxfix::MakeJobFile(Named("Paused")).bytes;
    const size_t half = bytes.size() / 2;
    WriteFile(spool.file("p.tsf"), bytes.substr(0, half));
    ScanAfter(6200, 3);
    // Quiet since the first of these scans, for just under the time.
    ScanAfter(KX_JobQueue::kDamagedAfterQuietMs - 2 * 6200 - 1);
    EXPECT_TRUE(env.failures.empty()) << "quiet, but not yet for long enough";
    EXPECT_TRUE(Queued().empty());
    // Growing by 10 bytes restarts the quiet time. `ScanAfter(6200)` sees the growth, and the next
    // scan, `kDamagedAfterQuietMs - 1` later, is still one short.
    WriteFile(spool.file("p.tsf"), bytes.substr(0, half + 10));
    ScanAfter(6200);
    ScanAfter(KX_JobQueue::kDamagedAfterQuietMs - 1);
    EXPECT_TRUE(env.failures.empty()) << "it grew: the quiet time starts again";
    WriteFile(spool.file("p.tsf"), bytes);
    // The first scan sees the full size; the second finds it unchanged and queues it.
    ScanAfter(6200, 2);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"p.tsf"}));
    EXPECT_TRUE(env.failures.empty());

    WriteFile(spool.file("q.tsf"), bytes.substr(0, half));
    ScanAfter(6200, 2);
    EXPECT_TRUE(env.failures.empty());
    // `q.tsf` has been quiet for 6200 since its first scan, so this scan brings it to 6200 +
    // `kDamagedAfterQuietMs`, past the limit, and it is reported.
    ScanAfter(KX_JobQueue::kDamagedAfterQuietMs);
    EXPECT_EQ(env.failures, (std::vector<std::string>{"q.tsf"}));
    // Three more quiet periods go by, and the unchanged file adds no further reports.
    ScanAfter(KX_JobQueue::kDamagedAfterQuietMs, 3);
    EXPECT_EQ(env.failures, (std::vector<std::string>{"q.tsf"})) << "reported once";
}

TEST_F(JobQueue, VanishedAndEmptiedFilesLeaveTheQueue) {
    Spool("a.tsf", Named("A"));
    Spool("b.tsf", Named("B"));
    Spool("c.tsf", Named("C"));
    // A file with no bytes is neither queued nor reported in this test.
    WriteFile(spool.file("empty.tsf"), "");
    queue.ScanSpoolDirectory(false);
    queue.ScanSpoolDirectory(false);
    ASSERT_EQ(Queued(), (std::vector<std::string>{"a.tsf", "b.tsf", "c.tsf"}));
    // One job's file is removed and another's is emptied. The next scan drops both jobs without
    // reporting either of them.
    std::filesystem::remove(spool.file("a.tsf"));
    WriteFile(spool.file("b.tsf"), "");
    EXPECT_EQ(queue.ScanSpoolDirectory(false), 0);
    EXPECT_EQ(Queued(), (std::vector<std::string>{"c.tsf"}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"C"}));
    EXPECT_TRUE(env.failures.empty());
}

TEST_F(JobQueue, OnlyJobsOfTheLatestScanKeepQuickPrint) {
    kxfix::JobContent content = Named("Quick");
    // The empty `quickPrint` string marks the job for quick print, as the check after the second
    // scan shows.
    content.quickPrint = "";
    Spool("q.tsf", content);
    queue.ScanSpoolDirectory(false);
    queue.ScanSpoolDirectory(false);
    ASSERT_NE(queue.GetQuickPrintJob(), nullptr);
    // This scan loads nothing new, so the job taken by an earlier scan loses its quick-print
    // status.
    queue.ScanSpoolDirectory(false);
    EXPECT_EQ(queue.GetQuickPrintJob(), nullptr);
}

TEST_F(JobQueue, EachFailingFileIsReportedOncePerState) {
    // Each entry is a file name and the exact bytes to write, covering four different ways a file
    // can fail to load.
    struct Damage {
        const char* name;
        std::string bytes;
    };
    kxfix::JobContent noResolution;
    noResolution.resolution.reset();
    kxfix::JobContent badBitmap;
    // `bitmap` is used through `->`, so the default content carries a bitmap whose header depth is
    // changed here to 3.
    badBitmap.bitmap->headerBitsPerPixel = 3;
    kxfix::JobContent cut;
    // Keeps only the first 40 bytes of an otherwise valid file.
    cut.truncateTo = 40;
    const std::vector<Damage> damages = {
        {"garbage.tsf", "this is no job file"},
        {"noresolution.tsf", kxfix::MakeJobFile(noResolution).bytes},
        {"badbitmap.tsf", kxfix::MakeJobFile(badBitmap).bytes},
        {"cut.tsf", kxfix::MakeJobFile(cut).bytes},
    };
    for (const Damage& d : damages) {
        WriteFile(spool.file(d.name), d.bytes);
    }
    // Retried silently while their writer may only have paused.
    ScanAfter(6200, 4);
    EXPECT_TRUE(env.failures.empty());
    // One scan jumps past the quiet time, and the three further scans show that no file is
    // reported twice.
    ScanAfter(KX_JobQueue::kDamagedAfterQuietMs);
    ScanAfter(6200, 3);
    std::vector<std::string> reported = env.failures;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::string>{"badbitmap.tsf", "cut.tsf", "garbage.tsf",
                                                  "noresolution.tsf"}));
    EXPECT_TRUE(Queued().empty());

    // A file that changed is reported again once it is stable; a mended one is queued.
    env.failures.clear();
    // New, longer content counts as a change, so this file's quiet time starts again. Meanwhile
    // `cut.tsf` is replaced by a valid job that loads.
    WriteFile(spool.file("garbage.tsf"), "other garbage, longer");
    Spool("cut.tsf", Named("Mended"));
    ScanAfter(6200, 3);
    EXPECT_TRUE(env.failures.empty()) << "the changed file is quiet again only since now";
    EXPECT_EQ(Queued(), (std::vector<std::string>{"cut.tsf"}));
    // Two quiet periods pass, and the changed file is reported once more, a single time.
    ScanAfter(KX_JobQueue::kDamagedAfterQuietMs, 2);
    EXPECT_EQ(env.failures, (std::vector<std::string>{"garbage.tsf"}));
    EXPECT_EQ(Queued(), (std::vector<std::string>{"cut.tsf"}));
    // Still in the spool folder, untouched.
    EXPECT_EQ(ReadFile(spool.file("garbage.tsf")), "other garbage, longer");
}

TEST_F(JobQueue, FiltersByProcessAndResolution) {
    struct Job {
        const char* file;
        const char* name;
        const char* mode;
        const char* dpi;
    };
    // Five jobs span three process modes and four resolutions. Each is loaded directly by name
    // instead of by scanning.
    const Job jobs[] = {
        {"s5.tsf", "Std500", "Standard", "500"}, {"t5.tsf", "Stamp500", "Stamp", "500"},
        {"s6.tsf", "Std600", "Standard", "600"}, {"s1.tsf", "Std1000", "Standard", "1000"},
        {"r1.tsf", "Rel125", "Relief", "125"},
    };
    for (const Job& j : jobs) {
        kxfix::JobContent content = Named(j.name);
        content.processMode = j.mode;
        content.resolution = j.dpi;
        Spool(j.file, content);
        ASSERT_EQ(queue.LoadSpoolFile(j.file, false), 1) << j.file;
    }
    struct Case {
        int32_t process, resolution;
        std::vector<std::string> lines;
    } cases[] = {
        {KX_JobQueue::ProcessAll,
         KX_JobQueue::ResolutionAll,
         {"Rel125", "Stamp500", "Std1000", "Std500", "Std600"}},
        {KX_JobQueue::ProcessStandard, KX_JobQueue::ResolutionAll, {"Std1000", "Std500", "Std600"}},
        {KX_JobQueue::ProcessAll, KX_JobQueue::Dpi600, {"Std600"}},
        {KX_JobQueue::ProcessAll, KX_JobQueue::Dpi1000, {"Std1000"}},
        {KX_JobQueue::ProcessStandard, KX_JobQueue::Dpi500, {"Std500"}},
        {KX_JobQueue::ProcessStamp, KX_JobQueue::Dpi500, {"Stamp500"}},
        {KX_JobQueue::ProcessAll, KX_JobQueue::Dpi125, {"Rel125"}},
        {KX_JobQueue::ProcessLayer, KX_JobQueue::ResolutionAll, {}},
        {7, 9, {"Rel125", "Stamp500", "Std1000", "Std500", "Std600"}}, // out of range: all
    };
    for (const Case& c : cases) {
        // Each case resets both filters; the display lines are rebuilt from the same five jobs
        // every time.
        queue.SetFilters(c.process, c.resolution, 0);
        EXPECT_EQ(Lines(), c.lines) << c.process << "/" << c.resolution;
    }
}

TEST_F(JobQueue, FilterFromAJob) {
    struct Case {
        const char* mode;
        const char* dpi;
        int32_t process, resolution;
    } cases[] = {
        {"Stamp", "1000", KX_JobQueue::ProcessStamp, KX_JobQueue::Dpi1000},
        {"Standard", "600", KX_JobQueue::ProcessStandard, KX_JobQueue::Dpi600},
        {"Relief", "500", KX_JobQueue::ProcessRelief, KX_JobQueue::Dpi500},
        {"Standard", "333", KX_JobQueue::ProcessStandard, KX_JobQueue::Dpi333},
        {"Standard", "250", KX_JobQueue::ProcessStandard, KX_JobQueue::Dpi250},
        {"Standard", "125", KX_JobQueue::ProcessStandard, KX_JobQueue::Dpi125},
        // 400 dpi (k = 15) leaves the resolution filter as it was.
        {"Standard", "400", KX_JobQueue::ProcessStandard, KX_JobQueue::Dpi125},
    };
    // `n` gives each case its own file, `f1.tsf` to `f7.tsf`. The filters carry over between
    // cases, which is why the 400 dpi case still shows the `Dpi125` left by the case before it.
    int n = 0;
    for (const Case& c : cases) {
        kxfix::JobContent content;
        content.processMode = c.mode;
        content.resolution = c.dpi;
        std::string file = "f" + std::to_string(++n) + ".tsf";
        Spool(file, content);
        ASSERT_EQ(queue.LoadSpoolFile(file, false), 1);
        // Sets both filters from the job's process mode and resolution.
        queue.SetFilterFromJob(queue.FindJobByFile(file));
        EXPECT_EQ(queue.GetProcessFilter(), c.process) << c.dpi;
        EXPECT_EQ(queue.GetResolutionFilter(), c.resolution) << c.dpi;
    }
}

TEST_F(JobQueue, CopiesTakeTheFirstFreeNumbers) {
    Spool("job.tsf", Named("Original"));
    ASSERT_EQ(queue.LoadSpoolFile("job.tsf", false), 1);
    KX_Job* job = queue.FindJobByFile("job.tsf");
    // Asking for 2 copies creates `1job.tsf` and `2job.tsf` next to the original and returns 2.
    EXPECT_EQ(queue.CopyJobToQueue(job, 2), 2);
    EXPECT_EQ(Files(), (std::vector<std::string>{"1job.tsf", "2job.tsf", "job.tsf"}));
    EXPECT_EQ(Queued(), Files()) << "own copies are queued at once";

    TempDir other;
    // `second` is built after this change, so it works in `other`. The fixture's queue stays as it
    // was.
    env.spoolPath = other.str();
    kxfix::WriteJobFile(other.file("job.tsf"), Named("Original"));
    // `1job.tsf` is taken by an unrelated file, so the two copies have to go to the next free
    // numbers, 2 and 3.
    WriteFile(other.file("1job.tsf"), "someone else's file");
    KX_JobQueue second;
    ASSERT_EQ(second.LoadSpoolFile("job.tsf", false), 1);
    EXPECT_EQ(second.CopyJobToQueue(second.FindJobByFile("job.tsf"), 2), 2);
    EXPECT_EQ(ReadFile(other.file("1job.tsf")), "someone else's file");
    EXPECT_EQ(ReadFile(other.file("2job.tsf")), ReadFile(other.file("job.tsf")));
    EXPECT_EQ(ReadFile(other.file("3job.tsf")), ReadFile(other.file("job.tsf")));
    // The copy in the highest number is queued by `second` as well.
    EXPECT_NE(second.FindJobByFile("3job.tsf"), nullptr);
}

TEST_F(JobQueue, DeletingSelectedJobsDeletesTheirFiles) {
    Spool("a.tsf", Named("A"));
    Spool("b.tsf", Named("B"));
    Spool("c.tsf", Named("C"));
    for (const char* f : {"a.tsf", "b.tsf", "c.tsf"}) {
        ASSERT_EQ(queue.LoadSpoolFile(f, false), 1);
    }
    queue.SelectOnly(0);
    queue.ToggleLine(2);
    KX_JobArray selected;
    queue.GetSelectedJobs(selected);
    ASSERT_EQ(selected.GetSize(), 2);
    // Deleting removes both the selected jobs and their spool files.
    queue.DeleteSelectedJobs();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"b.tsf"}));
}

TEST_F(JobQueue, SelectionMovesAndWraps) {
    // Loaded in the order C, A, B, so the expected A, B, C shows the lines are sorted by text.
    // Each job's number is "N" plus its name.
    for (const char* name : {"C", "A", "B"}) {
        Spool(std::string(name) + ".tsf", Named(name, std::string("N") + name));
        ASSERT_EQ(queue.LoadSpoolFile(std::string(name) + ".tsf", false), 1);
    }
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "B", "C"})) << "sorted by text";
    queue.SelectOnly(2);
    // Moving forward from the last line (2) wraps to 0; moving back from 0 wraps to 2.
    queue.MoveSelection(+1);
    EXPECT_EQ(queue.GetCurrentLine(), 0);
    queue.MoveSelection(-1);
    EXPECT_EQ(queue.GetCurrentLine(), 2);
    EXPECT_EQ(queue.GetSelectedJob()->GetName(), "C");
    queue.SelectOnly(0);
    queue.SelectRange(2);
    KX_JobArray selected;
    queue.GetSelectedJobs(selected);
    EXPECT_EQ(selected.GetSize(), 3);
    // Showing numbers rebuilds the lines from the jobs' numbers instead of their names.
    queue.SetShowNumbers(true);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"NA", "NB", "NC"}));
    EXPECT_FALSE(queue.HasSelection()) << "a refilled list has no selection";
}

TEST_F(JobQueue, CommandsForAutoPositionAndQuickPrint) {
    std::vector<int> sent;
    queue.sendCommand = [&](int command) { sent.push_back(command); };
    // With nothing queued, both requests fail.
    EXPECT_FALSE(queue.RequestAutoPlace());
    EXPECT_FALSE(queue.RequestQuickPosition());
    kxfix::JobContent quick = Named("Q");
    quick.quickPrint = "";
    Spool("q.tsf", quick);
    ASSERT_EQ(queue.LoadSpoolFile("q.tsf", false), 1);
    // The quick-print job alone is enough for a quick-position request.
    EXPECT_TRUE(queue.RequestQuickPosition());
    kxfix::JobContent both = Named("B");
    both.quickPrint = "";
    both.autoPosition = "";
    Spool("b.tsf", both);
    ASSERT_EQ(queue.LoadSpoolFile("b.tsf", false), 1);
    // Auto placement succeeds only once a job with `autoPosition` is queued.
    EXPECT_TRUE(queue.RequestAutoPlace());
    // Two successful requests leave exactly these two command values, in this order.
    EXPECT_EQ(sent, (std::vector<int>{21038, 180}));
    // The first quick-print job wins; later ones lose the flag.
    EXPECT_EQ(queue.GetQuickPrintJob(), queue.FindJobByFile("q.tsf"));
    EXPECT_FALSE(queue.FindJobByFile("b.tsf")->IsQuickPrint());
}

} // namespace
