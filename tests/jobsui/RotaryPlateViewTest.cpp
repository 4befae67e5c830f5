// The plate's height and its view when the plate goes onto the rotary fixture and its last job
// leaves it: only a plate that went onto the fixture itself gets a height back, the one it had
// before or the one Plate setup gave it since; a flat plate keeps its own, whatever the fixture
// does for other plates; only a plate on the fixture keeps its own size in its view; and a plate
// opened from a file is on the fixture as what it holds says.
#include "JobFileFixture.h"
#include "PlateViewFixture.h"
#include "TempDir.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobs/KX_RotaryFixture.h"

#include <QScrollBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using kxtest::ScopedEnv;
using kxtest::TempDir;

// 600 x 300 mm usable; the operator's plate is 600 x 200 mm.
constexpr float kPlateHeightMm = 200;
constexpr int32_t kUsableWidthUm = 600000;
constexpr int32_t kUsableHeightUm = 300000;
// The fixture for a workpiece of 150 mm: its circumference, beyond the usable height.
constexpr float kDiameterMm = 150;
constexpr float kCircumferenceMm = kDiameterMm * 3.1415f;
// A zoom the operator chose, none the view would fit the plate to.
constexpr int32_t kOperatorZoom = 150;

// A plate with its view whose jobs come from the spool folder through the queue.
class RotaryPlate : public PlateView {
protected:
    TempDir windir, spool, work, archive;
    ScopedEnv windirEnv{"KORVEX_WINDIR", windir.str()};
    KX_JobQueue queue;

    void SetUp() override {
        PlateView::SetUp();
        jobsEnv.spoolPath = spool.str();
        jobsEnv.workPath = work.str();
        jobsEnv.archivePath = archive.str();
        jobsEnv.materials = {NamedMaterial("Standard")};
        jobsEnv.canUseRotary = true;
        doc.SetJobQueue(&queue);
    }
    void TearDown() override {
        doc.DeleteContents();
        PlateView::TearDown();
    }

    // Plate setup closed with OK: 600 mm wide, `heightMm` typed in, stamps turned or not.
    void PlateSetup(float heightMm, int32_t stampOrientation) {
        KX_PlateSetupValues values = doc.GetPlateSetup();
        values.width = 600;
        values.height = heightMm;
        values.heightChanged = true;
        values.stampOrientation = stampOrientation;
        doc.ApplyPlateSetup(values);
        doc.PlateSetupClosed();
    }
    // Spools a job of that size (a rotary job with the workpiece's diameter) and places it;
    // the job on the plate, or null.
    KX_Job* Place(const std::string& file, double wMm, double hMm, const char* rotary = nullptr) {
        kxfix::JobContent content;
        content.jobName = file;
        content.size = std::to_string(wMm) + ";" + std::to_string(hMm);
        if (rotary)
            content.rotaryAttachment = rotary;
        kxfix::WriteJobFile(spool.file(file), content);
        EXPECT_EQ(queue.LoadSpoolFile(file, false), 1) << file;
        KX_Job* job = queue.FindJobByFile(file);
        if (job == nullptr || doc.CheckJobForPlatte(job) == 0)
            return nullptr;
        return job;
    }
    // The plate size the view shows after the settings told every plate to lay out anew.
    KX_COORD ViewSizeAfterLayoutHint() {
        doc.UpdateAllViews(nullptr, KX_PlateHint::PlateLayout, nullptr);
        QCoreApplication::processEvents();
        return View().GetScaledDC().GetPlateSize();
    }
    // Whether the view can be scrolled down to that height of the plate (micrometres).
    bool Reaches(int32_t heightUm) {
        return View().verticalScrollBar()->maximum() + Port()->height() >= heightUm / Divisor();
    }
    KX_COORD PlateSize() const {
        return {doc.GetPlatte().GetWidthUm(), doc.GetPlatte().GetHeightUm()};
    }
};

