#pragma once

#include "JobFileFixture.h"

#include "jobs/KX_JobQueue.h"
#include "jobsui/KX_JobQueueBar.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"

#include <string>

namespace kxtest {

// Writes a job file into the manager's spool folder and scans the folder twice, as the frame's
// timer does: a new file is taken once it kept its size and time from one scan to the next.
inline void SpoolJob(CManagerApp& app, CMainFrame& frame, const std::string& file,
                     const kxfix::JobContent& content) {
    std::string spool;
    app.GetSettings().GetSpoolPath(spool);
    kxfix::WriteJobFile(spool + file, content);
    KX_JobQueue& queue = frame.GetQueueBar()->GetQueue();
    queue.ScanSpoolDirectory(false);
    queue.ScanSpoolDirectory(false);
}

} // namespace kxtest
