// The working day at the engraver: the manager connects through "COM1" to the simulated engraver on
// a pseudo-terminal, which drops and garbles about one frame in a hundred; the operator moves the
// laser with a height (answering the lens question), starts the plate, pauses and resumes it, the
// run ends and the exhaust runs on. The engraver burnt the jobs' own pixels at their places and cut
// the outline of the drawn job; the job log holds one record per job, the History dialog shows and
// exports them, the service snapshot packs the plate and the logs. A second run is killed with
// SIGKILL in its middle, and the next start finds the settings, the material file, the job log and
// the plate intact.

#include "WorkingDayFixture.h"

#include "ChildProcess.h"
#include "ModalAnswer.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobs/KX_OutlineElement.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobQueueBar.h"
#include "laser/KX_RasterPassState.h"
#include "laser/KX_Trans.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "matlib/ZD_Material.h"
#include "platform/MessageBox.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_ServiceAccessCode.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"
#include "shell/CMainFrame.h"
#include "shell/KX_GraverControlBar.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_HistoryDlg.h"
#include "shell/KX_LaserPositionBar.h"
#include "shell/KX_ParamBar.h"
#include "shell/KX_PlateFileCommands.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_JobLog.h"
#include "shellcore/KX_ParamBarModel.h"
#include "tests/sim/SimBurnDecoder.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

using namespace kx_cmd;
using namespace kxday;

namespace {

using namespace std::chrono_literals;

constexpr double kPitch = 50.8; // micrometres a pixel at 500 dpi
constexpr int32_t kGrid = 254;  // five pixels: jobs placed on it keep their pixels on the grid

// Generous real-time limits: the machine is shared and the manager is a sanitizer build.
constexpr int kConnectMs = 60000;
constexpr int kRunMs = 240000;

// A job of the run: a striped 1-bit picture, placed at a cell of the grid.
struct RunJob {
    std::string file;
    std::string name;
    int32_t w, h;         // pixels
    int32_t cellX, cellY; // in grid units of five pixels
    bool drawn = false;   // with drawing records cut as its outline
};

const std::vector<RunJob>& RunJobs() {
    static const std::vector<RunJob> jobs = {
        {"sign.tsf", "Sign", 60, 30, 4, 4},
        {"plaque.tsf", "Plaque", 40, 50, 24, 4},
        {"tag.tsf", "Tag", 30, 16, 4, 16},
        {"drawn.tsf", "Drawn", 36, 24, 24, 20, true},
    };
    return jobs;
}

kxfix::JobContent ContentOf(const RunJob& j, int index) {
    kxfix::JobContent c = kxfix::StripedJob(index, j.w, j.h, kPitch);
    c.jobName = j.name;
    c.jobNumber = std::to_string(100 + index);
    if (j.drawn) {
        c.cutline = "1";
        // A red rectangle round the picture, one pixel inside its edge.
        c.drawings = {{"DrawRectangle", "1;1;" + std::to_string(j.w - 1) + ";" +
                                            std::to_string(j.h - 1) + ";255;0;0"}};
    }
    return c;
}

class WorkingDayRun : public WorkingDayBase {
public:
    void SetUp() override {
        WorkingDayBase::SetUp();
        InstallSettings();
        ASSERT_TRUE(pty.ok());
    }
    void TearDown() override {
        ExpectNoEmptyFrame();
        sim.reset();
        TP_Close();
        Comm_Close();
        SetProtocolType(KX_ProtocolType::Unknown);
        WorkingDayBase::TearDown();
    }

    // The engraver would read a frame with neither commands nor data as an acknowledgement.
    void ExpectNoEmptyFrame() {
        if (sim) {
            EXPECT_EQ(sim->With([](kxsim::SimEngraver& e) { return e.emptyFrames(); }), 0u)
                << "a frame went out with neither commands nor data";
        }
    }

    void StartEngraver(uint32_t drainBytesPerSecond, unsigned faultPercent) {
        kxsim::SimConfig config = kxsim::SimConfig::Firmware("4.02", 4, 460800);
        config.lineFd = pty.slave();
        config.drainBytesPerSecond = drainBytesPerSecond;
        config.faultPercent = faultPercent;
        config.seed = 2912;
        sim = std::make_unique<kxsim::SimThread>(pty.master(), config);
        sim->With([](kxsim::SimEngraver& e) { e.burner().SetLogging(false); });
    }
    template <class F> auto Sim(F&& f) { return sim->With(std::forward<F>(f)); }

