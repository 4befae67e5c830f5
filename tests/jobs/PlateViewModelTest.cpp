/*
 * Tests the plate view helpers: the scaled drawing context, ruler snap lines, drag steps, click
 * selection, text hash keys, repaint hints and job previews. The drag and click tests build a
 * CPlatteDoc with jobs at known micrometre positions. They then drive KX_PlateDrag or
 * KX_PlateSelection and check the resulting rectangle, the selection flags and the hints recorded
 * by an attached view. The preview tests write a job file into a temporary directory, load it
 * through KX_JobLoader and render it with KX_JobPreview at a given size. Most cases are tables,
 * each traced through the expected numbers.
 */
#include "GlyphPicture.h"
#include "JobFileFixture.h"
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_JobPreview.h"
#include "jobs/KX_PlateDrag.h"
#include "jobs/KX_PlateHint.h"
#include "jobs/KX_PlateSelection.h"
#include "jobs/KX_RulerModel.h"
#include "jobs/KX_ScaledDC.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using kxtest::TempDir;

namespace {

// --- scaled drawing context -------------------------------------------------------------------

struct ScaleCase {
    // Screen pixels per metre, zoom percent and the expected divisor in micrometres per device
    // pixel.
    int32_t ppm;
    int32_t zoom;
    int32_t divisor;
};

// The divisor is 10^8 / (ppm x zoom), truncated: 10^8 / (3200 x 100) = 312.5 gives 312, and 3779
// at zoom 28 gives 945.07, so 945. The total size is the 600 x 300 mm plate divided by it.
TEST(ScaledDC, DivisorFromScreenAndZoom) {
    const ScaleCase cases[] = {
        {3200, 100, 312},                                        // 1024 pixels over 320 mm
        {3200, 400, 78},     {3200, 200, 156}, {3200, 0, 31250}, // a zoom of 0 is taken as 1
        {0, 100, 1000000},   // a screen without a size: 1 pixel per metre
        {100000000, 400, 1}, // never below 1
        {3779, 28, 945},
    };
    for (const ScaleCase& c : cases) {
        // A fresh context per case, so Init alone decides the scale.
        KX_ScaledDC dc;
        dc.Init(c.ppm, 600000, 300000, c.zoom);
        EXPECT_EQ(dc.GetScale(), c.divisor) << c.ppm << " " << c.zoom;
        EXPECT_EQ(dc.GetTotalSize(), QSize(600000 / c.divisor, 300000 / c.divisor));
    }
}

// At 312 um per pixel, -500 gives -1.6, truncated to -1, and -311 gives 0. The rectangle edges 312
// and 3120 map to 1 and 10, so its width is 9. Converting back multiplies by 312.
TEST(ScaledDC, ConversionsTruncateTowardZero) {
    KX_ScaledDC dc;
    dc.Init(3200, 600000, 300000, 100);
    EXPECT_EQ(dc.PointToDevice({-500, 500}), QPoint(-1, 1));
    EXPECT_EQ(dc.PointToDevice({-311, 311}), QPoint(0, 0));
    EXPECT_EQ(dc.RectToDevice({312, 624, 3120, 6240}), QRect(1, 2, 9, 18));
    const KX_JobRect back = dc.RectToPlate(QRect(1, 2, 9, 18));
    EXPECT_EQ(back, (KX_JobRect{312, 624, 3120, 6240}));
    EXPECT_EQ(dc.PointToPlate(QPoint(-2, 3)).x, -624);
}

// --- rulers and snap lines ---------------------------------------------------------------------

TEST(RulerModel, NewLinesAreRefusedNearOthersAndBeyond255) {
    // A ruler built with false gives its lines orientation 1, and indexes count up from 1.
    KX_RulerModel ruler(false);
    ruler.SetSnapWidth(21000);
    ASSERT_EQ(ruler.AddSnapLineAt(100000), KX_RulerModel::Change::Done);
    // Exactly SnapWidth away is too near; one micrometre further is fine.
    EXPECT_EQ(ruler.AddSnapLineAt(121000), KX_RulerModel::Change::Collision);
    EXPECT_EQ(ruler.AddSnapLineAt(79000), KX_RulerModel::Change::Collision);
    EXPECT_EQ(ruler.AddSnapLineAt(121001), KX_RulerModel::Change::Done);
    EXPECT_EQ(ruler.GetSnapLines().back().Orientation, 1);
    EXPECT_EQ(ruler.GetSnapLines().back().Index, 2);

    // With a width of 0, only the very same position collides. The loop adds 253 lines to the two
    // already there, reaching the limit of 255.
    KX_RulerModel fresh(true); // not drawn yet: SnapWidth 0
    EXPECT_EQ(fresh.AddSnapLineAt(5000), KX_RulerModel::Change::Done);
    EXPECT_EQ(fresh.AddSnapLineAt(5000), KX_RulerModel::Change::Collision);
    EXPECT_EQ(fresh.AddSnapLineAt(5001), KX_RulerModel::Change::Done);
    for (int i = 3; i <= 255; ++i) {
        ASSERT_EQ(fresh.AddSnapLineAt(10000.0 * i), KX_RulerModel::Change::Done) << i;
    }
    EXPECT_EQ(fresh.GetLineCount(), 255);
    EXPECT_EQ(fresh.AddSnapLineAt(9e6), KX_RulerModel::Change::Full);
    EXPECT_EQ(fresh.GetLineCount(), 255);
}

TEST(RulerModel, DeleteRenumbersAndMoveChecksTheOthers) {
    KX_RulerModel ruler(true);
    ruler.SetSnapWidth(1000);
    for (double p : {10000.0, 20000.0, 30000.0}) {
        ASSERT_EQ(ruler.AddSnapLineAt(p), KX_RulerModel::Change::Done);
    }
    EXPECT_EQ(ruler.DeleteSnapLine(2), KX_RulerModel::Change::Done);
    ASSERT_EQ(ruler.GetLineCount(), 2);
    EXPECT_EQ(ruler.GetSnapLines()[0], (ZUI_SnapLine{0, 1, 10000.0}));
    EXPECT_EQ(ruler.GetSnapLines()[1], (ZUI_SnapLine{0, 2, 30000.0}));
    EXPECT_EQ(ruler.DeleteSnapLine(7), KX_RulerModel::Change::NotFound);
    // A line may stay near its own old place, not near another line.
    EXPECT_EQ(ruler.MoveSnapLine(1, 10500), KX_RulerModel::Change::Done);
    EXPECT_EQ(ruler.MoveSnapLine(1, 29500), KX_RulerModel::Change::Collision);
    EXPECT_EQ(ruler.GetSnapLines()[0].Position, 10500);
    // Finding includes the full snap width (31000 is exactly 1000 from 30000), and 0 means no
    // line.
    EXPECT_EQ(ruler.FindSnapLineAt(31000), 2);
    EXPECT_EQ(ruler.FindSnapLineAt(31001), 0);
}

// Half of 6000 is the reach: 47000 is 3000 from 50000 and matches, 46999 does not. 51000 is 1000
// from both lines, and the later one, 52000, wins. A miss returns -1.
TEST(RulerModel, NearestLineTakesHalfTheWidthAndTheLastMatch) {
    KX_RulerModel ruler(true);
    ruler.AddSnapLine(1, 50000, 0);
    ruler.AddSnapLine(2, 52000, 0);
    ruler.AddSnapLine(3, 90000, 1); // another orientation is never found here
    ruler.SetSnapWidth(6000);
    const std::pair<double, double> cases[] = {
        {47000, 50000}, {46999, -1.0}, {51000, 52000}, {55000, 52000}, {55001, -1.0}, {90000, -1.0},
    };
    for (const auto& [c, expected] : cases) {
        EXPECT_EQ(ruler.GetSnapLineNear(c), expected) << c;
    }
}

// Millimetres are micrometres / 1000 rounded to three places, so 123456.7 gives 123.457. An inch
// counts as 25400.05 um, as 2 inches giving 50800.1 shows.
TEST(RulerModel, DialogValuesInMillimetresAndInches) {
    EXPECT_DOUBLE_EQ(KX_RulerModel::ToDialogValue(150000, false), 150.0);
    EXPECT_DOUBLE_EQ(KX_RulerModel::ToDialogValue(123456.7, false), 123.457);
    EXPECT_DOUBLE_EQ(KX_RulerModel::ToDialogValue(25400.05, true), 1.0);
    EXPECT_DOUBLE_EQ(KX_RulerModel::ToDialogValue(76200.15, true), 3.0);
    EXPECT_DOUBLE_EQ(KX_RulerModel::FromDialogValue(2.0, true), 50800.1);
    EXPECT_DOUBLE_EQ(KX_RulerModel::FromDialogValue(12.5, false), 12500.0);
}

// --- drag steps ----------------------------------------------------------------------------------

struct DragCase {
    // Name of the generated test, the move in micrometres and the expected rectangle of the
    // dragged job.
    std::string name;
    int32_t dx, dy;
    std::optional<KX_JobRect> bounds; // where the dragged job goes; none: not shown
};

// A 600 x 300 mm plate with one draggable job, obstacles, a vertical line at 300 mm, a horizontal
// line at 50 mm and a marker at (500, 250) mm. A snap width of 21000 gives edges a 10.5 mm reach.
class DragStep : public testing::TestWithParam<DragCase> {
protected:
    PlateEnvironment env;
    CPlatteDoc doc;
    KX_RulerModel top{true};
    KX_RulerModel left{false};
    KX_PlateDrag drag;
    KX_DragLimits limits;

