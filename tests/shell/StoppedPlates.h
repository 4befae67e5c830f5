#pragma once

// Plates in windows of their own on the simulated engraver, and what the engraver really burnt
// of each of their jobs: read from the commands it executed, job by job (lines and picture),
// against each plate burnt alone; what the job log recorded; the information field.
#include "EngraverStopChecks.h"
#include "PlatesOnEngraver.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "tests/sim/SimBurnDecoder.h"
#include "tests/sim/SimOpcodes.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kxplates {

// What the engraver burnt of one job.
enum class Burn { None, Part, Whole };

inline const char* Text(Burn b) {
    return b == Burn::None ? "nothing" : b == Burn::Part ? "part" : "whole";
}

class StoppedPlates : public PlatesOnEngraver {
public:
    // A job's picture and lines when its plate burns alone, by the job's name.
    struct Reference {
        QImage picture;
        int lines = 0;
    };

protected:
    std::map<std::string, Reference> reference;
    std::vector<KX_Job*> jobs; // of every plate, in the order placed

    template <class F> auto Sim(F&& f) { return sim->With(std::forward<F>(f)); }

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
    // The job bytes the engraver took since they were last forgotten, decoded. While it takes
    // them, the last command may have come in part (a frame ends where the transport cut the
    // block): only the whole commands in front of it are decoded.
    kxsim::SimBurnDecoder Taken() {
        auto bytes = Sim([](kxsim::SimEngraver& e) { return e.delivered(); });
        bytes.resize(WholeCommands(bytes));
        kxsim::SimBurnDecoder decoded(Type());
        EXPECT_TRUE(decoded.Execute(bytes)) << decoded.Error();
        return decoded;
    }
    // The length of the whole commands at the front of the bytes; a byte that begins no command
    // ends them too, so that the decoder reports it.
    size_t WholeCommands(const std::vector<unsigned char>& bytes) const {
        size_t at = 0;
        while (at < bytes.size()) {
            const long operands =
                kxsim::SimOperandLength(Type(), bytes.data() + at, bytes.size() - at);
            if (operands == kxsim::kSimNeedMore)
                break;
            if (operands == kxsim::kSimNoCommand || bytes.size() - at < 1 + size_t(operands))
                return operands == kxsim::kSimNoCommand ? bytes.size() : at;
            at += 1 + size_t(operands);
        }
        return at;
    }
    void ForgetExecuted() {
        Sim([](kxsim::SimEngraver& e) { e.burner().ClearLog(); });
    }
    double StepUm() { return app->GetSettings().GetStepSize(); }
    // What one raster line's step across stands for on the plate: on the rotary fixture the
    // engraver counts the plate's height in steps divided by its workpiece's divisor (1: the flat
    // table). Pictures and lines are read in the plate's measure.
    double acrossScale = 1;
    QImage Picture(const kxsim::SimBurnDecoder& decoded) {
        return decoded.Picture(kPitchUm / StepUm(), kPictureWidth, kPictureHeight,
                               kPitchUm / StepUm() / acrossScale);
    }
    // The job's part of a picture: its rectangle and two pixels around.
    static QImage Crop(const QImage& picture, const KX_Job& job) {
        KX_JobRect r;
        job.GetRect(r);
        return Crop(picture, r);
    }
    static QImage Crop(const QImage& picture, const KX_JobRect& r) {
        const QRect area(QPoint(int(r.left / kPitchUm) - 2, int(r.top / kPitchUm) - 2),
                         QPoint(int(r.right / kPitchUm) + 2, int(r.bottom / kPitchUm) + 2));
        return picture.copy(area);
    }
    // The raster lines that burnt pixels of the job.
    int LinesOf(const kxsim::SimBurnDecoder& decoded, const KX_Job& job) {
        KX_JobRect r;
        job.GetRect(r);
        return LinesOf(decoded, r);
    }
    int LinesOf(const kxsim::SimBurnDecoder& decoded, const KX_JobRect& r) {
        const double step = StepUm();
        std::set<int32_t> lines;
        for (const kxsim::SimBurn& b : decoded.Burns())
            if (b.alongX && b.cross * step * acrossScale >= r.top &&
                b.cross * step * acrossScale < r.bottom && b.to * step > r.left &&
                b.from * step < r.right)
                lines.insert(b.cross);
        return int(lines.size());
    }
    Burn BurnOf(const kxsim::SimBurnDecoder& decoded, const KX_Job& job) {
        KX_JobRect r;
        job.GetRect(r);
        return BurnOf(decoded, job.GetName(), r);
    }
    // The same of a job known by its name and rectangle (its plate may have closed since).
    Burn BurnOf(const kxsim::SimBurnDecoder& decoded, const std::string& name,
                const KX_JobRect& r) {
        const Reference& whole = reference.at(name);
        const QImage crop = Crop(Picture(decoded), r);
        if (LinesOf(decoded, r) == 0 && Blank(crop))
            return Burn::None;
        return LinesOf(decoded, r) == whole.lines && crop == whole.picture ? Burn::Whole
                                                                           : Burn::Part;
    }
    static std::vector<std::string> Names(const std::vector<KX_Job*>& list) {
        std::vector<std::string> names;
        for (const KX_Job* job : list)
            names.push_back(job->GetName());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The jobs the job log recorded after its first `before` records, sorted by name.
    std::vector<std::string> LoggedSince(size_t before) {
        std::vector<std::string> names = Logged();
        names.erase(names.begin(), names.begin() + std::ptrdiff_t(std::min(before, names.size())));
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Information() { return kxstop::Information(*frame); }
    static std::string Aborted() { return kxstop::Text("I_TRANS_ABORTED"); }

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
            reference[job.GetName()] = {Crop(Picture(decoded), job), LinesOf(decoded, job)};
            ASSERT_GT(reference[job.GetName()].lines, 0) << job.GetName();
            all.push_back(&job);
        }
        EXPECT_EQ(LoggedSince(before), Names(all)) << p.name << " burnt whole";
        ASSERT_NO_FATAL_FAILURE(ResetJobs(p));
    }

