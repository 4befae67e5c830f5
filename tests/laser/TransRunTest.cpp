// Whole plate runs against the simulated engraver: what it received and burnt.
#include "TransFixture.h"

#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "laser/KX_IntermediateOutcome.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "platform/ByteOrder.h"
#include "tests/sim/SimBurner.h"

#include <fstream>
#include <functional>

namespace kxtest {
namespace {

// A run long enough to act in: jobs of many lines, burnt slower than the line delivers them.
class SlowRunTest : public TransTest {
protected:
    void ConnectSlow(int type) {
        m_plate.linesPerJob = 60;
        kxsim::SimConfig slow;
        slow.drainBytesPerSecond = 20000;
        ConnectTo(type, slow);
    }
};

class PlateRun : public SlowRunTest, public ::testing::WithParamInterface<int> {
protected:
    int Type() const { return GetParam(); }
    // Runs until the run has ended and the engraver has burnt all it had.
    bool RunUntilBurnt() {
        return RunUntil([&] {
            return m_trans->GetState() == KX_TransState::Idle &&
                   !Sim([](kxsim::SimEngraver& e) { return e.busy(); });
        });
    }
    // Job bytes the engraver took of all the host has sent so far: the engraver reads on its
    // own thread, so a count taken before it caught up would change without the host.
    uint64_t Delivered() {
        EXPECT_TRUE(EngraverCaughtUp());
        return Sim([](kxsim::SimEngraver& e) { return e.deliveredCount(); });
    }
    std::pair<uint64_t, uint64_t> Burnt() {
        return Sim([](kxsim::SimEngraver& e) {
            return std::make_pair(e.burner().Picture(), e.burner().RasterLines());
        });
    }
    void NewPicture() {
        Sim([&](kxsim::SimEngraver& e) { e.burner() = kxsim::SimBurner(Type()); });
    }
};

TEST_P(PlateRun, AThreeJobPlateIsBurntAsProducedAndTheRunEnds) {
    ConnectTo(Type());
    CPlatteDoc& plate = MakePlate(3);
    NewPicture();
    ASSERT_TRUE(RunPlate(plate));
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Idle);
    EXPECT_EQ(Burnt(), Expected(3));
    EXPECT_TRUE(m_host.errors.empty());
    Sim([&](kxsim::SimEngraver& e) {
        EXPECT_EQ(e.burner().UnknownBytes(), 0u);
        EXPECT_EQ(e.burner().HeadX(), 0u); // the plate ends at home
        EXPECT_EQ(e.burner().HeadY(), 0u);
        // The plate begins with the status check and the job header, ended by a group end.
        const auto& executed = e.burner().Executed();
        std::vector<uint8_t> opcodes;
        for (const auto& c : executed)
            opcodes.push_back(c.opcode);
        const std::vector<uint8_t> header2 = {0x86, 0x01, 0x37, 0x38, 0x39, 0x3A, 0x3C,
                                              0x3D, 0x3E, 0x3F, 0x83, 0x0A, 0x06};
        const std::vector<uint8_t> header4 = {0x1A, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C,
                                              0x1C, 0x1E, 0x1E, 0x1E, 0x86, 0x44};
        const auto& header = Type() == 4 ? header4 : header2;
        ASSERT_GE(opcodes.size(), header.size());
        EXPECT_EQ(std::vector<uint8_t>(opcodes.begin(), opcodes.begin() + header.size()), header);
        if (Type() == 4) {
            EXPECT_TRUE(e.ExhaustOn()); // switched on at once at the plate's start
        }
    });
    // One band per tick at most: the engine was asked once per stream.
    ASSERT_EQ(m_engines.size(), 1u);
    EXPECT_EQ(m_engines[0]->produceCalls, 3 * 30 / 10 + 1);
    // The head followed the engraver's reports while it was busy.
    EXPECT_FALSE(m_engines[0]->headPositions.empty());
}

TEST_P(PlateRun, APlateCannotStartWhileOneRuns) {
    ConnectTo(Type());
    CPlatteDoc& plate = MakePlate(2);
    NewPicture();
    m_trans->BeginSendPlate(&plate);
    ASSERT_EQ(m_trans->GetState(), KX_TransState::Sending);
    try {
        m_trans->BeginSendPlate(&plate);
        FAIL();
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kTransInProgress);
    }
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Sending);
    ASSERT_TRUE(RunUntilBurnt());
    EXPECT_EQ(Burnt(), Expected(2)); // the running plate was untouched
}

TEST_P(PlateRun, APlateWithoutJobsIsRefusedBeforeAnythingIsWritten) {
    ConnectTo(Type());
    CPlatteDoc& plate = MakePlate(0);
    uint64_t before = Delivered();
    try {
        m_trans->BeginSendPlate(&plate);
        FAIL();
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kInformation);
        EXPECT_EQ(e.GetKey(), "I_TRANS_NO_JOBS");
    }
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Idle);
    EXPECT_FALSE(m_host.Shown("INFOS:I_TRANS_ABORTING")); // refused, not stopped
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(Delivered(), before);
}

