// What a stopped run leaves behind, through the real status timer, controller and frame against
// the simulated engraver of protocol type 2 and 4: the engraver's Stop key or the bar's Stop at
// four moments (the short one of two jobs side by side all sent and half of it burnt, or burnt
// whole a moment ago; the plate all sent and paused; an intermediate plate of another window
// burnt whole and lines of the running plate after it). What the engraver really burnt is read
// from the commands it executed, job by job (lines and picture), against each plate burnt
// alone. A job is done and recorded exactly when the engraver burnt it whole; Start afterwards,
// without a reset, burns every other job of the plate whole and none of those again; the
// abort's message goes when the new run begins.
#include "PlatesOnEngraver.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "shell/KX_GraverControlBar.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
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

// What the engraver burnt of one job.
enum class Burn { None, Part, Whole };

const char* Text(Burn b) {
    return b == Burn::None ? "nothing" : b == Burn::Part ? "part" : "whole";
}

class WhatAStopLeaves : public PlatesOnEngraver, public ::testing::WithParamInterface<Case> {
protected:
    int Type() const override { return GetParam().type; }

    // A job's picture and lines when its plate burns alone.
    struct Reference {
        QImage picture;
        int lines = 0;
    };
    std::map<const KX_Job*, Reference> reference;
    std::vector<KX_Job*> jobs; // of every plate, in the order placed

    template <class F> auto Sim(F&& f) { return sim->With(std::forward<F>(f)); }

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