struct RotaryCase {
    std::string name;
    int32_t stamps;        // the stamps' orientation from Plate setup
    bool fixtureElsewhere; // the fixture is on for another plate, or in the saved settings
    enum { FlatJob, RotaryJob, RotaryPage } arrival;
    float setupHeightMm; // Plate setup gives this height while on the fixture (0: not used)
    bool deleted;        // the job deleted, else removed to the queue
    bool rotary;         // the plate counts as on the fixture while the job is on it
    float heightAfterMm;
};

class LastJobLeaves : public RotaryPlate, public testing::WithParamInterface<RotaryCase> {};

TEST_P(LastJobLeaves, ThePlateGetsOnlyItsOwnHeightBack) {
    const RotaryCase& c = GetParam();
    Show();
    PlateSetup(kPlateHeightMm, c.stamps);
    jobsEnv.useRotary = c.fixtureElsewhere ? 1 : 0;
    if (c.arrival == RotaryCase::RotaryPage) {
        // The Rotary page: the fixture on and the active plate onto it.
        jobsEnv.useRotary = 1;
        jobsEnv.rotaryDiameter = kDiameterMm;
        doc.SetRotaryPlate(kDiameterMm);
    }
    KX_Job* job = Place("a.tsf", 20, 20, c.arrival == RotaryCase::RotaryJob ? "150" : nullptr);
    ASSERT_NE(job, nullptr);
    if (c.setupHeightMm > 0)
        PlateSetup(c.setupHeightMm, 1);
    const float heightOn = doc.GetPlatte().GetHeight();
    EXPECT_FLOAT_EQ(heightOn, c.rotary ? (c.setupHeightMm > 0 ? c.setupHeightMm : kCircumferenceMm)
                                       : kPlateHeightMm);

    // The settings lay every plate out anew (1205): a plate on the fixture keeps its own size,
    // any other shows the usable area and can be scrolled over all of it.
    EXPECT_EQ(doc.IsRotaryPlate(), c.rotary);
    const KX_COORD shown = ViewSizeAfterLayoutHint();
    if (c.rotary) {
        EXPECT_EQ(shown, PlateSize());
    } else {
        EXPECT_EQ(shown, KX_COORD(kUsableWidthUm, kUsableHeightUm));
        EXPECT_TRUE(Reaches(kUsableHeightUm)) << "the usable area below the plate";
    }

    // The operator's zoom, as the zoom box gives it.
    doc.SetZoom(kOperatorZoom);
    doc.UpdateAllViews(nullptr, KX_PlateHint::Zoom, nullptr);
    ASSERT_EQ(View().GetScaledDC().GetZoom(), kOperatorZoom);
    const KX_COORD zoomed = View().GetScaledDC().GetPlateSize();

    // The plate's only job leaves it.
    const int32_t settingsBefore = jobsEnv.useRotary;
    job->SetSelected(true);
    if (c.deleted)
        doc.OnDeleteJob();
    else
        doc.OnRemoveJob();
    ASSERT_EQ(doc.GetJobCount(), 0);
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetHeight(), c.heightAfterMm);
    EXPECT_EQ(doc.GetPlatte().GetStampOrientation(), 0);
    EXPECT_EQ(jobsEnv.useRotary, settingsBefore) << "the settings' fixture is confirmed at a Start";
    EXPECT_FALSE(doc.IsRotaryPlate());
    // A plate that leaves the fixture is laid out anew; the view of any other keeps the
    // operator's zoom.
    if (c.rotary) {
        EXPECT_EQ(View().GetScaledDC().GetPlateSize(), KX_COORD(kUsableWidthUm, kUsableHeightUm));
    } else {
        EXPECT_EQ(View().GetScaledDC().GetZoom(), kOperatorZoom);
        EXPECT_EQ(View().GetScaledDC().GetPlateSize(), zoomed);
    }

    // A job just higher than the plate has no room on it.
    jobsEnv.messages.clear();
    EXPECT_EQ(Place("tall.tsf", 20, c.heightAfterMm + 10), nullptr);
    EXPECT_EQ(jobsEnv.messages, std::vector<std::string>{"ERRORS:E_PLATTE_FULL"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastJobLeaves,
    testing::Values(RotaryCase{"FlatDeleted", 0, false, RotaryCase::FlatJob, 0, true, false,
                               kPlateHeightMm},
                    RotaryCase{"FlatWithTheFixtureOnElsewhereRemoved", 0, true, RotaryCase::FlatJob,
                               0, false, false, kPlateHeightMm},
                    RotaryCase{"FlatWithTheFixtureOnElsewhereDeleted", 0, true, RotaryCase::FlatJob,
                               0, true, false, kPlateHeightMm},
                    RotaryCase{"TurnedStampsWithTheFixtureOnElsewhereRemoved", 1, true,
                               RotaryCase::FlatJob, 0, false, false, kPlateHeightMm},
                    RotaryCase{"TurnedStampsAndARotaryJobDeleted", 1, false, RotaryCase::RotaryJob,
                               0, true, true, kPlateHeightMm},
                    RotaryCase{"TurnedStampsOnTheRotaryPageRemoved", 1, false,
                               RotaryCase::RotaryPage, 0, false, true, kPlateHeightMm},
                    RotaryCase{"ARotaryJobRemoved", 0, false, RotaryCase::RotaryJob, 0, false, true,
                               kPlateHeightMm},
                    RotaryCase{"ARotaryPlateGiven250InPlateSetupRemoved", 0, false,
                               RotaryCase::RotaryJob, 250, false, true, 250},
                    RotaryCase{"ARotaryPlateGiven250InPlateSetupDeleted", 0, false,
                               RotaryCase::RotaryJob, 250, true, true, 250}),
    [](const testing::TestParamInfo<RotaryCase>& info) { return info.param.name; });

// A rotary job that finds no room leaves the plate as it was: a flat plate beside a plate on the
// fixture stays flat, with its own height and the usable area in its view.
TEST_F(RotaryPlate, ARotaryJobWithoutRoomLeavesTheFlatPlateAsItWas) {
    Show();
    PlateSetup(kPlateHeightMm, 0);
    jobsEnv.useRotary = 1; // on for another plate
    jobsEnv.rotaryDiameter = 80;
    EXPECT_EQ(Place("wide.tsf", 20, 700, "50"), nullptr) << "700 mm across: no room";
    EXPECT_EQ(jobsEnv.useRotary, 1);
    EXPECT_FLOAT_EQ(jobsEnv.rotaryDiameter, 80);
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetHeight(), kPlateHeightMm);
    EXPECT_EQ(doc.GetPlatte().GetStampOrientation(), 0);
    EXPECT_FALSE(doc.IsRotaryPlate());
    EXPECT_EQ(View().GetScaledDC().GetPlateSize(), KX_COORD(kUsableWidthUm, kUsableHeightUm));
}

