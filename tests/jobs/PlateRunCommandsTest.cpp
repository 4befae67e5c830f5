// The plate's run commands and selection steps: which jobs a run is given, what a finished run
// leaves on the plate, cutting again and resetting, and how the selection moves.
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class PlateRun : public ::testing::Test {
protected:
    kxtest::TempDir windir, work;
    kxtest::ScopedEnv windirEnv{"KORVEX_WINDIR", windir.str()};
    PlateEnvironment env;
    CPlatteDoc doc;
    RecordingView view;
    std::vector<KX_Job*> jobs;
    // What the plate start was given: the start-key argument and the document's EngraveMode
    // and ProcessSelection at that moment.
    struct Start {
        int byStartKey;
        int32_t engraveMode, processSelection;
    };
    std::vector<Start> starts;

    // Three active jobs side by side, "j0.tsf" to "j2.tsf", each with a work copy.
    PlateRun() {
        env.workPath = work.str();
        doc.AddView(&view);
        for (int i = 0; i < 3; ++i) {
            const std::string file = "j" + std::to_string(i) + ".tsf";
            kxtest::WriteFile(work.file(file), "data");
            KX_Job* job =
                PlateJob(doc, file, std::to_string(i), {i * 20000, 0, i * 20000 + 10000, 10000});
            job->SetActive(true);
            jobs.push_back(job);
        }
        CPlatteDoc::StartHooks hooks;
        hooks.startPlate = [this](CPlatteDoc& plate, int byStartKey) {
            starts.push_back({byStartKey, plate.GetEngraveMode(), plate.GetProcessSelection()});
        };
        doc.SetStartHooks(hooks);
    }
    ~PlateRun() override { doc.DeleteContents(); }

    std::vector<std::string> Names(const KX_JobArray& array) const {
        std::vector<std::string> names;
        for (int i = 0; i < array.GetSize(); ++i)
            names.push_back(array.GetAt(i)->GetNumber());
        return names;
    }
    std::vector<std::string> ToProcess() const {
        KX_JobArray out;
        doc.GetJobsToProcess(out);
        return Names(out);
    }
    std::vector<std::string> Selected() const {
        KX_JobArray out;
        doc.GetSelectedJobs(out);
        return Names(out);
    }
    void Select(std::initializer_list<int> indices) {
        doc.SelectAllJobs(false, false);
        for (int i : indices)
            jobs[size_t(i)]->SetSelected(true);
    }
    using List = std::vector<std::string>;
};

TEST_F(PlateRun, TheJobsOfARunAreThoseNotYetDone) {
    EXPECT_EQ(ToProcess(), (List{"0", "1", "2"}));
    // An inactive job (no data file) is not sent.
    jobs[1]->SetActive(false);
    EXPECT_EQ(ToProcess(), (List{"0", "2"}));
    jobs[1]->SetActive(true);
    // After a run that finished every job there is nothing left to send.
    for (KX_Job* job : jobs)
        job->SetRasterDone(true);
    EXPECT_EQ(ToProcess(), List{});

    // Cutting again: the selected jobs whose vectors were not yet sent.
    Select({0, 2});
    doc.SetProcessSelection(1);
    jobs[2]->SetVectorOutputDone(true);
    EXPECT_EQ(ToProcess(), List{"0"});
}

