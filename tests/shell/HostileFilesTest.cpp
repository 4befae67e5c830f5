// Hostile and damaged files where the whole manager opens or scans them: a FIFO or a directory
// where a plate file is expected, spool entries that are links, FIFOs or directories, spool files
// of gigabytes without a record's end. One table per side of input; on every row the manager
// answers at once (a FIFO that a reader waits on fails the row at its deadline instead of hanging
// the test), tells the operator what is wrong or skips the entry, and keeps what was stored before;
// nothing is written outside the folders the settings name.
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_TaggedFile.h"
#include "jobsui/KX_JobQueueBar.h"
#include "platform/MonotonicClock.h"
#include "platform/Profile.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_PlateFileCommands.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_RecentFileList.h"

#include "FifoGuard.h"
#include "JobFileFixture.h"
#include "ManagerArgs.h"
#include "ManagerFixture.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

using namespace kx_cmd;
namespace fs = std::filesystem;

namespace {

enum class Thing { Fifo, Directory };

const char* Told(Thing thing) {
    return thing == Thing::Fifo ? " is no regular file" : " is a directory";
}

// Puts the thing at `path`; a FIFO gets its guard.
std::unique_ptr<kxtest::FifoGuard> Make(Thing thing, const std::string& path) {
    if (thing == Thing::Directory) {
        fs::create_directory(path);
        return nullptr;
    }
    auto guard = std::make_unique<kxtest::FifoGuard>(path);
    EXPECT_TRUE(guard->Made()) << path;
    return guard;
}

bool StillThere(Thing thing, const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return thing == Thing::Fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode) && fs::is_empty(path);
}

// Bytes this process has read through read() and its kin so far, holes of sparse files
// included: what a scan costs, without a clock.
int64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    ADD_FAILURE() << "no /proc/self/io";
    return 0;
}

class HostileFiles : public ManagerFixture {
public:
    void TearDown() override {
        platform::SetMonotonicClock({});
        if (app) {
            if (app->GetMainFrame())
                app->GetMainFrame()->close();
            app->ExitInstance();
        }
        ManagerFixture::TearDown();
    }
    void Start(const std::string& commandLine = "") {
        app = kxtest::MakeManagerApp<CManagerApp>(commandLine);
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
    }
    int Windows() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return static_cast<int>(frame->GetMdiArea()->subWindowList().size());
    }
    std::string Spool() {
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        return spool;
    }
    KX_JobQueue& Queue() { return frame->GetQueueBar()->GetQueue(); }
    // What was stored before: the settings' tables and the plate saved at the test's start.
    void ExpectStoredKept() {
        EXPECT_EQ(
            platform::GetProfileString("EngraverTypes", "EngraverCount", "<none>", "KORVEX5.INI"),
            "3");
        if (!keptPlate.empty()) {
            EXPECT_EQ(kxtest::ReadFile(dir.file("plates/kept.plt")), keptPlate);
        }
    }

    std::unique_ptr<CManagerApp> app;
    CMainFrame* frame = nullptr;
    std::string keptPlate;
};

// ---- Plates opened by the operator: the thing stands where a plate file is named.

struct OpenRow {
    const char* what;
    Thing thing;
    enum How { CommandLine, RecentList, FileOpen } how;
};

class PlateOpen : public HostileFiles, public ::testing::WithParamInterface<OpenRow> {};