// A plate on the fixture saved and opened again, after a new start of the program has the
// fixture off: what it holds puts it on the fixture with its workpiece's diameter, and its view
// shows its own size. When its last job goes, it leaves the fixture, and the plate, whichever
// way it lies, is no larger than the engraver takes.
struct ReopenedCase {
    std::string name;
    int16_t orientation; // 0 portrait, 1 landscape
    bool deleted;        // the job deleted, else removed to the queue
    float diameterMm;    // the workpiece's
    // Instead, Plate setup turns the stamps upright, the height left as it shows: the job stays.
    bool bySetup = false;
};

class PlateFileOnTheFixture : public RotaryPlate,
                              public testing::WithParamInterface<ReopenedCase> {};

TEST_P(PlateFileOnTheFixture, OpensOnTheFixtureAndLeavesItWithinTheEngraver) {
    const ReopenedCase& c = GetParam();
    const bool landscape = c.orientation == 1;
    Show();
    KX_PlateSetupValues values = doc.GetPlateSetup();
    values.orientation = c.orientation;
    values.width = landscape ? kUsableHeightUm / 1000 : kUsableWidthUm / 1000;
    values.height = kPlateHeightMm;
    values.heightChanged = true;
    values.stampOrientation = 0;
    doc.ApplyPlateSetup(values);
    doc.PlateSetupClosed();
    KX_Job* job = Place("cup.tsf", 20, 20, std::to_string(int(c.diameterMm)).c_str());
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(doc.IsRotaryPlate());
    const std::string file = windir.str() + "cup.plt";
    doc.OnSaveDocument(file);
    jobsEnv.useRotary = 0;
    jobsEnv.rotaryDiameter = 10;
    doc.OnOpenDocument(file);
    std::filesystem::remove(file);
    ASSERT_EQ(doc.GetJobCount(), 1);
    EXPECT_TRUE(doc.IsRotaryPlate());
    EXPECT_EQ(doc.GetWorkpieceDiameter(), std::optional<float>(c.diameterMm));
    const KX_RotaryFixture burnt = doc.GetFixtureToBurn();
    EXPECT_TRUE(burnt.inUse);
    EXPECT_FLOAT_EQ(burnt.diameterMm, c.diameterMm);
    EXPECT_EQ(ViewSizeAfterLayoutHint(), PlateSize()) << "its own size";

    doc.GetJobs().GetAt(0)->SetSelected(true);
    if (c.bySetup) {
        KX_PlateSetupValues upright = doc.GetPlateSetup();
        upright.stampOrientation = 0;
        doc.ApplyPlateSetup(upright);
        doc.PlateSetupClosed();
    } else if (c.deleted) {
        doc.OnDeleteJob();
    } else {
        doc.OnRemoveJob();
    }
    ASSERT_EQ(doc.GetJobCount(), c.bySetup ? 1 : 0);
    EXPECT_FALSE(doc.IsRotaryPlate());
    EXPECT_EQ(doc.GetPlatte().GetStampOrientation(), 0);
    // Landscape takes either side up to the usable width and the usable height.
    const int32_t most = std::min(kUsableWidthUm, kUsableHeightUm);
    EXPECT_LE(PlateSize().x, landscape ? most : kUsableWidthUm);
    EXPECT_LE(PlateSize().y, landscape ? most : kUsableHeightUm);
    EXPECT_EQ(View().GetScaledDC().GetPlateSize(), KX_COORD(kUsableWidthUm, kUsableHeightUm))
        << "laid out anew as a flat plate";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlateFileOnTheFixture,
    testing::Values(ReopenedCase{"PortraitRemoved", 0, false, kDiameterMm},
                    ReopenedCase{"PortraitDeleted", 0, true, kDiameterMm},
                    ReopenedCase{"LandscapeRemoved", 1, false, kDiameterMm},
                    ReopenedCase{"LandscapeDeleted", 1, true, kDiameterMm},
                    // The circumference within the usable height: the plate keeps its size.
                    ReopenedCase{"SmallWorkpieceRemoved", 0, false, 50},
                    // Opened again, the plate has no flat height of its own to go back to.
                    ReopenedCase{"PortraitStampsUprightInPlateSetup", 0, false, kDiameterMm, true},
                    ReopenedCase{"LandscapeStampsUprightInPlateSetup", 1, false, kDiameterMm,
                                 true}),
    [](const testing::TestParamInfo<ReopenedCase>& info) { return info.param.name; });

