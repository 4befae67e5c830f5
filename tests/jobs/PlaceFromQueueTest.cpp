/*
 * Tests for moving spooled job files onto a plate document and back: placing single jobs, copies,
 * quick-print and auto-placed jobs, and removing or deleting them again. The fixture builds
 * temporary windir, spool and work folders, a PlateEnvironment pointed at them, a KX_JobQueue and
 * a CPlatteDoc with a RecordingView, and swaps the message-box handler and monotonic clock for
 * test versions. Each test writes job files into the spool folder and loads them into the queue
 * through the helpers. It selects them, runs a document command such as OnAddJob, and checks the
 * plate, both folders, the queue, the messages collected by the environment and the hints the view
 * received. The destructor gives back the handler and clock and empties the document, so the order
 * of setup and teardown matters.
 */
#include "JobFileFixture.h"
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobPlacement.h"
#include "jobs/KX_JobQueue.h"
#include "jobs/KX_RotaryFixture.h"
#include "platform/MessageBox.h"
#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using kxtest::ReadFile;
using kxtest::ScopedEnv;
using kxtest::TempDir;
using kxtest::WriteFile;

namespace {

// Members are built in declaration order, so the folders exist before windirEnv reads
// windir.str(). They are destroyed in reverse, after the destructor body, so the document and
// queue go before the folders they point into.
class PlaceFromQueue : public ::testing::Test {
protected:
    TempDir windir, spool, work;
    // Declared after windir so the path it takes comes from an already constructed folder.
    ScopedEnv windirEnv{"KORVEX_WINDIR", windir.str()};
    PlateEnvironment env;
    KX_JobQueue queue;
    CPlatteDoc doc;
    RecordingView view;
    // Collects the text of each message box. The replacement handler answers every box with IDOK,
    // so no test waits on a dialog.
    std::vector<std::string> boxes;
    // The handler that was in place before the fixture, put back in the destructor.
    platform::MessageBoxHandler oldBoxes;
    // Frozen start value of the tick count; it shows up in copy names such as "1-4242-many.tsf".
    uint64_t clockMs = 4242;
    // While false every clock reading returns clockMs unchanged; while true each reading returns
    // it and then adds one.
    bool clockRuns = false;

