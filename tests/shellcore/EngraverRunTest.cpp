// The status timer driving the real transmission controller against the simulated engraver on a
// pseudo-terminal: a run from Start to its job-log records, stop mid-run, a lost link.
#include "StatusFixture.h"
#include "TransFixture.h"
#include "laser/KX_GraverInfo.h"

#include "jobs/KX_Job.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/MessageBox.h"
#include "shellcore/KX_TransPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using statustest::FakeFrame;
using statustest::FakeFrameHost;

// The controller's port, each status poll taken only once the simulated engraver has answered
// what it owes (bounded, for an engraver that never answers). The information request counts its
// polls rather than time, and a loaded machine must not make the engraver's thread miss that
// count: a real engraver answers within it.
class PacedPort : public KX_TransPort {
public:
    PacedPort(KX_Trans& trans, std::function<bool()> owes)
        : KX_TransPort(trans), m_owes(std::move(owes)) {}
    int16_t PollStatus() override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m_owes() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        return KX_TransPort::PollStatus();
    }

private:
    std::function<bool()> m_owes;
};

class StatusRun : public kxtest::TransTest, public ::testing::WithParamInterface<int> {
protected:
    StatusRun() {
        setenv("KORVEX_PROGDIR", m_env.ProgramDir().c_str(), 1);
        m_settings->SetIgnoreAbsWarn(1);
        m_settings->SetAutoFocus(false);
        m_settings->SetVentDelay(0.1f);
        EXPECT_EQ(m_log.Open(m_dir.str() + "KXLOG.VOL", "marblegrottos"), 0);
        m_port = std::make_unique<PacedPort>(*m_trans, [this] { return m_sim && m_sim->Owes(); });

        m_status = std::make_unique<KX_EngraverStatus>(*m_port, m_frame, m_commands, *m_settings);
        m_status->SetJobLog(&m_log);
        m_host.tick = [this] { Tick(); };
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                m_boxes.push_back(text);
                return platform::DefaultAnswer(style);
            });
    }
    ~StatusRun() override {
        platform::SetMessageBoxHandler({});
        m_status.reset();
        m_log.Close();
    }

    int Type() const { return GetParam(); }
    // An engraver that burns at a pace, so that it reports busy for a while after the data.
    static kxsim::SimConfig Burning() {
        kxsim::SimConfig config;
        config.drainBytesPerSecond = 20000;
        return config;
    }

    // One tick of timer 42 as the main frame runs it. The engine hands its jobs to the pending
    // log when it has finished the plate, as the raster output engine does.
    void Tick() override {
        m_status->Tick();
        KX_OutputEngine* engine = m_trans->GetRasterOutput();
        if (engine && engine->IsFinished() && !m_handedOver && m_commands.IsLogPending()) {
            m_handedOver = true;
            KX_JobArray* jobs = engine->GetJobArray();
            for (int i = 0; i < jobs->GetSize(); ++i)
                m_status->AddPendingLogJob(*jobs->GetAt(i));
        }
        m_status->UpdateStop();
        usleep(300);
    }
    CPlatteDoc& NamedPlate(int jobs) {
        CPlatteDoc& plate = MakePlate(jobs);
        ZD_Material material;
        material.SetName(ZD_String("Acrylic"));
        ZD_Process process;
        process.SetKind(1);
        material.AddProcess(process);
        plate.GetPlatte().SetMaterial(material);
        for (int i = 0; i < jobs; ++i) {
            KX_Job* job = plate.GetJobs().GetAt(i);
            job->SetName("Run job " + std::to_string(i));
            job->SetNumber(std::to_string(700 + i));
            job->SetDataFileName("run" + std::to_string(i) + ".tsf");
            job->SetSizeRect(KX_JobRect{0, 0, 100000, 1000}); // 100 mm2 each
        }
        return plate;
    }
    // The engraver's lid and state shown, as after the connection's first ticks.
    void Settle() {
        for (int i = 0; i < 15; ++i)
            Tick();
        ASSERT_TRUE(RunUntil([&] { return m_status->GetLastShown().lidClosed == 1; }));
    }
    std::vector<kx_joblog::Record> Records() {
        std::vector<kx_joblog::Record> records;
        for (uint32_t i = 0; i < KX_JobLog::GetRecordCount(m_log.GetHandle()); ++i) {
            kx_joblog::Record record;
            EXPECT_TRUE(KX_JobLog::ReadRecord(m_log.GetHandle(), i, record));
            records.push_back(record);
        }
        return records;
    }
    bool EngraverIdle() {
        return m_trans->GetState() == KX_TransState::Idle &&
               !Sim([](kxsim::SimEngraver& e) { return e.busy(); });
    }

    kxtest::TempDir m_dir;
    KX_JobLog m_log;
    FakeFrame m_frame;
    FakeFrameHost m_frameHost;
    KX_FrameCommands m_commands{m_frameHost};
    std::unique_ptr<KX_TransPort> m_port;
    std::unique_ptr<KX_EngraverStatus> m_status;
    std::vector<std::string> m_boxes;
    bool m_handedOver = false;
};

