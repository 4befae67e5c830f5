// The whole manager running a plate of two jobs on the simulated engraver of protocol type 2 or
// 4, and the Intermediate command (21042) while the plate burns its first job.
// A Layer plate, the command during its first layer for the second job, whose layers are its
// own: only a focus move tells the manager the table's height: with AutoFocus the table goes
// back to it after the intermediate plate; without, the operator is asked first, since the plate
// that was interrupted would go on at the height the intermediate plate's layers leave.
// A job the plate has begun, selected for the intermediate plate: it stays with the plate, which
// burns it to its end, and the operator is told; every line burns once, as in one go.
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobsui/KX_JobQueueBar.h"
#include "laser/KX_LaserOpcodes.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_Trans.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace kx_cmd;

namespace {

constexpr int kDeadlineMs = 10000;
constexpr int kRunDeadlineMs = 120000;
// The question's first words, to tell it from the lens question.
const std::string kQuestion = "The intermediate Layer plate lowers the table";

// The manager with a plate of two jobs from the spool folder, the first where the plate burns
// first, the second below and right of it, and the simulated engraver behind COM9, which holds
// the manager to its own slow pace, so that the plate is still inside its first job when the
// operator asks for the intermediate plate. Message boxes are recorded; the lens question is
// answered Yes, a changed plate left open at the end is thrown away, and Answer() answers the
// other questions.
class PlateOfTwoJobs : public ManagerOnEngraver {
protected:
    CPlatteDoc* doc = nullptr;
    KX_Job* plateJob = nullptr;        // burns when the plate is interrupted
    KX_Job* intermediateJob = nullptr; // below and right of it

    virtual int Answer(const std::string&, unsigned style) {
        return platform::DefaultAnswer(style);
    }

    // The engraver of that type, the manager, and the plate of the two jobs (as the print
    // driver spooled them) placed by the queue's Add job.
    void SetUpPlate(int type, bool autoFocus, const kxfix::JobContent& first,
                    const kxfix::JobContent& second) {
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned s) {
                boxes.push_back(text);
                if (text.rfind(kQuestion, 0) == 0)
                    return Answer(text, s);
                if ((s & 0xF) == platform::MB_YESNO)
                    return int(platform::IDYES);
                if ((s & 0xF) == platform::MB_YESNOCANCEL)
                    return saveAnswer;
                return Answer(text, s);
            });
        kxsim::SimConfig config = kxsim::SimConfig::OfType(type);
        config.drainBytesPerSecond = 20000;
        config.highWater = 1500;
        StartEngraver(config);
        ASSERT_NO_FATAL_FAILURE(StartManager());
        KX_Settings& settings = app->GetSettings();
        settings.SetIgnoreAbsWarn(1);
        settings.SetAutoFocus(autoFocus);

