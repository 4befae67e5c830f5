// Plates of the whole manager on the rotary fixture, with the simulated engraver of protocol type
// 2 or 4 behind COM9. Emptying a flat plate beside a rotary one must not take the fixture from
// the plate whose jobs lie on it, also when that plate was opened from a file; a plate burns
// with its own workpiece's diameter, after asking when the fixture is set for another; and Plate
// setup closed with OK must not cut a rotary plate that is higher than the engraver's usable
// height, nor, in landscape, let the width grow to the circumference: sent again, the plate
// burns as it did before, and an emptied plate is no larger than the engraver.
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"
#include "ModalAnswer.h"
#include "SmallRotaryEngraver.h"
#include "SpoolJob.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobsui/KX_JobQueueBar.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "laser/KX_Trans.h"
#include "laser/KX_TransState.h"
#include "matlib/ZD_Material.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "shell/KX_PlateFileCommands.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimBurner.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace kx_cmd;

namespace {

constexpr int kDeadlineMs = 10000;
constexpr int kRunDeadlineMs = 120000;

class RotaryRun : public ManagerOnEngraver, public ::testing::WithParamInterface<int> {
protected:
    int Type() const { return GetParam(); }

    // The settings file before the program starts.
    virtual void PrepareSettings() {}
    // The simulated engraver the manager finds behind COM9.
    virtual kxsim::SimConfig Engraver() const { return kxsim::SimConfig::OfType(Type()); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        ASSERT_NO_FATAL_FAILURE(PrepareSettings());
        StartEngraver(Engraver());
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
    // and its raster lines. A question before the start is answered with its first button.
    std::pair<uint64_t, uint64_t> Burn() {
        StartAnew();
        EXPECT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs));
        EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
        return BurntSoFar();
    }
    // Every job of the active plate reset and the plate started, on an engraver that has burnt
    // nothing yet.
    void StartAnew() {
        Command(ID_EDIT_SELECT_ALL);
        Command(ID_RESET_JOB);
        sim->With([&](kxsim::SimEngraver& e) { e.burner() = kxsim::SimBurner(Type()); });
        boxes.clear();
        Command(ID_START);
    }
    std::pair<uint64_t, uint64_t> BurntSoFar() {
        return sim->With([](kxsim::SimEngraver& e) {
            return std::make_pair(e.burner().Picture(), e.burner().RasterLines());
        });
    }
    // A new plate window, active; its plate.
    CPlatteDoc* NewPlate() {
        EXPECT_TRUE(frame->RunCommand(ID_FILE_NEW));
        return frame->GetActivePlatteDoc();
    }
    void Activate(QMdiSubWindow* window) {
        frame->GetMdiArea()->setActiveSubWindow(window);
        frame->UpdateCommandUI();
    }
    // A job for a workpiece of that diameter (millimetres) on the rotary fixture.
    static kxfix::JobContent RotaryJob(const std::string& name, const std::string& diameter) {
        kxfix::JobContent job;
        job.jobName = name;
        job.size = "10.0;20.0";
        job.rotaryAttachment = diameter;
        return job;
    }
};

using RotaryBesideFlat = RotaryRun;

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
    ASSERT_NO_FATAL_FAILURE(Place("cup.tsf", RotaryJob("Cup", "50")));
    ASSERT_EQ(app->GetSettings().GetUseRotaryFixture(), 0) << "confirmed at the plate's Start";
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

    // Its job gone too, the plate is flat; the settings' fixture waits for the next Start.
    Command(ID_EDIT_SELECT_ALL);
    Command(ID_REMOVE_JOB);
    ASSERT_EQ(rotary->GetJobCount(), 0);
    EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 1);
    EXPECT_FALSE(rotary->IsRotaryPlate());
}