// The settings' fixture switched on without a diameter: the head does not move (its place on the
// fixture has no scale), and a flat plate burns flat, as it does alone.
TEST_P(PlateRun, AFixtureWithoutDiameterMovesNoHeadAndAFlatPlateBurnsFlat) {
    ConnectTo(Type());
    CPlatteDoc& plate = MakePlate(2);
    m_settings->SetUseRotaryFixture(1);
    m_settings->SetRotaryDiameter(0);
    const uint64_t before = Delivered();
    m_trans->MoveHead(KX_COORD(1000, 1000), 0);
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(Delivered(), before);
    EXPECT_EQ(m_host.errors, (std::vector<std::pair<int, std::string>>{
                                 {kx_code::kInformation, "I_ROTARY_DIAMETER_INVALID"}}));

    NewPicture();
    m_trans->BeginSendPlate(&plate);
    ASSERT_TRUE(RunUntilBurnt());
    m_settings->SetUseRotaryFixture(0);
    EXPECT_EQ(Burnt(), Expected(2));
}

// The running plate's header put the engraver on its fixture: another plate for another use of
// the rotary fixture is no intermediate plate, since it would burn on the run's; one for the
// same goes.
TEST_P(PlateRun, AnIntermediatePlateForAnotherFixtureIsNotPrepared) {
    ConnectTo(Type());
    CPlatteDoc& plate = MakePlate(2);
    NewPicture();
    m_trans->BeginSendPlate(&plate);
    ASSERT_TRUE(m_trans->IsPlateRunning());
    CPlatteDoc other;
    auto* job = new KX_Job;
    job->SetSelected(true);
    job->SetActive(true);
    other.GetJobs().Add(job);
    KX_JobArray jobs;
    EXPECT_EQ(m_trans->IntermediateJobs(other, jobs), KX_IntermediateOutcome::Prepared);
    // The other plate on the fixture for a workpiece of 50 mm.
    job->GetWerkstueck().SetUseRotary(true);
    job->GetWerkstueck().SetRotaryValue(50);
    other.SetRotaryPlate(50);
    jobs.RemoveAll();
    EXPECT_EQ(m_trans->IntermediateJobs(other, jobs), KX_IntermediateOutcome::OtherFixture);
    EXPECT_EQ(m_trans->PreparePlate(&other), KX_IntermediateOutcome::OtherFixture);
    ASSERT_TRUE(RunUntilBurnt());
    EXPECT_EQ(Burnt(), Expected(2)); // the running plate alone
}

TEST_P(PlateRun, StopEndsTheRunOnTheEngraverAndTheAbortFinishes) {
    ConnectSlow(Type());
    CPlatteDoc& plate = MakePlate(3);
    NewPicture();
    m_trans->BeginSendPlate(&plate);
    ASSERT_TRUE(RunUntil([&] { return Burnt().second >= 10; }));
    m_trans->Stop();
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Stopping);
    EXPECT_TRUE(m_host.Shown("INFOS:I_TRANS_ABORTING"));
    EXPECT_GE(m_engines[0]->m_resets, 1);
    ASSERT_TRUE(RunUntil([&] { return m_trans->GetState() == KX_TransState::Idle; }));
    EXPECT_TRUE(m_host.Shown("INFOS:I_TRANS_ABORTED"));
    uint64_t lines = Burnt().second;
    EXPECT_LT(lines, Expected(3).second);
    uint64_t delivered = Delivered();
    for (int i = 0; i < 100; ++i)
        Tick();
    EXPECT_EQ(Burnt().second, lines); // nothing more burns
    EXPECT_EQ(Delivered(), delivered);
    Sim([](kxsim::SimEngraver& e) { EXPECT_FALSE(e.busy()); });
    EXPECT_TRUE(m_host.errors.empty());
}

// Protocol type 2: the answers the engraver gave before it had the host's stop come late, and
// say it is not busy (it had nothing left for a moment); they never end the stop. The abort ends
// on an answer to a frame written after the stop's own.
class StopAnswer : public SlowRunTest {
protected:
    // The engraver's busy flag as the status timer reads it: from the last answer's status word.
    static bool AnswerBusy() {
        const TP_ReceivedStatus* status = TP_GetReceivedStatus();
        return status && (status->currentStatus & 0x4000) != 0;
    }
    void Tick() override {
        m_trans->OnTimer();
        const bool busy = m_trans->IsTransportOpen() && AnswerBusy();
        m_trans->ReportEngraverStatus(false, busy, false, busy);
        m_trans->UpdateHeadPosition(busy ? 1 : 0);
        usleep(300);
    }
};