    // Spools the run's jobs and places each at its cell.
    void PlaceRunJobs(CMainFrame& frame) {
        std::string spool;
        CManagerApp::GetApp()->GetSettings().GetSpoolPath(spool);
        for (size_t i = 0; i < RunJobs().size(); ++i)
            kxfix::WriteJobFile(spool + RunJobs()[i].file, ContentOf(RunJobs()[i], int(i)));
        KX_JobQueue& queue = frame.GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(true);
        queue.ScanSpoolDirectory(true);
        CPlatteDoc& doc = *frame.GetActivePlatteDoc();
        for (const RunJob& j : RunJobs()) {
            const KX_Job* queued = queue.FindJobByFile(j.file);
            ASSERT_NE(queued, nullptr) << j.file;
            for (int line = 0; line < queue.GetJobs().GetSize(); ++line)
                if (queue.GetJobs().GetAt(line) == queued)
                    queue.SelectOnly(line);
            frame.UpdateCommandUI();
            ASSERT_TRUE(frame.RunCommand(ID_ADD_JOB)) << j.file;
        }
        ASSERT_EQ(doc.GetJobCount(), int(RunJobs().size()));
        // The operator moves each job to its place.
        for (const RunJob& j : RunJobs())
            for (int i = 0; i < doc.GetJobCount(); ++i)
                if (doc.GetJobs().GetAt(i)->GetDataFileName() == j.file)
                    doc.GetJobs().GetAt(i)->SetPosition(KX_COORD(j.cellX * kGrid, j.cellY * kGrid));
        doc.UpdateAllViews(nullptr, 0);
    }

    bool WaitFor(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }
    std::string LastBox() const { return boxes.empty() ? "" : boxes.back(); }

    kxsim::SimPty pty;
    kxtest::ScopedEnv port{"KORVEX_COM1", pty.devicePath()};
    std::unique_ptr<kxsim::SimThread> sim;
};

std::vector<kx_joblog::Record> ReadLog(const KX_JobLogHandle& log) {
    std::vector<kx_joblog::Record> records;
    for (uint32_t i = 0; i < KX_JobLog::GetRecordCount(log); ++i) {
        kx_joblog::Record record;
        EXPECT_TRUE(KX_JobLog::ReadRecord(log, i, record)) << i;
        records.push_back(record);
    }
    return records;
}

KX_Job* JobNamed(CPlatteDoc& doc, const std::string& name) {
    for (int i = 0; i < doc.GetJobCount(); ++i)
        if (doc.GetJobs().GetAt(i)->GetName() == name)
            return doc.GetJobs().GetAt(i);
    return nullptr;
}

std::vector<std::string> Split(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t end; (end = text.find(by, at)) != std::string::npos; at = end + by.size())
        parts.push_back(text.substr(at, end - at));
    parts.push_back(text.substr(at));
    return parts;
}

std::map<std::string, std::string> ReadZip(const std::string& path) {
    std::map<std::string, std::string> members;
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    EXPECT_NE(zip, nullptr) << "code " << code;
    if (!zip)
        return members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(zip, zip_uint64_t(i), 0, &st);
        std::string bytes(st.size, '\0');
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        EXPECT_EQ(zip_fread(file, bytes.data(), st.size), zip_int64_t(st.size));
        zip_fclose(file);
        members[st.name] = bytes;
    }
    zip_close(zip);
    return members;
}