        std::string spool;
        settings.GetSpoolPath(spool);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        for (const kxfix::JobContent* content : {&first, &second}) {
            const std::string file = *content->jobName + ".tsf";
            kxfix::WriteJobFile(spool + file, *content);
            queue.ScanSpoolDirectory(false);
            queue.ScanSpoolDirectory(false);
            ASSERT_EQ(queue.GetJobs().GetSize(), 1) << file;
            queue.SelectOnly(0);
            frame->UpdateCommandUI();
            ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB)) << file;
        }
        doc = frame->GetActivePlatteDoc();
        ASSERT_EQ(doc->GetJobCount(), 2);
        plateJob = doc->GetJobs().GetAt(0);
        intermediateJob = doc->GetJobs().GetAt(1);
        plateJob->SetPosition(KX_COORD(10000, 10000));
        intermediateJob->SetPosition(KX_COORD(30000, 20000));
        doc->GetPlatte().GetMaterial().SetThickness(3.0f);
    }
    void Connect() {
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_CONNECT));
        ASSERT_TRUE(frame->IsConnected()) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    }
    // Start, from an idle engraver whose arrived bytes are forgotten, until the plate's engine
    // is inside the plate's job in its first pass.
    void StartIntoThePlateJob() {
        sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
        boxes.clear();
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_START)) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(QTest::qWaitFor([&] { return InFirstPassOfThePlateJob(); }, kRunDeadlineMs));
    }
    // Intermediate with these jobs selected, through the frame.
    void Intermediate(const std::vector<KX_Job*>& selected) {
        doc->SelectAllJobs(false, false);
        for (KX_Job* job : selected)
            job->SetSelected(true);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->GetCommandAction(ID_INTERMEDIATE)->isEnabled());
        ASSERT_TRUE(frame->RunCommand(ID_INTERMEDIATE));
    }
    // Until the run's log is written and the engraver has taken all.
    void UntilTheRunHasEnded() {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs));
        EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    }
    std::vector<unsigned char> Delivered() {
        return sim->With([](kxsim::SimEngraver& e) { return e.delivered(); });
    }
    // What arrived burnt, the immediate commands where they arrived among the job bytes.
    void Burn(kxsim::SimBurnDecoder& decoded) {
        const auto [bytes, immediates] = sim->With([](kxsim::SimEngraver& e) {
            return std::make_pair(e.delivered(), e.immediateBlocks());
        });
        EXPECT_TRUE(decoded.Execute(bytes, immediates)) << decoded.Error();
    }
    // The plate's engine is inside the plate's job in its first pass.
    bool InFirstPassOfThePlateJob() {
        auto* engine = dynamic_cast<KX_RasterOutput*>(frame->GetTrans()->GetRasterOutput());
        if (!engine || engine->GetCurrentPass() != 1)
            return false;
        KX_JobRect r;
        plateJob->GetRect(r);
        const double at = engine->GetLinePosition();
        return engine->GetDirection() == 1 ? at > r.top + 500 && at < r.bottom - 500
                                           : at > r.left + 500 && at < r.right - 500;
    }
};

// When the operator answers the question.
enum class Answered {
    WhileSending, // the plate is still being sent
    AllSent,      // everything was sent, and the engraver still burns it
    Ended,        // the engraver has burnt the plate
};

struct IntermediateCase {
    int type;
    bool autoFocus; // the plate started with AutoFocus: the table's height is known
    int answer;     // to the question, when it comes
    Answered answered = Answered::WhileSending;
};

// Two Layer jobs (three layers of 0.5 mm).
class IntermediateLayer : public PlateOfTwoJobs,
                          public ::testing::WithParamInterface<IntermediateCase> {
protected:
    int Type() const { return GetParam().type; }

    int Answer(const std::string& text, unsigned style) override {
        if (text.rfind(kQuestion, 0) != 0)
            return PlateOfTwoJobs::Answer(text, style);
        // The operator thinks it over while everything is sent, the engraver holding what it
        // is sent and burning it slowly, or until the engraver has burnt all.
        switch (GetParam().answered) {
        case Answered::WhileSending:
            break;
        case Answered::AllSent:
            sim->With([](kxsim::SimEngraver& e) {
                e.config().highWater = 0;
                e.config().drainBytesPerSecond = 1;
            });
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return frame->GetTransState() == KX_TransState::Idle; }, kRunDeadlineMs));
            EXPECT_TRUE(sim->With([](kxsim::SimEngraver& e) {
                e.config().drainBytesPerSecond = 20000;
                return e.busy();
            })) << "the engraver still burns";
            break;
        case Answered::Ended:
            EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); },
                                        kRunDeadlineMs));
            break;
        }
        return GetParam().answer;
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        kxfix::JobContent content;
        content.size = "12.0;4.0";
        content.processMode = "Layer";
        content.layerParameter = "3;0.5";
        content.jobName = "first";
        kxfix::JobContent second = content;
        second.jobName = "second";
        ASSERT_NO_FATAL_FAILURE(SetUpPlate(Type(), GetParam().autoFocus, content, second));
        ASSERT_EQ(doc->GetProcess(), CPlatteDoc::Layer);
    }
};