// A job for the fixture that names no workpiece diameter gives the fixture nothing to turn by:
// it is placed as a flat job is, and the plate and the settings stay as they were.
TEST_F(RotaryPlate, AJobForTheFixtureWithoutADiameterIsPlacedFlat) {
    Show();
    PlateSetup(kPlateHeightMm, 0);
    jobsEnv.useRotary = 0;
    jobsEnv.rotaryDiameter = 10;
    EXPECT_NE(Place("none.tsf", 20, 20, "0"), nullptr);
    EXPECT_TRUE(jobsEnv.messages.empty()) << jobsEnv.messages.front();
    EXPECT_FALSE(doc.IsRotaryPlate());
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetHeight(), kPlateHeightMm);
    EXPECT_EQ(doc.GetPlatte().GetStampOrientation(), 0);
    EXPECT_EQ(jobsEnv.useRotary, 0);
    EXPECT_FLOAT_EQ(jobsEnv.rotaryDiameter, 10);
}

// A plate that the Rotary page turned holds only flat jobs: its height, the workpiece's
// circumference, tells the workpiece, also once saved and opened again with the fixture off. A
// flat plate whose stamps Plate setup turned is flat, as high as it was made.
TEST_F(RotaryPlate, ATurnedPlateTellsItsWorkpieceByItsHeightAlone) {
    Show();
    const std::string file = windir.str() + "turned.plt";
    int placed = 0;
    auto reopen = [&] {
        doc.OnSaveDocument(file);
        jobsEnv.useRotary = 0;
        jobsEnv.rotaryDiameter = 10;
        doc.OnOpenDocument(file);
    };
    // The Rotary page keeps diameters in thousandths of a millimetre (2.125 inches: 53.975 mm).
    for (float diameter : {10.0f, 50.0f, 50.01f, 63.25f, 150.0f, 53.975f, 34.925f, 50.013f}) {
        SCOPED_TRACE(diameter);
        doc.DeleteContents();
        PlateSetup(kPlateHeightMm, 0);
        jobsEnv.useRotary = 1;
        jobsEnv.rotaryDiameter = diameter;
        doc.SetRotaryPlate(diameter);
        ASSERT_NE(Place("sign" + std::to_string(++placed) + ".tsf", 20, 20), nullptr);
        reopen();
        EXPECT_EQ(doc.GetWorkpieceDiameter(), std::optional<float>(diameter));
        EXPECT_TRUE(doc.GetFixtureToBurn().SameAs(KX_RotaryFixture{true, diameter}));
    }
    for (float height : {200.0f, 210.0f, 297.0f, 300.0f, 420.0f, 444.0f}) {
        SCOPED_TRACE(height);
        doc.DeleteContents();
        PlateSetup(height, 1);
        ASSERT_NE(Place("sign" + std::to_string(++placed) + ".tsf", 20, 20), nullptr);
        EXPECT_FALSE(doc.IsRotaryPlate());
        reopen();
        EXPECT_FALSE(doc.IsRotaryPlate());
        EXPECT_FALSE(doc.GetFixtureToBurn().inUse);
    }
}

