// What a stopped run leaves behind, through the real status timer, controller and frame against
// the simulated engraver of protocol type 2 and 4: the engraver's Stop key or the bar's Stop at
// four moments (the short one of two jobs side by side all sent and half of it burnt, or burnt
// whole a moment ago; the plate all sent and paused; an intermediate plate of another window
// burnt whole and lines of the running plate after it). What the engraver really burnt is read
// from the commands it executed, job by job (lines and picture), against each plate burnt
// alone. A job is done and recorded exactly when the engraver burnt it whole; Start afterwards,
// without a reset, burns every other job of the plate whole and none of those again; the
// abort's message goes when the new run begins.
#include "StoppedPlates.h"

#include "jobs/KX_JobLogInfo.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_EngraverStatus.h"
#include "shellcore/KX_JobLog.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace kx_cmd;
using namespace kxplates;

namespace {

// The running plate: "Big" with "Sign" beside it, on the same rows (each job 240 pixels wide);
// the intermediate plate of another window below them.
constexpr int kBigRows = 80, kSignRows = 20, kTagRows = 20;
constexpr int32_t kTop = 10000, kBigLeft = 10000, kSignLeft = 25000, kTagTop = 20000;
// Lines of the running plate the engraver burns after the intermediate plate, before the stop.
constexpr uint64_t kLinesAfterTheTag = 5;

enum class Moment {
    SignSent,         // all of "Sign" sent, half of it burnt, "Big" goes on
    SignBurnt,        // "Sign" burnt whole a moment ago, "Big" goes on
    AllSentPaused,    // the whole plate sent, the engraver paused by the bar's key
    AfterIntermediate // "Name tag" of another window burnt whole, lines of the plate after it
};
enum class StopBy { EngraverKey, Bar };

struct Case {
    Moment moment;
    StopBy stop;
    int type;
};

std::string Name(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    const char* moment = c.moment == Moment::SignSent        ? "SignSentPartlyBurnt"
                         : c.moment == Moment::SignBurnt     ? "SignBurntWhole"
                         : c.moment == Moment::AllSentPaused ? "AllSentAndPaused"
                                                             : "AfterAnIntermediatePlate";
    return std::string(moment) + (c.stop == StopBy::EngraverKey ? "EngraversKey" : "BarsStop") +
           "Type" + std::to_string(c.type);
}

class WhatAStopLeaves : public StoppedPlates, public ::testing::WithParamInterface<Case> {
protected:
    int Type() const override { return GetParam().type; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlatesOnEngraver::SetUp());
        ASSERT_NO_FATAL_FAILURE(QuickTicks());
        ASSERT_NO_FATAL_FAILURE(Start(false));
        AddPlate("Big", kBigRows, kBigLeft, kTop);
        jobs.push_back(plates[0].job);
        jobs.push_back(AddJob(plates[0], "Sign", kSignRows, kSignLeft, kTop));
        if (GetParam().moment == Moment::AfterIntermediate) {
            AddPlate("Name tag", kTagRows, kBigLeft, kTagTop);
            jobs.push_back(plates[1].job);
        }
        ASSERT_FALSE(HasFailure());
        Pace(0, 0);
        for (const Plate& p : plates)
            ASSERT_NO_FATAL_FAILURE(BurnAlone(p));
    }

    // The run of the first plate brought to the moment of the stop.
    void UntilTheMoment(Moment moment) {
        const Plate& plate = plates[0];
        KX_Job& sign = *jobs[1];
        const int signLines = reference.at(sign.GetName()).lines;
        switch (moment) {
        case Moment::SignSent:
            // The host runs ahead of a slow engraver that takes all: every line of "Sign" taken,
            // and half of them burnt.
            Pace(2000, 0);
            ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return LinesOf(Taken(), sign) == signLines &&
                           LinesOf(Executed(), sign) >= signLines / 2;
                },
                kRunDeadlineMs));
            break;
        case Moment::SignBurnt:
            Pace(2000, 0);
            ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
            ASSERT_TRUE(QTest::qWaitFor([&] { return LinesOf(Executed(), sign) == signLines; },
                                        kRunDeadlineMs));
            break;
        case Moment::AllSentPaused:
            Pace(2000, 0);
            ASSERT_NO_FATAL_FAILURE(UntilAllSentAndStillBurning(plate));
            ASSERT_NO_FATAL_FAILURE(Pause());
            break;
        case Moment::AfterIntermediate: {
            // The engraver holds the host: the plate goes out as it burns, and "Name tag" is
            // taken in the middle of "Big".
            Pace(3000, 1500);
            ASSERT_NO_FATAL_FAILURE(
                UntilAnIntermediatePlateHasBurnt(plate, plates[1], kLinesAfterTheTag));
            break;
        }
        }
    }
    // The time recorded for "Sign", burnt whole in a stopped run that burnt part of "Big": the
    // run's working time shared by the areas burnt, "Big" by the part of its lines burnt.
    void SignsShareOfTheRun(size_t before, const kxsim::SimBurnDecoder& stopped) {
        KX_Job& big = *jobs[0];
        KX_Job& sign = *jobs[1];
        const double bigBurnt =
            double(LinesOf(stopped, big)) / double(reference.at(big.GetName()).lines);
        ASSERT_GT(bigBurnt, 0.0);
        const double signArea = KX_JobLogInfo(sign).GetArea();
        const double bigArea = KX_JobLogInfo(big).GetArea();
        const int64_t runSeconds = int64_t(frame->GetEngraverStatus().GetRunDurationMs() / 1000);
        const double expected = double(runSeconds) * signArea / (signArea + bigArea * bigBurnt);
        const KX_JobLogHandle log = frame->GetJobLog().GetHandle();
        ASSERT_EQ(KX_JobLog::GetRecordCount(log), before + 1);
        kx_joblog::Record record;
        ASSERT_TRUE(KX_JobLog::ReadRecord(log, uint32_t(before), record));
        ASSERT_EQ(record[kx_joblog::kJobName], sign.GetName());
        const std::string text = record[kx_joblog::kDuration].value_or("");
        int h = 0, m = 0, sec = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%d-%d-%d", &h, &m, &sec), 3) << text;
        const int64_t recorded = int64_t(h) * 3600 + m * 60 + sec;
        // The part of "Big" is known from the head's place on the lines written of it.
        EXPECT_NEAR(double(recorded), expected, 1.0 + 0.2 * double(runSeconds))
            << "the run's " << runSeconds << " s; Big burnt " << bigBurnt;
        if (runSeconds >= 2) {
            EXPECT_LT(recorded, runSeconds) << "the whole run's time for Sign alone";
        }
    }
    void StopNow(StopBy stop) {
        if (stop == StopBy::EngraverKey) {
            Sim([](kxsim::SimEngraver& e) { e.PressStopKey(); });
            return;
        }
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->GetCommandAction(ID_STOP)->isEnabled());
        ASSERT_TRUE(frame->RunCommand(ID_STOP));
    }
};

