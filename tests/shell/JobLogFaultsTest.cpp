// The job log of the whole manager when the disk fails under it: plate runs on the simulated
// engraver, each run's record written by the status timer's ticks, while the record store's
// file calls fail as a full or failing disk's would. Message boxes are modal as the real ones
// are: the event loop, and the poll timer with it, runs on while one is open.
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"
#include "StoreFaults.h"

#include "jobsui/KX_JobQueueBar.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_JobLog.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

using namespace kx_cmd;

namespace {

constexpr int kDeadlineMs = 60000; // a run on a loaded machine under the sanitizers
constexpr long kTicksPerBox = 3;   // the operator answers a box after this many ticks

// The manager of its own installation, connected to the simulated type-4 engraver behind COM9.
class JobLogFaults : public ManagerOnEngraver {
protected:
    const std::string volume = dir.str() + kx_joblog::kVolumeName;
    const std::string journal = volume + "-journal";
    int openBoxes = 0;
    int deepest = 0; // boxes open at once, at most
    int runs = 0;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        ASSERT_NO_FATAL_FAILURE(QuickTicks());
        platform::SetMessageBoxHandler([this](const std::string& text, const std::string&,
                                              unsigned style) { return Answer(text, style); });
        StartEngraver(kxsim::SimConfig::OfType(4));
        ASSERT_NO_FATAL_FAILURE(StartManager());
        KX_Settings& s = app->GetSettings();
        s.SetIgnoreAbsWarn(1);
        s.SetAutoFocus(false);
        ASSERT_NO_FATAL_FAILURE(Connect());
    }
    // A modal box: the event loop goes on until the operator answers it, kTicksPerBox ticks of
    // the poll timer later (at once when the timer is off, as the manager closes). A box opened
    // inside an open one is answered at once (it is the fault: left open, it would open further
    // boxes without end).
    int Answer(const std::string& text, unsigned style) {
        // The plates of the runs are not saved when the manager closes.
        if ((style & 0xF) == platform::MB_YESNOCANCEL)
            return saveAnswer;
        boxes.push_back(text);
        const int answer = platform::DefaultAnswer(style);
        deepest = std::max(deepest, openBoxes + 1);
        if (!frame || openBoxes > 0 || !frame->GetPollTimer().IsSet())
            return answer;
        ++openBoxes;
        const long ticks = frame->GetPollTimer().Ticks();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return frame->GetPollTimer().Ticks() >= ticks + kTicksPerBox; }, kDeadlineMs));
        --openBoxes;
        return answer;
    }

    // One run: a job "Run <n>" spooled, placed on a new plate and sent; back once the run's
    // record has been written (or told not to be).
    void Run() {
        ++runs;
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        kxfix::JobContent content;
        content.jobName = "Run " + std::to_string(runs);
        content.jobNumber = std::to_string(runs);
        kxfix::WriteJobFile(spool + "run" + std::to_string(runs) + ".tsf", content);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
        ASSERT_EQ(queue.GetJobs().GetSize(), 1);
        queue.SelectOnly(0);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_START)) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kDeadlineMs));
        // A box the run's end opened has been answered: the timer is back in this loop.
        ASSERT_EQ(openBoxes, 0);
    }

    // The job names of the records a crash right now leaves on the disk, each record whole.
    std::vector<std::string> OnDisk() {
        const std::string copy = dir.str() + "CRASH.VOL";
        kxtest::WriteFile(copy, kxtest::ReadFile(volume));
        std::filesystem::remove(copy + "-journal");
        if (std::filesystem::exists(journal))
            kxtest::WriteFile(copy + "-journal", kxtest::ReadFile(journal));
        KX_JobLog log;
        EXPECT_EQ(log.Open(copy, CManagerApp::JobLogPassword()), 0);
        std::vector<std::string> names;
        for (uint32_t i = 0; i < KX_JobLog::GetRecordCount(log.GetHandle()); ++i) {
            kx_joblog::Record record;
            EXPECT_TRUE(KX_JobLog::ReadRecord(log.GetHandle(), i, record)) << i;
            EXPECT_TRUE(record[kx_joblog::kDate] && record[kx_joblog::kDuration] &&
                        record[kx_joblog::kResolution])
                << "record " << i << " is not whole";
            names.push_back(record[kx_joblog::kJobName].value_or("<none>"));
        }
        return names;
    }
    static std::vector<std::string> Runs(int first, int last) {
        std::vector<std::string> names;
        for (int i = first; i <= last; ++i)
            names.push_back("Run " + std::to_string(i));
        return names;
    }
};