// What the jobs put on the plate: a 1-bit pixel of value 0 burns. Lines run along x and turn
// at each end, so every other burnt row runs backwards; the ramp fires the laser `uksUm` early
// in the direction of travel, which shifts forward rows back and backward rows on. A picture
// pixel takes the value of the burn that covers its centre.
QImage ExpectedPicture(CPlatteDoc& doc, int width, int height, double uksUm) {
    QImage plain(width, height, QImage::Format_Grayscale8);
    plain.fill(0);
    for (size_t index = 0; index < RunJobs().size(); ++index) {
        const RunJob& j = RunJobs()[index];
        const KX_Job* job = JobNamed(doc, j.name);
        if (!job) {
            ADD_FAILURE() << j.name << " is not on the plate";
            continue;
        }
        const kxfix::BitmapContent bitmap = *ContentOf(j, int(index)).bitmap;
        const int px = int(job->GetPosition().x / kGrid) * 5;
        const int py = int(job->GetPosition().y / kGrid) * 5;
        for (int y = 0; y < j.h; ++y)
            for (int x = 0; x < j.w; ++x)
                if (kxfix::PixelOf(bitmap, x, y) == 0)
                    plain.scanLine(py + y)[px + x] = 1;
    }
    QImage expected(plain.size(), plain.format());
    expected.fill(0);
    bool forward = true;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = plain.constScanLine(y);
        if (std::none_of(row, row + width, [](uint8_t v) { return v != 0; }))
            continue;
        const double shift = forward ? uksUm : -uksUm;
        for (int u = 0; u < width; ++u) {
            const int source = int(std::floor(((u + 0.5) * kPitch + shift) / kPitch));
            if (source >= 0 && source < width)
                expected.scanLine(y)[u] = row[source];
        }
        forward = !forward;
    }
    return expected;
}

int Differences(const QImage& a, const QImage& b, std::string& first) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.constScanLine(y)[x] != b.constScanLine(y)[x] && count++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") burnt " +
                        std::to_string(a.constScanLine(y)[x]) + " expected " +
                        std::to_string(b.constScanLine(y)[x]);
    return count;
}

// The environment of the child that plays the killed manager.
constexpr const char* kChildPlate = "KORVEX_DAY_CHILD_PLATE";
constexpr const char* kChildMark = "KORVEX_DAY_CHILD_MARK";