    // The engraver burns that many job bytes a second (0: at once) and holds the host while
    // more than `highWater` wait (0: never).
    void Pace(uint32_t drain, size_t highWater) {
        Sim([&](kxsim::SimEngraver& e) {
            e.config().drainBytesPerSecond = drain;
            e.config().highWater = highWater;
        });
    }
    // The commands the engraver executed since the log was cleared, decoded.
    kxsim::SimBurnDecoder Executed() {
        const std::vector<kxsim::SimCommand> commands =
            Sim([](kxsim::SimEngraver& e) { return e.burner().Executed(); });
        std::vector<unsigned char> bytes;
        for (const kxsim::SimCommand& c : commands) {
            bytes.push_back(c.opcode);
            bytes.insert(bytes.end(), c.operands.begin(), c.operands.end());
        }
        kxsim::SimBurnDecoder decoded(Type());
        EXPECT_TRUE(decoded.Execute(bytes)) << decoded.Error();
        return decoded;
    }
    // The job bytes the engraver took since they were last forgotten, decoded.
    kxsim::SimBurnDecoder Taken() {
        const auto bytes = Sim([](kxsim::SimEngraver& e) { return e.delivered(); });
        kxsim::SimBurnDecoder decoded(Type());
        EXPECT_TRUE(decoded.Execute(bytes)) << decoded.Error();
        return decoded;
    }
    void ForgetExecuted() {
        Sim([](kxsim::SimEngraver& e) { e.burner().ClearLog(); });
    }
    double StepUm() { return app->GetSettings().GetStepSize(); }
    QImage Picture(const kxsim::SimBurnDecoder& decoded) {
        return decoded.Picture(kPitchUm / StepUm(), kPictureWidth, kPictureHeight);
    }
    // The job's part of a picture: its rectangle and two pixels around.
    static QImage Crop(const QImage& picture, const KX_Job& job) {
        KX_JobRect r;
        job.GetRect(r);
        const QRect area(QPoint(int(r.left / kPitchUm) - 2, int(r.top / kPitchUm) - 2),
                         QPoint(int(r.right / kPitchUm) + 2, int(r.bottom / kPitchUm) + 2));
        return picture.copy(area);
    }
    // The raster lines that burnt pixels of the job.
    int LinesOf(const kxsim::SimBurnDecoder& decoded, const KX_Job& job) {
        KX_JobRect r;
        job.GetRect(r);
        const double step = StepUm();
        std::set<int32_t> lines;
        for (const kxsim::SimBurn& b : decoded.Burns())
            if (b.alongX && b.cross * step >= r.top && b.cross * step < r.bottom &&
                b.to * step > r.left && b.from * step < r.right)
                lines.insert(b.cross);
        return int(lines.size());
    }
    Burn BurnOf(const kxsim::SimBurnDecoder& decoded, const KX_Job& job) {
        const Reference& whole = reference.at(&job);
        const QImage crop = Crop(Picture(decoded), job);
        if (LinesOf(decoded, job) == 0 && Blank(crop))
            return Burn::None;
        return LinesOf(decoded, job) == whole.lines && crop == whole.picture ? Burn::Whole
                                                                             : Burn::Part;
    }
    std::vector<std::string> Names(const std::vector<KX_Job*>& list) {
        std::vector<std::string> names;
        for (const KX_Job* job : list)
            names.push_back(job->GetName());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> LoggedSince(size_t before) {
        std::vector<std::string> names = Logged();
        names.erase(names.begin(), names.begin() + std::ptrdiff_t(std::min(before, names.size())));
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Information() {
        auto* info = qobject_cast<QLabel*>(
            frame->GetGraverControlBar()->GetControl(KX_GraverControlBar::InfoText));
        return info ? info->text().toStdString() : "(no information field)";
    }
    static std::string Aborted() { return TheLangIni().GetText("INFOS", "I_TRANS_ABORTED", true); }

    // The plate burnt alone, as the reference of its jobs, each recorded once; its jobs are
    // reset again after.
    void BurnAlone(const Plate& p) {
        const size_t before = Logged().size();
        ForgetExecuted();
        ASSERT_NO_FATAL_FAILURE(StartPlate(p));
        ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        const kxsim::SimBurnDecoder decoded = Executed();
        const KX_JobArray& placed = p.doc->GetJobs();
        std::vector<KX_Job*> all;
        for (int i = 0; i < placed.GetSize(); ++i) {
            KX_Job& job = *placed.GetAt(i);
            reference[&job] = {Crop(Picture(decoded), job), LinesOf(decoded, job)};
            ASSERT_GT(reference[&job].lines, 0) << job.GetName();
            all.push_back(&job);
        }
        EXPECT_EQ(LoggedSince(before), Names(all)) << p.name << " burnt whole";
        ASSERT_NO_FATAL_FAILURE(ResetJobs(p));
    }

    // The run of the first plate brought to the moment of the stop.
    void UntilTheMoment(Moment moment) {
        const Plate& plate = plates[0];
        KX_Job& sign = *jobs[1];
        const int signLines = reference.at(&sign).lines;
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
            ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return frame->GetTransState() == KX_TransState::Idle &&
                           frame->GetCommands().IsLogPending() &&
                           Sim([](kxsim::SimEngraver& e) { return e.busy(); });
                },
                kRunDeadlineMs));
            ASSERT_NO_FATAL_FAILURE(Pause());
            break;
        case Moment::AfterIntermediate: {
            // The engraver holds the host: the plate goes out as it burns, and "Name tag" is
            // taken in the middle of "Big".
            Pace(3000, 1500);
            ASSERT_NO_FATAL_FAILURE(StartPlate(plate));
            ASSERT_NO_FATAL_FAILURE(UntilBurning(plate));
            ASSERT_NO_FATAL_FAILURE(AskFirst(plates[1]));
            ASSERT_TRUE(boxes.empty()) << boxes.front();
            const KX_Job& tag = *plates[1].job;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return LinesOf(Executed(), tag) == reference.at(&tag).lines; },
                kRunDeadlineMs));
            const uint64_t lines =
                Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); });
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); }) >=
                           lines + kLinesAfterTheTag;
                },
                kRunDeadlineMs));
            break;
        }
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
    if (c.moment == Moment::SignSent)
        EXPECT_EQ(BurnOf(stopped, *jobs[1]), Burn::Part) << "Sign";
    if (c.moment == Moment::SignBurnt)
        EXPECT_EQ(BurnOf(stopped, *jobs[1]), Burn::Whole) << "Sign";
    if (c.moment == Moment::AfterIntermediate)
        EXPECT_EQ(BurnOf(stopped, *jobs[2]), Burn::Whole) << "Name tag";
    EXPECT_NE(BurnOf(stopped, *jobs[0]), Burn::Whole) << "Big";

    // Start again, without a reset: the rest of the plate burns whole, nothing burnt whole again.
    Pace(0, 0);
    const size_t beforeRestart = Logged().size();
    ForgetExecuted();
    ASSERT_NO_FATAL_FAILURE(StartPlate(plates[0]));
    EXPECT_NE(Information(), Aborted()) << "a new run shows the abort of the last";
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    EXPECT_NE(Information(), Aborted()) << "a run burnt whole shows the abort of the last";
    const kxsim::SimBurnDecoder restarted = Executed();
    std::vector<KX_Job*> ofThePlate;
    for (KX_Job* job : rest)
        if (plates[0].doc->GetJobs().Contains(job))
            ofThePlate.push_back(job);
    for (KX_Job* job : jobs) {
        SCOPED_TRACE(job->GetName());
        const bool again = std::find(ofThePlate.begin(), ofThePlate.end(), job) != ofThePlate.end();
        EXPECT_EQ(BurnOf(restarted, *job), again ? Burn::Whole : Burn::None);
    }
    EXPECT_EQ(LoggedSince(beforeRestart), Names(ofThePlate)) << "the job log of the next run";
    EXPECT_TRUE(boxes.empty()) << boxes.front();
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
