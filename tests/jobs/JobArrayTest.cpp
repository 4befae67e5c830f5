/*
 * Tests KX_JobArray as a list of job pointers that it does not own: sorted insertion, bounding
 * rectangles, removal, copying, passes over all jobs, and archive round trips. Jobs are built
 * either by JobAt, with a fixed size and a chosen position, or by loading one job file written
 * into a temporary folder. Writing an array keeps each job once and drops empty places. A reader
 * that fails must leave the array it reads into as it was and delete whatever it had read. Jobs a
 * successful read creates belong to the caller, so the tests wrap them in unique_ptr.
 */
#include "ArchiveBytes.h"
#include "JobFileFixture.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobArray.h"
#include "jobs/KX_JobLoader.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using kxtest::TempDir;

namespace {

// Every job is 100 by 50. The bounding-rectangle test relies on this: b at (500, 700) ends at
// right 600 and bottom 750.
std::unique_ptr<KX_Job> JobAt(int32_t left, int32_t top, const std::string& name = "") {
    auto job = std::make_unique<KX_Job>();
    job->SetName(name);
    job->SetPosition(KX_COORD{left, top});
    job->SetSizeRect(KX_JobRect{0, 0, 100, 50});
    return job;
}

TEST(JobArray, InsertSortedByTopThenLeft) {
    std::vector<std::unique_ptr<KX_Job>> jobs;
    jobs.push_back(JobAt(0, 30, "30"));
    jobs.push_back(JobAt(0, 10, "10"));
    jobs.push_back(JobAt(0, 20, "20a"));
    jobs.push_back(JobAt(0, 20, "20b"));
    jobs.push_back(JobAt(-5, 20, "20left"));
    KX_JobArray array;
    for (auto& job : jobs) {
        array.InsertSorted(job.get());
    }
    std::vector<std::string> order;
    for (int i = 0; i < array.GetSize(); ++i) {
        order.push_back(array.GetAt(i)->GetName());
    }
    // The order is by top, then by left. "20left" at left -5 comes before the other two at top 20,
    // and "20a" stays before "20b" because equal keys keep their insertion order.
    EXPECT_EQ(order, (std::vector<std::string>{"10", "20left", "20a", "20b", "30"}));
}

TEST(JobArray, ListOperations) {
    // outside is never added, so removing it must fail and leave the size at 2.
    auto a = JobAt(0, 0), b = JobAt(500, 700), outside = JobAt(1, 1);
    KX_JobArray array;
    KX_JobRect rect{1, 2, 3, 4};
    array.GetBoundingRect(rect);
    EXPECT_TRUE((rect == KX_JobRect{1, 2, 3, 4})) << "an empty array leaves the rectangle";
    array.Add(a.get());
    array.GetBoundingRect(rect);
    EXPECT_TRUE((rect == KX_JobRect{0, 0, 100, 50}));
    array.Add(b.get());
    array.GetBoundingRect(rect);
    EXPECT_TRUE((rect == KX_JobRect{0, 0, 600, 750}));

    a->SetSelected(true);
    EXPECT_FALSE(array.RemoveJob(outside.get()));
    EXPECT_EQ(array.GetSize(), 2);
    EXPECT_TRUE(array.RemoveJob(a.get()));
    // Removing a job from the array also clears its selection.
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(array.GetSize(), 1);

    KX_JobArray copy;
    copy.Add(a.get());
    // CopyFrom replaces what copy held (a) rather than appending, so only b remains.
    copy.CopyFrom(array);
    ASSERT_EQ(copy.GetSize(), 1);
    EXPECT_EQ(copy.GetAt(0), b.get());

    copy.InsertAt(0, nullptr);
    copy.MarkAllMissing(); // skips the empty entry
    EXPECT_TRUE(b->IsMissing());
    std::vector<KX_Job*> logged;
    copy.LogAll([&](KX_Job* job) { logged.push_back(job); });
    // The null entry inserted at place 0 is not passed to the callback.
    EXPECT_EQ(logged, std::vector<KX_Job*>{b.get()});
}

// All three jobs load the same file. Job 1 is inactive and job 2 is already rasterised, so pass 1
// only rasterises job 0 and opens its data file.
TEST(JobArray, RasterizeAllSkipsInactiveAndDoneJobs) {
    TempDir dir;
    TestEnvironment env;
    env.materials.push_back(NamedMaterial("Standard"));
    kxfix::WriteJobFile(dir.file("a.tsf"), kxfix::JobContent{});
    std::vector<std::unique_ptr<KX_Job>> jobs;
    KX_JobArray array;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(std::make_unique<KX_Job>());
        KX_JobLoader loader(dir.str(), "a.tsf");
        ASSERT_TRUE(loader.LoadJob(*jobs.back()));
        array.Add(jobs.back().get());
    }
    jobs[1]->SetActive(false);
    jobs[2]->SetRasterDone(true);
    array.RasterizeAll(1);
    EXPECT_TRUE(jobs[0]->IsRasterised());
    EXPECT_TRUE(jobs[0]->IsDataOpen());
    EXPECT_FALSE(jobs[1]->IsRasterised());
    EXPECT_FALSE(jobs[2]->IsRasterised());
    array.SelectPassAll(1); // a new pass clears RasterDone
    EXPECT_FALSE(jobs[2]->IsRasterDone());
    // Freeing the raster also closes the data file that rasterising opened.
    array.FreeRasterAll();
    EXPECT_FALSE(jobs[0]->IsRasterised());
    EXPECT_FALSE(jobs[0]->GetDataFile()->IsOpen());
}