INSTANTIATE_TEST_SUITE_P(Types, RotaryBesideFlat, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// A plate on the fixture saved, closed and opened again is the same plate: it is still on the
// fixture, emptying a flat plate beside it leaves the fixture on for it, and it burns as before.
TEST_P(RotaryBesideFlat, APlateOpenedFromAFileStaysOnTheFixture) {
    QMdiArea& area = *frame->GetMdiArea();
    QMdiSubWindow* flatWindow = area.activeSubWindow();
    CPlatteDoc* flat = frame->GetActivePlatteDoc();
    kxfix::JobContent sign;
    sign.jobName = "Sign";

    CPlatteDoc* plate3 = NewPlate();
    ASSERT_NE(plate3, flat);
    ASSERT_NO_FATAL_FAILURE(Place("cup.tsf", RotaryJob("Cup", "50")));
    ASSERT_TRUE(plate3->IsRotaryPlate());
    const int32_t heightUm = plate3->GetPlatte().GetHeightUm();
    const std::pair<uint64_t, uint64_t> alone = Burn();
    ASSERT_GT(alone.second, 0u);

    const std::string file = dir.str() + "plate3.plt";
    frame->GetPlateFileCommands().SetChooser([&](bool, const std::string&, std::string& path) {
        path = file;
        return true;
    });
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE));
    ASSERT_TRUE(frame->RunCommand(ID_FILE_CLOSE));
    ASSERT_EQ(area.subWindowList().size(), 1);
    // The closed plate's document goes once its window is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->GetPlatteTemplate().GetDocuments().size() == 1; },
                                kDeadlineMs));
    ASSERT_NE(frame->OpenPlate(file), nullptr);
    QMdiSubWindow* plate3Window = area.activeSubWindow();
    plate3 = frame->GetActivePlatteDoc();
    ASSERT_EQ(plate3->GetJobCount(), 1);
    EXPECT_TRUE(plate3->IsRotaryPlate()) << "what it holds puts it on the fixture";
    EXPECT_EQ(plate3->GetPlatte().GetHeightUm(), heightUm);

    // Beside it a flat plate is emptied, by Delete job, then by Remove job.
    Activate(flatWindow);
    ASSERT_EQ(frame->GetActivePlatteDoc(), flat);
    for (int command : {ID_DELETE_JOB, ID_REMOVE_JOB}) {
        SCOPED_TRACE(command == ID_DELETE_JOB ? "Delete job" : "Remove job");
        ASSERT_NO_FATAL_FAILURE(Place(command == ID_DELETE_JOB ? "sign.tsf" : "sign2.tsf", sign));
        Command(ID_EDIT_SELECT_ALL);
        Command(command);
        ASSERT_EQ(flat->GetJobCount(), 0);
        EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 1) << "the opened plate is on it";
        EXPECT_TRUE(plate3->IsRotaryPlate());
    }

    Activate(plate3Window);
    ASSERT_EQ(frame->GetActivePlatteDoc(), plate3);
    EXPECT_EQ(Burn(), alone);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Two plates for workpieces of 50 and 80 mm: each burns with its own diameter, whichever was
