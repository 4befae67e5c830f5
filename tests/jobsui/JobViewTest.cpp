// The job window's view offscreen: its size from the job's width, the preview, the corner marks,
// dragging a stamp's cut polygon point to the edge, and the end of the job.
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
    doc.UpdateAllViews(nullptr, CPlatteDoc::HintJob, job);
    EXPECT_EQ(gone.count(), 0);
    doc.GetJobs().RemoveJob(job);
    doc.UpdateAllViews(nullptr, 0);
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(view.GetJob(), nullptr);
    delete job;
    view.repaint(); // draws nothing of the deleted job
}

} // namespace