TEST(JobArray, ArchiveHoldsTheJobsWithTheirClassRecord) {
    TempDir dir;
    TestEnvironment env;
    env.archivePath = dir.str();
    env.materials.push_back(NamedMaterial("Standard"));
    kxfix::WriteJobFile(dir.file("a.tsf"), kxfix::JobContent{});
    std::vector<std::unique_ptr<KX_Job>> jobs;
    KX_JobArray array;
    for (const char* name : {"first", "second"}) {
        jobs.push_back(std::make_unique<KX_Job>());
        KX_JobLoader loader(dir.str(), "a.tsf");
        ASSERT_TRUE(loader.LoadJob(*jobs.back()));
        jobs.back()->SetName(name);
        array.Add(jobs.back().get());
    }
    std::string bytes;
    {
        platform::CArchive ar(bytes, platform::CArchive::store);
        array.Serialize(ar);
        ar.Close();
    }
    // Count 2, then the new class record: tag 0xFFFF, schema 0, the name.
    using namespace kxbytes;
    EXPECT_EQ(bytes.substr(0, 2 + 2 + 2 + 2 + 6),
              U16(2) + U16(0xFFFF) + U16(0) + U16(6) + "KX_Job");

    KX_JobArray read;
    {
        platform::CArchive ar(bytes);
        read.Serialize(ar);
    }
    ASSERT_EQ(read.GetSize(), 2);
    // A read creates new jobs that the array does not own. These pointers delete them at the end
    // of the test.
    std::unique_ptr<KX_Job> first(read.GetAt(0)), second(read.GetAt(1));
    EXPECT_EQ(first->GetName(), "first");
    EXPECT_EQ(second->GetName(), "second");
    EXPECT_TRUE(second->IsActive());
}