TEST_P(StatusRun, AFullRunFromStartToItsJobLogRecords) {
    ConnectTo(Type(), Burning());
    Settle();
    CPlatteDoc& plate = NamedPlate(3);
    m_status->StartPlate(&plate, 0);
    ASSERT_EQ(m_trans->GetState(), KX_TransState::Sending) << (m_boxes.empty() ? "" : m_boxes[0]);
    EXPECT_TRUE(m_commands.IsBusy());
    EXPECT_EQ(m_frame.pollMs, 45);
    // The engraver reports busy while it burns; the run's records wait for it to finish.
    ASSERT_TRUE(RunUntil([&] { return Sim([](kxsim::SimEngraver& e) { return e.busy(); }); }));
    ASSERT_TRUE(RunUntil([&] { return !m_commands.IsLogPending(); }));
    EXPECT_TRUE(EngraverIdle());
    EXPECT_FALSE(m_commands.IsBusy());
    auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& r = records[size_t(i)];
        EXPECT_EQ(r[3], "Run job " + std::to_string(i));
        EXPECT_EQ(r[4], std::to_string(700 + i));
        EXPECT_EQ(r[5], "run" + std::to_string(i) + ".tsf");
        EXPECT_EQ(r[7], "1000"); // resolution value 1.0
        ASSERT_TRUE(r[2].has_value());
        EXPECT_EQ(r[2]->size(), 8u);
        EXPECT_EQ(r[0], records[0][0]);
        EXPECT_EQ(r[1], records[0][1]);
    }
    EXPECT_TRUE(m_boxes.empty());
    // The exhaust runs on for VentDelay x 300 ticks, then goes off: type 4 switches the output
    // at once, type 2 clears the exhaust flag that the next frame carries.
    EXPECT_GE(m_status->GetRunOnTicks(), 0);
    auto exhaustOn = [&] {
        if (Type() == 4)
            return Sim([](kxsim::SimEngraver& e) { return e.ExhaustOn(); });
        TP_Progress progress{};
        return TP_GetProgress(&progress) && (progress.headerFlags & TP_FLAG_EXHAUST) != 0;
    };
    EXPECT_TRUE(exhaustOn());
    ASSERT_TRUE(RunTicks([&] { return m_status->GetRunOnTicks() < 0; }, 40));
    EXPECT_TRUE(RunUntil([&] { return !exhaustOn(); }));
}

TEST_P(StatusRun, StopMidRunEndsTheRunWithoutRecords) {
    m_plate.linesPerJob = 400;
    ConnectTo(Type(), Burning());
    Settle();
    CPlatteDoc& plate = NamedPlate(3);
    m_status->StartPlate(&plate, 0);
    ASSERT_TRUE(RunUntil([&] { return Sim([](kxsim::SimEngraver& e) { return e.busy(); }); }));
    m_status->OnStop();
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Stopping);
    ASSERT_TRUE(RunUntil([&] { return !m_commands.IsLogPending(); }));
    // Frames under way when the stop went out may still reach the engraver's thread.
    EXPECT_TRUE(RunUntil([&] { return EngraverIdle(); }));
    EXPECT_TRUE(Records().empty()) << "no job of the run was finished";
    EXPECT_TRUE(m_trans->IsConnected());
}

TEST_P(StatusRun, ALostLinkEndsTheRunThenTheEngraversErrorIsReported) {
    m_plate.linesPerJob = 400;
    ConnectTo(Type(), Burning());
    Settle();
    CPlatteDoc& plate = NamedPlate(3);
    m_status->StartPlate(&plate, 0);
    ASSERT_TRUE(RunUntil([&] { return Sim([](kxsim::SimEngraver& e) { return e.busy(); }); }));
    Sim([](kxsim::SimEngraver& e) { e.faults().silent = true; });
    SetClockSpeed(200);
    ASSERT_TRUE(RunUntil([&] { return m_trans->GetState() == KX_TransState::Closed; }));
    SetClockSpeed(1);
    EXPECT_FALSE(m_trans->IsConnected());
    ASSERT_EQ(m_host.errors.size(), 1u);
    // The engraver, back at the identification rate, reports its error outside any frame.
    m_sim.reset();
    StartEngraver(kxsim::SimConfig{});
    Sim([](kxsim::SimEngraver& e) { e.SendErrorReport(42); });
    ASSERT_TRUE(RunUntil([&] { return !m_status->GetLastErrorText().empty(); }));
    EXPECT_EQ(m_status->GetLastErrorText(), "LaserError: 042");
    size_t reports = 0;
    for (const auto& box : m_boxes)
        reports += box.find("LaserError: 042") != std::string::npos;
    EXPECT_EQ(reports, 1u);
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(m_commands.IsLogPending()) << "kept until the engraver is seen idle again";
}

// Info over the link: the query of the engraver's type goes out and its answer is read.
TEST_P(StatusRun, TheEngraverInformationIsAskedForAndRead) {
    ConnectTo(Type(), Burning());
    Settle();
    KX_GraverInfo info;
    ASSERT_TRUE(EngraverCaughtUp()); // asked on an idle link, as an operator would
    // The wait for the reply runs on the test clock, which stands while the engraver owes it.
    HoldClockForEngraver();
    ASSERT_TRUE(m_status->ReadGraverInfo(info)) << ::testing::PrintToString(m_boxes);
    EXPECT_TRUE(m_boxes.empty());
    // The simulated engraver reports 3600 s (type 2); type 4 answers parameter id x 1000 + 7.
    EXPECT_EQ(info.GetLaserTime(), Type() == 2 ? 3600 : 87 * 1000 + 7);
    EXPECT_EQ(info.GetEngravingTime(), Type() == 2 ? 7200 : 86 * 1000 + 7);
}

INSTANTIATE_TEST_SUITE_P(Types, StatusRun, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

} // namespace