// Runs one after another, some of them while the disk fails: each failed run is told in one
// box, with the reason in words; nothing is on the disk that was not reported written, and once
// the disk works again the next run writes the kept records and its own.
TEST_F(JobLogFaults, EveryRecordReachesTheDiskOnceItWorksAndEachFailedRunIsToldOnce) {
    struct Step {
        const char* what;
        std::function<void(kxtest::StoreFaults&)> fault; // before the run
        const char* reason;                              // in the box; null: no box
    };
    auto none = [](kxtest::StoreFaults&) {};
    const Step steps[] = {
        {"a working disk", none, nullptr},
        {"a failed write of the volume", [&](kxtest::StoreFaults& f) { f.FailWrites(volume, 0); },
         "No space left on device"},
        {"the disk works again", [](kxtest::StoreFaults& f) { f.Clear(); }, nullptr},
        {"a failed sync of the journal",
         [&](kxtest::StoreFaults& f) { f.FailSyncs(journal, 1, true); }, "Input/output error"},
        {"the disk works again", [](kxtest::StoreFaults& f) { f.Clear(); }, nullptr},
        {"a failed sync of the volume",
         [&](kxtest::StoreFaults& f) { f.FailSyncs(volume, 1, false); }, "Input/output error"},
        {"the disk works again", [](kxtest::StoreFaults& f) { f.Clear(); }, nullptr},
        {"the disk is full", [](kxtest::StoreFaults& f) { f.FailWrites("", 0); },
         "No space left on device"},
        {"it stays full", none, "No space left on device"},
        {"it stays full", none, "No space left on device"},
        {"space again", [](kxtest::StoreFaults& f) { f.Clear(); }, nullptr},
    };
    kxtest::StoreFaults faults;
    int lastWritten = 0; // runs whose records were reported written
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "run " << runs + 1 << ": " << step.what);
        step.fault(faults);
        const size_t before = boxes.size();
        ASSERT_NO_FATAL_FAILURE(Run());
        EXPECT_LE(deepest, 1) << "a box opened inside a box";
        if (step.reason) {
            EXPECT_EQ(boxes.size(), before + 1) << "one box for the run";
            const std::string box = boxes.size() > before ? boxes[before] : "";
            EXPECT_NE(box.find("KXLOG.VOL cannot be written"), std::string::npos) << box;
            EXPECT_NE(box.find(step.reason), std::string::npos) << box;
            EXPECT_EQ(box.find("status"), std::string::npos) << box;
            const int kept = runs - lastWritten;
            EXPECT_NE(box.find(kept == 1 ? "the record not saved yet is kept"
                                         : "the " + std::to_string(kept) +
                                               " records not saved yet are kept"),
                      std::string::npos)
                << box;
        } else {
            EXPECT_EQ(boxes.size(), before) << boxes.back();
            lastWritten = runs;
        }
        // What a crash leaves now: every run reported written, nothing else.
        EXPECT_EQ(OnDisk(), Runs(1, lastWritten));
    }
    EXPECT_EQ(lastWritten, runs);
}

// The manager is closed while a run's record waits for a disk that is still full: the close
// tries once more and tells that the record is lost; the log keeps what it held.
TEST_F(JobLogFaults, ClosingWhileRecordsWaitTellsWhatIsLost) {
    ASSERT_NO_FATAL_FAILURE(Run());
    kxtest::StoreFaults faults;
    faults.FailWrites("", 0);
    ASSERT_NO_FATAL_FAILURE(Run());
    ASSERT_EQ(boxes.size(), 1u);
    boxes.clear();
    frame->close();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("KXLOG.VOL cannot be written"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("No space left on device"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("the record not saved is lost"), std::string::npos) << boxes[0];
    faults.Clear();
    EXPECT_EQ(OnDisk(), Runs(1, 1));
}

} // namespace