// placed or burnt last. Where the fixture is set for the other workpiece, the operator is asked
// before anything goes out; Cancel sends nothing.
TEST_P(RotaryBesideFlat, EachPlateBurnsWithItsOwnWorkpiece) {
    QMdiArea& area = *frame->GetMdiArea();
    QMdiSubWindow* cupWindow = area.activeSubWindow();
    CPlatteDoc* cupPlate = frame->GetActivePlatteDoc();
    ASSERT_NO_FATAL_FAILURE(Place("cup.tsf", RotaryJob("Cup", "50")));
    const std::pair<uint64_t, uint64_t> cupAlone = Burn();
    ASSERT_GT(cupAlone.second, 0u);

    CPlatteDoc* bottlePlate = NewPlate();
    QMdiSubWindow* bottleWindow = area.activeSubWindow();
    ASSERT_NO_FATAL_FAILURE(Place("bottle.tsf", RotaryJob("Bottle", "80")));
    ASSERT_FLOAT_EQ(app->GetSettings().GetRotaryDiameter(), 50.0f) << "as the cup's Start left it";
    const std::pair<uint64_t, uint64_t> bottleAlone = Burn();
    ASSERT_EQ(bottleAlone.second, cupAlone.second);
    ASSERT_NE(bottleAlone.first, cupAlone.first) << "another diameter, another picture";

    // The cup's plate started while the fixture is set for the bottle: Cancel.
    Activate(cupWindow);
    ASSERT_EQ(frame->GetActivePlatteDoc(), cupPlate);
    auto previous = platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string&, unsigned style) {
            boxes.push_back(text);
            return (style & 0xF) == platform::MB_OKCANCEL ? int(platform::IDCANCEL)
                                                          : platform::DefaultAnswer(style);
        });
    StartAnew();
    platform::SetMessageBoxHandler(previous);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "This plate is for a workpiece of 50 mm on the rotary fixture, but the "
                        "fixture is set for a workpiece of 80 mm. Burn the plate for the "
                        "workpiece of 50 mm?");
    EXPECT_FALSE(frame->GetCommands().IsLogPending());
    EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    EXPECT_EQ(BurntSoFar().second, 0u) << "nothing burnt";
    EXPECT_FLOAT_EQ(app->GetSettings().GetRotaryDiameter(), 80.0f);

    // OK: the cup's plate burns as it did alone, and the fixture is set for the cup.
    EXPECT_EQ(Burn(), cupAlone);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("workpiece of 50 mm"), std::string::npos) << boxes[0];
    EXPECT_FLOAT_EQ(app->GetSettings().GetRotaryDiameter(), 50.0f);
    EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 1);

    // And the bottle's plate with the bottle's, once asked.
    Activate(bottleWindow);
    ASSERT_EQ(frame->GetActivePlatteDoc(), bottlePlate);
    EXPECT_EQ(Burn(), bottleAlone);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FLOAT_EQ(app->GetSettings().GetRotaryDiameter(), 80.0f);

    // The fixture switched off by hand: the cup's plate asks again and burns as alone.
    app->GetSettings().SetUseRotaryFixture(0);
    Activate(cupWindow);
    EXPECT_EQ(Burn(), cupAlone);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("switched off"), std::string::npos) << boxes[0];
}

// An engraver that burns slowly and takes little ahead: a plate runs long enough for commands
// given meanwhile.
class SlowRotaryRun : public RotaryRun {
protected:
    void PrepareSettings() override { QuickTicks(); }
    kxsim::SimConfig Engraver() const override {
        kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
        config.drainBytesPerSecond = 20000;
        config.highWater = 1500;
        return config;
    }
};

// Burn selected jobs first, given in the window of a plate for another workpiece while a plate
// on the fixture runs: nothing is prepared (burnt within the running plate, the jobs would be
// burnt for its workpiece), the operator is told why, and the running plate burns as it does
// alone.
TEST_P(SlowRotaryRun, BurnSelectedJobsFirstForAnotherWorkpieceIsRefusedAndToldWhy) {
    QMdiArea& area = *frame->GetMdiArea();
    QMdiSubWindow* cupWindow = area.activeSubWindow();
    kxfix::JobContent cup = kxfix::StripedJob(0, 240, 120, 50.8);
    cup.jobName = "Cup";
    cup.rotaryAttachment = "50";
    ASSERT_NO_FATAL_FAILURE(Place("cup.tsf", cup));
    const std::pair<uint64_t, uint64_t> cupAlone = Burn();
    ASSERT_GT(cupAlone.second, 0u);

    CPlatteDoc* bottlePlate = NewPlate();
    QMdiSubWindow* bottleWindow = area.activeSubWindow();
    ASSERT_NO_FATAL_FAILURE(Place("bottle.tsf", RotaryJob("Bottle", "80")));
    bottlePlate->SelectAllJobs(true, false);

    // The cup's plate runs (the fixture question, the settings being for the bottle, answered
    // OK); Burn selected jobs first in the bottle's window meanwhile.
    Activate(cupWindow);
    StartAnew();
    ASSERT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
    ASSERT_TRUE(frame->GetTrans()->IsPlateRunning());
    boxes.clear();
    Activate(bottleWindow);
    ASSERT_EQ(frame->GetActivePlatteDoc(), bottlePlate);
    Command(ID_INTERMEDIATE);
    ASSERT_TRUE(frame->GetTrans()->IsPlateRunning()) << "the refusal came while the plate ran";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The selected jobs are not for the workpiece that the running plate is "
                        "burnt on (they are for another workpiece on the rotary fixture, or for "
                        "the flat table): within that plate they would be burnt wrongly. No "
                        "intermediate plate was prepared.");

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
    EXPECT_EQ(BurntSoFar(), cupAlone) << "the cup's plate alone, as before";
    EXPECT_EQ(bottlePlate->GetJobs().GetAt(0)->IsProcessed(), false);
}

