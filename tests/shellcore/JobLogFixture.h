#pragma once

#include "jobs/KX_JobLogInfo.h"
#include "shellcore/KX_JobLog.h"

#include "TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace historytest {

inline const char* kPassword = "marblegrottos";

// The english texts of the program directory.
void UseEnglishTexts();

// A job's log entry with these values; area in square millimetres.
std::unique_ptr<KX_JobLogInfo> Entry(const std::string& name, const std::string& number,
                                     const std::string& file, int32_t process, float resolution,
                                     int32_t areaMm2);

// A job log in a fresh folder with `records` records written run by run through KX_JobLog:
// runs of three jobs; every 7th job has no number, every 11th no name, job 5 a name of 600
// bytes.
struct LogWithRecords {
    kxtest::TempDir dir;
    KX_JobLog log;
    explicit LogWithRecords(int records);
    std::string Path() const { return dir.str() + "KXLOG.VOL"; }
};

std::string JobName(int i);
std::string JobNumber(int i);

} // namespace historytest
