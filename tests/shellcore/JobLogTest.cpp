// The job log's records as the frame writes them after a run, read back from the store.
#include "JobLogFixture.h"
#include "StoreFaults.h"

#include "components/store/QardoStatus.h"
#include "foundation/QLLangIni.h"

#include <gtest/gtest.h>

using namespace historytest;

namespace {

// Formats seconds as hours-minutes-seconds with dashes, taking hours modulo 24 as the log's
// duration texts do: 4800 gives "01-20-00".
std::string Hms(int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%02d", int(seconds / 3600 % 24),
                  int(seconds / 60 % 60), int(seconds % 60));
    return text;
}

const QLDateTime kStart(QLDate(2026, 3, 7), QLTime(8, 4, 59));

} // namespace

TEST(JobLog, SharesOfTheRunFollowTheJobsAreas) {
    UseEnglishTexts();
    struct Case {
        const char* what;
        std::vector<int32_t> areas;
        QLTimeSpan duration;
        std::vector<std::string> expected;
    };
    // Each expected duration is the job's area share of the run, truncated. Case one has 300 / 400
    // × 4800 s = 3600 s and 100 / 400 × 4800 s = 1200 s. Case two needs 64 bits, because 300000 ×
    // 7200 = 2160000000 exceeds int32, and the result is 6409 s, "01-46-49". In the last case 1 /
    // 3 and 2 / 3 of 10 s give 3 and 6.
    const Case cases[] = {
        {"1 h 20 min on 300 and 100 mm²",
         {300, 100},
         QLTimeSpan(0, 1, 20, 0),
         {"01-00-00", "00-20-00"}},
        {"2 h on 337,000 mm² does not overflow",
         {300000, 37000},
         QLTimeSpan(0, 2, 0, 0),
         {Hms(300000LL * 7200 / 337000), Hms(37000LL * 7200 / 337000)}},
        {"25 h leaves out the whole day", {10}, QLTimeSpan(1, 1, 0, 0), {"01-00-00"}},
        {"jobs without area share the time equally",
         {0, 0},
         QLTimeSpan(0, 1, 0, 0),
         {"00-30-00", "00-30-00"}},
        {"seconds are truncated", {1, 2}, QLTimeSpan(0, 0, 0, 10), {"00-00-03", "00-00-06"}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<KX_JobLogInfo>> jobs;
        // The summed area and the job count go to MakeRecord together; with a total of zero the
        // jobs split the time equally.
        int64_t total = 0;
        for (int32_t area : c.areas) {
            jobs.push_back(Entry("J", "1", "f.tsf", 1, 2.0f, area));
            total += area;
        }
        for (size_t i = 0; i < jobs.size(); ++i) {
            const kx_joblog::Record r =
                KX_JobLog::MakeRecord(*jobs[i], total, int32_t(jobs.size()), c.duration, kStart);
            EXPECT_EQ(r[kx_joblog::kDuration], c.expected[i]) << c.what << ", job " << i;
            EXPECT_EQ(r[kx_joblog::kDate], "2026-03-07") << c.what;
            // The time field keeps hours and minutes only, so the start's 59 seconds do not round
            // it up to 08-05.
            EXPECT_EQ(r[kx_joblog::kTime], "08-04") << c.what;
        }
    }
}

TEST(JobLog, FieldsOfAJob) {
    UseEnglishTexts();
    struct Case {
        std::string name, number, file;
        int32_t process;
        float resolution;
        std::optional<std::string> expectName, expectNumber, expectFile;
        const char* processText;
        const char* dpi;
    };
    // Empty names, numbers or files are expected as no value at all. The expected dpi is 1000
    // divided by the resolution and truncated, so 3.0 gives 333. Process 7 expects the "All
    // processes" text.
    const Case cases[] = {
        {"Sign", "17", "a.tsf", 0, 2.0f, "Sign", "17", "a.tsf", "Stamp", "500"},
        {"Sign", "", "a.tsf", 1, 3.0f, "Sign", std::nullopt, "a.tsf", "Standard", "333"},
        {"", "5", "", 2, 1.0f, std::nullopt, "5", std::nullopt, "Relief", "1000"},
        {"x", "y", "z", 3, 4.0f, "x", "y", "z", "Layer", "250"},
        {"x", "y", "z", 7, 2.0f, "x", "y", "z", "All processes", "500"},
    };
    for (const Case& c : cases) {
        // An area of 10 against a total of 10 gives the single job the whole minute.
        auto job = Entry(c.name, c.number, c.file, c.process, c.resolution, 10);
        const kx_joblog::Record r =
            KX_JobLog::MakeRecord(*job, 10, 1, QLTimeSpan(0, 0, 1, 0), kStart);
        EXPECT_EQ(r[kx_joblog::kJobName], c.expectName) << c.process;
        EXPECT_EQ(r[kx_joblog::kJobNumber], c.expectNumber) << c.process;
        EXPECT_EQ(r[kx_joblog::kJobFile], c.expectFile) << c.process;
        EXPECT_EQ(r[kx_joblog::kProcess], c.processText) << c.process;
        EXPECT_EQ(r[kx_joblog::kResolution], c.dpi) << c.process;
    }
}

TEST(JobLog, RunsAreStoredAndReadBackAfterReopening) {
    UseEnglishTexts();
    kxtest::TempDir dir;
    const std::string path = dir.str() + "KXLOG.VOL";
    std::vector<std::unique_ptr<KX_JobLogInfo>> owned;
    owned.push_back(Entry("First", "1", "one.tsf", 1, 2.0f, 300));
    owned.push_back(Entry("Second", "", "two.tsf", 0, 3.0f, 100));
    std::vector<const KX_JobLogInfo*> run{owned[0].get(), owned[1].get()};
    const QLTimeSpan duration(0, 1, 20, 0);
    {
        KX_JobLog log;
        ASSERT_EQ(log.Open(path, kPassword), 0);
        EXPECT_EQ(KX_JobLog::WriteRun(log.GetHandle(), run, duration, kStart), 2);
    }
    KX_JobLog log;
    ASSERT_EQ(log.Open(path, kPassword), 0);
    ASSERT_EQ(KX_JobLog::GetRecordCount(log.GetHandle()), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        kx_joblog::Record read;
        ASSERT_TRUE(KX_JobLog::ReadRecord(log.GetHandle(), i, read));
        // The total of 400 and the count of 2 match what WriteRun saw, so a stored record must
        // equal one made anew.
        EXPECT_EQ(read, KX_JobLog::MakeRecord(*run[i], 400, 2, duration, kStart)) << i;
    }
    kx_joblog::Record second;
    KX_JobLog::ReadRecord(log.GetHandle(), 1, second);
    EXPECT_FALSE(second[kx_joblog::kJobNumber]) << "an empty number is left out of the record";
    EXPECT_EQ(second[kx_joblog::kDuration], "00-20-00");
    kx_joblog::Record none;
    // Index 2 is one past the last record, so the read must fail.
    EXPECT_FALSE(KX_JobLog::ReadRecord(log.GetHandle(), 2, none));
}

TEST(JobLog, AnOpenLogIsLockedAgainstASecondOpenAndWrongPasswordsFail) {
    kxtest::TempDir dir;
    const std::string path = dir.str() + "KXLOG.VOL";
    KX_JobLog log;
    ASSERT_EQ(log.Open(path, kPassword), 0);
    KX_JobLog second;
    // The first object still holds the log, so the second Open gets an I/O status and the second
    // object stays closed.
    EXPECT_EQ(second.Open(path, kPassword), QARDO_E_IO);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(log.IsOpen());
    log.Close();
    // With the lock released by Close, the only thing left to fail is the password check.
    EXPECT_EQ(second.Open(path, "not the password"), QARDO_E_PASSWORD);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.Open(path, kPassword), 0) << "a failed open leaves nothing locked";
}