TEST_F(StopAnswer, TheHostsStopOfType2EndsOnlyOnAnAnswerGivenAfterIt) {
    ConnectSlow(2);
    CPlatteDoc& plate = MakePlate(3);
    m_trans->BeginSendPlate(&plate);
    const auto received = [this] {
        return Sim([](kxsim::SimEngraver& e) { return e.framesReceived(); });
    };
    ASSERT_TRUE(
        RunUntil([&] { return Sim([](kxsim::SimEngraver& e) { return e.jobsBegun(); }) > 0; }));
    const uint64_t before = Sim([](kxsim::SimEngraver& e) {
        e.faults().answerDelayMs = 600;
        e.faults().claimedStatus = 0x0002; // the lid closed, nothing else
        return e.framesReceived();
    });
    ASSERT_TRUE(RunUntil([&] { return received() >= before + 2; }));
    Sim([](kxsim::SimEngraver& e) { e.faults().claimedStatus.reset(); });
    m_trans->Stop();
    TP_Progress progress{};
    ASSERT_TRUE(TP_GetProgress(&progress));
    const uint64_t stopWrite = progress.written;
    ASSERT_NE(TP_GetReceivedStatus(), nullptr);
    const uint32_t answersAtStop = TP_GetReceivedStatus()->statusAnswers;
    // Ticks in the stop that read an answer from before it, come since, without the busy flag.
    uint64_t staleRead = 0;
    ASSERT_TRUE(RunUntil([&] {
        const TP_ReceivedStatus* status = TP_GetReceivedStatus();
        if (!status)
            return false;
        if (m_trans->GetState() == KX_TransState::Stopping && status->answeredWrite <= stopWrite &&
            status->statusAnswers > answersAtStop && !AnswerBusy())
            ++staleRead;
        if (m_trans->GetState() == KX_TransState::Aborting) {
            EXPECT_GT(status->answeredWrite, stopWrite) << "ended by an answer from before";
        }
        return m_trans->GetState() == KX_TransState::Idle;
    }));
    EXPECT_GT(staleRead, 0u) << "no quiet answer from before the stop was read after it";
    EXPECT_TRUE(m_host.Shown("INFOS:I_TRANS_ABORTED"));
}

// Protocol type 4: the host's start key rides on every frame written until an answer shows it
// read, and the engraver reads it from each. A frame written before the first answer came brings
// it again; the engraver's own Stop key pressed in between ends there, and no answer reports the
// stop: the answer to that frame reports the engraver idle, having dropped the run, and later
// answers of the same poll may already report it busy with what followed. The transport keeps
// what that answer and the one before it reported; the controller ends the run on them.
class StartKeyReadAgain : public SlowRunTest {
protected:
    // What the transport found among the answers of one poll: the start key read again by an
    // answer reporting `after`, the answer before it `before`.
    static void Answered(uint8_t before, uint8_t after) {
        TP_ReceivedStatus* status = TP_GetReceivedStatus();
        ASSERT_NE(status, nullptr);
        status->readAgainPriorRunState = before;
        status->readAgainRunState = after;
        ++status->watchedReadAgain;
    }
};

TEST_F(StartKeyReadAgain, EndsTheRunWhenItsAnswerFindsTheEngraverIdle) {
    constexpr uint8_t kIdle = 2; // neither stopped, paused nor busy
    ConnectSlow(4);
    CPlatteDoc& plate = MakePlate(3);
    m_trans->BeginSendPlate(&plate);
    // Answers given once the engraver had begun the run: it burns its lines.
    ASSERT_TRUE(RunUntil([&] {
        return m_trans->IsRunOnEngraver() && !m_trans->AwaitsRunAnswer() && EngraverBusy() &&
               Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); }) >= 2;
    }));
    const struct {
        uint8_t before, after;
        bool ends;
    } rows[] = {
        // The engraver went on with the run, or had nothing of it: not the run's stop.
        {TP_RUN4_BUSY, TP_RUN4_BUSY, false},
        {TP_RUN4_PAUSED, TP_RUN4_BUSY, false},
        {kIdle, kIdle, false},
        {TP_RUN4_BUSY, TP_RUN4_PAUSED, false},
        // Busy, then idle, and not known to stand short of what it had taken (the test's plate
        // engine leaves no burn trace): it may have burnt all it had.
        {TP_RUN4_BUSY, kIdle, false},
        {TP_RUN4_PAUSED, kIdle, false},
        // Stopped in the answer before, idle once it read the start key again: its stop ended
        // there, whatever answers of the poll came after.
        {TP_RUN4_STOPPED, kIdle, true},
    };
    // Being sent, or all sent and still burning.
    const KX_TransState running = m_trans->GetState();
    ASSERT_TRUE(running == KX_TransState::Sending || running == KX_TransState::Idle);
    for (const auto& row : rows) {
        SCOPED_TRACE("before " + std::to_string(row.before) + ", after " +
                     std::to_string(row.after));
        ASSERT_NO_FATAL_FAILURE(Answered(row.before, row.after));
        // The last answer of the poll: busy with the frames that followed.
        EXPECT_EQ(m_trans->ReportEngraverStatus(false, true, false, true), row.ends);
        EXPECT_EQ(m_trans->GetState(), row.ends ? KX_TransState::Stopping : running);
    }
    EXPECT_TRUE(m_host.Shown("INFOS:I_TRANS_ABORTING"));
    EXPECT_FALSE(m_trans->IsRunOnEngraver());
    EXPECT_GE(m_engines[0]->m_resets, 1);
    // Nothing more of the run goes out; the stop ends once the engraver is idle.
    ASSERT_TRUE(RunUntil([&] { return m_trans->GetState() == KX_TransState::Idle; }));
    EXPECT_TRUE(m_host.Shown("INFOS:I_TRANS_ABORTED"));
}