TEST_P(PlateOpen, IsRefusedAtOnceWithWhatStandsThereAndANewPlateIsLeft) {
    const OpenRow& row = GetParam();
    fs::create_directories(dir.file("plates"));
    // A plate saved before, beside the hostile name.
    {
        Start();
        frame->GetActivePlatteDoc()->OnSaveDocument(dir.str() + "plates/kept.plt");
        keptPlate = kxtest::ReadFile(dir.file("plates/kept.plt"));
        frame->close();
        app->ExitInstance();
        app.reset();
    }
    const std::string path = dir.str() + "plates/hostile.plt";
    auto guard = Make(row.thing, path);
    boxes.clear();
    switch (row.how) {
    case OpenRow::CommandLine:
        ASSERT_NO_FATAL_FAILURE(Start(path));
        break;
    case OpenRow::RecentList:
        ASSERT_NO_FATAL_FAILURE(Start());
        frame->GetRecentFiles().Add(path);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_MRU_FILE1));
        break;
    case OpenRow::FileOpen:
        ASSERT_NO_FATAL_FAILURE(Start());
        frame->GetPlateFileCommands().SetChooser([&](bool, const std::string&, std::string& p) {
            p = path;
            return true;
        });
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_OPEN));
        break;
    }
    if (guard) {
        EXPECT_FALSE(guard->Waited()) << "the open waited on the FIFO";
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(path + Told(row.thing)), std::string::npos) << boxes[0];
    // The operator goes on with a plate of no file.
    EXPECT_EQ(Windows(), 1);
    EXPECT_EQ(frame->GetActivePlatteDoc()->GetPathName(), "");
    EXPECT_TRUE(StillThere(row.thing, path));
    EXPECT_EQ(kxtest::FileNamesIn(dir.file("plates")),
              (std::vector<std::string>{"hostile.plt", "kept.plt"}));
    ExpectStoredKept();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlateOpen,
    ::testing::Values(OpenRow{"FifoOnTheCommandLine", Thing::Fifo, OpenRow::CommandLine},
                      OpenRow{"DirectoryOnTheCommandLine", Thing::Directory, OpenRow::CommandLine},
                      OpenRow{"FifoInTheRecentList", Thing::Fifo, OpenRow::RecentList},
                      OpenRow{"DirectoryInTheRecentList", Thing::Directory, OpenRow::RecentList},
                      OpenRow{"FifoChosenToOpen", Thing::Fifo, OpenRow::FileOpen}),
    [](const ::testing::TestParamInfo<OpenRow>& info) { return std::string(info.param.what); });

// ---- The spool scan: entries the print driver did not write.

struct SpoolRow {
    const char* what;
    // Makes the entry "q.tsf" in the spool; `outside` is a folder the settings do not name.
    std::function<std::unique_ptr<kxtest::FifoGuard>(const std::string& spool,
                                                     const std::string& outside)>
        make;
    // The text of the one box that tells it; null: skipped without a word.
    const char* told;
};

// A job file with three copies asked for, as a placement would rewrite it.
std::string QuantityJob() {
    kxfix::JobContent content;
    content.jobName = "Elsewhere";
    content.quantity = "3";
    return kxfix::MakeJobFile(content).bytes;
}

