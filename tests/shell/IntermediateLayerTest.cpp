// The whole manager running a Layer plate on the simulated engraver of protocol type 2 or 4, and
// the Intermediate command (21042) during its first layer for a job of the plate with layers of
// its own. Only a focus move tells the manager the table's height: with AutoFocus the table
// goes back to it after the intermediate plate; without, the operator is asked first, since the
// plate that was interrupted would go on at the height the intermediate plate's layers leave.
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"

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

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx_cmd;

namespace {

constexpr int kDeadlineMs = 10000;
constexpr int kRunDeadlineMs = 120000;
// The question's first words, to tell it from the lens question.
const std::string kQuestion = "The intermediate Layer plate lowers the table";

struct IntermediateCase {
    int type;
    bool autoFocus; // the plate started with AutoFocus: the table's height is known
    int answer;     // to the question, when it comes
};

// The manager with a plate of two Layer jobs (three layers of 0.5 mm) from the spool folder,
// and the simulated engraver behind COM9, which holds the manager to its own slow pace, so that
// the plate is still in its first layer when the operator asks for the intermediate plate.
class IntermediateLayer : public ManagerOnEngraver,
                          public ::testing::WithParamInterface<IntermediateCase> {
protected:
    CPlatteDoc* doc = nullptr;
    KX_Job* plateJob = nullptr;        // burns in the plate's first layer when it is interrupted
    KX_Job* intermediateJob = nullptr; // below and right of it: the intermediate plate

    int Type() const { return GetParam().type; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        // The lens question of the focus move is answered Yes, the row's question as the row
        // says; a changed plate left open at the end is thrown away.
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned s) {
                boxes.push_back(text);
                if (text.rfind(kQuestion, 0) == 0)
                    return GetParam().answer;
                if ((s & 0xF) == platform::MB_YESNO)
                    return int(platform::IDYES);
                if ((s & 0xF) == platform::MB_YESNOCANCEL)
                    return saveAnswer;
                return platform::DefaultAnswer(s);
            });
        kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
        config.drainBytesPerSecond = 20000;
        config.highWater = 1500;
        StartEngraver(config);
        ASSERT_NO_FATAL_FAILURE(StartManager());
        KX_Settings& settings = app->GetSettings();
        settings.SetIgnoreAbsWarn(1);
        settings.SetAutoFocus(GetParam().autoFocus);

        std::string spool;
        settings.GetSpoolPath(spool);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        for (const char* file : {"first.tsf", "second.tsf"}) {
            kxfix::JobContent content;
            content.jobName = file;
            content.size = "12.0;4.0";
            content.processMode = "Layer";
            content.layerParameter = "3;0.5";
            kxfix::WriteJobFile(spool + file, content);
            queue.ScanSpoolDirectory(false);
            queue.ScanSpoolDirectory(false);
            ASSERT_EQ(queue.GetJobs().GetSize(), 1) << file;
            queue.SelectOnly(0);
            frame->UpdateCommandUI();
            ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB)) << file;
        }
        doc = frame->GetActivePlatteDoc();
        ASSERT_EQ(doc->GetJobCount(), 2);
        ASSERT_EQ(doc->GetProcess(), CPlatteDoc::Layer);
        plateJob = doc->GetJobs().GetAt(0);
        intermediateJob = doc->GetJobs().GetAt(1);
        plateJob->SetPosition(KX_COORD(10000, 10000));
        intermediateJob->SetPosition(KX_COORD(30000, 20000));
        doc->GetPlatte().GetMaterial().SetThickness(3.0f);
    }
    std::vector<unsigned char> Delivered() {
        return sim->With([](kxsim::SimEngraver& e) { return e.delivered(); });
    }
    // The plate's engine is inside the plate's job in its first layer.
    bool InFirstLayerOfThePlateJob() {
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

TEST_P(IntermediateLayer, TheTableGoesBackToAKnownHeightOrTheOperatorDecidesFirst) {
    const IntermediateCase& c = GetParam();
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_CONNECT));
    ASSERT_TRUE(frame->IsConnected()) << (boxes.empty() ? "" : boxes.back());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
    boxes.clear();
    ASSERT_TRUE(frame->RunCommand(ID_START)) << (boxes.empty() ? "" : boxes.back());
    ASSERT_TRUE(QTest::qWaitFor([&] { return InFirstLayerOfThePlateJob(); }, kRunDeadlineMs));

    // The operator selects the second job alone and asks for it as an intermediate plate.
    plateJob->SetSelected(false);
    intermediateJob->SetSelected(true);
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->GetCommandAction(ID_INTERMEDIATE)->isEnabled());
    ASSERT_TRUE(frame->RunCommand(ID_INTERMEDIATE));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs));
    EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));

    // With AutoFocus only the lens question; without, the question, before anything was sent.
    std::vector<std::string> questions;
    for (const std::string& text : boxes)
        if (text.rfind(kQuestion, 0) == 0)
            questions.push_back(text);
    if (c.autoFocus) {
        EXPECT_TRUE(questions.empty()) << questions.front();
    } else {
        EXPECT_EQ(questions,
                  std::vector<std::string>{
                      "The intermediate Layer plate lowers the table by 1.00 mm. The manager "
                      "does not know the table's height, because no focus move was made since "
                      "connecting (AutoFocus or Move laser with a height), so the interrupted "
                      "plate will go on at the lower height. Start the intermediate plate "
                      "anyway?"});
    }

    kxsim::SimBurnDecoder decoded(Type());
    ASSERT_TRUE(decoded.Execute(Delivered())) << decoded.Error();
    const KX_WorkingArea& area = TheWorkingArea();
    const auto step = int32_t(500 / area.zUnitFactor);
    const bool prepared = c.autoFocus || c.answer == platform::IDYES;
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

INSTANTIATE_TEST_SUITE_P(Cases, IntermediateLayer,
                         ::testing::Values(IntermediateCase{2, true, platform::IDNO},
                                           IntermediateCase{4, true, platform::IDNO},
                                           IntermediateCase{2, false, platform::IDNO},
                                           IntermediateCase{4, false, platform::IDNO},
                                           IntermediateCase{2, false, platform::IDYES},
                                           IntermediateCase{4, false, platform::IDYES}),
                         [](const auto& info) {
                             const IntermediateCase& c = info.param;
                             return std::string(c.autoFocus                   ? "AutoFocus"
                                                : c.answer == platform::IDYES ? "UnknownYes"
                                                                              : "UnknownNo") +
                                    "Type" + std::to_string(c.type);
                         });

} // namespace
