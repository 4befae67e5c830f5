/*
 * Builds the job log data the history tests share. Entry fills a temporary KX_Job with the given
 * values and wraps it in a KX_JobLogInfo. JobName and JobNumber derive varied names and numbers
 * from an index. LogWithRecords opens a log in its temp folder and writes the records through
 * KX_JobLog::WriteRun, three jobs per run.
 */
#include "JobLogFixture.h"

#include "foundation/QLLangIni.h"
#include "jobs/KX_Job.h"

#include <gtest/gtest.h>

namespace historytest {

void UseEnglishTexts() {
    TheLangIni().SetLanguageDir(KORVEX_BIN_DIR);
    TheLangIni().SetLanguage(QLLangIni::kEnglish);
}

std::unique_ptr<KX_JobLogInfo> Entry(const std::string& name, const std::string& number,
                                     const std::string& file, int32_t process, float resolution,
                                     int32_t areaMm2) {
    KX_Job job;
    job.SetName(name);
    job.SetNumber(number);
    job.SetDataFileName(file);
    job.GetWerkstueck().SetProcess(process);
    job.GetWerkstueck().SetResIndex(resolution);
    // The rectangle is areaMm2 × 1000 wide and 1000 high, so an area of 100 gives 100000 by 1000.
    job.SetSizeRect(KX_JobRect{0, 0, areaMm2 * 1000, 1000});
    return std::make_unique<KX_JobLogInfo>(job);
}

std::string JobName(int i) {
    // Index 5 is checked first and gets its long name even though the modulo rules follow; index 0
    // is a multiple of both 11 and 7, so it gets neither a name nor a number.
    if (i == 5)
        return std::string(600, 'L');
    return i % 11 == 0 ? std::string() : "Job " + std::to_string(i);
}

std::string JobNumber(int i) {
    return i % 7 == 0 ? std::string() : std::to_string(4000 + i);
}

LogWithRecords::LogWithRecords(int records) {
    EXPECT_EQ(log.Open(Path(), kPassword), 0);
    for (int first = 0; first < records; first += 3) {
        std::vector<std::unique_ptr<KX_JobLogInfo>> owned;
        std::vector<const KX_JobLogInfo*> run;
        // std::min cuts the last run short: 10 records give runs 0–2, 3–5, 6–8 and then 9 alone.
        for (int i = first; i < std::min(first + 3, records); ++i) {
            owned.push_back(Entry(JobName(i), JobNumber(i), "job" + std::to_string(i) + ".tsf",
                                  i % 5, 2.0f, 100 + i));
            run.push_back(owned.back().get());
        }
        // 1 + first % 28 keeps the day within 1 to 28, so first 30 gives day 3.
        const QLDateTime start(QLDate(2026, 12, uint8_t(1 + first % 28)), QLTime(9, 5, 0));
        EXPECT_EQ(KX_JobLog::WriteRun(log.GetHandle(), run, QLTimeSpan(0, 0, 30, 0), start),
                  int(run.size()));
    }
}

} // namespace historytest