TEST_P(PlateRun, HeadMovesOnlyWhenIdle) {
    ConnectTo(Type());
    double step = m_settings->GetStepSize();
    ASSERT_GT(step, 0);
    m_trans->MoveHead(KX_COORD(50800, 25400), 0);
    ASSERT_TRUE(RunUntil(
        [&] { return Sim([](kxsim::SimEngraver& e) { return e.burner().HeadX() != 0; }); }));
    Sim([&](kxsim::SimEngraver& e) {
        EXPECT_EQ(e.burner().HeadX(), uint32_t(50800 / step));
        EXPECT_EQ(e.burner().HeadY(), uint32_t(25400 / step));
    });
    EXPECT_TRUE(m_host.errorBoxes.empty());

    // While a plate is sent a move does nothing at all.
    CPlatteDoc& plate = MakePlate(1);
    m_trans->BeginSendPlate(&plate);
    uint64_t before = Delivered();
    m_trans->MoveHead(KX_COORD(1000, 1000), 0);
    EXPECT_EQ(Delivered(), before);
    EXPECT_NE(m_trans->GetState(), KX_TransState::Idle);
    EXPECT_TRUE(m_host.errorBoxes.empty());
    ASSERT_TRUE(RunUntil([&] { return m_trans->GetState() == KX_TransState::Idle; }));

    m_trans->MoveHead(KX_COORD(2540, 2540), 0);
    auto headAt = [&](uint32_t x) {
        return RunUntil(
            [&] { return Sim([&](kxsim::SimEngraver& e) { return e.burner().HeadX() == x; }); });
    };
    ASSERT_TRUE(headAt(uint32_t(2540 / step)));
    m_trans->ResetHead();
    if (Type() == 2) {
        EXPECT_TRUE(headAt(0)); // sent home
    } else {
        for (int i = 0; i < 50; ++i)
            Tick();
        EXPECT_TRUE(headAt(uint32_t(2540 / step))); // nothing sent
        EXPECT_EQ(TP_GetReceivedStatus()->startKey, 0);
    }
}

TEST_P(PlateRun, PauseAndResumeReturnToTheStateBefore) {
    ConnectTo(Type());
    EXPECT_EQ(m_trans->Pause(), 1);
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Paused);
    EXPECT_EQ(m_trans->Resume(), 1);
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Idle);

    CPlatteDoc& plate = MakePlate(2);
    NewPicture();
    m_trans->BeginSendPlate(&plate);
    ASSERT_TRUE(RunUntil([&] { return Burnt().second >= 5; }));
    if (Type() == 4)
        m_trans->SendPauseKey();
    m_trans->Pause();
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Paused);
    // What the link had taken before the pause still goes out; nothing is handed over after it.
    ASSERT_TRUE(RunUntil([] {
        TP_Progress p{};
        return TP_GetProgress(&p) && p.outstanding == 0;
    }));
    uint64_t delivered = Delivered();
    for (int i = 0; i < 50; ++i)
        Tick();
    EXPECT_EQ(Delivered(), delivered); // paused: only polls go out
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Paused);
    if (Type() == 4) {
        m_trans->SendStartKey();
        Tick();
    }
    m_trans->Resume();
    EXPECT_EQ(m_trans->GetState(), KX_TransState::Sending);
    ASSERT_TRUE(RunUntilBurnt());
    EXPECT_EQ(Burnt(), Expected(2));
}

TEST_P(PlateRun, AHundredRunsWithFaultsBurnTheSamePicture) {
    m_plate.linesPerJob = 12;
    kxsim::SimConfig faulty;
    faulty.faultPercent = 1;
    faulty.seed = 20261214;
    ConnectTo(Type(), faulty);
    SetClockSpeed(25); // lost acknowledgements wait for the re-send
    CPlatteDoc& plate = MakePlate(2);
    const auto expected = Expected(2);
    for (int run = 0; run < 100; ++run) {
        NewPicture();
        ASSERT_TRUE(RunPlate(plate)) << run;
        ASSERT_EQ(Burnt(), expected) << run;
    }
    EXPECT_GT(Sim([](kxsim::SimEngraver& e) { return e.randomFaults(); }), 0u);
    EXPECT_TRUE(m_host.errors.empty());
}