    // Points the environment at the temporary folders, offers two materials, and attaches the view
    // and the queue to the document before any command runs.
    PlaceFromQueue() {
        env.spoolPath = spool.str();
        env.workPath = work.str();
        env.materials = {NamedMaterial("Standard"), NamedMaterial("Acryl")};
        doc.AddView(&view);
        doc.SetJobQueue(&queue);
        // The lambda captures this, so the handler must be restored in the destructor before the
        // fixture goes away.
        oldBoxes = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned) {
                boxes.push_back(text);
                return platform::IDOK;
            });
        // Spool names carry the tick count: it stands still unless a test lets it run, one
        // millisecond a reading.
        platform::SetMonotonicClock([this] { return clockRuns ? clockMs++ : clockMs; });
    }
    // Clears the clock function and restores the old handler first, because both capture this.
    // Then empties the document while the queue and folders still exist.
    ~PlaceFromQueue() override {
        platform::SetMonotonicClock({});
        platform::SetMessageBoxHandler(oldBoxes);
        doc.DeleteContents();
    }

    // The size record is width and height in millimetres joined by a semicolon, each formatted by
    // std::to_string, so 100 and 50 become "100.000000;50.000000".
    static kxfix::JobContent Content(const std::string& name, double wMm = 100, double hMm = 50) {
        kxfix::JobContent content;
        content.jobName = name;
        content.size = std::to_string(wMm) + ";" + std::to_string(hMm);
        return content;
    }
    // Writes the job file into the spool folder and expects loading it to yield exactly one job.
    // Returns the queue's job for that file name, or nullptr if the queue does not list it.
    KX_Job* Queue(const std::string& file, const kxfix::JobContent& content) {
        kxfix::WriteJobFile(spool.file(file), content);
        EXPECT_EQ(queue.LoadSpoolFile(file, false), 1) << file;
        return queue.FindJobByFile(file);
    }
    // Searches the queue's visible lines for the job and selects only that line. When the job has
    // no line, for example because a filter hides it, SelectOnly is not called at all.
    void Select(const KX_Job* job) {
        for (size_t i = 0; i < queue.GetLines().size(); ++i) {
            if (queue.GetLines()[i].job == job) {
                queue.SelectOnly(static_cast<int>(i));
            }
        }
    }
    // Sorted, so that folder listings compare equal regardless of directory iteration order.
    std::vector<std::string> Files(const TempDir& dir) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Data file names of all jobs on the plate, sorted for the same reason.
    std::vector<std::string> PlateFiles() const {
        std::vector<std::string> names;
        for (int i = 0; i < doc.GetJobCount(); ++i) {
            names.push_back(doc.GetJobs().GetAt(i)->GetDataFileName());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PlaceFromQueue, PlacedJobMovesItsFileAndLeavesTheQueue) {
    kxfix::JobContent content = Content("First");
    content.resolution = "600";
    KX_Job* job = Queue("a.tsf", content);
    const std::string bytes = ReadFile(spool.file("a.tsf"));
    Select(job);
    doc.OnAddJob();
    ASSERT_EQ(doc.GetJobCount(), 1);
    EXPECT_EQ(doc.GetJobs().GetAt(0), job);
    EXPECT_EQ(job->GetPosition(), KX_COORD(0, 0));
    EXPECT_EQ(queue.FindJobByFile("a.tsf"), nullptr);
    EXPECT_TRUE(Files(spool).empty());
    EXPECT_EQ(ReadFile(work.file("a.tsf")), bytes);
    EXPECT_EQ(doc.GetProcess(), CPlatteDoc::Standard);
    // ResIndex is compared in whole tenths, truncating the float, so small rounding differences
    // cannot fail the check.
    EXPECT_EQ(static_cast<int>(doc.GetResIndex() * 10), 16);
    // Placing the first job sets the queue's filters to that job's process and resolution.
    EXPECT_EQ(queue.GetProcessFilter(), KX_JobQueue::ProcessStandard);
    EXPECT_EQ(queue.GetResolutionFilter(), KX_JobQueue::Dpi600);
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Standard");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(env.messages.empty());
    EXPECT_EQ(view.hints.back().first, KX_PlateHint::Jobs);

    // The second job goes beside it (the list now shows only jobs like the first).
    KX_Job* other = Queue("c.tsf", Content("Other resolution"));
    Select(other);
    // The second job was written with the default content, not the 600 dpi one, so the filter
    // leaves it without a line. Select therefore finds nothing and no line is selected.
    EXPECT_FALSE(queue.HasSelection());
    KX_Job* second = Queue("b.tsf", content);
    Select(second);
    doc.OnAddJob();
    // With 100 mm jobs and positions in micrometres (the view scales at 600000 for the plate
    // width), the second job starts 100016 along x, right of the first.
    EXPECT_EQ(second->GetPosition(), KX_COORD(100016, 0));
}

TEST_F(PlaceFromQueue, FailedMoveLeavesBothFoldersAndTheQueue) {
    KX_Job* job = Queue("a.tsf", Content("First"));
    const std::string bytes = ReadFile(spool.file("a.tsf"));
    // A file of the same name already in the work folder blocks the move into it.
    WriteFile(work.file("a.tsf"), "a job of yesterday");
    Select(job);
    doc.OnAddJob();
    EXPECT_EQ(env.messages, (std::vector<std::string>{"ERRORS:E_MOVE_JOBFILE_FAILED"}));
    EXPECT_EQ(doc.GetJobCount(), 0);
    // The refused job keeps its queue entry and its spool file, and the blocking file is not
    // overwritten.
    EXPECT_EQ(queue.FindJobByFile("a.tsf"), job);
    EXPECT_EQ(ReadFile(spool.file("a.tsf")), bytes);
    EXPECT_EQ(ReadFile(work.file("a.tsf")), "a job of yesterday");

    // Once the way is clear it is placed.
    std::filesystem::remove(work.file("a.tsf"));
    // The job still has its line, so it can be selected and placed again once the work folder is
    // clear.
    Select(job);
    doc.OnAddJob();
    EXPECT_EQ(doc.GetJobCount(), 1);
}

TEST_F(PlaceFromQueue, JobsThatCannotShareThePlate) {
    struct Case {
        const char* mode;
        const char* dpi;
        int bitsPerPixel; // 0: no picture in the file
        bool placed;
    } cases[] = {
        // The first job: Standard at 393 dpi, ResIndex 2.544 (25 tenths), a 1-bit picture.
        {"Standard", "394", 1, true},  // 2.538: 25 tenths
        {"Standard", "377", 1, false}, // 2.652: 26 tenths
        {"Stamp", "393", 1, false},    {"Relief", "393", 1, false},
        {"Standard", "393", 4, false}, // both data kinds set and different
        {"Standard", "393", 8, false}, {"Standard", "393", 0, true}, // no data kind: no clash
    };
    kxfix::JobContent first = Content("First", 10, 10);
    first.resolution = "393";
    // CheckJobForPlatte places the job when it returns 1. The first job fixes the process,
    // resolution tenths and data kind that every later case is compared against.
    ASSERT_EQ(doc.CheckJobForPlatte(Queue("first.tsf", first)), 1);
    ASSERT_EQ(doc.GetDataKind(), 1);
    int n = 0;
    // Accepted cases stay on the plate, and each case uses a new file name, so loads never
    // collide. The small 10 mm jobs all fit.
    for (const Case& c : cases) {
        env.messages.clear();
        kxfix::JobContent content = Content("Next", 10, 10);
        content.processMode = c.mode;
        content.resolution = c.dpi;
        // Resetting the bitmap removes the picture, so the job carries no data kind. Otherwise
        // only its bit depth is changed.
        if (c.bitsPerPixel == 0) {
            content.bitmap.reset();
        } else {
            content.bitmap->bitsPerPixel = c.bitsPerPixel;
        }
        std::string file = "n" + std::to_string(++n) + ".tsf";
        KX_Job* job = Queue(file, content);
        int before = doc.GetJobCount();
        // The streamed mode, dpi and bit depth name the failing case in the test output.
        EXPECT_EQ(doc.CheckJobForPlatte(job), c.placed ? 1 : 0)
            << c.mode << c.dpi << " " << c.bitsPerPixel;
        EXPECT_EQ(doc.GetJobCount(), before + (c.placed ? 1 : 0));
        // A refused job reports E_DIFFERENT_PROCESS and keeps both its queue entry and its spool
        // file.
        if (!c.placed) {
            EXPECT_EQ(env.messages, (std::vector<std::string>{"ERRORS:E_DIFFERENT_PROCESS"}));
            EXPECT_EQ(queue.FindJobByFile(file), job);
            EXPECT_TRUE(std::filesystem::exists(spool.file(file)));
        }
    }
}

TEST_F(PlaceFromQueue, OtherMaterialAsksFirst) {
    Select(Queue("first.tsf", Content("First", 10, 10)));
    doc.OnAddJob();
    // The plate takes its material from the first job placed.
    ASSERT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Standard");

    kxfix::JobContent acryl = Content("Acryl", 10, 10);
    acryl.materialName = "Acryl";
    KX_Job* job = Queue("acryl.tsf", acryl);
    // The W_OTHER_MATERIAL question is answered with false, which the test expects to keep the job
    // off the plate and in the queue.
    env.answers = {{"W_OTHER_MATERIAL", false}};
    Select(job);
    doc.OnAddJob();
    EXPECT_EQ(env.messages, (std::vector<std::string>{"WARNINGS:W_OTHER_MATERIAL"}));
    EXPECT_EQ(doc.GetJobCount(), 1);
    EXPECT_EQ(queue.FindJobByFile("acryl.tsf"), job);

    // With the recorded answer removed, the same command places the job.
    env.answers.clear();
    Select(job);
    doc.OnAddJob();
    EXPECT_EQ(doc.GetJobCount(), 2);

    // Same name: no question.
    env.messages.clear();
    Select(Queue("same.tsf", Content("Same", 10, 10)));
    doc.OnAddJob();
    EXPECT_EQ(doc.GetJobCount(), 3);
    EXPECT_TRUE(env.messages.empty());
}

TEST_F(PlaceFromQueue, FullPlateKeepsTheJobQueued) {
    // A 600 by 250 mm job, which leaves no room for the 100 by 60 mm job that follows.
    Select(Queue("big.tsf", Content("Big", 600, 250)));
    doc.OnAddJob();
    ASSERT_EQ(doc.GetJobCount(), 1);
    KX_Job* job = Queue("more.tsf", Content("More", 100, 60));
    Select(job);
    doc.OnAddJob();
    // The full plate reports E_PLATTE_FULL, and the job stays queued with its spool file.
    EXPECT_EQ(env.messages, (std::vector<std::string>{"ERRORS:E_PLATTE_FULL"}));
    EXPECT_EQ(queue.FindJobByFile("more.tsf"), job);
    EXPECT_TRUE(std::filesystem::exists(spool.file("more.tsf")));
}

TEST_F(PlaceFromQueue, QuantityPlacesFlaggedCopiesThenTheJob) {
    kxfix::JobContent content = Content("Many");
    content.quantity = "3";
    KX_Job* job = Queue("many.tsf", content);
    // The quantity record "3" is read into the job when it is loaded.
    ASSERT_EQ(job->GetQuantity(), 3);
    Select(job);
    doc.OnAddJob();
    // Copies in the same millisecond: 1-t-, then 2-t- (the plate holds 1-t- already).
    EXPECT_EQ(PlateFiles(),
              (std::vector<std::string>{"1-4242-many.tsf", "2-4242-many.tsf", "many.tsf"}));
    EXPECT_EQ(Files(work), PlateFiles());
    EXPECT_TRUE(Files(spool).empty());
    for (int i = 0; i < doc.GetJobCount(); ++i) {
        const KX_Job* j = doc.GetJobs().GetAt(i);
        // Every copy is flagged to be removed from the plate, both by IsRemoveFromPlate and by the
        // 0x10 state bit; the job itself is not.
        EXPECT_EQ(j->IsRemoveFromPlate(), j == job ? 0 : 1) << j->GetDataFileName();
        EXPECT_EQ(j->GetState() & KX_Job::RemoveFromPlate, j == job ? 0 : 0x10);
    }
    // The job on the plate counts as a single copy once its copies are placed.
    EXPECT_EQ(job->GetQuantity(), 1);
    EXPECT_FALSE(job->HasMoreThanOneCopy());
    // The placed files carry no Quantity record any more.
    for (const std::string& f : Files(work)) {
        EXPECT_EQ(ReadFile(work.file(f)).find("Quantity"), std::string::npos) << f;
    }
    // All three files left the spool folder, and the queue holds no job any more.
    EXPECT_TRUE(queue.GetJobs().GetSize() == 0);
    // maxWaitDepth above zero shows a wait cursor was shown while placing.
    EXPECT_GT(env.maxWaitDepth, 0);
    EXPECT_EQ(env.waitDepth, 0) << "every wait cursor is taken back";
}

TEST_F(PlaceFromQueue, MultiPlaceMakesSpoolCopies) {
    KX_Job* job = Queue("one.tsf", Content("One"));
    // A foreign file already holds the first copy name in the spool folder, so numbering skips to
    // 2 and 3 and the file stays untouched.
    WriteFile(spool.file("1-4242-one.tsf"), "a stranger's file");
    Select(job);
    // Three in all: the job plus two copies, which end up in the work folder like the job.
    doc.OnAddJobMulti(3);
    EXPECT_EQ(PlateFiles(),
              (std::vector<std::string>{"2-4242-one.tsf", "3-4242-one.tsf", "one.tsf"}));
    EXPECT_EQ(ReadFile(spool.file("1-4242-one.tsf")), "a stranger's file");
    EXPECT_EQ(Files(spool), (std::vector<std::string>{"1-4242-one.tsf"}));
    for (int i = 0; i < doc.GetJobCount(); ++i) {
        // Unlike quantity copies, multi-place copies are not flagged for removal from the plate.
        EXPECT_EQ(doc.GetJobs().GetAt(i)->IsRemoveFromPlate(), 0);
    }
    // Three in a row along x.
    std::vector<int32_t> xs;
    for (int i = 0; i < doc.GetJobCount(); ++i) {
        xs.push_back(doc.GetJobs().GetAt(i)->GetPosition().x);
    }
    // Each 100 mm job starts 100016 further along x than the one before.
    EXPECT_EQ(xs, (std::vector<int32_t>{0, 100016, 200032}));

    // Duplicate of the selected plate job.
    doc.GetJobs().GetAt(0)->SetSelected(true);
    // Duplicating the selected plate job adds one more job to the plate.
    doc.OnDuplicateJob();
    EXPECT_EQ(doc.GetJobCount(), 4);
}

TEST_F(PlaceFromQueue, QuickPrintOnlyOnAnEmptyPlateAndStarts) {
    clockRuns = true; // the start after connecting waits on it
    int started = 0;
    // The three start hooks are: already connected, connect now, and the start itself. Here the
    // engraver counts as connected and each start is counted.
    doc.SetStartHooks({[] { return true; }, [] { return false; }, [&] { ++started; }});
    kxfix::JobContent quick = Content("Quick");
    // An empty value is enough to flag the job, as autoPosition = "" is for auto place.
    quick.quickPrint = "";
    Select(Queue("other.tsf", Content("Other", 10, 10)));
    doc.OnAddJob();
    KX_Job* job = Queue("quick.tsf", quick);
    // No line is selected; the quick-print job is taken from the queue by the command itself. The
    // plate already holds "Other", so it is refused with E_QP_OTHER_JOBS, loses its flag and
    // nothing starts.
    doc.OnQuickPosition();
    EXPECT_EQ(env.messages, (std::vector<std::string>{"ERRORS:E_QP_OTHER_JOBS"}));
    EXPECT_FALSE(job->IsQuickPrint());
    EXPECT_EQ(started, 0);

    // A second document on the same queue, with an empty plate. Its hooks report no connection but
    // a successful connect, so a start follows after the settle wait.
    CPlatteDoc empty;
    RecordingView emptyView;
    empty.AddView(&emptyView);
    empty.SetJobQueue(&queue);
    empty.SetStartHooks({[] { return false; }, [] { return true; }, [&] { ++started; }});
    // quick.tsf lost its flag above, so only quick2.tsf is a quick-print job, and the plate ends
    // up with exactly one job.
    Queue("quick2.tsf", quick);
    empty.OnQuickPosition();
    EXPECT_EQ(empty.GetJobCount(), 1);
    EXPECT_EQ(started, 1);
    // The quick-print job brings its own material.
    EXPECT_EQ(empty.GetPlatte().GetMaterial().GetName().str(), "Standard");
}

// A plate that starts right after the engraver was connected waits for the connection to
// settle, reading the tick count; one started on an open connection goes at once.
TEST_F(PlaceFromQueue, AStartAfterConnectingWaitsForTheConnectionToSettle) {
    // The clock advances one millisecond per reading, so the settle wait can elapse.
    clockRuns = true;
    const struct {
        const char* what;
        bool connected, connects;
        int starts;
        uint64_t minWait, maxWait; // ms between the connect (or the placing) and the start
    } cases[] = {
        {"connected", true, false, 1, 0, 100},
        {"connects", false, true, 1, CPlatteDoc::kConnectionSettleMs,
         CPlatteDoc::kConnectionSettleMs + 100},
        {"cannot connect", false, false, 0, 0, 0},
    };
    kxfix::JobContent quick = Content("Quick");
    quick.quickPrint = "";
    kxfix::JobContent autoQuick = Content("Auto", 10, 10);
    autoQuick.quickPrint = "";
    autoQuick.autoPosition = "";
    int n = 0;
    for (const auto& c : cases) {
        // Each connection case is run once through quick print and once through auto place.
        for (bool autoPlace : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (autoPlace ? ", auto place" : ", quick print"));
            // A fresh plate for every run, so the job placed in an earlier run cannot block the
            // next quick print.
            CPlatteDoc plate;
            RecordingView plateView;
            plate.AddView(&plateView);
            plate.SetJobQueue(&queue);
            uint64_t asked = 0, startedAt = 0;
            int starts = 0;
            // The hooks read clockMs directly, which does not advance the clock. Only readings
            // through the monotonic clock function move it on.
            plate.SetStartHooks({[&] {
                                     asked = clockMs;
                                     return c.connected;
                                 },
                                 [&] {
                                     asked = clockMs;
                                     return c.connects;
                                 },
                                 [&] {
                                     ++starts;
                                     startedAt = clockMs;
                                 }});
            // The counter gives every one of the six runs its own file name.
            Queue("quick" + std::to_string(++n) + ".tsf", autoPlace ? autoQuick : quick);
            if (autoPlace)
                plate.OnAutoPlace();
            else
                plate.OnQuickPosition();
            // The job is placed even when the engraver cannot connect; only the start is left out.
            EXPECT_EQ(plate.GetJobCount(), 1);
            EXPECT_EQ(starts, c.starts);
            if (starts > 0) {
                // Both stamps are unsigned, and the start always comes after the question, so the
                // difference is the wait in milliseconds.
                EXPECT_GE(startedAt - asked, c.minWait);
                EXPECT_LE(startedAt - asked, c.maxWait);
            }
            // Emptied while plateView and the queue still exist.
            plate.DeleteContents();
        }
    }
}