TEST_F(WorkingDayRun, ThePlateRunsOnTheEngraverIsLoggedAndSurvivesAKill) {
    StartEngraver(1500, 1);
    const std::string plateFile = dir.str() + "run.plt";
    std::vector<kx_joblog::Record> firstRun;
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->InitInstance());
        CMainFrame& frame = *app->GetMainFrame();
        ASSERT_TRUE(ShowFrame(frame));
        KX_Settings& settings = app->GetSettings();
        settings.SetVentDelay(0.1f); // six seconds of run-on
        ASSERT_TRUE(KX_ServiceAccessCode::Store("4711"));
        ASSERT_NO_FATAL_FAILURE(PlaceRunJobs(frame));
        CPlatteDoc& doc = *frame.GetActivePlatteDoc();
        // The operator engraves at 60 % of the highest speed (the parameter bar's field, Enter):
        // there the settings' ramp fires the laser early, and the lines show it.
        auto* speedField = qobject_cast<QLineEdit*>(
            frame.GetParamBar()->GetControl(KX_ParamBarModel::kSpeedEngrave));
        ASSERT_NE(speedField, nullptr);
        speedField->setText("60");
        QTest::keyClick(speedField, Qt::Key_Return);
        ASSERT_FLOAT_EQ(doc.GetPlatte().GetMaterial().GetProcess(1)->GetVelocity(), 60.0f);
        // The operator zooms in to watch the small jobs.
        for (int i = 0; i < 30 && frame.RunCommand(ID_ZOOM_IN); ++i)
            frame.UpdateCommandUI();
        boxes.clear();

        // 5. Connect through "COM1"; the start asks whether to go on without the exhaust.
        frame.UpdateCommandUI();
        ASSERT_TRUE(frame.RunCommand(ID_CONNECT));
        ASSERT_TRUE(WaitFor([&] { return frame.IsConnected(); }, kConnectMs)) << LastBox();
        EXPECT_TRUE(boxes.empty()) << LastBox();
        Shot(frame, "06-connected");

        // The operator moves the laser over the jobs with a height (the Z axis focuses on a
        // 3 mm workpiece): the real box asks for the lens, and is read while the frame's timer
        // polls the engraver, then answered Yes.
        QToolBar* position = frame.GetToolBar(BAR_LASER_POSITION);
        for (auto [id, text] : {std::pair{KX_LaserPositionBar::XEdit, "8.00"},
                                {KX_LaserPositionBar::YEdit, "4.00"},
                                {KX_LaserPositionBar::ZEdit, "3.00"}}) {
            auto* field = position->findChild<QLineEdit*>(QString::number(id));
            ASSERT_NE(field, nullptr) << id;
            ASSERT_TRUE(field->isEnabled()) << id;
            field->selectAll();
            QTest::keyClicks(field, text);
        }
        const platform::MessageBoxHandler recorder = platform::SetMessageBoxHandler({});
        std::string question;
        kxtest::Answer<QMessageBox> lens([&](QMessageBox& box) {
            const long opened = frame.GetPollTimer().Ticks();
            EXPECT_TRUE(
                WaitFor([&] { return frame.GetPollTimer().Ticks() >= opened + 2; }, kConnectMs));
            question = box.text().toStdString();
            ShotOf(box, "06a-move-laser-question");
            platform::SetMessageBoxHandler(recorder); // any further box is recorded
            QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
        });
        frame.UpdateCommandUI();
        ASSERT_TRUE(frame.RunCommand(ID_LASER_MOVE));
        platform::SetMessageBoxHandler(recorder);
        ASSERT_TRUE(lens.Answered());
        EXPECT_EQ(question, "The Z axis moves to the focus of a lens with a focal length of 2.0 "
                            "inches. Is this lens fitted, and is the table free to move?");
        EXPECT_TRUE(boxes.empty()) << LastBox();
        // The Z axis stands where the 3 mm leave the focus; the plate view shows the head where
        // the engraver reports it.
        const KX_WorkingArea& area = TheWorkingArea();
        const auto z = uint32_t(int32_t(
            std::clamp(area.zTravel - settings.GetOffsetZUm() - 3000.0, 0.0, double(area.zTravel)) /
            area.zUnitFactor));
        CPlatteView& view = frame.GetActiveGraverFrame()->GetView();
        const double tolerance = settings.GetStepSize();
        EXPECT_TRUE(WaitFor(
            [&] {
                KX_COORD head;
                view.GetPosition(head);
                return std::abs(head.x - 8000) < tolerance && std::abs(head.y - 4000) < tolerance &&
                       Sim([](kxsim::SimEngraver& e) { return e.burner().HeadZ(); }) == z;
            },
            kConnectMs));
        // Start waits until the engraver has done with the move.
        EXPECT_TRUE(WaitFor(
            [&] {
                frame.UpdateCommandUI();
                return frame.GetCommandAction(ID_START)->isEnabled();
            },
            kConnectMs));
        Shot(frame, "06b-laser-moved");
        frame.UpdateCommandUI();
        ASSERT_TRUE(frame.RunCommand(ID_START)) << LastBox();
        EXPECT_EQ(boxes, std::vector<std::string>{"The exhaust is not ready."});
        ASSERT_TRUE(frame.GetCommands().IsLogPending()) << LastBox();
        ASSERT_TRUE(
            WaitFor([&] { return Sim([](kxsim::SimEngraver& e) { return e.busy(); }); }, kRunMs));
        // The control bar shows the run: the laser lamp lit, the exhaust ready, Stop enabled.
        KX_GraverControlBar& bar = *frame.GetGraverControlBar();
        EXPECT_TRUE(WaitFor(
            [&] {
                return bar.GetLampImage(KX_GraverControlBar::Lamp1) == KX_GraverControlBar::Lit &&
                       bar.GetLampImage(KX_GraverControlBar::ExhaustLamp) ==
                           KX_GraverControlBar::Fine;
            },
            kConnectMs));
        frame.UpdateCommandUI();
        EXPECT_TRUE(frame.GetCommands().IsBusy());
        EXPECT_TRUE(frame.GetCommandAction(ID_STOP)->isEnabled());
        EXPECT_TRUE(frame.GetCommandAction(ID_EXHAUST)->isChecked());
        Shot(frame, "07-running");

        // The operator pauses at the engraver control bar; the engraver reports its pause and
        // the controller holds the data back; the same button resumes.
        ASSERT_TRUE(frame.RunCommand(ID_BUTTON_PAUSE_START));
        ASSERT_TRUE(
            WaitFor([&] { return frame.GetTransState() == KX_TransState::Paused; }, kConnectMs));
        frame.UpdateCommandUI();
        EXPECT_TRUE(frame.GetCommandAction(ID_BUTTON_PAUSE_START)->isChecked()) << "shown paused";
        auto* information = qobject_cast<QLabel*>(bar.GetControl(KX_GraverControlBar::InfoText));
        ASSERT_NE(information, nullptr);
        EXPECT_EQ(information->text(), "The plate is paused.");
        Shot(frame, "08-paused");
        ASSERT_TRUE(frame.RunCommand(ID_BUTTON_PAUSE_START));
        ASSERT_TRUE(
            WaitFor([&] { return frame.GetTransState() != KX_TransState::Paused; }, kConnectMs));
        frame.UpdateCommandUI();
        EXPECT_FALSE(frame.GetCommandAction(ID_BUTTON_PAUSE_START)->isChecked());
        EXPECT_EQ(information->text(), "") << "the paused text goes with the pause";

        // The run ends; its records are written once the engraver is idle, and the exhaust
        // runs on for the delay set, driven by the frame's timer, then goes off.
        ASSERT_TRUE(WaitFor([&] { return !frame.GetCommands().IsLogPending(); }, kRunMs))
            << LastBox();
        EXPECT_EQ(frame.GetTransState(), KX_TransState::Idle);
        EXPECT_GE(frame.GetEngraverStatus().GetRunOnTicks(), 0) << "the exhaust runs on";
        EXPECT_TRUE(Sim([](kxsim::SimEngraver& e) { return e.ExhaustOn(); }));
        Shot(frame, "09-run-ended");
        ASSERT_TRUE(WaitFor([&] { return frame.GetEngraverStatus().GetRunOnTicks() < 0; }, kRunMs));
        EXPECT_TRUE(WaitFor(
            [&] { return !Sim([](kxsim::SimEngraver& e) { return e.ExhaustOn(); }); }, kRunMs));
        EXPECT_GT(Sim([](kxsim::SimEngraver& e) { return e.randomFaults(); }), 0u)
            << "the line lost or garbled frames";
        EXPECT_EQ(boxes.size(), 1u) << "nothing went wrong: " << LastBox();
        // The control bar follows: the exhaust button up, the laser lamp dark once its signal
        // has stayed away for the debounce time.
        EXPECT_TRUE(WaitFor(
            [&] {
                frame.UpdateCommandUI();
                return !frame.GetCommandAction(ID_EXHAUST)->isChecked() &&
                       bar.GetLampImage(KX_GraverControlBar::Lamp1) == KX_GraverControlBar::Dark;
            },
            kRunMs));
        Shot(frame, "10-exhaust-off");

        // 6. The picture the engraver burnt is the jobs' own pixels at their places.
        const std::vector<unsigned char> arrived =
            Sim([](kxsim::SimEngraver& e) { return e.delivered(); });
        kxsim::SimBurnDecoder burner(4);
        ASSERT_TRUE(burner.Execute(arrived)) << burner.Error();
        const double step = settings.GetStepSize();
        const int32_t speed = TheRasterPassState().speed;
        ASSERT_GT(speed, 0);
        EXPECT_GT(settings.GetUksXUm(speed), 0) << "the ramp shifts the lines";
        const QImage burnt = burner.Picture(kPitch / step, 400, 300);
        const QImage expected = ExpectedPicture(doc, 400, 300, settings.GetUksXUm(speed));
        std::string first;
        EXPECT_EQ(Differences(burnt, expected, first), 0) << first;
        EXPECT_EQ(burner.Overlaps(), 0);
        if (HasFailure())
            burnt.save(QString::fromStdString(kShots + "burnt.png"));

        // The drawn job's rectangle is cut where it lies, with the cutting process's power.
        const KX_Job* drawn = JobNamed(doc, "Drawn");
        ASSERT_NE(drawn, nullptr);
        ASSERT_EQ(drawn->GetOutline().GetCount(), 1u);
        const KX_OutlineElement& rect = drawn->GetOutline().GetElements()[0];
        ASSERT_EQ(rect.GetPen(), 2) << "red is the cutting process";
        const KX_COORD at = drawn->GetPosition();
        const int32_t left = at.x + rect.GetPoints()[0].x, top = at.y + rect.GetPoints()[0].y;
        const int32_t right = at.x + rect.GetPoints()[1].x, bottom = at.y + rect.GetPoints()[1].y;
        const std::vector<std::pair<int32_t, int32_t>> corners = {
            {left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
        std::vector<kxsim::SimCut> cuts;
        for (const kxsim::SimCut& cut : burner.Cuts())
            if (cut.level > 0 && (cut.x0 != cut.x1 || cut.y0 != cut.y1))
                cuts.push_back(cut);
        ASSERT_EQ(cuts.size(), 4u) << "the four sides, nothing else";
        const auto near = [step](int32_t steps, int32_t um) {
            return std::abs(steps * step - um) < step;
        };
        for (size_t i = 0; i < cuts.size(); ++i) {
            EXPECT_TRUE(near(cuts[i].x0, corners[i].first) && near(cuts[i].y0, corners[i].second))
                << "side " << i << " starts at " << cuts[i].x0 << "," << cuts[i].y0;
            EXPECT_TRUE(near(cuts[i].x1, corners[i + 1].first) &&
                        near(cuts[i].y1, corners[i + 1].second))
                << "side " << i << " ends at " << cuts[i].x1 << "," << cuts[i].y1;
        }

        // 7. One record per job, its share of the working time by its area.
        firstRun = ReadLog(frame.GetJobLog().GetHandle());
        ASSERT_EQ(firstRun.size(), RunJobs().size());
        const KX_EngraverStatus& status = frame.GetEngraverStatus();
        const int64_t seconds = int64_t(status.GetRunDurationMs() / 1000);
        EXPECT_GE(seconds, 3) << "the run lasted a while";
        int64_t totalArea = 0;
        for (const RunJob& j : RunJobs())
            totalArea += JobNamed(doc, j.name)->GetAreaSquareMm();
        char date[32], time[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", int(status.GetRunStart().date.year),
                      int(status.GetRunStart().date.month), int(status.GetRunStart().date.day));
        std::snprintf(time, sizeof time, "%02d-%02d", int(status.GetRunStart().time.hour),
                      int(status.GetRunStart().time.minute));
        std::set<std::string> logged;
        int64_t shared = 0;
        for (const kx_joblog::Record& r : firstRun) {
            ASSERT_TRUE(r[kx_joblog::kJobName]);
            const std::string name = *r[kx_joblog::kJobName];
            logged.insert(name);
            const KX_Job* job = JobNamed(doc, name);
            ASSERT_NE(job, nullptr) << name;
            SCOPED_TRACE(name);
            const int64_t share = job->GetAreaSquareMm() * seconds / totalArea;
            shared += share;
            char duration[16];
            std::snprintf(duration, sizeof duration, "%02d-%02d-%02d", int(share / 3600),
                          int(share / 60 % 60), int(share % 60));
            EXPECT_EQ(r[kx_joblog::kDuration], duration);
            EXPECT_EQ(r[kx_joblog::kDate], date);
            EXPECT_EQ(r[kx_joblog::kTime], time);
            EXPECT_EQ(r[kx_joblog::kJobNumber], job->GetNumber());
            EXPECT_EQ(r[kx_joblog::kJobFile], job->GetDataFileName());
            EXPECT_EQ(r[kx_joblog::kProcess], "Standard");
            EXPECT_EQ(r[kx_joblog::kResolution], "500");
        }
        EXPECT_EQ(logged.size(), RunJobs().size()) << "each job once";
        EXPECT_LE(seconds - shared, int64_t(RunJobs().size())) << "the shares make up the run";

        // The History dialog shows the records; its export writes them.
        const std::string exported = dir.str() + "history.txt";
        bool shown = false;
        kxtest::ModalAnswers history({
            kxtest::Take<KX_HistoryDlg>([&](KX_HistoryDlg& dialog) {
                KX_HistoryDlg* dlg = &dialog;
                shown = true;
                const KX_HistoryModel& model = dlg->GetModel();
                EXPECT_EQ(model.GetRecordCount(), int(firstRun.size()));
                for (int row = 0; row < int(firstRun.size()); ++row)
                    for (int field = 0; field < kx_joblog::kFieldCount; ++field)
                        EXPECT_EQ(model.GetCellText(field, row),
                                  firstRun[size_t(row)][size_t(field)].value_or(""))
                            << row << "/" << field;
                ShotOf(*dlg, "11-history");
                auto* exportButton =
                    dlg->findChild<QPushButton*>(QString::number(KX_HistoryDlg::kExportId));
                ASSERT_NE(exportButton, nullptr);
                QTest::mouseClick(exportButton, Qt::LeftButton);
            }),
            kxtest::TypeFileName(exported),
            kxtest::Take<KX_HistoryDlg>([](KX_HistoryDlg& dialog) { dialog.accept(); },
                                        "History again"),
        });
        ASSERT_TRUE(frame.RunCommand(ID_SHOW_HISTORY));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(history.Done());
        const std::vector<std::string> lines = Split(kxtest::ReadFile(exported), "\r\n");
        ASSERT_EQ(lines.size(), firstRun.size() + 2) << "titles, records, the end";
        EXPECT_EQ(lines.back(), "");
        for (size_t row = 0; row < firstRun.size(); ++row) {
            const std::vector<std::string> cells = Split(lines[row + 1], "\t");
            ASSERT_EQ(cells.size(), size_t(kx_joblog::kFieldCount) + 2) << lines[row + 1];
            EXPECT_EQ(cells[0], std::to_string(row + 1) + " ");
            for (int field = 0; field < kx_joblog::kFieldCount; ++field)
                EXPECT_EQ(cells[size_t(field) + 1], firstRun[row][size_t(field)].value_or(""));
        }

        // The service snapshot packs the plate and the logs, and not the access code's digest.
        boxes.clear();
        const std::string snapshot = dir.str() + "ServiceLog.QPX";
        // No extra file.
        kxtest::ModalAnswers files({kxtest::TypeFileName(snapshot), kxtest::Escape<QFileDialog>()});
        ASSERT_TRUE(frame.RunCommand(ID_SERVICE_SNAPSHOT));
        EXPECT_TRUE(files.Done());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("File successfully created", 0), 0u) << boxes[0];
        const auto members = ReadZip(snapshot);
        ASSERT_EQ(members.count("SERVICEDOC.PLT"), 1u) << "the plate";
        ASSERT_EQ(members.count("KXLOG.VOL"), 1u) << "the job log";
        ASSERT_EQ(members.count("KORVEX5.INI"), 1u) << "the settings";
        for (const RunJob& j : RunJobs())
            EXPECT_EQ(members.count(j.file), 1u) << j.file;
        EXPECT_EQ(members.at("KXLOG.VOL"), kxtest::ReadFile(dir.str() + "prog/KXLOG.VOL"))
            << "the log as it stands on disk, with the run's records";
        const std::string digest = KX_ServiceAccessCode::StoredDigest();
        ASSERT_FALSE(digest.empty());
        EXPECT_EQ(members.at("KORVEX5.INI").find(digest), std::string::npos);
        EXPECT_EQ(members.at("KORVEX5.INI").find("AccessCode"), std::string::npos);
        EXPECT_NE(members.at("KORVEX5.INI").find("SerialPort=COM1"), std::string::npos);

        // The plate is saved for the second run, and the program ends.
        ASSERT_EQ(doc.GetJobCount(), int(RunJobs().size()));
        frame.GetPlateFileCommands().SetChooser([&](bool, const std::string&, std::string& path) {
            path = plateFile;
            return true;
        });
        frame.UpdateCommandUI();
        ASSERT_TRUE(frame.RunCommand(ID_FILE_SAVE));
        ASSERT_TRUE(std::filesystem::exists(plateFile));
        frame.close();
        app->ExitInstance();
    }
    ExpectNoEmptyFrame();
    sim.reset();
    TP_Close();
    Comm_Close();

    // 9. A second manager runs the plate, started by the engraver's start key, and is killed
    // in the middle of the run.
    const std::string mark = dir.str() + "running";
    const std::string output = dir.str() + "child-output.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(kChildPlate, plateFile.c_str(), 1);
        ::setenv(kChildMark, mark.c_str(), 1);
        if (std::freopen(output.c_str(), "w", stdout) &&
            std::freopen(output.c_str(), "a", stderr)) {
            char self[] = "/proc/self/exe";
            char filter[] = "--gtest_filter=WorkingDayRunChild.*";
            char* argv[] = {self, filter, nullptr};
            ::execv(self, argv);
        }
        ::_exit(127);
    }
    int status = 0;
    (void)kxtest::WaitUntil(
        [&] { return std::filesystem::exists(mark) || ::waitpid(child, &status, WNOHANG) != 0; },
        300s);
    const bool running = std::filesystem::exists(mark);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(running) << "the second run did not start:\n" << kxtest::ReadFile(output);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(Setting("Status", "Running"), "1") << "the manager did not end";

    // The next start: the settings, the material file, the job log and the plate are there.
    boxes.clear();
    auto app = MakeApp(plateFile);
    ASSERT_TRUE(app->InitInstance());
    for (const std::string& box : boxes)
        ADD_FAILURE() << "at the start after the kill: " << box;
    std::string port;
    app->GetSettings().GetSerialPort(port);
    EXPECT_EQ(port, "COM1");
    EXPECT_FLOAT_EQ(app->GetSettings().GetVentDelay(), 0.1f);
    EXPECT_TRUE(KX_ServiceAccessCode::Check("4711"));
    const ZD_Material* standard = app->GetCatalogue().FindMaterial("Standard");
    ASSERT_NE(standard, nullptr) << "the material file";
    ASSERT_GE(standard->GetProcessCount(), 2);
    EXPECT_EQ(standard->GetProcess(2)->GetRed(), 255);
    CMainFrame& frame = *app->GetMainFrame();
    const std::vector<kx_joblog::Record> after = ReadLog(frame.GetJobLog().GetHandle());
    ASSERT_GE(after.size(), firstRun.size());
    for (size_t i = 0; i < firstRun.size(); ++i)
        EXPECT_EQ(after[i], firstRun[i]) << "record " << i;
    CPlatteDoc* reopened = frame.GetActivePlatteDoc();
    ASSERT_NE(reopened, nullptr) << "the plate file opens";
    EXPECT_EQ(reopened->GetJobCount(), int(RunJobs().size()));
    for (int i = 0; i < reopened->GetJobCount(); ++i)
        EXPECT_TRUE(reopened->GetJobs().GetAt(i)->IsActive())
            << reopened->GetJobs().GetAt(i)->GetName() << " lost its data file";
    ASSERT_TRUE(ShowFrame(frame));
    Shot(frame, "12-after-kill");
    frame.close();
    app->ExitInstance();
}