TEST_P(PlateRun, ALostLinkEndsTheRunAndClosesThePort) {
    ConnectTo(Type());
    CPlatteDoc& plate = MakePlate(3);
    m_trans->BeginSendPlate(&plate);
    ASSERT_TRUE(RunUntil([&] { return Delivered() > 1000; }));
    Sim([](kxsim::SimEngraver& e) { e.faults().silent = true; });
    SetClockSpeed(200);
    const uint64_t silent = Now();
    ASSERT_TRUE(RunUntil([&] { return m_trans->GetState() == KX_TransState::Closed; }));
    const uint64_t elapsed = Now() - silent;
    if (Type() == 4) {
        // Thirty seconds without a word, then the twelfth attempt: before ten re-sends end.
        EXPECT_GE(elapsed, 30000u);
        EXPECT_LT(elapsed, 50000u);
    } else {
        EXPECT_GE(elapsed, 45000u); // ten tries, five seconds apart
    }
    ASSERT_EQ(m_host.errors.size(), 1u);
    EXPECT_EQ(m_host.errors[0],
              std::make_pair(int(kx_code::kConnectionBroken), std::string("E_CONNECTION_BROKEN")));
    EXPECT_FALSE(m_trans->IsConnected());
    EXPECT_FALSE(Comm_IsOpen());
    EXPECT_GE(m_engines[0]->m_resets, 1);
    for (int i = 0; i < 10; ++i)
        m_trans->OnTimer(); // closed: nothing happens and nothing is reported
    EXPECT_EQ(m_host.errors.size(), 1u);
}

TEST_P(PlateRun, AFailureOtherThanTheLinkLossEndsTheRunToo) {
    ConnectTo(Type());
    CPlatteDoc& plate = MakePlate(3);
    m_trans->BeginSendPlate(&plate);
    ASSERT_TRUE(RunUntil([&] { return Delivered() > 1000; }));
    TP_Close(); // the transport goes away under the run: every poll fails from now on
    ASSERT_TRUE(RunTicks([&] { return m_trans->GetState() == KX_TransState::Closed; }, 5));
    ASSERT_EQ(m_host.errors.size(), 1u);
    EXPECT_EQ(m_host.errors[0],
              std::make_pair(int(TP_ERR_INTERNAL), std::string("E_CONNECTION_INTERRUPTED")));
    EXPECT_FALSE(m_trans->IsConnected());
    EXPECT_GE(m_engines[0]->m_resets, 1);
}

// The controller knows the table's height from a focus move on, as long as every command
// written since goes out: what drops written commands (a stop, a lost link, a send that does not
// go, a new connection) or bytes the manager does not read leave it unknown.
TEST_P(PlateRun, TheTableHeightIsKnownFromAFocusMoveUntilCommandsAreDropped) {
    struct Case {
        const char* name;
        std::function<void()> event;
        bool known;
        bool reconnect; // the link is to be opened again after the event
    };
    ConnectTo(Type());
    CPlatteDoc& plate = MakePlate(3);
    const Case cases[] = {
        {"PlateRun", [&] { ASSERT_TRUE(RunPlate(plate)); }, true, false},
        {"MoveWithoutHeight", [&] { m_trans->MoveHead(KX_COORD(2540, 2540), 0); }, true, false},
        {"PauseAndResume",
         [&] {
             m_trans->Pause();
             m_trans->Resume();
         },
         true, false},
        {"Stop",
         [&] {
             m_trans->BeginSendPlate(&plate);
             m_trans->Stop();
             ASSERT_TRUE(RunUntil([&] { return m_trans->GetState() == KX_TransState::Idle; }));
         },
         false, false},
        {"Close", [&] { m_trans->Close(); }, false, true},
        {"LinkLost",
         [&] {
             TP_Close();
             ASSERT_TRUE(RunTicks([&] { return !m_trans->IsConnected(); }, 5));
             m_host.errors.clear();
         },
         false, true},
        // The link went before the timer noticed: the focus move written never goes.
        {"FocusMoveNotSent",
         [&] {
             TP_Close();
             SetClockSpeed(500);
             m_trans->MoveToFocus(2000);
             SetClockSpeed(1);
         },
         false, true},
    };
    EXPECT_FALSE(m_trans->GetTableHeight().IsKnown()) << "connected";
    for (const Case& c : cases) {
        m_trans->MoveToFocus(3000);
        ASSERT_EQ(m_trans->GetTableHeight().Units(), 3000) << c.name;
        c.event();
        ASSERT_FALSE(testing::Test::HasFatalFailure()) << c.name;
        EXPECT_EQ(m_trans->GetTableHeight().IsKnown(), c.known) << c.name;
        if (c.reconnect) {
            // The engraver switched off and on, and the operator connected again.
            m_trans->Close();
            ConnectTo(Type());
            EXPECT_FALSE(m_trans->GetTableHeight().IsKnown()) << c.name << ", connected again";
        }
    }
    // The service command of a type-2 job header is written as it stands: it may move the table.
    if (Type() == 2) {
        std::ofstream(m_env.ProgramFile("KXTEMPLATE.INI"), std::ios::app)
            << "\n[TESTING]\nCOMMAND=0A\n";
        m_trans->MoveToFocus(3000);
        ASSERT_TRUE(RunPlate(plate));
        EXPECT_FALSE(m_trans->GetTableHeight().IsKnown()) << "service command";
    }
    EXPECT_TRUE(m_host.errors.empty());
}