// Every array of up to four places, each place empty or one of three jobs, is written and read
// back: the reader gets every job once, in the order of its first place.
TEST(JobArray, EveryArrayTheProgramCanHoldReadsBack) {
    std::vector<std::unique_ptr<KX_Job>> jobs;
    for (const char* name : {"a", "b", "c"}) {
        jobs.push_back(JobAt(0, 0, name));
        jobs.back()->SetDataFileName(std::string(name) + ".tsf");
    }
    // Each place is a digit in base 4: 0 is an empty place and 1 to 3 are jobs a to c. Length 4
    // gives 4^4 = 256 arrays.
    const int choices = static_cast<int>(jobs.size()) + 1; // index 0: an empty place
    for (int length = 0; length <= 4; ++length) {
        int arrays = 1;
        for (int i = 0; i < length; ++i) {
            arrays *= choices;
        }
        for (int code = 0; code < arrays; ++code) {
            KX_JobArray array;
            std::string places;
            std::string expected;
            // Code 6 with length 2 gives 6 % 4 = 2 (job b), then 1 % 4 = 1 (job a). The places are
            // "ba" and the expected names are "ba".
            for (int i = 0, rest = code; i < length; ++i, rest /= choices) {
                KX_Job* job = rest % choices == 0 ? nullptr : jobs[rest % choices - 1].get();
                array.Add(job);
                places += job ? job->GetName() : "-";
                // The names are single letters, so find acts as a check for a job already seen.
                // expected holds each job's first place only and skips empty places.
                if (job && expected.find(job->GetName()) == std::string::npos) {
                    expected += job->GetName();
                }
            }
            SCOPED_TRACE(places);
            std::string bytes;
            {
                platform::CArchive ar(bytes, platform::CArchive::store);
                array.Serialize(ar);
                ar.Close();
            }
            KX_JobArray read;
            try {
                platform::CArchive ar(bytes);
                read.Serialize(ar);
            } catch (const platform::ArchiveException& e) {
                ADD_FAILURE() << e.what();
                // Going on after a failed read lets the remaining arrays still be checked.
                continue;
            }
            std::string names;
            for (int i = 0; i < read.GetSize(); ++i) {
                std::unique_ptr<KX_Job> owned(read.GetAt(i));
                names += owned->GetName();
            }
            EXPECT_EQ(names, expected);
            EXPECT_EQ(array.GetSize(), length) << "writing leaves the array as it was";
        }
    }
    // Arrays built by the list operations that make repeats and empty places.
    KX_JobArray built;
    // These calls give three places of b, then two empty places at place 1, then a inserted by
    // position. The reader must get b first, then a, each once.
    built.InsertAt(0, jobs[1].get(), 3);
    built.InsertAt(1, nullptr, 2);
    built.InsertSorted(jobs[0].get());
    std::string bytes;
    {
        platform::CArchive ar(bytes, platform::CArchive::store);
        built.Serialize(ar);
        ar.Close();
    }
    KX_JobArray read;
    platform::CArchive ar(bytes);
    ASSERT_NO_THROW(read.Serialize(ar));
    ASSERT_EQ(read.GetSize(), 2);
    std::unique_ptr<KX_Job> first(read.GetAt(0)), second(read.GetAt(1));
    EXPECT_EQ(first->GetName() + second->GetName(), "ba");
}

TEST(JobArray, ArchiveRefusesNullRepeatedAndOversizedEntries) {
    auto job = JobAt(0, 0, "x");
    job->SetDataFileName("gone.tsf");
    std::string one;
    {
        KX_JobArray array;
        array.Add(job.get());
        platform::CArchive ar(one, platform::CArchive::store);
        array.Serialize(ar);
        ar.Close();
    }
    using namespace kxbytes;
    // The body is everything after the 2-byte count: the class record followed by the one job.
    const std::string body = one.substr(2);
    // The second element refers back to the first object (index 2: the class took 1).
    const std::string cases[] = {
        U16(1) + U16(0),                  // a null job
        U16(2) + body + U16(2),           // the same job twice
        U16(0xFFFF) + U32(5000000) + body // more elements than bytes
    };
    for (const std::string& bytes : cases) {
        KX_JobArray read;
        // The array already holds one job. A failed read must leave exactly that job, not clear or
        // extend the array.
        auto keep = JobAt(1, 1);
        read.Add(keep.get());
        // The number of live jobs is taken before the read. Any job created during a failed read
        // must be deleted again, so the count must come back to this value.
        const int live = KX_Job::GetLiveCount();
        platform::CArchive ar(bytes);
        EXPECT_THROW(read.Serialize(ar), platform::ArchiveException);
        EXPECT_EQ(KX_Job::GetLiveCount(), live) << "what was read is deleted again";
        ASSERT_EQ(read.GetSize(), 1);
        EXPECT_EQ(read.GetAt(0), keep.get());
    }
}

} // namespace
