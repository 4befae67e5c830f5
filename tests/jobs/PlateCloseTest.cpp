// Closing a plate: the data files of saved plates go to the archive folder, the work copies of
// a plate never saved are deleted, the engraver side is told before the jobs go.
#include "JobFileFixture.h"
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "platform/MonotonicClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using kxtest::ReadFile;
using kxtest::ScopedEnv;
using kxtest::TempDir;

namespace {

class PlateClose : public ::testing::Test {
protected:
    TempDir windir, spool, work, archive, plates;
    ScopedEnv windirEnv{"KORVEX_WINDIR", windir.str()};
    PlateEnvironment env;
    KX_JobQueue queue;
    CPlatteDoc doc;
    RecordingView view;
    // What the close hook saw: the files of each folder and the plate's jobs at that moment.
    struct Seen {
        int calls = 0;
        const CPlatteDoc* document = nullptr;
        int jobs = -1;
        std::vector<bool> active;
        std::vector<std::string> work, archive;
    } seen;

    PlateClose() {
        env.spoolPath = spool.str();
        env.workPath = work.str();
        env.archivePath = archive.str();
        env.materials = {NamedMaterial("Standard")};
        doc.AddView(&view);
        doc.SetJobQueue(&queue);
        doc.SetCloseHook([this](CPlatteDoc& closing) {
            ++seen.calls;
            seen.document = &closing;
            seen.jobs = closing.GetJobCount();
            for (int i = 0; i < closing.GetJobCount(); ++i)
                seen.active.push_back(closing.GetJobs().GetAt(i)->IsActive());
            seen.work = Files(work);
            seen.archive = Files(archive);
        });
        platform::SetMonotonicClock([] { return uint64_t{777}; });
    }
    ~PlateClose() override {
        platform::SetMonotonicClock({});
        doc.DeleteContents();
    }

    // A job spooled under `file` and placed on the plate (its file moves to the work folder).
    KX_Job* Place(const std::string& file) {
        kxfix::JobContent content;
        content.jobName = file;
        content.size = "20.0;10.0";
        kxfix::WriteJobFile(spool.file(file), content);
        EXPECT_EQ(queue.LoadSpoolFile(file, false), 1) << file;
        KX_Job* job = queue.FindJobByFile(file);
        for (size_t i = 0; i < queue.GetLines().size(); ++i)
            if (queue.GetLines()[i].job == job)
                queue.SelectOnly(static_cast<int>(i));
        doc.OnAddJob();
        EXPECT_TRUE(std::filesystem::exists(work.file(file))) << file;
        return job;
    }
    static std::vector<std::string> Files(const TempDir& dir) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    using Names = std::vector<std::string>;
};

TEST_F(PlateClose, NeverSavedPlateDeletesItsWorkCopiesAfterTheJobsGo) {
    Place("a.tsf");
    Place("b.tsf");
    KX_Job* returned = Place("c.tsf");
    // A job that went back to the queue keeps its spool file.
    doc.SelectAllJobs(false, false);
    returned->SetSelected(true);
    doc.OnRemoveJob();
    ASSERT_EQ(doc.GetJobCount(), 2);
    const std::string spooled = ReadFile(spool.file("c.tsf"));

    doc.OnCloseDocument();

    // The hook came after the files were deleted and before the jobs were.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.document, &doc);
    EXPECT_EQ(seen.jobs, 2);
    EXPECT_EQ(seen.active, (std::vector<bool>{false, false}));
    EXPECT_EQ(seen.work, Names{});
    EXPECT_EQ(seen.archive, Names{});
    EXPECT_EQ(doc.GetJobCount(), 0);
    EXPECT_EQ(Files(work), Names{});
    EXPECT_EQ(Files(archive), Names{});
    EXPECT_EQ(Files(spool), Names{"c.tsf"});
    EXPECT_EQ(ReadFile(spool.file("c.tsf")), spooled);
    EXPECT_EQ(queue.FindJobByFile("c.tsf"), returned);
}

TEST_F(PlateClose, SavedPlateArchivesItsFilesAndOpensWithThemAgain) {
    Place("a.tsf");
    Place("b.tsf");
    const std::string bytes = ReadFile(work.file("a.tsf"));
    const std::string path = plates.file("saved.plt").string();
    doc.OnSaveDocument(path);
    // A job placed after the save is not in the file: its work copy goes.
    Place("late.tsf");

    doc.OnCloseDocument();

    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.work, Names{});
    EXPECT_EQ(seen.archive, (Names{"a.tsf", "b.tsf"}));
    EXPECT_EQ(seen.active, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Files(work), Names{});
    EXPECT_EQ(Files(archive), (Names{"a.tsf", "b.tsf"}));
    EXPECT_EQ(ReadFile(archive.file("a.tsf")), bytes);

    // Opening the plate file brings them back; closing it again archives them again.
    CPlatteDoc reopened;
    reopened.AddView(&view);
    reopened.OnOpenDocument(path);
    ASSERT_EQ(reopened.GetJobCount(), 2);
    EXPECT_TRUE(reopened.GetJobs().GetAt(0)->IsActive());
    EXPECT_EQ(Files(work), (Names{"a.tsf", "b.tsf"}));
    EXPECT_EQ(ReadFile(work.file("a.tsf")), bytes);
    reopened.OnCloseDocument();
    EXPECT_EQ(Files(work), Names{});
    EXPECT_EQ(Files(archive), (Names{"a.tsf", "b.tsf"}));
}

TEST_F(PlateClose, AJobWhoseFileIsGoneDoesNotStopTheOthers) {
    Place("a.tsf");
    Place("b.tsf");
    Place("c.tsf");
    std::filesystem::remove(work.file("b.tsf"));

    doc.OnCloseDocument();

    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.active, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(doc.GetJobCount(), 0);
    EXPECT_EQ(Files(work), Names{});

    // The same for a saved plate: the files that are there reach the archive.
    Place("d.tsf");
    Place("e.tsf");
    doc.OnSaveDocument(plates.file("p.plt").string());
    std::filesystem::remove(work.file("d.tsf"));
    doc.OnCloseDocument();
    EXPECT_EQ(Files(work), Names{});
    EXPECT_EQ(Files(archive), Names{"e.tsf"});
}

TEST_F(PlateClose, AnOpenedJobWhoseFileIsDamagedKeepsItsFile) {
    // A plate file whose job's data file cannot be read: the job stays, inactive; closing the
    // plate gives the file back to the archive instead of deleting it.
    Place("a.tsf");
    const std::string path = plates.file("p.plt").string();
    doc.OnSaveDocument(path);
    doc.OnCloseDocument();
    ASSERT_EQ(Files(archive), Names{"a.tsf"});
    kxtest::WriteFile(archive.file("a.tsf"), "damaged");

    CPlatteDoc reopened;
    reopened.AddView(&view);
    reopened.OnOpenDocument(path);
    ASSERT_EQ(reopened.GetJobCount(), 1);
    ASSERT_FALSE(reopened.GetJobs().GetAt(0)->IsActive());
    reopened.OnCloseDocument();
    EXPECT_EQ(Files(work), Names{});
    EXPECT_EQ(ReadFile(archive.file("a.tsf")), "damaged");
}

} // namespace