// Parameter reads are immediate commands: a protocol-type-4 engraver answers them.
TEST_F(TransTest, TheEngraverInformationArrivesForTheInfoDialog) {
    ConnectTo(4);
    m_trans->PrepareStreams();
    m_trans->RequestGraverInfo();
    std::vector<unsigned char> reply;
    ASSERT_TRUE(RunUntil([&] {
        int16_t status = TP_Poll();
        if (status > 0 && (status & TP_DATARECEIVED)) {
            unsigned char buffer[256];
            uint16_t length = sizeof buffer;
            TP_ReadData(buffer, &length);
            reply.insert(reply.end(), buffer, buffer + length);
        }
        return reply.size() >= 11 * 9;
    }));
    KX_GraverInfo& info = m_host.info;
    ASSERT_EQ(info.ParseReply(reply.data(), uint16_t(reply.size()), 25.4), 1);
    std::string text;
    info.FormatFramNr(text); // the engraver answers id x 1000 + 7: 1007 = 0x03EF
    EXPECT_EQ(text, "3.239");
    EXPECT_EQ(info.GetPathX(), 82 * 1000 + 7);
    EXPECT_EQ(info.GetLaserTime(), 87 * 1000 + 7);
    EXPECT_EQ(info.GetExhaustFailTime(), KX_GraverInfo::kNotReported);
}

INSTANTIATE_TEST_SUITE_P(Types, PlateRun, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// A run that keeps the line busy: each tick writes every frame the window takes, and a stream
// follows the last one before its frames are acknowledged.
class BusyLine : public PlateRun {
protected:
    void Tick() override {
        size_t before = m_trace.lines.size();
        TransTest::Tick();
        int frames = 0;
        for (size_t i = before; i < m_trace.lines.size(); ++i) {
            const std::string& line = m_trace.lines[i];
            // "\t<id> send <length>(<time>)": a frame written for the first time.
            frames += line.size() > 1 && line[0] == '\t' && line[1] != '\t' &&
                      line.find(" send ") != std::string::npos;
        }
        mostFramesInATick = std::max(mostFramesInATick, frames);
    }
    int mostFramesInATick = 0;
};

TEST_P(BusyLine, AStrictEngraverWithLineFaultsBurnsEveryByteOnceAndInOrder) {
    m_plate.linesPerJob = 40;
    m_plate.bytesPerLine = 1200; // streams of several frames
    kxsim::SimConfig strict;
    strict.strict = true;
    strict.faultPercent = 10;
    strict.seed = 20261214;
    ConnectTo(Type(), strict);
    SetClockSpeed(25); // time-outs of seconds pass quickly
    CPlatteDoc& plate = MakePlate(3);
    NewPicture();
    ASSERT_TRUE(RunPlate(plate));
    EXPECT_EQ(Burnt(), Expected(3));
    EXPECT_TRUE(m_host.errors.empty());
    EXPECT_GE(mostFramesInATick, 2);
    EXPECT_TRUE(m_trace.Contains("TP_ISSENDING OverTakeStream"));
    Sim([&](kxsim::SimEngraver& e) {
        EXPECT_GT(e.randomFaults(), 0u) << e.framesReceived() << " frames";
        EXPECT_EQ(e.deviations(), 0u);
        EXPECT_EQ(e.burner().UnknownBytes(), 0u);
    });
    // Still one band a stream: the engine was asked once per stream.
    EXPECT_EQ(m_engines[0]->produceCalls, 3 * 40 / 10 + 1);
}

INSTANTIATE_TEST_SUITE_P(Types, BusyLine, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

} // namespace
} // namespace kxtest