// The manager of the second run, in a process of its own that the test above kills: it opens
// the plate, connects to an engraver of its own, whose start key starts the plate, and says
// when the run is under way. Skipped when run on its own.
TEST(WorkingDayRunChild, RunsThePlateUntilKilled) {
    const char* plate = std::getenv(kChildPlate);
    const char* mark = std::getenv(kChildMark);
    if (!plate || !mark)
        GTEST_SKIP() << "started by the working day only";
    platform::SetMessageBoxHandler([](const std::string& text, const std::string&, unsigned style) {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return platform::DefaultAnswer(style);
    });
    kxsim::SimPty pty;
    ASSERT_TRUE(pty.ok());
    kxtest::ScopedEnv port{"KORVEX_COM1", pty.devicePath()};
    kxsim::SimConfig config = kxsim::SimConfig::Firmware("4.02", 4, 460800);
    config.lineFd = pty.slave();
    config.drainBytesPerSecond = 200; // a run of minutes: it is killed long before its end
    kxsim::SimThread sim(pty.master(), config);
    auto app = kxtest::MakeManagerApp<CManagerApp>(plate);
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    CManagerApp::GetApp()->GetSettings().SetIgnoreAbsWarn(1);
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_CONNECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.IsConnected(); }, kConnectMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frame.GetEngraverStatus().GetLastShown().lidClosed == 1; }, kConnectMs));
    sim.With([](kxsim::SimEngraver& e) { e.PressStartKey(); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return frame.GetTransState() == KX_TransState::Sending &&
                   sim.With([](kxsim::SimEngraver& e) { return e.deliveredCount() > 0; });
        },
        kRunMs));
    kxtest::WriteFile(mark, "running");
    // Killed meanwhile, long before the run could end.
    EXPECT_FALSE(
        QTest::qWaitFor([&] { return frame.GetTransState() != KX_TransState::Sending; }, kRunMs))
        << "the run ended";
    ADD_FAILURE() << "not killed";
}

} // namespace