TEST_P(WhatAStopLeaves, OnlyTheJobsBurntWholeAreDoneAndRecorded) {
    const Case& c = GetParam();
    const size_t before = Logged().size();
    ForgetExecuted();
    ASSERT_NO_FATAL_FAILURE(UntilTheMoment(c.moment));
    ASSERT_NO_FATAL_FAILURE(StopNow(c.stop));

    // The abort is told; the run's records are written once the engraver is at rest.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frame->GetTransState() == KX_TransState::Idle && Information() == Aborted(); },
        kRunDeadlineMs))
        << "state " << int(frame->GetTransState()) << ", information \"" << Information() << "\"";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    const kxsim::SimBurnDecoder stopped = Executed();
    std::vector<KX_Job*> whole, rest;
    for (KX_Job* job : jobs) {
        const Burn burn = BurnOf(stopped, *job);
        SCOPED_TRACE(job->GetName() + " burnt " + Text(burn));
        (burn == Burn::Whole ? whole : rest).push_back(job);
        // Marked done (drawn hatched) exactly when burnt whole.
        EXPECT_EQ(job->IsRasterDone(), burn == Burn::Whole);
    }
    EXPECT_EQ(LoggedSince(before), Names(whole)) << "the job log of the stopped run";
    // The moment came as meant.
    if (c.moment == Moment::SignSent) {
        EXPECT_EQ(BurnOf(stopped, *jobs[1]), Burn::Part) << "Sign";
    }
    if (c.moment == Moment::SignBurnt) {
        EXPECT_EQ(BurnOf(stopped, *jobs[1]), Burn::Whole) << "Sign";
    }
    if (c.moment == Moment::AfterIntermediate) {
        EXPECT_EQ(BurnOf(stopped, *jobs[2]), Burn::Whole) << "Name tag";
    }
    EXPECT_NE(BurnOf(stopped, *jobs[0]), Burn::Whole) << "Big";
    // Sign's record has its share of the run's time: the run burnt part of "Big" too.
    if (c.moment == Moment::SignBurnt) {
        ASSERT_NO_FATAL_FAILURE(SignsShareOfTheRun(before, stopped));
    }

    // Start again, without a reset: the rest of the plate burns whole, nothing burnt whole again.
    ASSERT_NO_FATAL_FAILURE(StartAgainBurnsTheRest(plates[0], jobs, rest));
}

INSTANTIATE_TEST_SUITE_P(Stops, WhatAStopLeaves,
                         ::testing::Values(Case{Moment::SignSent, StopBy::EngraverKey, 2},
                                           Case{Moment::SignSent, StopBy::Bar, 2},
                                           Case{Moment::SignSent, StopBy::EngraverKey, 4},
                                           Case{Moment::SignSent, StopBy::Bar, 4},
                                           Case{Moment::SignBurnt, StopBy::EngraverKey, 2},
                                           Case{Moment::SignBurnt, StopBy::Bar, 4},
                                           Case{Moment::AllSentPaused, StopBy::EngraverKey, 2},
                                           Case{Moment::AllSentPaused, StopBy::Bar, 2},
                                           Case{Moment::AllSentPaused, StopBy::EngraverKey, 4},
                                           Case{Moment::AllSentPaused, StopBy::Bar, 4},
                                           Case{Moment::AfterIntermediate, StopBy::EngraverKey, 2},
                                           Case{Moment::AfterIntermediate, StopBy::Bar, 2},
                                           Case{Moment::AfterIntermediate, StopBy::EngraverKey, 4},
                                           Case{Moment::AfterIntermediate, StopBy::Bar, 4}),
                         Name);

} // namespace