namespace kxtest {
namespace {

class IdleLink : public PlateRun {};

TEST_P(IdleLink, EveryTickPollsAndImmediateCommandsGoWithTheNextPoll) {
    ConnectTo(Type());
    auto frames = [&] { return Sim([](kxsim::SimEngraver& e) { return e.framesReceived(); }); };
    auto immediate = [&] { return Sim([](kxsim::SimEngraver& e) { return e.lastImmediate(); }); };
    uint64_t before = frames();
    for (int i = 0; i < 5; ++i)
        Tick();
    if (Type() == 2) {
        // Type 2 has no immediate part: an idle link is kept by idle frames, and the switch
        // at once writes nothing.
        SetClockSpeed(10);
        EXPECT_TRUE(RunUntil([&] { return frames() > before; }));
        m_trans->PrepareStreams();
        m_trans->SwitchOnNow(KX_TransStream::OutputExhaust);
        EXPECT_EQ(m_trans->GetCurrentStream()->GetImmediateLength(), 0u);
        EXPECT_EQ(m_trans->GetCurrentStream()->GetJobLength(), 0u);
        return;
    }
    // A poll block on the ticks the link was ready.
    EXPECT_TRUE(RunUntil([&] { return frames() - before >= 2; }));
    EXPECT_EQ(immediate(), (std::vector<unsigned char>{0x10, 0x2C, 0x2E}));

    // The exhaust off at once: its command rides on the next poll, then the poll is plain again.
    Sim([](kxsim::SimEngraver& e) { e.StopExhaust(); });
    m_trans->PrepareStreams();
    m_trans->SwitchOnNow(KX_TransStream::OutputExhaust);
    ASSERT_TRUE(RunUntil([&] { return Sim([](kxsim::SimEngraver& e) { return e.ExhaustOn(); }); }));
    // Emptied once a poll carried it as a block of its own.
    EXPECT_TRUE(RunUntil([&] { return m_trans->GetCurrentStream()->GetImmediateLength() == 0; }));
    m_trans->SwitchOffNow(KX_TransStream::OutputExhaust);
    ASSERT_TRUE(
        RunUntil([&] { return !Sim([](kxsim::SimEngraver& e) { return e.ExhaustOn(); }); }));
    ASSERT_TRUE(RunUntil([&] {
        return immediate() == std::vector<unsigned char>{0x10, 0x2C, 0x2E};
    }));
}

TEST_P(IdleLink, TheEngraversEventsReachItsReportedStatus) {
    ConnectTo(Type());
    SetClockSpeed(10); // an idle type-2 link reports once a second
    auto reported = [&](auto check) { return RunUntil([&] { return check(); }); };
    const TP_ReceivedStatus* status = TP_GetReceivedStatus();
    ASSERT_NE(status, nullptr);
    // Lid: the closed bit goes.
    Sim([](kxsim::SimEngraver& e) { e.SetLidOpen(true); });
    EXPECT_TRUE(reported([&] {
        return Type() == 4 ? TP_GetReceivedStatus()->statusByte2 == 0
                           : (TP_GetStatus() & 0x0002) == 0;
    }));
    Sim([](kxsim::SimEngraver& e) { e.SetLidOpen(false); });
    EXPECT_TRUE(reported([&] {
        return Type() == 4 ? TP_GetReceivedStatus()->statusByte2 == 1
                           : (TP_GetStatus() & 0x0002) != 0;
    }));
    // Start key: reported once; protocol type 4 forgets it on ResetHead.
    Sim([](kxsim::SimEngraver& e) { e.PressStartKey(); });
    EXPECT_TRUE(reported([&] {
        return Type() == 4 ? TP_GetReceivedStatus()->startKey != 0 : (TP_GetStatus() & 0x1000) != 0;
    }));
    if (Type() == 4) {
        m_trans->ResetHead();
        EXPECT_EQ(TP_GetReceivedStatus()->startKey, 0);
    }
    // A head reported outside the plate is not handed to the engine; inside it is.
    Sim([](kxsim::SimEngraver& e) { e.SetHead(0xFFFFFF00u, 10, 0); });
    ASSERT_TRUE(reported([&] { return TP_GetReceivedStatus()->headX == 0xFFFFFF00u; }));
    m_engines[0]->headPositions.clear(); // what the busy ticks before reported
    m_trans->UpdateHeadPosition(1);
    EXPECT_TRUE(m_engines[0]->headPositions.empty());
    Sim([](kxsim::SimEngraver& e) { e.SetHead(1000, 2000, 0); });
    ASSERT_TRUE(reported([&] {
        return TP_GetReceivedStatus()->headX == 1000 && TP_GetReceivedStatus()->headY == 2000;
    }));
    m_trans->UpdateHeadPosition(1);
    ASSERT_FALSE(m_engines[0]->headPositions.empty());
    int32_t ox = 0, oy = 0;
    m_settings->GetOffsetsUm(ox, oy);
    double step = m_settings->GetStepSize();
    EXPECT_EQ(m_engines[0]->headPositions.back(),
              std::make_pair(int32_t(1000 * step) - ox, int32_t(2000 * step) - oy));
}

INSTANTIATE_TEST_SUITE_P(Types, IdleLink, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// What the engraver reports moves the controller through a stop: its own stop key stops the
// run it reports stopped (the controller tells which report is one of the run), and a stop ends
// once the engraver is no longer busy (type 4: nor paused).
TEST(TransState, EngraverReportsStopAndEndTheStop) {
    using S = KX_TransState;
    using T = KX_ProtocolType;
    const struct {
        S state;
        T type;
        bool stopped, busy, paused;
        S after;
    } cases[] = {
        // The engraver stopped the run (its stop key): sent, paused, or all sent and burning.
        {S::Sending, T::Type4, true, true, false, S::Stopping},
        {S::Sending, T::Type4, true, false, true, S::Stopping},
        {S::Sending, T::Type4, true, false, false, S::Aborting},
        {S::Paused, T::Type4, true, false, false, S::Aborting},
        {S::Sending, T::Type2, true, true, false, S::Stopping},
        {S::Sending, T::Type2, true, false, false, S::Aborting},
        {S::Idle, T::Type4, true, true, false, S::Stopping},
        {S::Idle, T::Type2, true, false, false, S::Aborting},
        // A stop of the host.
        {S::Stopping, T::Type2, false, true, false, S::Stopping},
        {S::Stopping, T::Type2, false, false, true, S::Aborting},
        {S::Stopping, T::Type4, false, false, true, S::Stopping},
        {S::Stopping, T::Type4, false, true, false, S::Stopping},
        {S::Stopping, T::Type4, false, false, false, S::Aborting},
        {S::Stopping, T::Unknown, false, false, true, S::Aborting},
        // A stop reported while the stop ends, or with nothing to stop.
        {S::Aborting, T::Type4, true, false, false, S::Aborting},
        {S::Closed, T::Type4, true, false, false, S::Closed},
        // Nothing else moves.
        {S::Sending, T::Type4, false, false, false, S::Sending},
        {S::Paused, T::Type2, false, false, false, S::Paused},
        {S::Idle, T::Type2, false, false, false, S::Idle},
        {S::Closed, T::Type4, false, false, false, S::Closed},
        {S::Aborting, T::Type4, false, true, true, S::Aborting},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            int(KX_Trans::StateAfterEngraverStatus(c.state, c.type, c.stopped, c.busy, c.paused)),
            int(c.after))
            << "state " << int(c.state) << " type " << int(c.type) << " stopped " << c.stopped
            << " busy " << c.busy << " paused " << c.paused;
    }
}

// What a report tells of the run: it stays on the engraver while it is sent or paused, and once
// all was sent while the engraver is busy as the status timer decides it (an answer without the
// busy flag among busy ones does not end it); a stop is the run's only in an answer the engraver
// gave after it had begun the run.
TEST(TransState, AReportTellsOfTheRunOnlyWhatTheEngraverKnewOfIt) {
    using S = KX_TransState;
    constexpr uint32_t kRun = 7; // the run's first block
    const struct {
        S state;
        uint32_t run, answered;
        bool stopped, burning;
        bool onEngraver, runStopped;
    } cases[] = {
        // Being sent or paused, the run is on the engraver, busy or not.
        {S::Sending, kRun, kRun, false, false, true, false},
        {S::Paused, kRun, kRun - 1, false, false, true, false},
        // A stop in an answer given once the engraver had begun the run is the run's.
        {S::Sending, kRun, kRun, true, false, true, true},
        {S::Sending, kRun, kRun + 3, true, true, true, true},
        {S::Paused, kRun, kRun, true, false, true, true},
        // One given before (the stop from before the plate), or not known: not the run's.
        {S::Sending, kRun, kRun - 1, true, true, true, false},
        {S::Paused, kRun, 0, true, false, true, false},
        // All sent: the run stays while the engraver is busy.
        {S::Idle, kRun, kRun, false, true, true, false},
        {S::Idle, kRun, kRun + 1, true, true, true, true},
        {S::Idle, kRun, kRun - 1, true, true, true, false},
        // Once its busy has fallen the engraver has done the run: a stop then is not the run's.
        {S::Idle, kRun, kRun, false, false, false, false},
        {S::Idle, kRun, kRun + 1, true, false, false, false},
        // No run on the engraver: none begun, or one stopped, closed or done.
        {S::Idle, 0, 5, true, true, false, false},
        {S::Stopping, 0, 5, true, true, false, false},
        {S::Closed, 0, 0, true, false, false, false},
    };
    for (const auto& c : cases) {
        const KX_Trans::RunReport r =
            KX_Trans::ReadRunReport(c.state, c.run, c.answered, c.stopped, c.burning);
        EXPECT_EQ(r.onEngraver, c.onEngraver)
            << "state " << int(c.state) << " run " << c.run << " answered " << c.answered
            << " stopped " << c.stopped << " burning " << c.burning;
        EXPECT_EQ(r.runStopped, c.runStopped)
            << "state " << int(c.state) << " run " << c.run << " answered " << c.answered
            << " stopped " << c.stopped << " burning " << c.burning;
    }
}

} // namespace
} // namespace kxtest
