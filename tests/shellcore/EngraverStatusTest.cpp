// The status timer, the plate start and the job log of a run, over a scripted engraver: each
// tick the test sets what the engraver reports and checks what the frame shows and what went
// to the controller.
#include "StatusFixture.h"
#include "laser/KX_GraverInfo.h"
#include "link/KX_ProtocolType.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "jobs/KX_Job.h"
#include "link/TP_Transport.h"
#include "platform/MessageBox.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_EngraverCommands.h"
#include "shellcore/KX_JobLog.h"

#include "StoreFaults.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace statustest;

namespace {

// ---- decoding

struct DecodeCase {
    const char* what;
    int16_t type;
    uint16_t word;              // type 2
    uint8_t run, lid, out, key; // type 4
    KX_EngraverFlags expected;
};

KX_EngraverFlags Flags(int busy, int paused, int startKey, int lamps, int keyAck, int ready,
                       int filter, int running, int stopped, int lid, int hold) {
    KX_EngraverFlags f;
    f.busy = busy, f.paused = paused, f.startKey = startKey, f.lamps = lamps, f.keyAck = keyAck;
    f.exhaustReady = ready, f.filterFull = filter, f.exhaustRunning = running;
    f.stopped = stopped, f.lidClosed = lid, f.hold = hold;
    return f;
}

TEST(EngraverFlags, DecodesEveryFieldOfBothProtocolTypes) {
    const DecodeCase cases[] = {
        {"type 2 busy", 2, 0x4000, 0, 0, 0, 0, Flags(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
        {"type 2 paused, lid, key", 2, 0x3002, 0, 0, 0, 0, Flags(0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0)},
        {"type 2 lamps 2, hold", 2, 0x8800, 0, 0, 0, 0, Flags(0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1)},
        {"type 2 lamps 3, ack", 2, 0x0D00, 0, 0, 0, 0, Flags(0, 0, 0, 3, 1, 0, 0, 0, 0, 0, 0)},
        {"type 2 exhaust, filter, stop", 2, 0x00CC, 0, 0, 0, 0,
         Flags(0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0)},
        {"type 4 busy, lid, exhaust on", 4, 0, 4, 1, 0x09, 0,
         Flags(1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0)},
        {"type 4 paused, filter, key", 4, 0, 1, 0, 0x04, 1, Flags(0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0)},
        {"type 4 stopped, lamps 2", 4, 0, 0, 3, 0x02, 0, Flags(0, 0, 0, 2, 0, 0, 0, 1, 1, 1, 0)},
        {"type 4 idle", 4, 0xFFFF, 2, 0, 0, 0, Flags(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
        {"other type: start values", 0, 0xFFFF, 4, 1, 0xFF, 1,
         Flags(0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        TP_ReceivedStatus status;
        status.currentStatus = c.word;
        status.runState = c.run;
        status.statusByte2 = c.lid;
        status.statusByte3 = c.out;
        status.startKey = c.key;
        KX_EngraverFlags f = KX_EngraverFlags::Decode(KX_ProtocolType(c.type), &status);
        const KX_EngraverFlags& e = c.expected;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(f.busy, e.busy);
        EXPECT_EQ(f.paused, e.paused);
        EXPECT_EQ(f.startKey, e.startKey);
        EXPECT_EQ(f.lamps, e.lamps);
        EXPECT_EQ(f.keyAck, e.keyAck);
        EXPECT_EQ(f.exhaustReady, e.exhaustReady);
        EXPECT_EQ(f.filterFull, e.filterFull);
        EXPECT_EQ(f.exhaustRunning, e.exhaustRunning);
        EXPECT_EQ(f.stopped, e.stopped);
        EXPECT_EQ(f.lidClosed, e.lidClosed);
        EXPECT_EQ(f.hold, e.hold);
    }
    EXPECT_EQ(KX_EngraverFlags::Decode(KX_ProtocolType::Type2, nullptr).filterFull, 1);
}

// ---- tick by tick

// One tick: what the engraver reports, then what the controller's state, the shown busy state
// and the controller calls of that tick must be.
struct Step {
    uint16_t word;              // type 2 status word
    uint8_t run, lid, out, key; // type 4 record
    int32_t stateBefore;        // -1: leave as it is
    int32_t stateAfter;
    bool busy;
    std::vector<std::string> calls;
    const char* message; // status message after the tick, nullptr: not checked
};

void RunSteps(StatusTest& t, int16_t type, const std::vector<Step>& steps) {
    t.port.type = type;
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("type " + std::to_string(type) + " step " + std::to_string(n++));
        t.port.record.currentStatus = s.word;
        t.port.record.runState = s.run;
        t.port.record.statusByte2 = s.lid;
        t.port.record.statusByte3 = s.out;
        t.port.record.startKey = s.key;
        t.port.record.statusValid = 1;
        if (s.stateBefore >= 0)
            t.port.state = s.stateBefore;
        t.port.calls.clear();
        t.Tick();
        EXPECT_EQ(t.port.state, s.stateAfter);
        EXPECT_EQ(t.commands.IsBusy(), s.busy);
        std::vector<std::string> calls;
        for (const auto& call : t.port.calls)
            if (call != "OnTimer" && call.rfind("UpdateHeadPosition", 0) != 0)
                calls.push_back(call);
        EXPECT_EQ(calls, s.calls);
        if (s.message) {
            EXPECT_EQ(t.frame.message, s.message);
        }
    }
}

TEST_F(StatusTest, Type2StatusSequence) {
    RunSteps(*this, 2,
             {
                 // Lid closed: a blank message; idle.
                 {0x0002, 0, 0, 0, 0, 1, 1, false, {}, " "},
                 // A run: busy at once; the engraver pauses (its key) -> the controller pauses.
                 {0x4002, 0, 0, 0, 0, 3, 3, true, {}, " "},
                 {0x6002, 0, 0, 0, 0, -1, 2, true, {"Pause"}, nullptr},
                 // The key flag acknowledged is cleared in the header.
                 {0x4102, 0, 0, 0, 0, -1, 3, true, {"SetKeyFlag 0", "Resume"}, nullptr},
                 // The lid opens during the run.
                 {0x4000, 0, 0, 0, 0, -1, 3, true, {}, "I_GRAVER_WAS_OPENED"},
                 // Stop on the engraver: the request is cleared, and the run stops.
                 {0x4006, 0, 0, 0, 0, -1, 4, true, {"ClearStop", "State 4"}, nullptr},
                 // A stop ends once the engraver is no longer busy.
                 {0x4002, 0, 0, 0, 0, 4, 4, true, {}, nullptr},
                 {0x0002, 0, 0, 0, 0, -1, 5, true, {"State 5"}, " "},
                 // The filter fills up.
                 {0x0042, 0, 0, 0, 0, 1, 1, true, {}, "I_FILTER_FULL"},
             });
}

TEST_F(StatusTest, Type4StatusSequence) {
    RunSteps(*this, 4,
             {
                 // Every tick of type 4 clears the start key through the controller.
                 {0, 2, 1, 0, 0, 1, 1, false, {"ResetHead"}, " "},
                 {0, 4, 1, 0x09, 0, 3, 3, true, {"ResetHead"}, nullptr},
                 {0, 1, 1, 0x09, 0, -1, 2, true, {"ResetHead", "Pause"}, nullptr},
                 {0, 4, 1, 0x09, 0, -1, 3, true, {"ResetHead", "Resume"}, nullptr},
                 // Stop pressed on the engraver: the controller stops, and as the engraver no
                 // longer reports busy, reaches 5 in the same tick.
                 {0, 0, 1, 0x09, 0, -1, 5, true, {"ResetHead", "ClearStop", "State 5"}, nullptr},
                 // The stop has ended; the engraver reports it until a new job comes: the
                 // request is cleared each time, and the controller stays idle.
                 {0, 0, 1, 0x09, 0, 1, 1, true, {"ResetHead", "ClearStop"}, nullptr},
                 {0, 0, 1, 0x09, 0, -1, 1, true, {"ResetHead", "ClearStop"}, nullptr},
                 {0, 2, 0, 0x08, 0, 1, 1, true, {"ResetHead"}, "I_GRAVER_WAS_OPENED"},
             });
    EXPECT_EQ(frame.exhaustRunning, false);
}

// While the engraver holds a run paused the information field says so; a message that would
// only empty the field leaves it, other messages take its place, and it goes with the pause.
TEST_F(StatusTest, APausedRunIsShownInTheInformationField) {
    const char* paused = KX_EngraverStatus::kPausedKey;
    RunSteps(*this, 2,
             {
                 {0x0002, 0, 0, 0, 0, 1, 1, false, {}, " "},
                 {0x4002, 0, 0, 0, 0, 3, 3, true, {}, " "},
                 {0x6002, 0, 0, 0, 0, -1, 2, true, {"Pause"}, paused},
                 // The lid opened and closed again during the pause.
                 {0x6000, 0, 0, 0, 0, -1, 2, true, {}, "I_GRAVER_WAS_OPENED"},
                 {0x6002, 0, 0, 0, 0, -1, 2, true, {}, paused},
                 {0x4002, 0, 0, 0, 0, -1, 3, true, {"Resume"}, ""},
                 // The filter fills up during a second pause: its message stays after it.
                 {0x6002, 0, 0, 0, 0, -1, 2, true, {"Pause"}, paused},
                 {0x6042, 0, 0, 0, 0, -1, 2, true, {}, "I_FILTER_FULL"},
                 {0x4042, 0, 0, 0, 0, -1, 3, true, {"Resume"}, "I_FILTER_FULL"},
             });
    RunSteps(*this, 4,
             {
                 {0, 4, 1, 0x09, 0, 3, 3, true, {"ResetHead"}, nullptr},
                 {0, 1, 1, 0x09, 0, -1, 2, true, {"ResetHead", "Pause"}, paused},
                 {0, 4, 1, 0x09, 0, -1, 3, true, {"ResetHead", "Resume"}, ""},
             });
}

TEST_F(StatusTest, ThePausedTextGivesWayToTheExhaustWarningAndToAStop) {
    // The exhaust warning pauses the run: the warning stays, it says why.
    port.state = 3;
    commands.SetLogPending(true);
    port.record.currentStatus = 0x4082;
    Tick();
    port.record.currentStatus = 0x4002;
    Tick();
    clock += 6000;
    Tick();
    ASSERT_EQ(frame.message, "W_EXHAUST_NOT_READY");
    port.record.currentStatus = 0x6002;
    Tick();
    EXPECT_EQ(port.state, 2);
    EXPECT_EQ(frame.message, "W_EXHAUST_NOT_READY");
    port.record.currentStatus = 0x4082;
    Tick();
    EXPECT_EQ(frame.message, "I_TRANSMISSION_RESUMED");

    // A stop while paused: the controller reports the stop in the field, the timer leaves it.
    Paused(true);
    ASSERT_EQ(frame.message, KX_EngraverStatus::kPausedKey);
    status->OnStop();
    frame.message = "I_TRANS_ABORTING";
    Tick();
    EXPECT_EQ(frame.message, "I_TRANS_ABORTING");

    // The link lost while paused: the paused text goes.
    Reset();
    port.state = 3;
    Busy(true);
    Paused(true);
    ASSERT_EQ(frame.message, KX_EngraverStatus::kPausedKey);
    port.connected = false;
    port.state = 0;
    Tick();
    EXPECT_NE(frame.message, KX_EngraverStatus::kPausedKey);
}

TEST_F(StatusTest, Type4RecordNotYetArrivedKeepsStartValues) {
    port.type = 4;
    port.record.statusValid = 0; // run state 0 would read as "stopped"
    Tick();
    EXPECT_EQ(port.state, 1);
    EXPECT_EQ(port.Count("ClearStop"), 0);
}

// Busy rises with an answer that reports it and falls only once the engraver's answers have left
// it out for two seconds, however often the engraver answers and the timer ticks: at the
// installation's 200 ms (a type-4 engraver answers every tick) on the eleventh quiet answer, as
// before; ticks without a new answer count for nothing (a type-2 engraver answers once a second
// while the host has nothing to send). Without a connection nothing is known to burn.
TEST_F(StatusTest, BusyFallsOnTheEngraversQuietAnswersNotOnTheTicks) {
    for (const uint32_t every : {10u, 50u, 200u, 1000u}) {
        SCOPED_TRACE("an answer every " + std::to_string(every) + " ms");
        Reset();
        port.record.currentStatus = 0x4002;
        Answer(every);
        EXPECT_TRUE(commands.IsBusy());
        port.record.currentStatus = 0x0002;
        for (int i = 0; i < 100; ++i)
            Tick();
        EXPECT_TRUE(commands.IsBusy()) << "ticks without an answer";
        Answer(every);
        const uint32_t quiet = KX_EngraverStatus::kBusyQuietMs / every;
        for (uint32_t i = 1; i <= quiet; ++i) {
            Tick();
            Answer(every);
            EXPECT_EQ(commands.IsBusy(), i < quiet) << "quiet answer " << i + 1;
        }
        // A busy answer among quiet ones starts the count again.
        port.record.currentStatus = 0x4002;
        Answer(every);
        port.record.currentStatus = 0x0002;
        for (uint32_t i = 0; i < quiet / 2; ++i)
            Answer(every);
        port.record.currentStatus = 0x4002;
        Answer(every);
        port.record.currentStatus = 0x0002;
        for (uint32_t i = 0; i < quiet; ++i)
            Answer(every);
        EXPECT_TRUE(commands.IsBusy());
    }
    port.connected = false;
    port.state = 0;
    Tick();
    EXPECT_FALSE(commands.IsBusy()) << "no connection";
}

// A stop ended on the engraver's answer (the controller finishes the abort): the engraver has
// dropped all it had, and busy falls at once; Start need not wait for more answers.
TEST_F(StatusTest, BusyFallsWhenTheControllerEndsAnAbort) {
    port.state = 3;
    Busy(true);
    port.state = 4;
    port.record.currentStatus = 0x0006; // stopped, the lid closed
    Answer(200);
    ASSERT_EQ(port.state, 5);
    EXPECT_TRUE(commands.IsBusy()) << "one answer without the flag";
    port.endsAbort = true;
    Tick();
    EXPECT_EQ(port.state, 1);
    EXPECT_FALSE(commands.IsBusy());
}

// The busy flag missing from one answer in two, for ten seconds of answers at every pace, the
// host ticking every 10 ms between them: the run is never taken as ended.
TEST_F(StatusTest, AnswersWithoutBusyAmongBusyOnesNeverEndARun) {
    for (const uint32_t every : {10u, 50u, 200u, 1000u}) {
        SCOPED_TRACE("an answer every " + std::to_string(every) + " ms");
        Reset();
        for (uint32_t i = 0; i < 10000 / every; ++i) {
            port.record.currentStatus = i % 2 ? 0x0002 : 0x4002;
            Answer(every);
            for (uint32_t t = 10; t < every; t += 10)
                Tick();
            ASSERT_TRUE(commands.IsBusy()) << "answer " << i;
        }
    }
}

// The controller is told busy as the timer decides it, on the tick it decides it: an answer
// without the busy flag among busy ones leaves it busy; quiet answers count only once an answer
// can tell of the run sent, and busy falls on the eleventh of them at 200 ms, with the frame's
// busy.
TEST_F(StatusTest, TheControllerHearsBusyAsTheTimerDecidesIt) {
    for (uint16_t status : {0x4002, 0x0002, 0x4002}) {
        port.record.currentStatus = status;
        Answer(200);
    }
    EXPECT_EQ(port.burning, (std::vector<bool>{true, true, true}));
    port.record.currentStatus = 0x0002;
    port.awaitsAnswer = true;
    for (int i = 0; i < 30; ++i)
        Answer(200);
    EXPECT_TRUE(commands.IsBusy()) << "answers that tell nothing of the run";
    port.awaitsAnswer = false;
    for (int i = 1; i <= 11; ++i) {
        Answer(200);
        EXPECT_EQ(port.burning.back(), i <= 10) << "quiet answer " << i;
        EXPECT_EQ(commands.IsBusy(), port.burning.back()) << "quiet answer " << i;
    }
}

TEST_F(StatusTest, ExhaustDropIsDebouncedOnTheMonotonicClock) {
    port.state = 3;
    commands.SetLogPending(true);
    port.record.currentStatus = 0x4082; // busy, exhaust ready, lid closed
    Tick();
    EXPECT_TRUE(frame.exhaustReady);
    // 5.9 s without the signal, then back: nothing shown, no warning.
    port.record.currentStatus = 0x4002;
    Tick();
    clock += 5900;
    Tick();
    EXPECT_TRUE(frame.exhaustReady);
    port.record.currentStatus = 0x4082;
    Tick();
    EXPECT_EQ(port.Count("SetKeyFlag 1"), 0);
    // 6 s: dark, the warning, the run paused once.
    port.record.currentStatus = 0x4002;
    Tick();
    clock += 6000;
    Tick();
    EXPECT_FALSE(frame.exhaustReady);
    EXPECT_EQ(frame.message, "W_EXHAUST_NOT_READY");
    EXPECT_EQ(port.Count("SetKeyFlag 1"), 1);
    EXPECT_TRUE(status->IsExhaustWarningActive());
    for (int i = 0; i < 50; ++i) {
        clock += 200;
        Tick();
    }
    EXPECT_EQ(port.Count("SetKeyFlag 1"), 1);
}

TEST_F(StatusTest, ExhaustDropWithoutARunShowsNoWarning) {
    port.record.currentStatus = 0x0082;
    Tick();
    port.record.currentStatus = 0x0002;
    Tick();
    clock += 6000;
    Tick();
    EXPECT_FALSE(frame.exhaustReady);
    EXPECT_EQ(port.Count("SetKeyFlag 1"), 0);
}

TEST_F(StatusTest, LampsByValueAndProtocolType) {
    struct Case {
        int16_t type;
        int value;
        bool lamp174, lamp175;
    } cases[] = {{4, 1, true, false}, {4, 2, false, true}, {4, 3, true, true},
                 {2, 1, true, false}, {2, 2, true, true},  {2, 3, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.value));
        port.type = c.type;
        port.record.statusValid = 1;
        port.record.runState = 2;
        port.record.statusByte3 = uint8_t(c.value);
        port.record.currentStatus = uint16_t(c.value << 10);
        Tick();
        EXPECT_EQ(frame.lamp174, c.lamp174);
        EXPECT_EQ(frame.lamp175, c.lamp175);
    }
    // Falling to 0 shows dark only after 6 s.
    port.record.statusByte3 = 0;
    port.record.currentStatus = 0;
    Tick();
    EXPECT_TRUE(frame.lamp174);
    clock += 6000;
    Tick();
    EXPECT_FALSE(frame.lamp174);
    EXPECT_FALSE(frame.lamp175);
}

TEST_F(StatusTest, StartKeyStartsAPlateWithJobsAndResetsTheHeadOtherwise) {
    CPlatteDoc& plate = MakePlate({300, 100});
    frame.activePlate = &plate;
    plate.GetJobs().GetAt(0)->SetRasterDone(true);
    ShowIdleEngraver();
    port.record.currentStatus = 0x1082; // start key, exhaust ready, lid closed
    Tick();
    EXPECT_EQ(port.Count("BeginSendPlate"), 1);
    EXPECT_EQ(plate.GetJobs().GetAt(0)->GetState(), 0) << "every job is sent again";
    EXPECT_EQ(port.record.currentStatus & 0x1000, 0);
    EXPECT_EQ(status->GetStartFlag(), 1);
    EXPECT_TRUE(commands.IsLogPending());

    CPlatteDoc& empty = MakePlate({});
    frame.activePlate = &empty;
    port.state = 1;
    port.calls.clear();
    port.record.currentStatus = 0x1082;
    Tick();
    EXPECT_EQ(port.Count("BeginSendPlate"), 0);
    EXPECT_EQ(port.Count("ResetHead"), 1);
}

// An engraver that holds takes nothing: its start key then neither starts a plate nor sends the
// head home, whatever the plate holds; the next press without the hold does.
TEST_F(StatusTest, StartKeyWhileTheEngraverHoldsIsPassedOver) {
    CPlatteDoc& plate = MakePlate({300, 100});
    CPlatteDoc& empty = MakePlate({});
    for (CPlatteDoc* active : {&empty, &plate}) {
        frame.activePlate = active;
        ShowIdleEngraver();
        port.calls.clear();
        for (uint16_t held : {uint16_t(0x9082), uint16_t(0xFFFF)}) {
            port.record.currentStatus = held;
            Tick();
        }
        EXPECT_EQ(port.Count("BeginSendPlate"), 0);
        EXPECT_EQ(port.Count("ResetHead"), 0);
        EXPECT_FALSE(commands.IsLogPending());
        port.state = 1;
        port.record.currentStatus = 0x1082; // the start key alone
        Tick();
        EXPECT_EQ(port.Count(active == &plate ? "BeginSendPlate" : "ResetHead"), 1);
    }
}

TEST_F(StatusTest, RunOnSwitchesTheExhaustOffAfterVentDelayInTicks) {
    for (int16_t type : {int16_t(2), int16_t(4)}) {
        SCOPED_TRACE(type);
        port.type = type;
        port.record.statusValid = 1;
        port.record.runState = 2;
        port.record.statusByte2 = 1;
        port.record.currentStatus = 0x0002;
        settings->SetVentDelay(0.5f);
        commands.SetLogPending(true);
        commands.SetBusy(false);
        port.state = 1;
        port.calls.clear();
        Tick(); // the update handler writes the log and starts the run-on
        EXPECT_FALSE(commands.IsLogPending());
        EXPECT_EQ(status->GetRunOnTicks(), 0);
        for (int i = 1; i < 150; ++i)
            Tick();
        EXPECT_EQ(port.Count("SetExhaustFlag 0"), 0);
        Tick();
        EXPECT_EQ(port.Count("SetExhaustFlag 0"), 1);
        EXPECT_EQ(port.Count("SwitchOffNow 4"), type == 4 ? 1 : 0);
        EXPECT_EQ(status->GetRunOnTicks(), -1);
    }
}

TEST_F(StatusTest, BusyAgainCancelsTheRunOn) {
    commands.SetLogPending(true);
    port.record.currentStatus = 0x0002;
    Tick();
    EXPECT_EQ(status->GetRunOnTicks(), 0);
    port.record.currentStatus = 0x4002;
    Tick();
    EXPECT_EQ(status->GetRunOnTicks(), -1);
}

TEST_F(StatusTest, LaserErrorWhileDisconnectedIsReportedOncePerText) {
    port.connected = false;
    port.state = 0;
    port.laserError = "LaserError: 042";
    for (int i = 0; i < 5; ++i)
        Tick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Engraver Error Report");
    EXPECT_NE(boxes[0].text.find("\tLaserError: 042 (Firmware - Error Code)"), std::string::npos);
    EXPECT_EQ(ZivoLines().size(), 1u);
    EXPECT_NE(ZivoLines()[0].find("14-12-2026 09:30:15\tLaserError: 042"), std::string::npos);
    EXPECT_EQ(status->GetLastErrorText(), "LaserError: 042");
    port.laserError = "LaserError: 007";
    Tick();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(ZivoLines().size(), 2u);
    // Not read while connecting, nor while errors are suppressed.
    port.laserError = "LaserError: 001";
    status->SetConnecting(true);
    Tick();
    status->SetConnecting(false);
    status->SetSuppressErrors(true);
    Tick();
    EXPECT_EQ(boxes.size(), 2u);
}

// A firmware update (and a connection) takes the port over from the error reading: the report
// it had read is forgotten, so that the engraver's same error afterwards is shown again.
TEST_F(StatusTest, TheSameErrorAfterTheErrorPortWasReleasedIsReportedAgain) {
    port.connected = false;
    port.state = 0;
    port.laserError = "LaserError: 042";
    Tick();
    Tick();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(port.errorPortOpen);
    status->ReleaseErrorPort();
    EXPECT_EQ(port.Count("CloseErrorPort"), 1);
    EXPECT_EQ(status->GetLastErrorText(), "");
    Tick();
    Tick();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(ZivoLines().size(), 2u);
    // Without an open error port there is nothing to release: the report stays known.
    port.errorPortOpen = false;
    status->ReleaseErrorPort();
    EXPECT_EQ(port.Count("CloseErrorPort"), 1);
    EXPECT_EQ(status->GetLastErrorText(), "LaserError: 042");
}

TEST_F(StatusTest, SpoolRescanEvery31TicksFirstAfterThree) {
    Tick();
    Tick();
    EXPECT_EQ(frame.rescans, 0);
    Tick();
    EXPECT_EQ(frame.rescans, 1);
    for (int i = 0; i < 30; ++i)
        Tick();
    EXPECT_EQ(frame.rescans, 1);
    Tick();
    EXPECT_EQ(frame.rescans, 2);
    // Not while a plate is being sent.
    port.state = 3;
    port.record.currentStatus = 0x4002;
    for (int i = 0; i < 40; ++i)
        Tick();
    EXPECT_EQ(frame.rescans, 2);
}

// ---- plate start

TEST_F(StatusTest, StartRefusalsAndQuestions) {
    struct Case {
        const char* what;
        int16_t type;
        bool lidClosed, exhaustReady, autoFocus, ppiCut;
        std::vector<int16_t> kinds;
        float thickness;
        std::vector<int> answers;
        std::vector<std::string> boxKeys;
        bool started, headMoved, focusMoved;
    } cases[] = {
        {"lid open",
         2,
         false,
         true,
         false,
         false,
         {1},
         0,
         {},
         {"I_GRAVER_IS_OPEN"},
         false,
         true,
         false},
        {"only other processes",
         2,
         true,
         true,
         false,
         false,
         {3, 3},
         0,
         {},
         {"E_NO_MATERIAL_DEFINED"},
         false,
         true,
         false},
        {"no processes",
         4,
         true,
         true,
         false,
         false,
         {},
         0,
         {},
         {"E_NO_MATERIAL_DEFINED"},
         false,
         true,
         false},
        {"exhaust cancelled, focus still moves",
         2,
         true,
         false,
         true,
         false,
         {1},
         2.0f,
         {platform::IDCANCEL},
         {"W_EXHAUST_NOT_READY"},
         false,
         true,
         true},
        {"exhaust accepted",
         2,
         true,
         false,
         false,
         false,
         {2},
         0,
         {platform::IDOK},
         {"W_EXHAUST_NOT_READY"},
         true,
         true,
         false},
        {"no thickness, OK",
         4,
         true,
         true,
         true,
         false,
         {5},
         0,
         {platform::IDOK},
         {"W_NO_MATERIAL_THICKNESS"},
         true,
         true,
         false},
        {"no thickness, Cancel",
         4,
         true,
         true,
         true,
         false,
         {5},
         0,
         {platform::IDCANCEL},
         {"W_NO_MATERIAL_THICKNESS"},
         false,
         true,
         false},
        {"PPI cut on type 2",
         2,
         true,
         true,
         false,
         true,
         {1, 2},
         0,
         {},
         {"E_PPI_MODUS_NOT_SUPPORTED_BY_ENGRAVER"},
         false,
         false,
         false},
        {"PPI cut on type 4", 4, true, true, false, true, {2}, 0, {}, {}, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        port.type = c.type;
        port.record.statusValid = 1;
        port.record.runState = 2;
        port.record.statusByte2 = c.lidClosed ? 1 : 0;
        port.record.statusByte3 = c.exhaustReady ? 0x08 : 0;
        port.record.currentStatus =
            uint16_t((c.lidClosed ? 0x0002 : 0) | (c.exhaustReady ? 0x0080 : 0));
        Tick();
        settings->SetAutoFocus(c.autoFocus);
        CPlatteDoc& plate = MakePlate({100});
        SetMaterial(plate, c.kinds, c.thickness, c.ppiCut);
        answers = c.answers;
        frame.pollMs = 0;
        status->StartPlate(&plate, 0);
        std::vector<std::string> keys;
        for (const auto& box : boxes)
            keys.push_back(box.text);
        EXPECT_EQ(keys, c.boxKeys);
        EXPECT_EQ(port.Count("BeginSendPlate"), c.started ? 1 : 0);
        EXPECT_EQ(port.Count("MoveHead 0,0 0"), c.headMoved ? 1 : 0);
        EXPECT_EQ(port.Count("MoveToFocus 2000"), c.focusMoved ? 1 : 0);
        EXPECT_EQ(commands.IsLogPending(), c.started);
        if (c.headMoved) {
            // What a refused start leaves: the 45 ms interval, the switch-on in the stream.
            EXPECT_EQ(frame.pollMs, 45);
            EXPECT_EQ(port.Count("SwitchOnInStream 4"), c.type == 4 ? 1 : 0);
        }
        if (c.started) {
            EXPECT_EQ(port.Count("SetExhaustFlag 1"), 2);
            EXPECT_EQ(port.Count("SwitchOnNow 4"), c.type == 4 ? 1 : 0);
            EXPECT_TRUE(commands.IsBusy());
        }
    }
}

TEST_F(StatusTest, StartOnlyWhenConnectedAndIdle) {
    CPlatteDoc& plate = MakePlate({100});
    port.state = 3;
    status->StartPlate(&plate, 0);
    port.connected = false;
    port.state = 1;
    status->StartPlate(&plate, 0);
    EXPECT_TRUE(port.calls.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StatusTest, RefusedSendLeavesNoLogPending) {
    CPlatteDoc& plate = MakePlate({100});
    ShowIdleEngraver();
    port.refuseSend = true;
    status->StartPlate(&plate, 0);
    EXPECT_FALSE(commands.IsLogPending());
    EXPECT_EQ(port.Count("SetExhaustFlag 1"), 1) << "the exhaust stays on";
}

// A plate burns on its own fixture. Where the settings' fixture is another (off, on for another
// workpiece or for none, or on for a flat plate), the operator is asked before anything goes,
// and the question names no diameter but a real one; OK makes the plate's fixture the settings',
// Cancel starts nothing. A plate whose jobs' files are missing says which are not burnt.
TEST_F(StatusTest, TheStartAsksWhereTheSettingsFixtureIsNotThePlatesOwn) {
    TheLangIni().SetLanguageDir(KORVEX_BIN_DIR);
    TheLangIni().SetLanguage(QLLangIni::kEnglish);
    struct KeysAgain {
        std::string folder;
        ~KeysAgain() {
            TheLangIni().SetLanguageDir(folder);
            TheLangIni().SetLanguage(QLLangIni::kEnglish);
        }
    } keysAgain{dir.str()};
    const std::string on = "This plate is for the flat table, but the rotary fixture is switched "
                           "on. Burn the plate on the flat table?";
    const std::string off = "This plate is for a workpiece of 50 mm on the rotary fixture, but "
                            "the rotary fixture is switched off. Burn the plate on the rotary "
                            "fixture for that workpiece?";
    const std::string other = "This plate is for a workpiece of 50 mm on the rotary fixture, but "
                              "the fixture is set for a workpiece of 80 mm. Burn the plate for "
                              "the workpiece of 50 mm?";
    const std::string none = "This plate is for a workpiece of 50 mm on the rotary fixture, but "
                             "the fixture is set for no workpiece diameter. Burn the plate for "
                             "the workpiece of 50 mm?";
    struct Case {
        const char* what;
        bool cupPlate; // turned for a workpiece of 50 mm, else flat
        KX_RotaryFixture settings;
        const std::string* question;
        KX_RotaryFixture confirmed;
    };
    const Case cases[] = {
        {"flat, the fixture off", false, {false, 10}, nullptr, {}},
        {"flat, the fixture on", false, {true, 80}, &on, {false, 80}},
        {"flat, the fixture on without a diameter", false, {true, 0}, &on, {false, 0}},
        {"the cup's, the fixture set for it", true, {true, 50}, nullptr, {}},
        {"the cup's, the fixture off", true, {false, 10}, &off, {true, 50}},
        {"the cup's, the fixture set for another", true, {true, 80}, &other, {true, 50}},
        {"the cup's, the fixture without a diameter", true, {true, 0}, &none, {true, 50}},
    };
    for (const Case& c : cases)
        for (int answer : {platform::IDCANCEL, platform::IDOK}) {
            SCOPED_TRACE(std::string(c.what) + (answer == platform::IDOK ? ", OK" : ", Cancel"));
            Reset();
            ShowIdleEngraver();
            CPlatteDoc& plate = MakePlate({100, 100});
            // The second job's file went missing.
            plate.GetJobs().GetAt(1)->SetActive(false);
            if (c.cupPlate)
                plate.SetRotaryPlate(50);
            settings->SetUseRotaryFixture(c.settings.inUse ? 1 : 0);
            settings->SetRotaryDiameter(c.settings.diameterMm);
            answers = {answer};
            status->StartPlate(&plate, 0);
            std::vector<std::string> told;
            if (c.question)
                told.push_back(*c.question);
            const bool starts = !c.question || answer == platform::IDOK;
            if (starts)
                told.push_back("The job files of these jobs are missing, so they are not burnt: "
                               "Job 1");
            std::vector<std::string> shown;
            for (const Box& box : boxes)
                shown.push_back(box.text);
            EXPECT_EQ(shown, told);
            EXPECT_EQ(port.Count("BeginSendPlate"), starts ? 1 : 0);
            EXPECT_EQ(port.Count("MoveHead 0,0 0"), starts ? 1 : 0) << "nothing before the answer";
            ASSERT_EQ(frame.fixtures.size(), c.question && starts ? 1u : 0u);
            if (!frame.fixtures.empty()) {
                // A flat plate's OK keeps the fixture's workpiece for the plates on it.
                EXPECT_EQ(frame.fixtures[0].inUse, c.confirmed.inUse);
                EXPECT_FLOAT_EQ(frame.fixtures[0].diameterMm, c.confirmed.diameterMm);
            }
        }
    settings->SetUseRotaryFixture(0);
}

// The fixture question comes only for a start that can begin: after the lid, the material and
// the exhaust, and once something is left to send; the settings take the confirmed fixture only
// once the run has begun. A plate is asked about only where the settings file cannot keep its
// workpiece apart from the settings' (a tenth of a millimetre).
TEST_F(StatusTest, TheFixtureQuestionComesOnlyForAStartThatBegins) {
    struct Case {
        const char* what;
        float plateMm;
        KX_RotaryFixture settings;
        bool lidClosed, exhaustReady, autoFocus, nothingLeft, refuseSend;
        std::vector<int> answers;
        std::vector<std::string> boxKeys;
        bool started;
    } cases[] = {
        {"lid open",
         80,
         {false, 10},
         false,
         true,
         false,
         false,
         false,
         {},
         {"I_GRAVER_IS_OPEN"},
         false},
        {"exhaust cancelled",
         80,
         {false, 10},
         true,
         false,
         false,
         false,
         false,
         {platform::IDCANCEL},
         {"W_EXHAUST_NOT_READY"},
         false},
        {"exhaust accepted, fixture confirmed",
         80,
         {false, 10},
         true,
         false,
         false,
         false,
         false,
         {platform::IDOK, platform::IDOK},
         {"W_EXHAUST_NOT_READY", "W_ROTARY_FIXTURE_OFF"},
         true},
        {"its only job burnt",
         80,
         {false, 10},
         true,
         true,
         false,
         true,
         true,
         {},
         {"I_TRANS_NO_JOBS"},
         false},
        {"focus cancelled after the fixture was confirmed",
         80,
         {false, 10},
         true,
         true,
         true,
         false,
         false,
         {platform::IDOK, platform::IDCANCEL},
         {"W_ROTARY_FIXTURE_OFF", "W_NO_MATERIAL_THICKNESS"},
         false},
        {"the send refused after the fixture was confirmed",
         80,
         {false, 10},
         true,
         true,
         false,
         false,
         true,
         {platform::IDOK},
         {"W_ROTARY_FIXTURE_OFF", "I_TRANS_NO_JOBS"},
         false},
        {"50.01 mm, the settings at 50.0",
         50.01f,
         {true, 50},
         true,
         true,
         false,
         false,
         false,
         {},
         {},
         true},
        {"53.975 mm, the settings at 54.0",
         53.975f,
         {true, 54},
         true,
         true,
         false,
         false,
         false,
         {},
         {},
         true},
        {"50.06 mm, the settings at 50.0",
         50.06f,
         {true, 50},
         true,
         true,
         false,
         false,
         false,
         {platform::IDOK},
         {"W_ROTARY_OTHER_DIAMETER"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        port.record.statusValid = 1;
        port.record.runState = 2;
        port.record.statusByte2 = c.lidClosed ? 1 : 0;
        port.record.statusByte3 = c.exhaustReady ? 0x08 : 0;
        port.record.currentStatus =
            uint16_t((c.lidClosed ? 0x0002 : 0) | (c.exhaustReady ? 0x0080 : 0));
        Tick();
        settings->SetAutoFocus(c.autoFocus);
        settings->SetUseRotaryFixture(c.settings.inUse ? 1 : 0);
        settings->SetRotaryDiameter(c.settings.diameterMm);
        CPlatteDoc& plate = MakePlate({100});
        plate.SetRotaryPlate(c.plateMm);
        if (c.nothingLeft)
            plate.GetJobs().GetAt(0)->SetRasterDone(true);
        port.refuseSend = c.refuseSend;
        answers = c.answers;
        status->StartPlate(&plate, 0);
        std::vector<std::string> keys;
        for (const auto& box : boxes)
            keys.push_back(box.text);
        EXPECT_EQ(keys, c.boxKeys);
        EXPECT_EQ(commands.IsLogPending(), c.started);
        const bool confirmed = c.started && !c.boxKeys.empty();
        EXPECT_EQ(frame.fixtures.size(), confirmed ? 1u : 0u) << "the settings' fixture written";
        if (confirmed && frame.fixtures.size() == 1)
            EXPECT_TRUE(frame.fixtures[0].SameAs(KX_RotaryFixture{true, c.plateMm}));
    }
    settings->SetUseRotaryFixture(0);
    settings->SetAutoFocus(false);
}

// The abort of a stopped run is told until the next run begins; a start that is refused, or
// another message shown since, leaves the message as it is.
TEST_F(StatusTest, ANewRunEndsTheMessageOfTheLastAbort) {
    const struct {
        const char* what;
        std::string shown;
        bool refused;
        std::string after;
    } cases[] = {
        {"the abort, a run begins", "I_TRANS_ABORTED", false, ""},
        {"the abort, the start refused", "I_TRANS_ABORTED", true, "I_TRANS_ABORTED"},
        {"another message, a run begins", "I_FILTER_FULL", false, "I_FILTER_FULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        CPlatteDoc& plate = MakePlate({100});
        ShowIdleEngraver();
        frame.message = c.shown;
        port.refuseSend = c.refused;
        status->StartPlate(&plate, 0);
        EXPECT_EQ(frame.message, c.after);
    }
}

TEST_F(StatusTest, StartKeyRunShowsNoExhaustWarningUnlessTheQuestionWasAccepted) {
    // Started by the key with the exhaust ready: no warning when it drops later.
    CPlatteDoc& plate = MakePlate({100});
    ShowIdleEngraver();
    status->StartPlate(&plate, 1);
    port.record.currentStatus = 0x4002;
    Tick();
    clock += 6000;
    Tick();
    EXPECT_EQ(port.Count("SetKeyFlag 1"), 0);
}

// ---- engraver commands

TEST_F(StatusTest, PauseStartButtonByState) {
    ShowIdleEngraver();
    status->OnPauseStartButton(); // idle, not busy: nothing
    EXPECT_TRUE(port.calls.empty());
    port.state = 3;
    status->OnPauseStartButton();
    EXPECT_EQ(port.Count("SetKeyFlag 1"), 1);
    port.type = 4;
    port.state = 2;
    status->OnPauseStartButton();
    EXPECT_EQ(port.Count("SendStartKey"), 1);
    EXPECT_EQ(port.Count("SendPauseKey"), 0);
}

TEST_F(StatusTest, ExhaustButtonTogglesAndCancelsTheRunOn) {
    port.type = 4;
    port.connected = false;
    status->OnExhaustButton();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "I_NO_CONNECTION");
    port.connected = true;
    commands.SetLogPending(true);
    port.record.statusValid = 1;
    port.record.runState = 2;
    Tick(); // log written, run-on running
    ASSERT_EQ(status->GetRunOnTicks(), 0);
    status->OnExhaustButton();
    EXPECT_EQ(port.Count("SwitchOnNow 4"), 1);
    EXPECT_EQ(status->GetRunOnTicks(), -1);
    port.record.statusByte3 = 0x09;
    Tick();
    status->OnExhaustButton();
    EXPECT_EQ(port.Count("SwitchOffNow 4"), 1);
}

TEST_F(StatusTest, ControllerFailuresAreReportedAndChangeNothing) {
    ShowIdleEngraver();
    port.failMove = true;
    status->MoveGraverTo(KX_COORD(1000, 2000));
    ASSERT_EQ(boxes.size(), 1u);
    port.state = 3;
    status->MoveGraverTo(KX_COORD(1000, 2000));
    EXPECT_EQ(boxes.back().text, "I_GRAVER_BUSY");
    port.connected = false;
    status->MoveGraverTo(KX_COORD(1000, 2000));
    EXPECT_EQ(boxes.back().text, "I_NO_CONNECTION");
}

// Intermediate (21042): the active plate goes to the controller, which sends its selected jobs
// next; a failure of the controller is reported.
TEST_F(StatusTest, IntermediateHandsTheActivePlateToTheController) {
    KX_EngraverCommands engraver(*status, [this] { return frame.activePlate; });
    EXPECT_TRUE(engraver.OnCommand(kx_cmd::ID_INTERMEDIATE));
    EXPECT_EQ(port.Count("PreparePlate"), 0) << "no active plate";
    CPlatteDoc& plate = MakePlate({300});
    frame.activePlate = &plate;
    EXPECT_TRUE(engraver.OnCommand(kx_cmd::ID_INTERMEDIATE));
    EXPECT_EQ(port.prepared, &plate);
    EXPECT_TRUE(boxes.empty());
    port.failPrepare = true;
    engraver.OnCommand(kx_cmd::ID_INTERMEDIATE);
    EXPECT_EQ(port.Count("PreparePlate"), 2);
    EXPECT_EQ(boxes.size(), 1u);
}

// LaserMove: the head goes to the bar's fields; a field that is not a number moves nothing.
TEST_F(StatusTest, LaserMoveTakesTheBarsFieldsAndRefusesNonNumbers) {
    ShowIdleEngraver();
    struct Case {
        const char* what;
        KX_LaserFields fields;
        bool rotary;
        const char* call; // nullptr: no move
    };
    const double none = -1;
    auto f = [none](double x, double y, double z) {
        KX_LaserFields fields;
        if (x != none)
            fields.x = x;
        if (y != none)
            fields.y = y;
        if (z != none)
            fields.z = z;
        return fields;
    };
    settings->SetRotaryDiameter(100.0f);
    const double divisor = settings->GetRotaryFactor() * 100.0;
    const std::string rotaryCall =
        "MoveHead 12500," + std::to_string(int32_t(int32_t(30000.9) / divisor)) + " 3000";
    const Case cases[] = {
        {"all numbers, truncated", f(12500.7, 30000.9, 3000.2), false, "MoveHead 12500,30000 3000"},
        {"X not a number", f(none, 30000, 0), false, nullptr},
        {"Y not a number", f(12500, none, 0), false, nullptr},
        {"Z not a number", f(12500, 30000, none), false, nullptr},
        {"rotary scales Y", f(12500, 30000.9, 3000), true, rotaryCall.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings->SetUseRotaryFixture(c.rotary ? 1 : 0);
        port.calls.clear();
        status->LaserMove(c.fields);
        std::vector<std::string> expected;
        if (c.call)
            expected.push_back(c.call);
        EXPECT_EQ(port.calls, expected);
    }
    settings->SetUseRotaryFixture(0);
    boxes.clear();
    port.failMove = true;
    status->LaserMove(f(1000, 2000, 0));
    ASSERT_EQ(boxes.size(), 1u); // the controller's failure is reported
}

// Info: the query by protocol type, the waits for the link and the reply, and each failure
// reported with nothing shown.
TEST_F(StatusTest, GraverInfoQueryWaitsForTheReplyAndReportsEachFailure) {
    const KX_ProtocolType savedType = GetProtocolType();
    auto word = [](std::vector<unsigned char>& out, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(value >> shift));
    };
    std::vector<unsigned char> type2Reply;
    for (uint32_t value : {0u, 39371u, 0u, 0u, 3600u, 7322u, 59u, 0u})
        word(type2Reply, value);
    // One type-4 record: the laser time tag and its 8-byte big-endian value.
    std::vector<unsigned char> type4Reply = {KX_GraverInfo::TagLaserTime, 0, 0, 0, 0};
    word(type4Reply, 4711);
    const int16_t ready = TP_ISREADY, sending = TP_ISSENDING, data = TP_ISREADY | TP_DATARECEIVED;
    struct Case {
        const char* what;
        int16_t type;
        bool connected;
        int32_t state;
        std::vector<int16_t> polls;
        int16_t lastPoll;
        int16_t sendResult, readResult;
        std::vector<unsigned char> reply;
        bool shown;
        const char* box; // key in the one box shown, nullptr: none
        std::vector<std::string> calls;
        int32_t laserTime; // after a reply was read
    };
    const Case cases[] = {
        {"type 2 query, sending, waiting, data",
         2,
         true,
         1,
         {ready, sending, ready, data},
         ready,
         1,
         1,
         type2Reply,
         true,
         nullptr,
         {"SendData 9 10", "DelayMs 10", "ReadData 254"},
         3600},
        {"type 4 request",
         4,
         true,
         1,
         {sending, ready, data},
         ready,
         1,
         1,
         type4Reply,
         true,
         nullptr,
         {"RequestGraverInfo", "ReadData 254"},
         4711},
        {"not connected", 2, false, 1, {}, ready, 1, 1, {}, false, "I_NO_CONNECTION", {}, -1},
        {"engraver busy", 2, true, 3, {}, ready, 1, 1, {}, false, "I_GRAVER_BUSY", {}, -1},
        {"link never ready",
         2,
         true,
         1,
         {},
         sending,
         1,
         1,
         {},
         false,
         "E_CONNECTION_NOT_READY",
         {},
         -1},
        {"query not sent",
         2,
         true,
         1,
         {},
         ready,
         0,
         1,
         {},
         false,
         "E_SEND_QUERY_FAILED",
         {"SendData 9 10"},
         -1},
        {"link fails while waiting",
         4,
         true,
         1,
         {ready, sending},
         TP_ERR_LINK,
         1,
         1,
         {},
         false,
         "E_GET_INFO_FAILED",
         {"RequestGraverInfo"},
         -1},
        {"read fails",
         2,
         true,
         1,
         {ready, data},
         ready,
         1,
         TP_ERR_INTERNAL,
         type2Reply,
         false,
         "E_GET_INFO_FAILED",
         {"SendData 9 10", "ReadData 254"},
         -1},
        {"empty reply",
         4,
         true,
         1,
         {ready, data},
         ready,
         1,
         1,
         {},
         false,
         "E_GET_INFO_FAILED",
         {"RequestGraverInfo", "ReadData 254"},
         -1},
        {"type 2 reply too short",
         2,
         true,
         1,
         {ready, data},
         ready,
         1,
         1,
         std::vector<unsigned char>(type2Reply.begin(), type2Reply.begin() + 31),
         false,
         "E_GET_INFO_FAILED",
         {"SendData 9 10", "ReadData 254"},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetProtocolType(KX_ProtocolType(c.type));
        port.type = c.type;
        port.connected = c.connected;
        port.state = c.state;
        port.polls = c.polls;
        port.lastPoll = c.lastPoll;
        port.sendResult = c.sendResult;
        port.readResult = c.readResult;
        port.reply = c.reply;
        port.calls.clear();
        boxes.clear();
        KX_GraverInfo info;
        EXPECT_EQ(status->ReadGraverInfo(info), c.shown);
        EXPECT_EQ(port.calls, c.calls);
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find(c.box), std::string::npos) << boxes[0].text;
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(info.GetLaserTime(), c.laserTime);
    }
    // A reply that never comes: a thousand 10 ms waits, then the failure.
    SetProtocolType(KX_ProtocolType::Type2);
    port.connected = true;
    port.state = 1;
    port.polls.clear();
    port.lastPoll = ready;
    port.sendResult = 1;
    port.calls.clear();
    boxes.clear();
    KX_GraverInfo info;
    EXPECT_FALSE(status->ReadGraverInfo(info));
    EXPECT_EQ(port.Count("DelayMs 10"), 1000);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("E_GET_INFO_FAILED"), std::string::npos) << boxes[0].text;
    SetProtocolType(savedType);
}

// ---- job log of a run

TEST_F(StatusTest, RunRecordsShareTheWorkingTimeWithoutPauses) {
    CPlatteDoc& plate = MakePlate({300, 100});
    plate.GetJobs().GetAt(1)->SetNumber("");
    ShowIdleEngraver();
    status->StartPlate(&plate, 0);
    ASSERT_TRUE(commands.IsLogPending());
    // 40 min sending, a 10 min pause, 40 min more.
    port.state = 3;
    Busy(true);
    Advance(40 * 60);
    Paused(true);
    EXPECT_EQ(port.state, 2);
    Advance(10 * 60);
    Paused(false);
    EXPECT_EQ(port.state, 3);
    Advance(40 * 60);
    // The engine has finished: the jobs wait for their records.
    for (int i = 0; i < plate.GetJobCount(); ++i)
        status->AddPendingLogJob(*plate.GetJobs().GetAt(i));
    port.state = 1;
    Busy(false);
    EXPECT_FALSE(commands.IsLogPending());
    EXPECT_EQ(status->GetPendingCount(), 0u);

    auto records = ReadLog();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0][0], "2026-12-14");
    EXPECT_EQ(records[0][1], "09-30");
    EXPECT_EQ(records[0][2], "01-00-00");
    EXPECT_EQ(records[0][3], "Job 0");
    EXPECT_EQ(records[0][4], "4000");
    EXPECT_EQ(records[0][5], "job0.tsf");
    EXPECT_EQ(records[0][6], TheLangIni().GetText("STRINGS", "S_PROCESS_STANDARD", true));
    EXPECT_EQ(records[0][7], "500");
    EXPECT_EQ(records[1][0], "2026-12-14");
    EXPECT_EQ(records[1][1], "09-30");
    EXPECT_EQ(records[1][2], "00-20-00");
    EXPECT_FALSE(records[1][4].has_value()) << "a job without a number has no field 4";
    EXPECT_EQ(port.Count("ResetOutput"), 1);
    EXPECT_EQ(port.Count("RemoveFlaggedJobs"), 1);
}

// Runs a plate of one job of that area to its end: the run's record is written and flushed.
void FinishRun(StatusTest& t, int areaMm2) {
    CPlatteDoc& plate = t.MakePlate({areaMm2});
    t.ShowIdleEngraver();
    t.status->StartPlate(&plate, 0);
    t.port.state = 3;
    t.Busy(true);
    t.Advance(60);
    t.status->AddPendingLogJob(*plate.GetJobs().GetAt(0));
    t.port.state = 1;
    t.Busy(false);
}

// The records in a copy of the job log's files as a crash right now leaves them.
uint32_t RecordsAfterACrash(StatusTest& t) {
    const std::string volume = t.dir.str() + "KXLOG.VOL", copy = t.dir.str() + "CRASH.VOL";
    kxtest::WriteFile(copy, kxtest::ReadFile(volume));
    std::filesystem::remove(copy + "-journal");
    if (std::filesystem::exists(volume + "-journal"))
        kxtest::WriteFile(copy + "-journal", kxtest::ReadFile(volume + "-journal"));
    KX_JobLog reopened;
    EXPECT_EQ(reopened.Open(copy, StatusTest::kLogPassword), 0);
    return KX_JobLog::GetRecordCount(reopened.GetHandle());
}

TEST_F(StatusTest, RecordsThatCannotReachTheDiskAreReportedAndWrittenWithTheNextRun) {
    FinishRun(*this, 100);
    const uint32_t committed = RecordsAfterACrash(*this);
    ASSERT_EQ(committed, 1u);
    {
        // The disk is full: nothing reaches the job log's files.
        kxtest::StoreFaults faults;
        faults.FailWrites("", 0);
        boxes.clear();
        FinishRun(*this, 200);
        EXPECT_GT(faults.failures, 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("KXLOG.VOL cannot be written"), std::string::npos)
            << boxes[0].text;
        EXPECT_FALSE(commands.IsLogPending()) << "the job log never stops the work";
        EXPECT_EQ(RecordsAfterACrash(*this), committed) << "what was committed is intact";
    }
    // Space comes back: the next run's flush takes the kept record along.
    boxes.clear();
    FinishRun(*this, 300);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(RecordsAfterACrash(*this), committed + 2);
    EXPECT_EQ(ReadLog().size(), 3u);
}

TEST_F(StatusTest, StopWhilePausedDoesNotCountThePause) {
    CPlatteDoc& plate = MakePlate({100});
    ShowIdleEngraver();
    status->StartPlate(&plate, 0);
    port.state = 3;
    Busy(true);
    Advance(30 * 60);
    Paused(true);
    Advance(20 * 60);
    status->OnStop();
    EXPECT_EQ(port.Count("Stop"), 1);
    Advance(5 * 60); // the engraver stops
    status->AddPendingLogJob(*plate.GetJobs().GetAt(0));
    port.state = 1;
    port.record.currentStatus = 0x0082;
    Busy(false);
    auto records = ReadLog();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][2], "00-35-00");
}

// A pause the engraver took while its run was stopping, and still holds at the next start,
// holds the new run: it shows as paused at the start's first answer, with the key that goes on,
// and goes on when the engraver lets go; never a run that sends into a paused engraver and
// offers nothing.
TEST_F(StatusTest, APauseStandingAtTheStartHoldsTheNewRunAsPaused) {
    for (const int16_t type : {int16_t(2), int16_t(4)}) {
        SCOPED_TRACE("type " + std::to_string(type));
        Reset();
        port.type = type;
        CPlatteDoc& plate = MakePlate({100});
        ShowIdleEngraver();
        status->StartPlate(&plate, 0);
        Busy(true);
        status->OnStop();
        Paused(true); // the pause key reached the engraver after the stop
        EXPECT_EQ(port.state, 4);
        port.state = 1; // the stop has ended; the engraver holds its pause
        Busy(false);
        ASSERT_EQ(port.state, 1);
        port.calls.clear();
        status->StartPlate(&plate, 0);
        ASSERT_EQ(port.Count("BeginSendPlate"), 1);
        Paused(true);
        EXPECT_EQ(port.state, 2);
        EXPECT_EQ(port.Count("Pause"), 1);
        EXPECT_EQ(frame.message, KX_EngraverStatus::kPausedKey);
        EXPECT_TRUE(status->IsPaused());
        EXPECT_TRUE(status->CanPauseOrResume());
        Paused(false);
        EXPECT_EQ(port.state, 3);
        EXPECT_EQ(port.Count("Resume"), 1);
    }
}

// A stopped run's records wait while its abort goes on (stopping, aborting), engraver busy or
// not: only at the abort's end does the controller hand on the jobs the engraver burnt whole.
TEST_F(StatusTest, AStoppedRunsRecordsWaitForTheEndOfItsAbort) {
    CPlatteDoc& plate = MakePlate({100});
    ShowIdleEngraver();
    status->StartPlate(&plate, 0);
    port.state = 3;
    Busy(true);
    status->OnStop();
    ASSERT_EQ(port.state, 4);
    Busy(false);
    for (int32_t aborting : {4, 5}) {
        port.state = aborting;
        EXPECT_FALSE(status->UpdateStop());
        EXPECT_TRUE(commands.IsLogPending()) << "state " << aborting;
    }
    status->AddPendingLogJob(*plate.GetJobs().GetAt(0)); // burnt whole, handed on at the end
    port.state = 1;
    EXPECT_FALSE(status->UpdateStop());
    EXPECT_FALSE(commands.IsLogPending());
    EXPECT_EQ(ReadLog().size(), 1u);
}

TEST_F(StatusTest, SharesOfTheEdgeCases) {
    struct Case {
        const char* what;
        std::vector<int> areas;
        int runSeconds;
        std::vector<std::string> shares;
    } cases[] = {
        {"25 hours on one job: whole days are not written", {100}, 25 * 3600, {"01-00-00"}},
        {"total area 0: shared evenly", {0, 0}, 3600, {"00-30-00", "00-30-00"}},
        {"337,000 mm2 over 2 hours: no overflow", {200000, 137000}, 7200, {"01-11-12", "00-48-47"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ClearLog();
        CPlatteDoc& plate = MakePlate(c.areas);
        ShowIdleEngraver();
        status->StartPlate(&plate, 0);
        port.state = 3;
        Busy(true);
        Advance(c.runSeconds);
        for (int i = 0; i < plate.GetJobCount(); ++i)
            status->AddPendingLogJob(*plate.GetJobs().GetAt(i));
        port.state = 1;
        Busy(false);
        auto records = ReadLog();
        ASSERT_EQ(records.size(), c.shares.size());
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i][2], c.shares[i]);
    }
}

TEST_F(StatusTest, PendingLogWaitsForTheConnection) {
    CPlatteDoc& plate = MakePlate({100});
    ShowIdleEngraver();
    status->StartPlate(&plate, 0);
    status->AddPendingLogJob(*plate.GetJobs().GetAt(0));
    port.connected = false;
    port.state = 0;
    EXPECT_FALSE(status->UpdateStop());
    EXPECT_TRUE(commands.IsLogPending());
    EXPECT_EQ(ReadLog().size(), 0u);
    port.connected = true;
    port.state = 1;
    commands.SetBusy(false);
    EXPECT_FALSE(status->UpdateStop());
    EXPECT_EQ(ReadLog().size(), 1u);
}

} // namespace

namespace {

// ---- the records of a run on the disk

TEST(JobLogOnDisk, TheRecordsOfARunSurviveAKillRightAfterTheyWereWritten) {
    kxtest::TempDir dir;
    const std::string path = dir.str() + "KXLOG.VOL";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The manager: a run of two jobs ends, its records are written, and the process dies
        // at once, without closing anything.
        KX_Catalogue catalogue(dir.str());
        KX_Settings settings(catalogue, dir.str());
        KX_JobLog log;
        if (log.Open(path, "marblegrottos") != 0)
            _exit(2);
        statustest::FakePort port;
        statustest::FakeFrame frame;
        statustest::FakeFrameHost host;
        KX_FrameCommands commands(host);
        KX_EngraverStatus status(port, frame, commands, settings);
        status.SetJobLog(&log);
        KX_Job job;
        job.SetName("Sign");
        job.SetSizeRect(KX_JobRect{0, 0, 100000, 1000});
        status.AddPendingLogJob(job);
        job.SetName("Plaque");
        status.AddPendingLogJob(job);
        commands.SetLogPending(true);
        status.UpdateStop();
        raise(SIGKILL);
        _exit(3);
    }
    int wait = 0;
    ASSERT_EQ(waitpid(child, &wait, 0), child);
    ASSERT_TRUE(WIFSIGNALED(wait)) << "exit code " << WEXITSTATUS(wait);
    EXPECT_EQ(WTERMSIG(wait), SIGKILL);

    KX_JobLog log;
    ASSERT_EQ(log.Open(path, "marblegrottos"), 0);
    ASSERT_EQ(KX_JobLog::GetRecordCount(log.GetHandle()), 2u);
    kx_joblog::Record record;
    ASSERT_TRUE(KX_JobLog::ReadRecord(log.GetHandle(), 0, record));
    EXPECT_EQ(record[kx_joblog::kJobName], "Sign");
    ASSERT_TRUE(KX_JobLog::ReadRecord(log.GetHandle(), 1, record));
    EXPECT_EQ(record[kx_joblog::kJobName], "Plaque");
}

} // namespace