INSTANTIATE_TEST_SUITE_P(Types, SlowRotaryRun, ::testing::Values(2, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Type" + std::to_string(info.param);
                         });

// A 600 x 300 mm engraver: a workpiece of 150 mm makes a rotary plate of 471 mm.
class RotaryPlateSetup : public RotaryRun {
protected:
    void PrepareSettings() override { kxtest::UseSmallRotaryEngraver(dir.file("win/KORVEX5.INI")); }
};

// Plate setup opened on that plate, another material chosen, OK: the plate keeps its height and
// the job at its far end, beyond the engraver's usable height, and burns as before.
TEST_P(RotaryPlateSetup, OkForAnotherMaterialKeepsTheCircumferenceAndTheBurn) {
    ASSERT_EQ(app->GetSettings().GetUsableHeightUm(), 300000);
    ZD_Material oak = app->GetCatalogue().GetDefaultMaterial();
    oak.SetName("Oak");
    app->GetCatalogue().AddMaterial(oak, true);
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    kxfix::JobContent cup;
    cup.jobName = "Cup";
    cup.size = "10.0;20.0";
    cup.rotaryAttachment = "150";
    ASSERT_NO_FATAL_FAILURE(Place("cup.tsf", cup));
    ASSERT_TRUE(doc->IsRotaryPlate());
    const int32_t heightUm = doc->GetPlatte().GetHeightUm();
    ASSERT_EQ(heightUm / 10, 47122) << "the circumference of 150 mm";

    // A second job, moved to the plate's far end.
    KX_Job* cupJob = doc->GetJobs().GetAt(0);
    kxfix::JobContent mug = cup;
    mug.jobName = "Mug";
    ASSERT_NO_FATAL_FAILURE(Place("mug.tsf", mug));
    KX_Job* mugJob =
        doc->GetJobs().GetAt(0) == cupJob ? doc->GetJobs().GetAt(1) : doc->GetJobs().GetAt(0);
    cupJob->SetSelected(false);
    mugJob->SetSelected(true);
    KX_JobRect r;
    mugJob->GetRect(r);
    ASSERT_TRUE(doc->CheckCollision(r.left, heightUm - r.Height()));
    mugJob->GetRect(r);
    ASSERT_EQ(r.bottom, heightUm);
    const std::pair<uint64_t, uint64_t> before = Burn();
    ASSERT_GT(before.second, 0u);

    // Plate setup: the material combo set to "Oak" by keys, the height untouched, OK.
    boxes.clear();
    kxtest::ModalAnswers setup({kxtest::Take<KX_PlatteSetupDlg>([](KX_PlatteSetupDlg& dialog) {
        auto* combo = dialog.findChild<QComboBox*>(QString::number(KX_PlatteSetupDlg::IdMaterial));
        combo->setFocus();
        QTest::keyClicks(combo, "Oak");
        EXPECT_EQ(combo->currentText(), "Oak");
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
    })});
    Command(ID_PLATE_SETUP);
    ASSERT_TRUE(setup.Done());
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(doc->GetPlatte().GetMaterial().GetName().str(), "Oak");
    EXPECT_TRUE(doc->IsRotaryPlate());
    EXPECT_EQ(doc->GetPlatte().GetHeightUm(), heightUm);
    ASSERT_EQ(doc->GetJobCount(), 2);
    mugJob->GetRect(r);
    EXPECT_LE(r.bottom, doc->GetPlatte().GetHeightUm()) << "the far job lies on the plate";

    EXPECT_EQ(Burn(), before);
}