    void SetUp() override {
        *doc.GetPlatte().GetWidthPtr() = 600;
        *doc.GetPlatte().GetHeightPtr() = 300;
        // The dragged job: 50 x 20 mm at (100, 100) mm.
        PlateJob(doc, "a.tsf", "1", {100000, 100000, 150000, 120000}, true);
        // An unselected job to the right and one below.
        PlateJob(doc, "b.tsf", "2", {200000, 100000, 230000, 130000});
        PlateJob(doc, "c.tsf", "3", {100000, 200000, 150000, 210000});
        // A job that is selected but processed: it does not move, so it is in the way.
        KX_Job* done = PlateJob(doc, "d.tsf", "4", {400000, 100000, 450000, 120000}, true);
        // The processed job gets no drag frame, yet it still blocks the dragged one.
        done->SetProcessed(true);
        PlateJob(doc, "e.tsf", "5", {200000, 145000, 230000, 175000});
        top.SetSnapWidth(21000);
        left.SetSnapWidth(21000);
        top.AddSnapLine(1, 300000, 0);
        left.AddSnapLine(1, 50000, 1);
        limits.Allowed = {0, 0, 600000, 300000};
        limits.PlateWidth = 600000;
        limits.PlateHeight = 300000;
        limits.TopRuler = &top;
        limits.LeftRuler = &left;
        limits.Markers = &doc.GetMarkers();
        limits.MarkerTolerance = 21000;
        auto marker = std::make_unique<KX_Marker>();
        marker->SetPosition({500000, 250000});
        doc.GetMarkers().Add(std::move(marker));
        // Frames are built only after every job exists, so they capture the final selection and
        // processed flags.
        drag.BuildDragFrames(doc.GetJobs());
    }
};

// Each move starts from the frame built in SetUp. When the move is refused, the frame's last
// rectangle is left empty.
TEST_P(DragStep, MovesSnapsPushesOrRefuses) {
    const DragCase& c = GetParam();
    ASSERT_EQ(drag.GetFrames().size(), 1u) << "the processed job has no frame";
    const auto moved = drag.Move(doc.GetJobs(), c.dx, c.dy, limits);
    ASSERT_EQ(moved.has_value(), c.bounds.has_value());
    if (moved) {
        EXPECT_EQ(*moved, *c.bounds);
        EXPECT_EQ(drag.GetFrames()[0].LastRect, *c.bounds);
    } else {
        EXPECT_TRUE(drag.GetFrames()[0].LastRect.IsEmpty());
    }
}

// In TopEdgeSnaps the top lands at 60 mm, 10 mm from the line. In CornerOnMarker the corner
// reaches (490, 240) mm, 10 mm off on each axis. In CentreOnMarker the centre reaches (500, 255)
// mm and is moved 5 mm up onto the marker.
INSTANTIATE_TEST_SUITE_P(
    Moves, DragStep,
    testing::Values(
        DragCase{"Free", 10000, 30000, KX_JobRect{110000, 130000, 160000, 150000}},
        // The left edge comes within 10.5 mm of the line at 300 mm and lands on it.
        DragCase{"LeftEdgeSnaps", 191000, 30000, KX_JobRect{300000, 130000, 350000, 150000}},
        DragCase{"RightEdgeSnaps", 145000, 30000, KX_JobRect{250000, 130000, 300000, 150000}},
        DragCase{"JustOutOfReach", 189000, 30000, KX_JobRect{289000, 130000, 339000, 150000}},
        // The top edge near the horizontal line at 50 mm.
        DragCase{"TopEdgeSnaps", 0, -40000, KX_JobRect{100000, 50000, 150000, 70000}},
        // Pushed inside at the left and top edges.
        DragCase{"KeptInside", -200000, -200000, KX_JobRect{0, 0, 50000, 20000}},
        DragCase{"KeptInsideRight", 500000, 0, KX_JobRect{550000, 100000, 600000, 120000}},
        // Overlap with b of 3 mm wide and 20 mm high: pushed 3 mm back to the left.
        DragCase{"PushedSideways", 53000, 0, KX_JobRect{150000, 100000, 200000, 120000}},
        // Overlap with c of 50 mm wide and 5 mm high: pushed 5 mm up.
        DragCase{"PushedUp", 0, 85000, KX_JobRect{100000, 180000, 150000, 200000}},
        // Between b and e (15 mm apart) the 20 mm job pushed out of b meets e.
        DragCase{"PushIntoAnother", 100000, 25000, std::nullopt},
        // The selected, processed job is an obstacle as well: pushed 10 mm down out of it.
        DragCase{"ProcessedSelectedJobPushes", 280000, 10000,
                 KX_JobRect{380000, 120000, 430000, 140000}},
        // The bottom-right corner near the marker at (500, 250) mm.
        DragCase{"CornerOnMarker", 340000, 120000, KX_JobRect{450000, 230000, 500000, 250000}},
        // The centre near the marker.
        DragCase{"CentreOnMarker", 375000, 145000, KX_JobRect{475000, 240000, 525000, 260000}}),
    [](const testing::TestParamInfo<DragCase>& info) { return info.param.name; });

// Frames follow document order for selected, unprocessed jobs (a then b). Their union is {0, 0,
// 70, 90}, and Clear empties it.
TEST(DragFrames, OnlySelectedUnprocessedJobsAndTheirUnion) {
    PlateEnvironment env;
    CPlatteDoc doc;
    PlateJob(doc, "a.tsf", "1", {0, 0, 10, 10}, true);
    PlateJob(doc, "b.tsf", "2", {50, 40, 70, 90}, true);
    PlateJob(doc, "c.tsf", "3", {100, 100, 110, 110}, false);
    PlateJob(doc, "d.tsf", "4", {200, 200, 210, 210}, true)->SetProcessed(true);
    KX_PlateDrag drag;
    drag.BuildDragFrames(doc.GetJobs());
    ASSERT_EQ(drag.GetFrames().size(), 2u);
    EXPECT_EQ(drag.GetFrames()[1].FileName, "b.tsf");
    EXPECT_EQ(drag.GetDragBounds(), (KX_JobRect{0, 0, 70, 90}));
    drag.Clear();
    EXPECT_TRUE(drag.GetDragBounds().IsEmpty());
}

// --- selection
// -------------------------------------------------------------------------------------

struct ClickCase {
    // One click: selection of job a before, Ctrl state, whether the point is on a, the expected
    // result and both jobs' selection afterwards.
    std::string name;
    bool selectedBefore;
    bool ctrl;
    bool onJob;
    KX_PlateSelection::Click click;
    bool selectedAfter;      // the job under the point (or job a for a miss)
    bool otherSelectedAfter; // job b, selected before every case
};

class ClickSelection : public testing::TestWithParam<ClickCase> {};

// The hit point (1000, 1000) lies on a's far corner, so the job's edge counts as inside. The view
// must get one Job hint for each job whose selection changed, and no other hint.
TEST_P(ClickSelection, FollowsTheTable) {
    const ClickCase& c = GetParam();
    PlateEnvironment env;
    CPlatteDoc doc;
    RecordingView view;
    doc.AddView(&view);
    KX_Job* a = PlateJob(doc, "a.tsf", "1", {0, 0, 1000, 1000}, c.selectedBefore);
    KX_Job* b = PlateJob(doc, "b.tsf", "2", {5000, 0, 6000, 1000}, true);
    bool hit = false;
    const KX_COORD at = c.onJob ? KX_COORD{1000, 1000} : KX_COORD{3000, 3000};
    EXPECT_EQ(KX_PlateSelection::SelectJobAtPoint(doc, c.ctrl, at, nullptr, hit), c.click);
    EXPECT_EQ(hit, c.onJob);
    EXPECT_EQ(a->IsSelected(), c.selectedAfter);
    EXPECT_EQ(b->IsSelected(), c.otherSelectedAfter);
    for (const auto& [hint, object] : view.hints) {
        EXPECT_EQ(hint, KX_PlateHint::Job);
        EXPECT_TRUE(object == a || object == b);
    }
    // b starts selected, so it counts as changed only if it is now unselected.
    const size_t changed =
        (a->IsSelected() != c.selectedBefore ? 1u : 0u) + (b->IsSelected() ? 0u : 1u);
    EXPECT_EQ(view.hints.size(), changed);
    doc.RemoveView(&view);
}

using Click = KX_PlateSelection::Click;
// A plain click on an unselected job selects it alone and returns Drag. A plain click on a
// selected job keeps the others. A plain miss clears every selection, while a Ctrl miss changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ClickSelection,
    testing::Values(ClickCase{"CtrlAdds", false, true, true, Click::Selected, true, true},
                    ClickCase{"PlainSelectsAlone", false, false, true, Click::Drag, true, false},
                    ClickCase{"CtrlRemoves", true, true, true, Click::Deselected, false, true},
                    ClickCase{"PlainOnSelectedDrags", true, false, true, Click::Drag, true, true},
                    ClickCase{"MissDeselects", true, false, false, Click::None, false, false},
                    ClickCase{"CtrlMissKeeps", true, true, false, Click::None, true, true}),
    [](const testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

// An empty text and a null pointer both give 0. The expected value for the byte 0xff is also 0,
// since 0xFFFFFFFF equals 65535 x 65537.
TEST(HashKey, OfTexts) {
    EXPECT_EQ(GetHashKey("abc"), 10473);
    EXPECT_EQ(GetHashKey(""), 0);
    EXPECT_EQ(GetHashKey(nullptr), 0);
    // Bytes above 127 count as negative characters.
    EXPECT_EQ(GetHashKey("\xff"), static_cast<uint16_t>(0xFFFFFFFFu % 65535u));
}

// --- hints
// -------------------------------------------------------------------------------------------

TEST(PlateHint, WhatEachHintRepaints) {
    // At 312 um per pixel the job covers pixels (10, 20) to (110, 70), and its repaint area adds 2
    // pixels on every side. The marker at (100, 200) pixels gets a 20-pixel square around it. A
    // null object, the unknown hints 0 and 1203, or an object of the wrong kind all repaint
    // everything.
    KX_ScaledDC dc;
    dc.Init(3200, 600000, 300000, 100); // 312 um per pixel
    KX_Job job;
    job.SetSizeRect({0, 0, 31200, 15600});
    job.SetPosition({3120, 6240});
    KX_Marker marker;
    marker.SetPosition({31200, 62400});
    KX_RectHint rect({312, 312, 3120, 3120});
    struct Case {
        long hint;
        platform::CObject* object;
        bool everything;
        bool rulers;
        QRect area;
    };
    const Case cases[] = {
        {KX_PlateHint::Band, &rect, false, false, QRect(1, 1, 9, 9)},
        {KX_PlateHint::Progress, &rect, false, false, QRect(1, 1, 9, 9)},
        {KX_PlateHint::SnapLine, &rect, false, true, QRect(1, 1, 9, 9)},
        {KX_PlateHint::Job, &job, false, false, QRect(8, 18, 104, 54)},
        {KX_PlateHint::Marker, &marker, false, false, QRect(90, 190, 20, 20)},
        {KX_PlateHint::Jobs, nullptr, true, false, QRect()},
        {KX_PlateHint::Band, nullptr, true, false, QRect()},
        {0, &rect, true, false, QRect()},
        {1203, &rect, true, false, QRect()},
        {KX_PlateHint::Job, &rect, true, false, QRect()}, // an object of the wrong kind
    };
    for (const Case& c : cases) {
        const KX_PlateHint::Effect e = KX_PlateHint::Of(c.hint, c.object, dc);
        EXPECT_EQ(e.everything, c.everything) << c.hint;
        EXPECT_EQ(e.rulers, c.rulers) << c.hint;
        if (!c.everything) {
            EXPECT_EQ(e.area, c.area) << c.hint;
        }
    }
    EXPECT_TRUE(KX_PlateHint::Of(KX_PlateHint::PlateLayout, nullptr, dc).rescale);
    EXPECT_TRUE(KX_PlateHint::Of(KX_PlateHint::Zoom, &rect, dc).rezoom);
}

// --- previews
// ----------------------------------------------------------------------------------------

TEST(JobPreview, BandsHoldAtLeastOneRow) {
    // A band holds up to 300000 bytes of rows but at least one row: 1000-byte rows give 300,
    // 400000-byte rows give 1, and zero-byte rows put all 7 rows in one band.
    const struct {
        int32_t rowBytes, height, rows;
    } cases[] = {
        {1000, 50, 50},  {1000, 5000, 300}, {300000, 10, 1},
        {400000, 10, 1}, {0, 7, 7},         {299999, 3, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KX_JobPreview::RowsPerBand(c.rowBytes, c.height), c.rows) << c.rowBytes;
    }
}

TEST(JobPreview, ColourTableCountIsBounded) {
    // The stated count is capped at 2^bpp, as 300 for 1 bit gives 2. Above 8 bits, and for a zero
    // or negative count, the result is 0.
    const struct {
        int bpp, stated, count;
    } cases[] = {
        {1, 2, 2},      {1, 300, 2}, {4, 16, 16},  {4, 9, 9},  {8, 256, 256},
        {8, 4000, 256}, {8, 0, 0},   {24, 256, 0}, {1, -3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KX_JobPreview::ColourCount(c.bpp, c.stated), c.count) << c.bpp << " " << c.stated;
    }
}

// Load writes a job file with the given bitmap into the temporary directory, loads it with the
// Standard material available and sets up its geometry before the data file is read.
class PreviewOfFile : public testing::Test {
protected:
    TempDir dir;
    TestEnvironment env;
    KX_Job job;

    void Load(const kxfix::BitmapContent& bitmap) {
        env.archivePath = dir.str();
        env.materials.push_back(NamedMaterial("Standard"));
        kxfix::JobContent content;
        content.bitmap = bitmap;
        kxfix::WriteJobFile(dir.file("job.tsf"), content);
        KX_JobLoader loader(dir.str(), "job.tsf");
        ASSERT_TRUE(loader.LoadJob(job));
        job.InitGeometry();
        ASSERT_NE(job.GetDataFile(), nullptr);
    }
};

// A 40 x 20 bitmap halved to 20 x 10: stored rows 0..9 become the top half and x >= 20 the right
// half. So only the top right is white. A zero width yields a null image.
TEST_F(PreviewOfFile, StoredRowZeroAtTheTopAndHalvesInPlace) {
    kxfix::BitmapContent bitmap;
    bitmap.bitsPerPixel = 8;
    bitmap.width = 40;
    bitmap.height = 20;
    // Stored rows 0..9, burnt first, are white where x >= 20.
    bitmap.pixel = [](int32_t x, int32_t y) -> uint8_t { return y < 10 && x >= 20 ? 255 : 0; };
    Load(bitmap);
    const QImage preview = KX_JobPreview::Create(*job.GetDataFile(), QSize(20, 10));
    ASSERT_EQ(preview.size(), QSize(20, 10));
    EXPECT_EQ(preview.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(preview.pixel(17, 2), qRgb(255, 255, 255));
    EXPECT_EQ(preview.pixel(2, 8), qRgb(0, 0, 0));
    EXPECT_EQ(preview.pixel(17, 8), qRgb(0, 0, 0));
    EXPECT_TRUE(KX_JobPreview::Create(*job.GetDataFile(), QSize(0, 10)).isNull());
}

// The letter reads upright, as it is burnt, whichever way the header says the rows run, in
// one band or in many (a band is at least one row).
TEST_F(PreviewOfFile, ShowsTheLetterAsItIsBurnt) {
    // A cell of 3 keeps the bitmap small, and 700 makes rows wide enough to need many bands.
    // Sampling a 5 x 7 grid of the preview must give back the glyph, and on failure the sampled
    // glyph is printed.
    const std::vector<std::string>& letter = kxfix::LetterF();
    for (bool topDown : {false, true}) {
        for (int32_t cell : {3, 700}) {
            SCOPED_TRACE(std::string(topDown ? "top-down" : "bottom-up") + " cell " +
                         std::to_string(cell));
            const kxfix::JobContent content = kxfix::GlyphJob(letter, cell, 50.8, topDown);
            Load(*content.bitmap);
            const QSize size(50, 70);
            const QImage preview = KX_JobPreview::Create(*job.GetDataFile(), size);
            ASSERT_EQ(preview.size(), size);
            EXPECT_EQ(kxfix::ReadGlyph(preview, QRectF(QPointF(0, 0), QSizeF(size)), 5, 7,
                                       kxfix::DarkInk),
                      letter)
                << kxfix::GlyphText(kxfix::ReadGlyph(preview, QRectF(QPointF(0, 0), QSizeF(size)),
                                                     5, 7, kxfix::DarkInk));
        }
    }
}

// Pixels left of x = 8 use palette index 1 and come out white; the rest use index 0 and come out
// black.
TEST_F(PreviewOfFile, OneBitColoursFromItsTable) {
    kxfix::BitmapContent bitmap;
    bitmap.bitsPerPixel = 1;
    bitmap.width = 16;
    bitmap.height = 4;
    bitmap.coloursUsed = 2;
    bitmap.pixel = [](int32_t x, int32_t) -> uint8_t { return x < 8 ? 1 : 0; };
    Load(bitmap);
    const QImage preview = KX_JobPreview::Create(*job.GetDataFile(), QSize(16, 4));
    EXPECT_EQ(preview.pixel(3, 1), qRgb(255, 255, 255));
    EXPECT_EQ(preview.pixel(12, 1), qRgb(0, 0, 0));
}

} // namespace