TEST_F(PlaceFromQueue, QuickPrintLargerThanTheUsablePlate) {
    // 600 mm wide, which the usable plate cannot take.
    kxfix::JobContent quick = Content("Huge", 600, 10);
    quick.quickPrint = "";
    KX_Job* job = Queue("huge.tsf", quick);
    doc.OnQuickPosition();
    // Two E_QP_POSITIONING_FAILED messages are expected. The job loses its quick-print flag and
    // nothing is placed.
    EXPECT_EQ(env.messages, (std::vector<std::string>{"ERRORS:E_QP_POSITIONING_FAILED",
                                                      "ERRORS:E_QP_POSITIONING_FAILED"}));
    EXPECT_FALSE(job->IsQuickPrint());
    EXPECT_EQ(doc.GetJobCount(), 0);
}

TEST_F(PlaceFromQueue, AutoPlaceTakesEveryFlaggedJob) {
    int started = 0;
    // The connect hook is left empty. This run expects no start at all, since none of the jobs is
    // a quick-print job.
    doc.SetStartHooks({[] { return true; }, nullptr, [&] { ++started; }});
    kxfix::JobContent autoJob = Content("Auto", 10, 10);
    autoJob.autoPosition = "";
    // Only the two jobs with the autoPosition record are taken; plain.tsf, loaded between them,
    // stays queued.
    Queue("a1.tsf", autoJob);
    Queue("plain.tsf", Content("Plain", 10, 10));
    Queue("a2.tsf", autoJob);
    doc.OnAutoPlace();
    EXPECT_EQ(PlateFiles(), (std::vector<std::string>{"a1.tsf", "a2.tsf"}));
    EXPECT_NE(queue.FindJobByFile("plain.tsf"), nullptr);
    EXPECT_EQ(started, 0) << "no quick-print job among them";

    // 700 mm long, too large for the plate, so auto place cannot find room for it.
    kxfix::JobContent big = Content("Big", 700, 10);
    big.autoPosition = "";
    KX_Job* tooBig = Queue("big.tsf", big);
    doc.OnAutoPlace();
    EXPECT_FALSE(tooBig->IsAutoPosition()) << "a job that found no place loses the flag";
    EXPECT_EQ(queue.FindJobByFile("big.tsf"), tooBig);
}