namespace {

// The job names of the log's records; each must read back.
std::vector<std::string> Names(const std::string& path) {
    KX_JobLog log;
    EXPECT_EQ(log.Open(path, kPassword), 0);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < KX_JobLog::GetRecordCount(log.GetHandle()); ++i) {
        kx_joblog::Record record;
        EXPECT_TRUE(KX_JobLog::ReadRecord(log.GetHandle(), i, record)) << i;
        names.push_back(record[kx_joblog::kJobName].value_or("<none>"));
    }
    return names;
}

// Writes a record with only the job name set and returns whether WriteRecord succeeded.
bool Write(const KX_JobLog& log, const std::string& name) {
    kx_joblog::Record record;
    record[kx_joblog::kJobName] = name;
    return KX_JobLog::WriteRecord(log.GetHandle(), record);
}

} // namespace

// Close keeps what was written or says that it could not; Reopen takes back what was not
// committed, and what borrowed the log reads the log opened again.
TEST(JobLog, CloseKeepsWhatWasWrittenOrSaysItCouldNotAndReopenTakesBackTheRest) {
    kxtest::TempDir dir;
    const std::string path = dir.str() + "KXLOG.VOL";
    {
        KX_JobLog log;
        ASSERT_EQ(log.Open(path, kPassword), 0);
        ASSERT_TRUE(Write(log, "kept"));
        EXPECT_EQ(log.Close(), 0);
        EXPECT_FALSE(log.IsOpen());
    }
    EXPECT_EQ(Names(path), std::vector<std::string>{"kept"});
    {
        KX_JobLog log;
        ASSERT_EQ(log.Open(path, kPassword), 0);
        ASSERT_TRUE(Write(log, "lost at the close"));
        kxtest::StoreFaults faults;
        // From here on store writes fail, so Close cannot commit and reports QARDO_E_IO, and the
        // next check finds only "kept".
        faults.FailWrites("", 0);
        EXPECT_EQ(log.Close(), QARDO_E_IO);
    }
    EXPECT_EQ(Names(path), std::vector<std::string>{"kept"});
    {
        KX_JobLog log;
        ASSERT_EQ(log.Open(path, kPassword), 0);
        // A reader that borrowed the log before (History) follows it.
        const KX_JobLogHandle borrowed = log.GetHandle();
        ASSERT_TRUE(Write(log, "taken back"));
        // Reopen drops the uncommitted "taken back" record; the borrowed handle then sees only
        // "kept".
        ASSERT_EQ(log.Reopen(), 0);
        EXPECT_EQ(KX_JobLog::GetRecordCount(borrowed), 1u);
        ASSERT_TRUE(Write(log, "second"));
        // Flush commits "second", so the borrowed handle can read it at index 1.
        EXPECT_EQ(KX_JobLog::Flush(log.GetHandle()), 0);
        kx_joblog::Record record;
        ASSERT_TRUE(KX_JobLog::ReadRecord(borrowed, 1, record));
        EXPECT_EQ(record[kx_joblog::kJobName], "second");
        EXPECT_EQ(log.Close(), 0);
        // Closing the owning log also closes the handle that was borrowed from it.
        EXPECT_FALSE(borrowed.IsOpen());
    }
    EXPECT_EQ(Names(path), (std::vector<std::string>{"kept", "second"}));
}