// A flat plate whose stamps Plate setup turned and whose typed height happens to be a
// workpiece's circumference stays flat: the operator made it so. Only its file cannot tell it
// from a plate the Rotary page turned; opened again, it is on the fixture for that workpiece
// (and its Start asks about it before anything is sent).
TEST_F(RotaryPlate, AFlatPlateWhoseHeightHappensToBeACircumferenceStaysFlat) {
    Show();
    const std::string file = windir.str() + "flat.plt";
    int placed = 0;
    for (float height : {284.4f, 343.9f}) {
        SCOPED_TRACE(height);
        ASSERT_TRUE(KX_RotaryFixture::DiameterOfCircumference(height).has_value());
        doc.DeleteContents();
        PlateSetup(height, 1);
        ASSERT_NE(Place("sign" + std::to_string(++placed) + ".tsf", 20, 20), nullptr);
        EXPECT_FALSE(doc.IsRotaryPlate());
        EXPECT_FALSE(doc.GetFixtureToBurn().inUse);
        // Plate setup again, untouched: still flat.
        PlateSetup(height, 1);
        EXPECT_FALSE(doc.IsRotaryPlate());
        doc.OnSaveDocument(file);
        doc.OnOpenDocument(file);
        EXPECT_EQ(doc.GetWorkpieceDiameter(), KX_RotaryFixture::DiameterOfCircumference(height));
    }
}

// Jobs for two workpieces on one plate: the plate is for the one whose circumference its height
// is, wherever the other job lies.
TEST_F(RotaryPlate, ThePlateIsForTheWorkpieceItWentOntoTheFixtureFor) {
    Show();
    KX_Job* cup = Place("cup.tsf", 20, 20, "150");
    ASSERT_NE(cup, nullptr);
    cup->SetSelected(true);
    ASSERT_TRUE(doc.CheckCollision(100000, 0));
    cup->SetSelected(false);
    KX_Job* mug = Place("mug.tsf", 20, 20, "50");
    ASSERT_NE(mug, nullptr);
    ASSERT_EQ(doc.GetJobs().GetAt(0), mug) << "the mug comes first on the plate";
    EXPECT_EQ(doc.GetWorkpieceDiameter(), std::optional<float>(kDiameterMm));
}

} // namespace