TEST_F(PlaceFromQueue, FirstJobSetsLayersAndRotary) {
    env.canUseRotary = true;
    kxfix::JobContent layer = Content("Layer", 20, 20);
    layer.processMode = "Layer";
    // Layer count and z progress separated by a semicolon. The first job copies them into the
    // environment's settings.
    layer.layerParameter = "5;0.25";
    // The workpiece diameter for the rotary fixture in millimetres. It becomes the fixture to burn
    // and turns the plate.
    layer.rotaryAttachment = "50";
    Select(Queue("layer.tsf", layer));
    doc.OnAddJob();
    ASSERT_EQ(doc.GetJobCount(), 1);
    EXPECT_EQ(env.settingsLayerCount, 5);
    EXPECT_FLOAT_EQ(env.zProgress, 0.25f);
    // The plate is turned for the job's workpiece; the settings' fixture waits for its Start.
    EXPECT_EQ(env.useRotary, 0);
    EXPECT_EQ(doc.GetFixtureToBurn().diameterMm, 50.0f);
    EXPECT_EQ(doc.GetPlatte().GetStampOrientation(), 1);
    // The turned plate's height is the circumference, diameter times 3.1415.
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetHeight(), 50.0f * 3.1415f);
    EXPECT_TRUE(doc.GetJobs().GetAt(0)->IsRotated());
    // The views scale for the fixture's plate, not for the usable size: the plate's own size
    // in micrometres, to the micrometre (157074 here, where the float product gives 157075).
    const int32_t height = doc.GetPlatte().GetHeightUm();
    // One scale call, with width 600000 and the plate's height in micrometres.
    EXPECT_EQ(view.scales, (std::vector<std::pair<int32_t, int32_t>>{{600000, height}}));
    // Turning the plate for the first job sends no PlateLayout hint.
    EXPECT_EQ(std::count(view.hints.begin(), view.hints.end(),
                         std::pair<long, platform::CObject*>{KX_PlateHint::PlateLayout, nullptr}),
              0);
}

