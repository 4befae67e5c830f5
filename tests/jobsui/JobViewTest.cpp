// The job window's view offscreen: its size from the job's width, the preview upright as it is
// burnt, the contours, the corner marks of the occupied part, dragging a stamp's cut polygon point
// to the edge, and the end of the job.
#include "GlyphPicture.h"
#include "JobFileFixture.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "jobsui/KX_JobView.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(JobView, ZoomFollowsTheWidthAndIsNeverZero) {
    const std::pair<int32_t, int32_t> cases[] = {{100000, 150}, {15000000, 1}, {15000001, 1},
                                                 {0, 1},        {-5, 1},       {7499999, 2}};
    for (auto [width, zoom] : cases) {
        EXPECT_EQ(KX_JobView::ZoomForWidth(width), zoom) << width;
    }
}

class JobViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.archivePath = dir.str();
        env.materials.push_back(NamedMaterial("Standard"));
        // A 100 x 50 mm picture: its left half black, its right half white.
        kxfix::BitmapContent bitmap;
        bitmap.bitsPerPixel = 8;
        bitmap.width = 200;
        bitmap.height = 100;
        bitmap.pixel = [](int32_t x, int32_t) -> uint8_t { return x < 100 ? 0 : 255; };
        kxfix::JobContent content;
        content.bitmap = bitmap;
        content.size = "100.0;50.0";
        content.processMode = "Stamp";
        content.jobName = "Seal";
        kxfix::WriteJobFile(dir.file("job.tsf"), content);
        job = new KX_Job;
        KX_JobLoader loader(dir.str(), "job.tsf");
        ASSERT_TRUE(loader.LoadJob(*job));
        job->InitGeometry();
        job->SetBorder(2000);
        job->SetCutPolygon(
            {KX_COORD{10000, 10000}, KX_COORD{90000, 10000}, KX_COORD{50000, 40000}});
        doc.GetJobs().Add(job);
    }

    kxtest::TempDir dir;
    TestEnvironment env;
    CPlatteDoc doc;
    KX_Job* job = nullptr;
};

TEST_F(JobViewTest, ShowsTheJobAndDragsAPointNoFurtherThanTheEdge) {
    KX_JobView view(doc, *job, 3780);
    view.OnInitialUpdate();
    // 104 mm wide with the borders: zoom 144, 183 micrometres per pixel.
    EXPECT_EQ(view.GetScaledDC().GetZoom(), 144);
    const int32_t d = view.GetScaledDC().GetScale();
    EXPECT_EQ(d, 100000000 / (3780 * 144));
    EXPECT_EQ(view.size(), QSize(104000 / d, 54000 / d));
    EXPECT_EQ(view.Title(), " Seal");
    ASSERT_FALSE(view.GetPreview().isNull());
    EXPECT_EQ(view.GetPreview().size(), QSize(100000 / d, 50000 / d));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shown = view.grab().toImage();
    QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
    shown.save(KORVEX_TEST_OUTPUT_DIR "/job_view.png");
    const QPoint left(2000 / d + 20, 2000 / d + 100), right(2000 / d + 500, 2000 / d + 100);
    EXPECT_EQ(shown.pixelColor(left), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(right), QColor(Qt::white));

    // The second point dragged far beyond the right and bottom edges stops at the view's
    // size less the border.
    const QPoint second((90000 + 2000) / d, (10000 + 2000) / d);
    QTest::mousePress(&view, Qt::LeftButton, {}, second + QPoint(3, -2));
    QTest::mouseMove(&view, QPoint(5000, 5000));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(5000, 5000));
    const KX_COORD moved = job->GetCutPolygon()[1];
    EXPECT_EQ(moved, (KX_COORD{view.width() * d - 2000, view.height() * d - 2000}));
    EXPECT_EQ(job->GetCutPolygon()[0], (KX_COORD{10000, 10000}));
    EXPECT_TRUE(doc.IsModified());

    // A job that is no stamp has no points to drag.
    job->GetWerkstueck().SetProcess(KX_Werkstueck::Standard);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10000 / d + 2, 12000 / d));
    QTest::mouseMove(&view, QPoint(1, 1));
    EXPECT_EQ(job->GetCutPolygon()[0], (KX_COORD{10000, 10000}));
}