// A sparse file of `size` bytes that holds `head` at its start and a hole behind it.
void Sparse(const std::string& path, const std::string& head, off_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

constexpr off_t kTwoGigabytes = off_t{2} << 30;

class SpoolScan : public HostileFiles, public ::testing::WithParamInterface<SpoolRow> {};

TEST_P(SpoolScan, EntriesAreSkippedOrToldOnceAndReadNoFurtherThanNeeded) {
    const SpoolRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    uint64_t now = 1000000;
    platform::SetMonotonicClock([&] { return now; });
    const std::string spool = Spool();
    const std::string outside = dir.str() + "outside/";
    fs::create_directories(outside);
    const std::string job = QuantityJob();
    kxtest::WriteFile(outside + "elsewhere.tsf", job);
    auto guard = row.make(spool, outside);
    boxes.clear();

    // The scan sees the entry, then again unchanged once it has been quiet long enough to count
    // as damaged, then goes on scanning.
    Queue().ScanSpoolDirectory(false);
    now += KX_JobQueue::kDamagedAfterQuietMs + 1000;
    const int64_t before = BytesReadSoFar();
    Queue().ScanSpoolDirectory(false);
    const int64_t told = BytesReadSoFar() - before;
    for (int i = 0; i < 3; ++i) {
        now += 6200; // 31 ticks
        Queue().ScanSpoolDirectory(false);
    }
    const int64_t after = BytesReadSoFar() - before - told;

    if (guard) {
        EXPECT_FALSE(guard->Waited()) << "the scan waited on the FIFO";
    }
    EXPECT_EQ(Queue().GetJobs().GetSize(), 0);
    if (row.told) {
        ASSERT_EQ(boxes.size(), 1u) << "told once";
        EXPECT_NE(boxes[0].find("q.tsf"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(row.told), std::string::npos) << boxes[0];
    } else {
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
    // Reading: at most a record's limit and a chunk to tell it, nothing once it was told.
    EXPECT_LE(told, static_cast<int64_t>(KX_TaggedFile::MaxRecordBytes + KX_TaggedFile::ChunkSize +
                                         (1 << 20)));
    EXPECT_LE(after, 1 << 20) << "a scan read the told file again";
    // Nothing written outside the spool; the file elsewhere keeps its copies.
    EXPECT_EQ(kxtest::ReadFile(outside + "elsewhere.tsf"), job);
    EXPECT_EQ(kxtest::FileNamesIn(outside), std::vector<std::string>{"elsewhere.tsf"});
    ExpectStoredKept();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpoolScan,
    ::testing::Values(SpoolRow{"LinkToAJobFileElsewhere",
                               [](const std::string& spool, const std::string& outside) {
                                   fs::create_symlink(outside + "elsewhere.tsf", spool + "q.tsf");
                                   return std::unique_ptr<kxtest::FifoGuard>();
                               },
                               nullptr},
                      SpoolRow{"Fifo",
                               [](const std::string& spool, const std::string&) {
                                   return std::make_unique<kxtest::FifoGuard>(spool + "q.tsf");
                               },
                               nullptr},
                      SpoolRow{"Directory",
                               [](const std::string& spool, const std::string&) {
                                   fs::create_directory(spool + "q.tsf");
                                   return std::unique_ptr<kxtest::FifoGuard>();
                               },
                               nullptr},
                      SpoolRow{"TwoGigabytesBehindARecordsStart",
                               [](const std::string& spool, const std::string&) {
                                   Sparse(spool + "q.tsf",
                                          "<BegGroup:Header><JobName:", kTwoGigabytes);
                                   return std::unique_ptr<kxtest::FifoGuard>();
                               },
                               "damaged"},
                      SpoolRow{"TwoGigabytesOfZeros",
                               [](const std::string& spool, const std::string&) {
                                   Sparse(spool + "q.tsf", "", kTwoGigabytes);
                                   return std::unique_ptr<kxtest::FifoGuard>();
                               },
                               "damaged"}),
    [](const ::testing::TestParamInfo<SpoolRow>& info) { return std::string(info.param.what); });

// A queued job whose spool file is swapped for a link before it is placed: placing its copies
// does not rewrite the file the link points to.
TEST_F(HostileFiles, PlacingAJobWhoseSpoolFileBecameALinkWritesNothingThroughIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string spool = Spool();
    const std::string outside = dir.str() + "outside/";
    fs::create_directories(outside);
    const std::string job = QuantityJob();
    kxtest::WriteFile(spool + "q.tsf", job);
    Queue().ScanSpoolDirectory(false);
    Queue().ScanSpoolDirectory(false);
    ASSERT_EQ(Queue().GetJobs().GetSize(), 1);
    kxtest::WriteFile(outside + "elsewhere.tsf", job);
    fs::remove(spool + "q.tsf");
    fs::create_symlink(outside + "elsewhere.tsf", spool + "q.tsf");

    Queue().SelectOnly(0);
    frame->UpdateCommandUI();
    frame->RunCommand(ID_ADD_JOB);
    EXPECT_EQ(kxtest::ReadFile(outside + "elsewhere.tsf"), job);
    EXPECT_EQ(kxtest::FileNamesIn(outside), std::vector<std::string>{"elsewhere.tsf"});
    ExpectStoredKept();
}

} // namespace