TEST_F(PlaceFromQueue, FailedFirstJobUndoesTheRotarySwitch) {
    env.canUseRotary = true;
    // Settings that must survive the failed placement unchanged: a different diameter and the
    // fixture switched off.
    env.rotaryDiameter = 80;
    env.useRotary = 0;
    kxfix::JobContent rotary = Content("Rotary", 20, 700); // turned: 700 mm along x
    rotary.rotaryAttachment = "50";
    KX_Job* job = Queue("rotary.tsf", rotary);
    Select(job);
    doc.OnAddJob();
    EXPECT_EQ(doc.GetJobCount(), 0);
    // The turned 700 mm length does not fit, so the plate is reported full. The plate is set back
    // to unturned with its 300 mm height, and the job stays queued.
    EXPECT_EQ(env.messages, (std::vector<std::string>{"ERRORS:E_PLATTE_FULL"}));
    EXPECT_EQ(env.useRotary, 0);
    EXPECT_FLOAT_EQ(env.rotaryDiameter, 80.0f);
    EXPECT_EQ(doc.GetPlatte().GetStampOrientation(), 0);
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetHeight(), 300.0f);
    EXPECT_EQ(queue.FindJobByFile("rotary.tsf"), job);
}

TEST_F(PlaceFromQueue, NullJobAndFailedCopy) {
    // One job, further copies and the copies of a quantity all refuse a null job.
    const std::function<void()> nullCalls[] = {
        [&] { doc.AddJobToPlatte(nullptr); },
        [&] { KX_JobPlacement(doc).AddCopiesToPlatte(nullptr, 1); },
        [&] { KX_JobPlacement(doc).AddQuantityToPlatte(nullptr); },
    };
    for (const auto& call : nullCalls) {
        try {
            call();
            // Reached only if the call returned normally.
            ADD_FAILURE() << "no exception";
        } catch (const KX_Exception& e) {
            EXPECT_EQ(e.GetCode(), -903);
        }
    }
    // A copy that fails passes its exception on, with the wait cursor taken back.
    KX_Job* placed = Queue("placed.tsf", Content("Placed", 10, 10));
    // Places the job directly, moving its file into the work folder.
    ASSERT_EQ(doc.CheckJobForPlatte(placed), 1);
    // Without the work file the copy has no source, so AddCopiesToPlatte throws.
    std::filesystem::remove(work.file("placed.tsf"));
    EXPECT_THROW(KX_JobPlacement(doc).AddCopiesToPlatte(placed, 1), KX_Exception);
    EXPECT_EQ(env.waitDepth, 0);
    // The failed copy adds no job and leaves no file behind in the spool folder.
    EXPECT_EQ(doc.GetJobCount(), 1);
    EXPECT_EQ(Files(spool), (std::vector<std::string>{}));
    WriteFile(spool.file("src.tsf"), "x");
    WriteFile(work.file("dst.tsf"), "kept");
    // One target already exists in the work folder, and the other leads out of it. DoCopyFile must
    // refuse both with code -905.
    for (const char* target : {"dst.tsf", "../escape.tsf"}) {
        try {
            CPlatteDoc::DoCopyFile(spool.str(), work.str(), "src.tsf", target);
            ADD_FAILURE() << target;
        } catch (const KX_Exception& e) {
            EXPECT_EQ(e.GetCode(), -905);
        }
    }
    // The existing target keeps its content, and nothing was written beside the spool folder.
    EXPECT_EQ(ReadFile(work.file("dst.tsf")), "kept");
    EXPECT_FALSE(std::filesystem::exists(spool.path().parent_path() / "escape.tsf"));
}

} // namespace