    // The plate started and sent whole, the engraver still burning it.
    void UntilAllSentAndStillBurning(const Plate& p) {
        ASSERT_NO_FATAL_FAILURE(StartPlate(p));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return frame->GetTransState() == KX_TransState::Idle &&
                       frame->GetCommands().IsLogPending() &&
                       Sim([](kxsim::SimEngraver& e) { return e.busy(); });
            },
            kRunDeadlineMs))
            << "state " << int(frame->GetTransState());
    }

    // After a stop: Start again, without a reset, burns the jobs of `rest` still on the plate
    // whole and none of the other `jobs` again; the job log records exactly those, each job is
    // marked done, and the abort of the stopped run is no longer shown.
    void StartAgainBurnsTheRest(const Plate& p, const std::vector<KX_Job*>& jobs,
                                const std::vector<KX_Job*>& rest) {
        Pace(0, 0);
        const size_t before = Logged().size();
        ForgetExecuted();
        ASSERT_NO_FATAL_FAILURE(StartPlate(p));
        EXPECT_NE(Information(), Aborted()) << "a new run shows the abort of the last";
        ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        EXPECT_NE(Information(), Aborted()) << "a run burnt whole shows the abort of the last";
        const kxsim::SimBurnDecoder restarted = Executed();
        std::vector<KX_Job*> again;
        for (KX_Job* job : rest)
            if (p.doc->GetJobs().Contains(job))
                again.push_back(job);
        for (KX_Job* job : jobs) {
            const bool goesAgain = std::find(again.begin(), again.end(), job) != again.end();
            SCOPED_TRACE(job->GetName() + (goesAgain ? " to burn again" : " burnt before"));
            EXPECT_EQ(BurnOf(restarted, *job), goesAgain ? Burn::Whole : Burn::None);
            EXPECT_TRUE(job->IsRasterDone() || !p.doc->GetJobs().Contains(job));
        }
        EXPECT_EQ(LoggedSince(before), Names(again)) << "the job log of the next run";
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }

    // The running plate started; once it burns, the other window's job goes first as an
    // intermediate plate and burns whole, and the running plate burns `linesAfter` lines more.
    void UntilAnIntermediatePlateHasBurnt(const Plate& running, const Plate& intermediate,
                                          uint64_t linesAfter) {
        ASSERT_NO_FATAL_FAILURE(StartPlate(running));
        ASSERT_NO_FATAL_FAILURE(UntilBurning(running));
        ASSERT_NO_FATAL_FAILURE(AskFirst(intermediate));
        ASSERT_TRUE(boxes.empty()) << boxes.front();
        const KX_Job& job = *intermediate.job;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return LinesOf(Executed(), job) == reference.at(job.GetName()).lines; },
            kRunDeadlineMs));
        const auto lines = [this] {
            return Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); });
        };
        const uint64_t before = lines();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return lines() >= before + linesAfter; }, kRunDeadlineMs));
    }
};

} // namespace kxplates