TEST_F(JobViewTest, AJobThatLeavesThePlateEndsItsWindow) {
    KX_JobView view(doc, *job, 3780);
    view.OnInitialUpdate();
    QSignalSpy gone(&view, &KX_JobView::JobGone);
    doc.UpdateAllViews(nullptr, KX_PlateHint::Job, job);
    EXPECT_EQ(gone.count(), 0);
    doc.GetJobs().RemoveJob(job);
    doc.UpdateAllViews(nullptr, 0);
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(view.GetJob(), nullptr);
    delete job;
    view.repaint(); // draws nothing of the deleted job
}

// The letter upright as it is burnt, the job's contour in its colour (in a job window every pen
// counts) and the corner marks around the part of the picture that the job occupies (as an
// optimized stamp's size rectangle takes), its border included.
TEST(JobViewDrawing, ShowsTheLetterItsContourAndTheCornersOfItsPart) {
    kxtest::TempDir dir;
    TestEnvironment env;
    env.archivePath = dir.str();
    env.materials.push_back(NamedMaterial("Standard"));
    constexpr int32_t kCellUm = 1016; // 20 pixels of 50.8 micrometres
    constexpr int32_t kBorder = 1000;
    kxfix::JobContent content = kxfix::GlyphJob(kxfix::LetterF(), 20, 50.8, true);
    // Blue is pen 1 here: a rectangle from pixel (25, 45) to (75, 115), inside the part.
    content.drawings = {{"DrawRectangle", "25;45;75;115;0;0;255"}};
    kxfix::WriteJobFile(dir.file("f.tsf"), content);
    CPlatteDoc doc;
    auto* job = new KX_Job;
    KX_JobLoader loader(dir.str(), "f.tsf");
    ASSERT_TRUE(loader.LoadJob(*job));
    job->InitGeometry();
    job->LoadData(dir.str());
    ASSERT_EQ(job->GetOutline().GetCount(), 1u);
    job->SetBorder(kBorder);
    // Columns 1 to 3 and rows 2 to 5 of the letter.
    job->SetSizeRect({kCellUm, 2 * kCellUm, 4 * kCellUm, 6 * kCellUm});
    doc.GetJobs().Add(job);
    KX_JobView view(doc, *job, 3780);
    view.OnInitialUpdate();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
    shown.save(KORVEX_TEST_OUTPUT_DIR "/job_view_letter.png");
    const KX_ScaledDC& dc = view.GetScaledDC();

    const KX_COORD size = job->GetWorkpieceSizeUm();
    const QRectF letter(dc.PointToDevice({kBorder, kBorder}),
                        dc.PointToDevice({kBorder + size.x, kBorder + size.y}));
    const auto seen = kxfix::ReadGlyph(shown, letter, 5, 7, kxfix::DarkInk);
    EXPECT_EQ(seen, kxfix::LetterF()) << kxfix::GlyphText(seen);

    // The contour from the job's corner, as on the plate.
    QRect blue;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) == qRgb(0, 0, 255))
                blue |= QRect(x, y, 1, 1);
    const QRect contour(dc.PointToDevice({1270, 2286}), dc.PointToDevice({3810, 5842}));
    EXPECT_LE((blue.topLeft() - contour.topLeft()).manhattanLength(), 2)
        << blue.x() << " " << blue.y();
    EXPECT_LE((blue.bottomRight() - contour.bottomRight()).manhattanLength(), 2)
        << blue.right() << " " << blue.bottom();

    // Dotted legs where the letter is white: the top left corner's along the part's top, the
    // bottom right corner's along its right edge moved out by twice the border; none along the
    // whole picture's top.
    const auto darkShare = [&shown](QPoint from, QPoint to) {
        int dark = 0, all = 0;
        for (int x = from.x(); x <= to.x(); ++x)
            for (int y = from.y(); y <= to.y(); ++y, ++all)
                dark += kxfix::DarkInk(shown.pixel(x, y)) ? 1 : 0;
        return double(dark) / all;
    };
    const int top = dc.PointToDevice({0, 2 * kCellUm}).y();
    EXPECT_GT(darkShare({dc.ToDevice(2600), top}, {dc.ToDevice(5800), top}), 0.2);
    const int right = dc.PointToDevice({4 * kCellUm + 2 * kBorder, 0}).x();
    EXPECT_GT(darkShare({right, dc.ToDevice(3600)}, {right, dc.ToDevice(7800)}), 0.2);
    EXPECT_EQ(darkShare({1, 0}, {dc.ToDevice(5000), 0}), 0.0);
}

} // namespace