TEST_F(PlaceFromQueue, RemovedJobsGoBackToTheQueueWithTheirFiles) {
    struct Case {
        const char* name;
        bool rotary;         // the plate was turned for the rotary fixture
        bool removeBoth;     // both jobs selected, else only the first
        bool blockedInSpool; // a file of that name waits in the spool folder
    } cases[] = {
        {"one of two", false, false, false},
        {"both, rotary switched off", true, true, false},
        {"file cannot move back", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty plate and a clear message list.
        doc.DeleteContents();
        env.messages.clear();
        kxfix::JobContent content = Content("First", 10, 10);
        // Flags the first job for auto place, so the test can check that removal clears the flag.
        content.autoPosition = "";
        KX_Job* first = Queue("a.tsf", content);
        KX_Job* second = Queue("b.tsf", Content("Second", 10, 10));
        Select(first);
        doc.OnAddJob();
        Select(second);
        doc.OnAddJob();
        ASSERT_EQ(doc.GetJobCount(), 2);
        // The work file's bytes, compared with the spool file after it moves back.
        const std::string bytes = ReadFile(work.file("a.tsf"));
        env.useRotary = c.rotary ? 1 : 0;
        if (c.rotary)
            doc.SetRotaryPlate(doc.GetPlatte().GetHeight() /
                               KX_RotaryFixture::kCircumferenceFactor);
        if (c.blockedInSpool)
            WriteFile(spool.file("a.tsf"), "another job");
        // Only the jobs the case names are selected for removal.
        doc.SelectAllJobs(false, false);
        first->SetSelected(true);
        second->SetSelected(c.removeBoth);
        // Clearing the flag and the hints shows what OnRemoveJob itself changes.
        doc.SetModifiedFlag(false);
        view.hints.clear();

        doc.OnRemoveJob();
        EXPECT_EQ(env.waitDepth, 0);
        if (c.blockedInSpool) {
            // A blocked move back reports E_MOVE_JOBFILE_FAILED and leaves both jobs on the plate.
            // Both files and the unmodified flag stay as they were.
            EXPECT_EQ(env.messages, (std::vector<std::string>{"ERRORS:E_MOVE_JOBFILE_FAILED"}));
            EXPECT_EQ(doc.GetJobCount(), 2);
            EXPECT_EQ(queue.FindJobByFile("a.tsf"), nullptr);
            EXPECT_EQ(ReadFile(work.file("a.tsf")), bytes);
            EXPECT_EQ(ReadFile(spool.file("a.tsf")), "another job");
            EXPECT_FALSE(doc.IsModified());
            // The blocking file goes. continue skips the re-placing and cleanup that follow.
            std::filesystem::remove(spool.file("a.tsf"));
            continue;
        }
        EXPECT_TRUE(env.messages.empty());
        // The removed job is back in the queue, deselected, with its auto-place flag cleared. Its
        // file has moved back to the spool folder unchanged.
        EXPECT_EQ(queue.FindJobByFile("a.tsf"), first);
        EXPECT_FALSE(first->IsSelected());
        EXPECT_FALSE(first->GetWerkstueck().IsAutoPosition());
        EXPECT_EQ(ReadFile(spool.file("a.tsf")), bytes);
        EXPECT_FALSE(std::filesystem::exists(work.file("a.tsf")));
        EXPECT_EQ(PlateFiles(),
                  c.removeBoth ? std::vector<std::string>{} : std::vector<std::string>{"b.tsf"});
        EXPECT_EQ(queue.FindJobByFile("b.tsf") != nullptr, c.removeBoth);
        // The next job is selected; the plate leaves the fixture once it is empty (the
        // settings' fixture is confirmed at a Start).
        EXPECT_EQ(second->IsSelected(), !c.removeBoth);
        EXPECT_FALSE(doc.IsRotaryPlate());
        EXPECT_EQ(env.useRotary, c.rotary ? 1 : 0);
        EXPECT_EQ(doc.GetPlatte().GetStampOrientation(), 0);
        EXPECT_TRUE(doc.IsModified());
        // The view was told about the returned job with a Job hint naming it.
        EXPECT_NE(std::find(view.hints.begin(), view.hints.end(),
                            std::make_pair(long{KX_PlateHint::Job},
                                           static_cast<platform::CObject*>(first))),
                  view.hints.end());

        // A job given back can be placed again.
        Select(first);
        // The file leaves the spool folder again, so the round trip can repeat.
        doc.OnAddJob();
        EXPECT_EQ(doc.GetJobCount(), c.removeBoth ? 1 : 2);
        EXPECT_FALSE(std::filesystem::exists(spool.file("a.tsf")));
        if (c.removeBoth) {
            Select(second);
            doc.OnAddJob();
        }
        // The work files are removed as well, so the next case's placements of a.tsf and b.tsf
        // find the work folder clear.
        doc.DeleteContents();
        for (const char* f : {"a.tsf", "b.tsf"})
            std::filesystem::remove(work.file(f));
    }
}

TEST_F(PlaceFromQueue, DeleteJobCommandDeletesPlateJobsOrElseTheQueuedOnes) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        bool confirm;     // S_AskToDeleteJob answered OK
        bool selectFirst; // plate jobs selected
        bool selectSecond;
        bool queueSelected; // a queued job selected
        Names plateAfter, workAfter, spoolAfter;
        bool rotaryAfter;
    } cases[] = {
        {"cancelled",
         false,
         true,
         true,
         true,
         {"a.tsf", "b.tsf"},
         {"a.tsf", "b.tsf"},
         {"q.tsf"},
         true},
        {"one of two", true, true, false, true, {"b.tsf"}, {"b.tsf"}, {"q.tsf"}, true},
        {"the last ones: the fixture goes off", true, true, true, true, {}, {}, {"q.tsf"}, false},
        {"no plate job: the queue's",
         true,
         false,
         false,
         true,
         {"a.tsf", "b.tsf"},
         {"a.tsf", "b.tsf"},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KX_Job* first = Queue("a.tsf", Content("First", 10, 10));
        KX_Job* second = Queue("b.tsf", Content("Second", 10, 10));
        Select(first);
        doc.OnAddJob();
        Select(second);
        doc.OnAddJob();
        ASSERT_EQ(doc.GetJobCount(), 2);
        KX_Job* queued = Queue("q.tsf", Content("Queued", 10, 10));
        // The plate on the fixture, as high as it is.
        env.useRotary = 1;
        doc.SetRotaryPlate(doc.GetPlatte().GetHeight() / KX_RotaryFixture::kCircumferenceFactor);
        doc.SelectAllJobs(false, false);
        first->SetSelected(c.selectFirst);
        second->SetSelected(c.selectSecond);
        if (c.queueSelected)
            Select(queued);
        // Some job is selected in every case, so deletion is offered.
        EXPECT_TRUE(doc.CanDeleteJob());
        // The confirmation is answered per case. Cancelling must leave plate, folders and queue as
        // they were.
        env.answers = {{"S_AskToDeleteJob", c.confirm}};
        env.messages.clear();
        doc.SetModifiedFlag(false);
        view.hints.clear();

        // Selected plate jobs are deleted with their work files. Only when no plate job is
        // selected does the selected queued job go, with its spool file.
        doc.OnDeleteJob();

        // The confirmation is asked in every case, including the one that deletes only the queued
        // job.
        EXPECT_EQ(env.messages, Names{"STRINGS:S_AskToDeleteJob"});
        EXPECT_EQ(env.waitDepth, 0);
        EXPECT_EQ(PlateFiles(), c.plateAfter);
        EXPECT_EQ(Files(work), c.workAfter);
        EXPECT_EQ(Files(spool), c.spoolAfter);
        EXPECT_EQ(queue.FindJobByFile("q.tsf") != nullptr, !c.spoolAfter.empty());
        // The plate leaves the fixture only once it is empty. The view gets a PlateLayout hint
        // exactly then.
        EXPECT_EQ(doc.IsRotaryPlate(), c.rotaryAfter);
        EXPECT_EQ(env.useRotary, 1) << "the settings' fixture is confirmed at a Start";
        EXPECT_EQ(doc.GetPlatte().GetStampOrientation(), c.rotaryAfter ? 1 : 0);
        // The document is marked modified only when the deletion was confirmed.
        EXPECT_EQ(doc.IsModified(), c.confirm);
        const bool layoutHint =
            std::find_if(view.hints.begin(), view.hints.end(), [](const auto& h) {
                return h.first == KX_PlateHint::PlateLayout;
            }) != view.hints.end();
        EXPECT_EQ(layoutHint, !c.rotaryAfter);

        doc.DeleteContents();
        // Takes the queued job out of the queue if this case left it there, then empties both
        // folders so the next case starts clean.
        if (KX_Job* left = queue.FindJobByFile("q.tsf")) {
            Select(left);
            queue.DeleteSelectedJobs();
        }
        for (const TempDir* dir : {&spool, &work})
            for (const auto& e : std::filesystem::directory_iterator(dir->path()))
                std::filesystem::remove(e.path());
    }
    // Nothing selected anywhere: nothing to delete.
    EXPECT_FALSE(doc.CanDeleteJob());
}