TEST_F(PlateRun, StartsHandTheirPlateToTheEngraverSide) {
    doc.SetEngraveMode(2);
    jobs[0]->SetRasterDone(true);
    doc.Start();
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(jobs[0]->GetState(), KX_Job::RasterDone) << "a start keeps what was done";

    // The engraver's start key sends every job again.
    doc.StartAllJobs();
    for (KX_Job* job : jobs)
        EXPECT_EQ(job->GetState(), 0);

    // Cutting again: nothing without a selection; the selected jobs lose their state, the start
    // sees vector output only, and the EngraveMode is back once the start returned.
    doc.OnCutJobAgain();
    ASSERT_EQ(starts.size(), 2u);
    for (KX_Job* job : jobs)
        job->SetRasterDone(true);
    Select({1});
    doc.OnCutJobAgain();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0].byStartKey, 0);
    EXPECT_EQ(starts[1].byStartKey, 1);
    EXPECT_EQ(starts[2].byStartKey, 0);
    EXPECT_EQ(starts[2].engraveMode, 4);
    EXPECT_EQ(starts[2].processSelection, 1);
    EXPECT_EQ(doc.GetEngraveMode(), 2);
    EXPECT_EQ(doc.GetProcessSelection(), 1);
    EXPECT_EQ(jobs[1]->GetState(), 0);
    EXPECT_EQ(jobs[0]->GetState(), KX_Job::RasterDone);

    // Reset: back to whole plates; the selected jobs lose their state and processed mark.
    jobs[1]->SetProcessed(true);
    jobs[1]->SetRasterDone(true);
    view.hints.clear();
    doc.OnResetJob();
    EXPECT_EQ(doc.GetProcessSelection(), 0);
    EXPECT_EQ(jobs[1]->GetState(), 0);
    EXPECT_FALSE(jobs[1]->IsProcessed());
    EXPECT_EQ(jobs[0]->GetState(), KX_Job::RasterDone);
    EXPECT_EQ(view.hints,
              (std::vector<std::pair<long, platform::CObject*>>{{KX_PlateHint::Job, jobs[1]}}));
}

TEST_F(PlateRun, FlaggedJobsLeaveThePlateWithTheirWorkCopies) {
    jobs[1]->SetRemoveFromPlate(true);
    jobs[2]->SetRemoveFromPlate(true);
    KX_Job* first = jobs[0];
    doc.RemoveFlaggedJobs();
    ASSERT_EQ(doc.GetJobCount(), 1);
    EXPECT_EQ(doc.GetJobs().GetAt(0), first);
    EXPECT_FALSE(std::filesystem::exists(work.file("j1.tsf")));
    EXPECT_FALSE(std::filesystem::exists(work.file("j2.tsf")));
    EXPECT_TRUE(std::filesystem::exists(work.file("j0.tsf")));

    first->SetRemoveFromPlate(true);
    doc.RemoveFlaggedJobs();
    EXPECT_EQ(doc.GetJobCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(work.file("j0.tsf")));
}

TEST_F(PlateRun, TheSelectionStepsAndWraps) {
    struct Case {
        const char* what;
        std::initializer_list<int> before;
        bool next;
        List after;
    } cases[] = {
        {"next from the last wraps to the first", {2}, true, {"0"}},
        {"previous from the first wraps to the last", {0}, false, {"2"}},
        {"next from the middle", {1}, true, {"2"}},
        {"two selected: only the first moves on", {0, 2}, true, {"1", "2"}},
        {"two selected, previous", {1, 2}, false, {"0", "2"}},
        {"none selected: the first", {}, true, {"0"}},
        {"none selected, previous: the first as well", {}, false, {"0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.before);
        if (c.next)
            doc.SelectNextJob(true, true);
        else
            doc.SelectPreviousJob(true, true);
        EXPECT_EQ(Selected(), c.after);
    }
    // Without hints only the job that lost its selection is repainted.
    Select({0});
    view.hints.clear();
    doc.SelectNextJob(true, false);
    EXPECT_EQ(view.hints,
              (std::vector<std::pair<long, platform::CObject*>>{{KX_PlateHint::Job, jobs[0]}}));

    // A rectangle selects the jobs lying wholly inside it, edges included.
    Select({});
    EXPECT_TRUE(doc.SelectJobsInRect({0, 0, 30000, 10000}));
    EXPECT_EQ(Selected(), (List{"0", "1"}));
    Select({});
    EXPECT_TRUE(doc.SelectJobsInRect({0, 0, 29999, 10000}));
    EXPECT_EQ(Selected(), List{"0"});
    Select({});
    EXPECT_FALSE(doc.SelectJobsInRect({1, 0, 9999, 10000}));

    // An empty plate does nothing.
    doc.DeleteContents();
    jobs.clear();
    doc.SelectNextJob(true, true);
    doc.SelectPreviousJob(true, true);
    EXPECT_EQ(doc.GetJobCount(), 0);
}

} // namespace
