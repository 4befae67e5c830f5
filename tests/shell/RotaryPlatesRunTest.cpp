// Two plate windows of the whole manager while the rotary fixture is on for one of them, with the
// simulated engraver of protocol type 2 or 4 behind COM9. Emptying the flat plate must not take
// the fixture from the plate whose jobs lie on it: sent again, that plate burns as it did before.
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"
#include "SpoolJob.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobsui/KX_JobQueueBar.h"
#include "laser/KX_TransState.h"
#include "settings/KX_Settings.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimBurner.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

using namespace kx_cmd;

namespace {

constexpr int kDeadlineMs = 10000;
constexpr int kRunDeadlineMs = 120000;

class RotaryBesideFlat : public ManagerOnEngraver, public ::testing::WithParamInterface<int> {
protected:
    int Type() const { return GetParam(); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        StartEngraver(kxsim::SimConfig::OfType(Type()));
        ASSERT_NO_FATAL_FAILURE(StartManager());
        KX_Settings& settings = app->GetSettings();
        settings.SetIgnoreAbsWarn(1);
        settings.SetAutoFocus(false);
        ASSERT_NO_FATAL_FAILURE(Connect());
    }

    // Spools a job and places it on the active plate through the Add command.
    void Place(const std::string& file, const kxfix::JobContent& content) {
        kxtest::SpoolJob(*app, *frame, file, content);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        ASSERT_EQ(queue.GetJobs().GetSize(), 1) << file;
        queue.SelectOnly(0);
        const int before = frame->GetActivePlatteDoc()->GetJobCount();
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB)) << file;
        ASSERT_EQ(frame->GetActivePlatteDoc()->GetJobCount(), before + 1)
            << (boxes.empty() ? "" : boxes.back());
    }
    // Runs a command of the active plate once the frame enables it.
    void Command(int id) {
        QAction* action = frame->GetCommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frame->UpdateCommandUI();
                return action->isEnabled();
            },
            kDeadlineMs))
            << id;
        ASSERT_TRUE(frame->RunCommand(id)) << id;
    }
    // Every job of the active plate sent anew, to the run's end: the picture the engraver burnt
    // and its raster lines.
    std::pair<uint64_t, uint64_t> Burn() {
        Command(ID_EDIT_SELECT_ALL);
        Command(ID_RESET_JOB);
        sim->With([&](kxsim::SimEngraver& e) { e.burner() = kxsim::SimBurner(Type()); });
        boxes.clear();
        Command(ID_START);
        EXPECT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs));
        EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
        return sim->With([](kxsim::SimEngraver& e) {
            return std::make_pair(e.burner().Picture(), e.burner().RasterLines());
        });
    }
};

TEST_P(RotaryBesideFlat, EmptyingTheFlatPlateLeavesTheRotaryPlateOnTheFixture) {
    QMdiArea& area = *frame->GetMdiArea();
    QMdiSubWindow* flatWindow = area.activeSubWindow();
    CPlatteDoc* flat = frame->GetActivePlatteDoc();
    kxfix::JobContent sign;
    sign.jobName = "Sign";
    ASSERT_NO_FATAL_FAILURE(Place("sign.tsf", sign));

    // A second plate window: its first job, for a workpiece of 50 mm, puts it onto the fixture.
    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    QMdiSubWindow* rotaryWindow = area.activeSubWindow();
    CPlatteDoc* rotary = frame->GetActivePlatteDoc();
    ASSERT_NE(rotary, flat);
    kxfix::JobContent cup;
    cup.jobName = "Cup";
    cup.size = "10.0;20.0";
    cup.rotaryAttachment = "50";
    ASSERT_NO_FATAL_FAILURE(Place("cup.tsf", cup));
    ASSERT_EQ(app->GetSettings().GetUseRotaryFixture(), 1);
    ASSERT_TRUE(rotary->IsRotaryPlate());
    const int32_t rotaryHeightUm = rotary->GetPlatte().GetHeightUm();
    ASSERT_EQ(rotaryHeightUm / 10, 15707) << "the circumference of 50 mm";

    // The rotary plate sent alone.
    const std::pair<uint64_t, uint64_t> alone = Burn();
    ASSERT_GT(alone.second, 0u);

    // On the flat plate: Select all, Delete job; with a new job: Select all, Remove job.
    area.setActiveSubWindow(flatWindow);
    ASSERT_EQ(frame->GetActivePlatteDoc(), flat);
    for (int command : {ID_DELETE_JOB, ID_REMOVE_JOB}) {
        SCOPED_TRACE(command == ID_DELETE_JOB ? "Delete job" : "Remove job");
        if (flat->GetJobCount() == 0) {
            ASSERT_NO_FATAL_FAILURE(Place("sign2.tsf", sign));
        }
        Command(ID_EDIT_SELECT_ALL);
        Command(command);
        ASSERT_EQ(flat->GetJobCount(), 0);
        EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 1)
            << "the other plate's job lies on the fixture";
        EXPECT_TRUE(rotary->IsRotaryPlate());
        EXPECT_EQ(rotary->GetPlatte().GetHeightUm(), rotaryHeightUm);
        EXPECT_EQ(rotary->GetPlatte().GetStampOrientation(), 1);
    }

    // The rotary plate sent again burns as it did alone.
    area.setActiveSubWindow(rotaryWindow);
    ASSERT_EQ(frame->GetActivePlatteDoc(), rotary);
    EXPECT_EQ(Burn(), alone);

    // Its job gone too, nothing lies on the fixture any more: it goes off.
    Command(ID_EDIT_SELECT_ALL);
    Command(ID_REMOVE_JOB);
    ASSERT_EQ(rotary->GetJobCount(), 0);
    EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 0);
    EXPECT_FALSE(rotary->IsRotaryPlate());
}

INSTANTIATE_TEST_SUITE_P(Types, RotaryBesideFlat, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

} // namespace