TEST_P(IntermediateLayer, TheTableGoesBackToAKnownHeightOrTheOperatorDecidesFirst) {
    const IntermediateCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(StartIntoThePlateJob());
    // The operator selects the second job alone and asks for it as an intermediate plate.
    ASSERT_NO_FATAL_FAILURE(Intermediate({intermediateJob}));
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());

    // With AutoFocus only the lens question; without, the question, before anything was sent,
    // naming the commands that set the height on this engraver.
    std::vector<std::string> questions;
    for (const std::string& text : boxes)
        if (text.rfind(kQuestion, 0) == 0)
            questions.push_back(text);
    const std::string setBy = Type() == 4 ? "Focus or Move laser with a height in the Engraver "
                                            "menu, or Autofocus at a plate's start"
                                          : "Focus in the Engraver menu or Autofocus at a plate's "
                                            "start";
    if (c.autoFocus) {
        EXPECT_TRUE(questions.empty()) << questions.front();
    } else {
        EXPECT_EQ(questions, std::vector<std::string>{
                                 "The intermediate Layer plate lowers the table by 1.00 mm. The "
                                 "manager does not know the table's height, because it was not "
                                 "set since connecting (by " +
                                 setBy +
                                 "), so the interrupted plate will go on at the lower height. "
                                 "Start the intermediate plate anyway?"});
    }
    // Yes once everything was sent, or once the engraver has burnt it, prepares nothing, and
    // says which.
    const std::string allSent = "Everything of the running plate has been sent to the engraver, "
                                "which burns the rest of it before anything else. No "
                                "intermediate plate was prepared.";
    const std::string ended = "The running plate has ended in the meantime. No intermediate "
                              "plate was prepared.";
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), allSent),
              c.answered == Answered::AllSent ? 1 : 0);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), ended), c.answered == Answered::Ended ? 1 : 0);
    const bool afterEnd = c.answered != Answered::WhileSending;

    kxsim::SimBurnDecoder decoded(Type());
    ASSERT_TRUE(decoded.Execute(Delivered())) << decoded.Error();
    const KX_WorkingArea& area = TheWorkingArea();
    const auto step = int32_t(500 / area.zUnitFactor);
    const bool prepared = c.autoFocus || (c.answer == platform::IDYES && !afterEnd);
    // Each layer after the first steps the table down once, by a value the engraver takes.
    EXPECT_EQ(decoded.ZMoves(), std::vector<uint32_t>(prepared ? 4 : 2, uint32_t(step)));
    EXPECT_TRUE(
        sim->With([](kxsim::SimEngraver& e) { return e.burner().RefusedZMoves(); }).empty());
    const uint8_t focus = Type() == 2 ? uint8_t(kx_op2::FocusMove) : uint8_t(kx_op4::FocusMove);
    const std::vector<int32_t> heights = decoded.BurnHeights();
    ASSERT_FALSE(heights.empty());
    const int32_t h = heights.front();
    if (c.autoFocus) {
        // The plate's first lines and the intermediate plate's layers, then the table back
        // where the plate left it, with the focus move's command: the rest of the first layer
        // and the two further layers as in one go.
        EXPECT_EQ(decoded.Count(focus), 2);
        EXPECT_EQ(heights,
                  (std::vector<int32_t>{h, h - step, h - 2 * step, h, h - step, h - 2 * step}));
    } else if (prepared) {
        // Nothing raises the table: the plate goes on two layers lower.
        EXPECT_EQ(decoded.Count(focus), 0);
        EXPECT_EQ(heights, (std::vector<int32_t>{0, -step, -2 * step, -3 * step, -4 * step}));
    } else {
        // Nothing was prepared: the plate burnt both jobs in its own three layers.
        EXPECT_EQ(decoded.Count(focus), 0);
        EXPECT_EQ(heights, (std::vector<int32_t>{0, -step, -2 * step}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntermediateLayer,
    ::testing::Values(
        IntermediateCase{2, true, platform::IDNO}, IntermediateCase{4, true, platform::IDNO},
        IntermediateCase{2, false, platform::IDNO}, IntermediateCase{4, false, platform::IDNO},
        IntermediateCase{2, false, platform::IDYES}, IntermediateCase{4, false, platform::IDYES},
        IntermediateCase{2, false, platform::IDYES, Answered::AllSent},
        IntermediateCase{4, false, platform::IDYES, Answered::AllSent},
        IntermediateCase{2, false, platform::IDYES, Answered::Ended},
        IntermediateCase{4, false, platform::IDYES, Answered::Ended}),
    [](const auto& info) {
        const IntermediateCase& c = info.param;
        return std::string(c.autoFocus                       ? "AutoFocus"
                           : c.answered == Answered::AllSent ? "UnknownYesAllSent"
                           : c.answered == Answered::Ended   ? "UnknownYesAtTheEnd"
                           : c.answer == platform::IDYES     ? "UnknownYes"
                                                             : "UnknownNo") +
               "Type" + std::to_string(c.type);
    });

struct BegunCase {
    int type;
    bool withSecond; // the second job, not begun, is selected beside the plate's
};

// Two Standard jobs of striped rows, the plate's job begun when the operator selects it.
class IntermediateBegunJob : public PlateOfTwoJobs,
                             public ::testing::WithParamInterface<BegunCase> {
protected:
    static constexpr double kPitchUm = 50.8; // 500 dpi
    static constexpr int kPictureWidth = 900, kPictureHeight = 500;

    using Burnt = kxsim::SimBurnt;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        kxfix::JobContent first = kxfix::StripedJob(0, 240, 60, kPitchUm);
        first.jobName = "Door sign";
        kxfix::JobContent second = kxfix::StripedJob(1, 240, 60, kPitchUm);
        second.jobName = "Name tag";
        ASSERT_NO_FATAL_FAILURE(SetUpPlate(GetParam().type, false, first, second));
    }
    Burnt Arrived() {
        kxsim::SimBurnDecoder decoded(GetParam().type);
        Burn(decoded);
        return decoded.Burnt(kPitchUm / app->GetSettings().GetStepSize(), kPictureWidth,
                             kPictureHeight);
    }
};

TEST_P(IntermediateBegunJob, StaysWithThePlateWhichBurnsEveryLineOnce) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(StartIntoThePlateJob());
    std::vector<KX_Job*> selected = {plateJob};
    if (GetParam().withSecond)
        selected.push_back(intermediateJob);
    ASSERT_NO_FATAL_FAILURE(Intermediate(selected));
    // Told at once: the begun job by its name, and what became of the rest.
    const QLLangIni& lang = TheLangIni();
    const std::string told =
        QLLangIniFill(lang.GetText("INFOS", "I_INTERMEDIATE_JOBS_BEGUN"), {"Door sign"}) + "\n\n" +
        lang.GetText("INFOS", GetParam().withSecond ? "I_INTERMEDIATE_OTHER_JOBS"
                                                    : "I_INTERMEDIATE_NOT_PREPARED");
    EXPECT_EQ(boxes, std::vector<std::string>{told});
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    const Burnt burnt = Arrived();

    // The same plate again in one go: both jobs reset through the frame, and Start.
    doc->SelectAllJobs(true, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frame->UpdateCommandUI();
            return frame->GetCommandAction(ID_RESET_JOB)->isEnabled();
        },
        kDeadlineMs));
    ASSERT_TRUE(frame->RunCommand(ID_RESET_JOB));
    sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_START));
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    const Burnt expected = Arrived();

    ASSERT_GT(expected.lines, 0);
    EXPECT_EQ(burnt.lines, expected.lines);
    EXPECT_EQ(burnt.overlaps, expected.overlaps);
    EXPECT_EQ(burnt.overlaps, 0);
    EXPECT_TRUE(burnt.picture == expected.picture);
    if (burnt.picture != expected.picture)
        burnt.picture.save(QString(KORVEX_TEST_OUTPUT_DIR) + "/begun-job-type" +
                           QString::number(GetParam().type) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Cases, IntermediateBegunJob,
                         ::testing::Values(BegunCase{2, true}, BegunCase{4, true},
                                           BegunCase{2, false}, BegunCase{4, false}),
                         [](const auto& info) {
                             return std::string(info.param.withSecond ? "WithAJobNotBegun"
                                                                      : "Alone") +
                                    "Type" + std::to_string(info.param.type);
                         });

} // namespace