// A plate in landscape goes onto the fixture for a workpiece of 150 mm: its height, now along x,
// is the circumference, but its width lies along y, where the engraver reaches 300 mm. Plate
// setup takes no more width than that, and the emptied plate is no larger than the engraver: a
// flat job 400 mm high finds no room on it.
TEST_P(RotaryPlateSetup, LandscapeOnTheFixtureKeepsTheWidthWithinTheUsableHeight) {
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    auto setup = [&](const std::function<void(KX_PlatteSetupDlg&)>& edit) {
        kxtest::ModalAnswers answers({kxtest::Take<KX_PlatteSetupDlg>([&](KX_PlatteSetupDlg& d) {
            edit(d);
            QTest::mouseClick(d.findChild<QPushButton*>("1"), Qt::LeftButton);
        })});
        Command(ID_PLATE_SETUP);
        ASSERT_TRUE(answers.Done());
    };
    auto control = [](KX_PlatteSetupDlg& d, int id) {
        return d.findChild<QWidget*>(QString::number(id));
    };
    ASSERT_NO_FATAL_FAILURE(setup([&](KX_PlatteSetupDlg& d) {
        QTest::mouseClick(control(d, KX_PlatteSetupDlg::IdLandscape), Qt::LeftButton);
    }));
    ASSERT_EQ(doc->GetPlatte().GetOrientation(), 1);
    ASSERT_NO_FATAL_FAILURE(Place("cup.tsf", RotaryJob("Cup", "150")));
    ASSERT_TRUE(doc->IsRotaryPlate());
    ASSERT_EQ(int(doc->GetPlatte().GetHeight() * 100), 47122) << "the circumference";

    // The width typed as 400 mm: the engraver takes 300 mm along y.
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(setup([&](KX_PlatteSetupDlg& d) {
        auto* width = static_cast<QLineEdit*>(control(d, KX_PlatteSetupDlg::IdWidth));
        width->setFocus();
        width->selectAll();
        QTest::keyClicks(width, "400");
    }));
    EXPECT_EQ(boxes, std::vector<std::string>{"The engraver takes plates up to this width: "
                                              "300.00 mm"});
    EXPECT_FLOAT_EQ(doc->GetPlatte().GetWidth(), 300.0f);
    EXPECT_EQ(int(doc->GetPlatte().GetHeight() * 100), 47122) << "the height left alone";
    EXPECT_TRUE(doc->IsRotaryPlate());

    // Emptied, the plate fits the engraver in its orientation.
    Command(ID_EDIT_SELECT_ALL);
    Command(ID_DELETE_JOB);
    ASSERT_EQ(doc->GetJobCount(), 0);
    EXPECT_FALSE(doc->IsRotaryPlate());
    EXPECT_LE(doc->GetPlatte().GetWidthUm(), 300000);
    EXPECT_LE(doc->GetPlatte().GetHeightUm(), 300000);
    kxfix::JobContent tall;
    tall.jobName = "Tall";
    tall.size = "20.0;400.0";
    kxtest::SpoolJob(*app, *frame, "tall.tsf", tall);
    frame->GetQueueBar()->GetQueue().SelectOnly(0);
    boxes.clear();
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB));
    EXPECT_EQ(doc->GetJobCount(), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"There is no free place left on the plate for this "
                                              "job."});
}

INSTANTIATE_TEST_SUITE_P(Types, RotaryPlateSetup, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

} // namespace
