#include "GlyphPicture.h"
#include "JobFileFixture.h"
#include "PlateViewFixture.h"
#include "ScopedLocale.h"
#include "TempDir.h"
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_PlateHint.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_PlateViewEnvironment.h"
#include "jobsui/KX_RulerFrame.h"
#include "jobsui/KX_SnapLineDlg.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

QString ScreenDir() {
    QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
    return QString(KORVEX_TEST_OUTPUT_DIR) + "/";
}

// --- drawing ---------------------------------------------------------------------------------

TEST_F(PlateView, DrawingMatchesThePlateModel) {
    // One job of each process; names empty so that no label covers a job's inside.
    const struct {
        KX_JobRect rect;
        int16_t process;
        bool selected;
    } jobs[] = {
        {{20000, 20000, 120000, 80000}, 0, false},
        {{150000, 20000, 250000, 90000}, 1, true},
        {{300000, 150000, 420000, 250000}, 2, false},
        {{450000, 40000, 560000, 140000}, 3, false},
    };
    for (const auto& j : jobs) {
        KX_Job* job =
            PlateJob(doc, "j" + std::to_string(j.process) + ".tsf", "1", j.rect, j.selected);
        job->SetActive(true);
        job->GetWerkstueck().SetProcess(j.process);
    }
    auto marker = std::make_unique<KX_Marker>();
    marker->SetPosition({200000, 200000});
    doc.GetMarkers().Add(std::move(marker));
    Show();
    frame->GetTopRuler().GetModel().AddSnapLine(1, 280000, 0);
    frame->GetLeftRuler().GetModel().AddSnapLine(1, 120000, 1);
    Port()->repaint();
    const QImage shown = Grab();
    shown.save(ScreenDir() + "plate-view.png");
    frame->grab().save(ScreenDir() + "plate-frame.png");

    // The reference, painted straight from the model.
    const KX_ScaledDC& dc = View().GetScaledDC();
    QImage reference(shown.size(), QImage::Format_RGB32);
    reference.fill(Port()->palette().color(QPalette::Base));
    QPainter p(&reference);
    QRegion skip; // edges and the things with a look of their own
    const auto fill = [&](const KX_JobRect& r, QColor c) {
        const QRect d = dc.RectToDevice(r);
        p.fillRect(d, c);
        skip += QRegion(d.adjusted(-2, -2, 2, 2)).subtracted(QRegion(d.adjusted(2, 2, -2, -2)));
    };
    fill({0, 0, 600000, 300000}, QColor(128, 128, 128));
    fill({0, 0, 600000, 300000}, Qt::white);
    for (const auto& j : jobs) {
        fill(j.rect, j.selected ? Qt::black : QColor(0xC0, 0xC0, 0xC0));
    }
    p.end();
    const QPoint m = dc.PointToDevice({200000, 200000});
    skip += QRect(m - QPoint(12, 12), QSize(36, 36));
    const int sx = dc.ToDevice(280000);
    const int sy = dc.ToDevice(120000);
    skip += QRect(sx - 1, 0, 3, shown.height());
    skip += QRect(0, sy - 1, shown.width(), 3);
    reference.save(ScreenDir() + "plate-view-reference.png");

    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (!skip.contains(QPoint(x, y)) && shown.pixel(x, y) != reference.pixel(x, y)) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    // The snap lines are dotted in their colour; the marker shows its picture.
    int snapPixels = 0;
    for (int y = 0; y < shown.height(); ++y) {
        snapPixels += shown.pixel(sx, y) == qRgb(64, 64, 192) ? 1 : 0;
    }
    EXPECT_GT(snapPixels, shown.height() / 4);
    EXPECT_NE(shown.pixel(m), qRgb(255, 255, 255));
}

TEST_F(PlateView, FramesCrossesHatchesAndLabels) {
    KX_Job* inactive = PlateJob(doc, "a.tsf", "101", {20000, 20000, 150000, 90000});
    inactive->SetName("Inactive");
    KX_Job* done = PlateJob(doc, "b.tsf", "102", {200000, 20000, 330000, 90000}, true);
    done->SetActive(true);
    done->SetName("Done");
    done->SetRasterDone(true);
    KX_Job* plain = PlateJob(doc, "c.tsf", "103", {20000, 150000, 150000, 220000});
    plain->SetActive(true);
    plain->SetName("Plain");
    env.head = KX_COORD{400000, 200000};
    Show();
    View().OnTimer();
    Port()->repaint();
    QImage names = Grab();
    names.save(ScreenDir() + "plate-labels-names.png");
    const KX_ScaledDC& dc = View().GetScaledDC();
    // The cross of the inactive job passes through its centre.
    const QPoint centre = dc.PointToDevice({85000, 55000});
    bool crossed = false;
    for (int d = -1; d <= 1; ++d) {
        crossed = crossed || names.pixel(centre + QPoint(d, 0)) == qRgb(0, 0, 0);
    }
    EXPECT_TRUE(crossed);
    // The done job is hatched: white shows between black lines.
    const QRect hatched = dc.RectToDevice({210000, 60000, 320000, 85000});
    int white = 0;
    int black = 0;
    for (int x = hatched.left(); x < hatched.right(); ++x) {
        white += names.pixel(x, hatched.center().y()) == qRgb(255, 255, 255) ? 1 : 0;
        black += names.pixel(x, hatched.center().y()) == qRgb(0, 0, 0) ? 1 : 0;
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);
    // The head cross in dark red at the head.
    const QPoint head = dc.PointToDevice({400000, 200000}) + QPoint(dc.ToDevice(10000), 0);
    EXPECT_EQ(names.pixel(head), qRgb(128, 0, 0));
    View().SetLabelMode(CPlatteView::ShowNumber);
    Port()->repaint();
    const QImage numbers = Grab();
    numbers.save(ScreenDir() + "plate-labels-numbers.png");
    EXPECT_NE(names, numbers);
}

// A label longer than its job ends in an ellipsis; it never runs past the job's edge.
TEST(JobLabel, FitsItsWidthWholeOrEndsInAnEllipsis) {
    QFont font;
    font.setPixelSize(KX_JobPainter::kLabelPixelSize);
    const QFontMetrics metrics(font);
    const QString ellipsis(QChar(0x2026));
    const QString name = "Standard4 with a long name";
    const int whole = metrics.horizontalAdvance(name);
    EXPECT_EQ(KX_JobPainter::FitLabel(name, metrics, whole), name);
    EXPECT_EQ(KX_JobPainter::FitLabel(name, metrics, whole + 50), name);
    EXPECT_EQ(KX_JobPainter::FitLabel("", metrics, 0), "");
    const int firstLetter = metrics.horizontalAdvance(name.left(1) + ellipsis);
    EXPECT_EQ(KX_JobPainter::FitLabel(name, metrics, firstLetter), name.left(1) + ellipsis);
    EXPECT_EQ(KX_JobPainter::FitLabel(name, metrics, firstLetter - 1), "") << "too narrow";
    EXPECT_EQ(KX_JobPainter::FitLabel(name, metrics, -5), "");
    // Every width between: the longest beginning that fits with the ellipsis.
    for (int width = firstLetter; width < whole; ++width) {
        const QString fitted = KX_JobPainter::FitLabel(name, metrics, width);
        ASSERT_TRUE(fitted.endsWith(ellipsis)) << width;
        const qsizetype kept = fitted.size() - 1;
        EXPECT_TRUE(name.startsWith(fitted.left(kept))) << width;
        EXPECT_LE(metrics.horizontalAdvance(fitted), width) << width;
        EXPECT_GT(metrics.horizontalAdvance(name.left(kept + 1) + ellipsis), width) << width;
    }
}

TEST_F(PlateView, NarrowJobsElideTheirNamesAndTheToolTipNamesThemWhole) {
    KX_Job* narrow = PlateJob(doc, "n.tsf", "101", {20000, 20000, 45000, 35000});
    narrow->SetActive(true);
    narrow->SetName("Standard4 Birch Coaster");
    KX_Job* wide = PlateJob(doc, "w.tsf", "102", {100000, 20000, 400000, 35000});
    wide->SetActive(true);
    // Windows-1252 letters of the driver's job names: e with acute accent, the euro sign.
    wide->SetName("Caf\xe9 \x80 5");
    Show();
    const QImage image = Grab();
    image.save(ScreenDir() + "plate-labels-narrow.png");
    EXPECT_EQ(KX_JobPainter::Label(*wide, false), QString::fromUtf8("Caf\u00e9 \u20ac 5"));
    EXPECT_EQ(KX_JobPainter::Label(*wide, true), "102");
    // Nothing of the narrow job's label is drawn right of its edge: the plate stays white there.
    const QRect placed = View().GetScaledDC().RectToDevice({20000, 20000, 45000, 35000});
    const QPoint scroll = View().GetScrollPosition();
    for (int x = placed.right() + 2; x < placed.right() + 40; ++x)
        for (int y = placed.top() + 2; y < placed.bottom() - 1; ++y)
            ASSERT_EQ(image.pixel(QPoint(x, y) - scroll), qRgb(255, 255, 255)) << x << "," << y;
    // Hovering a job names it whole; the plate beside it has no tip.
    const QPoint overNarrow = At(30000, 28000);
    QHelpEvent help(QEvent::ToolTip, overNarrow, Port()->mapToGlobal(overNarrow));
    QCoreApplication::sendEvent(Port(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), "Standard4 Birch Coaster");
    QToolTip::hideText();
    EXPECT_EQ(View().ToolTipAt(At(60000, 28000)).toStdString(), "");
    View().SetLabelMode(CPlatteView::ShowNumber);
    EXPECT_EQ(View().ToolTipAt(overNarrow).toStdString(), "101");
}

TEST_F(PlateView, HeadCrossFollowsTheTimerAndHidesWhileTheLogIsPending) {
    Show();
    KX_COORD position;
    View().GetPosition(position);
    EXPECT_EQ(position, (KX_COORD{2000, 2000}));
    EXPECT_EQ(View().GetHeadCross(), CPlatteView::kInitialCross);
    env.head = KX_COORD{100000, 50000};
    View().OnTimer();
    View().GetPosition(position);
    EXPECT_EQ(position, (KX_COORD{100000, 50000}));
    EXPECT_EQ(View().GetHeadCross(), (KX_JobRect{60000, 10000, 140000, 90000}));
    EXPECT_EQ(env.laserRefreshes, 1);
    // The same place again repaints nothing.
    QCoreApplication::processEvents();
    View().ClearPendingRepaint();
    View().OnTimer();
    EXPECT_TRUE(View().GetPendingRepaint().isEmpty());
    EXPECT_EQ(env.laserRefreshes, 1);
    env.logPending = true;
    env.head = KX_COORD{200000, 50000};
    View().OnTimer();
    EXPECT_EQ(View().GetHeadCross(), KX_JobRect{});
    View().GetPosition(position);
    EXPECT_EQ(position, (KX_COORD{100000, 50000}));
}

// A head at the edge of plate coordinates, where the cross would reach beyond them, is not
// taken: the view keeps the head and cross it shows; the last head it can draw around is taken.
TEST_F(PlateView, HeadCrossTakesOnlyHeadsItCanDrawAround) {
    Show();
    env.head = KX_COORD{100000, 50000};
    View().OnTimer();
    const KX_JobRect cross = View().GetHeadCross();
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();
    constexpr int32_t kReach = CPlatteView::kCrossReach;
    for (const KX_COORD& far : {KX_COORD{kHigh, 50000}, KX_COORD{100000, kLow},
                                KX_COORD{kHigh - kReach + 1, 0}, KX_COORD{0, kLow + kReach - 1}}) {
        env.head = far;
        View().OnTimer();
        KX_COORD position;
        View().GetPosition(position);
        EXPECT_EQ(position, (KX_COORD{100000, 50000})) << far.x << "," << far.y;
        EXPECT_EQ(View().GetHeadCross(), cross);
    }
    env.head = KX_COORD{kHigh - kReach, kLow + kReach};
    View().OnTimer();
    EXPECT_EQ(View().GetHeadCross(),
              (KX_JobRect{kHigh - 2 * kReach, kLow, kHigh, kLow + 2 * kReach}));
}

TEST_F(PlateView, WysiwygShowsThePicturesOfTheJobs) {
    kxtest::TempDir dir;
    jobsEnv.archivePath = dir.str();
    jobsEnv.materials.push_back(NamedMaterial("Standard"));
    // A 100 x 50 mm picture: its left half black, its right half white.
    kxfix::BitmapContent bitmap;
    bitmap.bitsPerPixel = 8;
    bitmap.width = 200;
    bitmap.height = 100;
    bitmap.pixel = [](int32_t x, int32_t) -> uint8_t { return x < 100 ? 0 : 255; };
    kxfix::JobContent content;
    content.bitmap = bitmap;
    content.size = "100.0;50.0";
    kxfix::WriteJobFile(dir.file("job.tsf"), content);
    for (bool rotated : {false, true}) {
        auto* job = new KX_Job;
        KX_JobLoader loader(dir.str(), "job.tsf");
        ASSERT_TRUE(loader.LoadJob(*job));
        job->InitGeometry();
        job->SetRotated(rotated);
        job->SetPosition(rotated ? KX_COORD{300000, 50000} : KX_COORD{50000, 50000});
        doc.GetJobs().InsertSorted(job);
    }
    env.wysiwyg = true;
    Show();
    Port()->repaint();
    const QImage shown = Grab();
    shown.save(ScreenDir() + "plate-wysiwyg.png");
    const KX_ScaledDC& dc = View().GetScaledDC();
    // Upright: black on the left, white on the right.
    EXPECT_EQ(shown.pixel(dc.PointToDevice({75000, 75000})), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(dc.PointToDevice({125000, 75000})), qRgb(255, 255, 255));
    // Turned a quarter (50 x 100 mm): the picture's left half lies at the bottom.
    EXPECT_EQ(shown.pixel(dc.PointToDevice({325000, 125000})), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(dc.PointToDevice({325000, 75000})), qRgb(255, 255, 255));
}

// An optimized stamp: its cut line, computed from the rows, lies round the ink that the picture
// shows: the picture and the cut follow the rows in the same order.
TEST_F(PlateView, TheCutLineOfAStampLiesRoundItsInkOnThePicture) {
    kxtest::TempDir dir;
    jobsEnv.archivePath = dir.str();
    jobsEnv.materials.push_back(NamedMaterial("Standard"));
    // 96 x 280 pixels (whole bytes a row); the ink is the first 40 rows as stored, the rest
    // paper.
    constexpr int32_t kInkRows = 40;
    kxfix::BitmapContent bitmap;
    bitmap.width = 96;
    bitmap.height = 280;
    bitmap.pixel = [](int32_t, int32_t y) -> uint8_t { return y < kInkRows ? 0 : 1; };
    kxfix::JobContent content;
    content.bitmap = bitmap;
    content.processMode = "Stamp";
    content.cutline = "optimized";
    content.size = "4.8768;14.224";
    kxfix::WriteJobFile(dir.file("stamp.tsf"), content);
    auto* job = new KX_Job;
    KX_JobLoader loader(dir.str(), "stamp.tsf");
    ASSERT_TRUE(loader.LoadJob(*job));
    job->InitGeometry();
    job->LoadData(dir.str());
    ASSERT_GE(job->GetCutPolygon().size(), 3u);
    job->SetPosition({10000, 5000});
    doc.GetJobs().Add(job);
    env.wysiwyg = true;
    Show();
    // Close enough to tell the rows apart.
    doc.SetZoom(400);
    doc.UpdateAllViews(nullptr, KX_PlateHint::Zoom, nullptr);
    Port()->repaint();
    const QImage shown = Grab();
    shown.save(ScreenDir() + "plate-stamp-cut.png");
    const KX_ScaledDC& dc = View().GetScaledDC();
    KX_JobRect r, size;
    job->GetRect(r);
    job->GetSizeRect(size);
    const int32_t b = job->GetBorder();
    // The image's corner and the polygon's origin on the plate, as the job draws them.
    const KX_COORD image{r.left + b - size.left, r.top + b - size.top};
    QPolygon cut;
    for (const KX_COORD& q : job->GetCutPolygon())
        cut << At(image.x + q.x, image.y + q.y);
    const QPoint ink = At(image.x + 2438, image.y + kInkRows * 508 / 20);
    const QPoint paper = At(image.x + 2438, image.y + 10000);
    EXPECT_EQ(shown.pixel(ink), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(paper), qRgb(255, 255, 255));
    EXPECT_TRUE(cut.containsPoint(ink, Qt::OddEvenFill));
    EXPECT_FALSE(cut.containsPoint(paper, Qt::OddEvenFill));
    // The cut line is drawn where its points say.
    const QPoint corner = cut.boundingRect().topLeft();
    bool red = false;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            red = red || shown.pixel(corner + QPoint(dx, dy)) == QColor(128, 0, 0).rgb();
    EXPECT_TRUE(red);
}

// --- hints -------------------------------------------------------------------------------------

TEST_F(PlateView, HintsRepaintOnlyWhatTheyName) {
    KX_Job* job = PlateJob(doc, "a.tsf", "1", {100000, 100000, 160000, 140000});
    auto owned = std::make_unique<KX_Marker>();
    owned->SetPosition({300000, 150000});
    KX_Marker* marker = owned.get();
    doc.GetMarkers().Add(std::move(owned));
    Show();
    QCoreApplication::processEvents();
    const KX_ScaledDC& dc = View().GetScaledDC();
    KX_RectHint band({0, 30000, 600000, 40000});
    const struct {
        long hint;
        platform::CObject* object;
        QRect area; // empty: the whole viewport
    } cases[] = {
        {KX_PlateHint::Job, job,
         dc.RectToDevice({100000, 100000, 160000, 140000}).adjusted(-2, -2, 2, 2)},
        {KX_PlateHint::Marker, marker,
         QRect(dc.PointToDevice({300000, 150000}) - QPoint(10, 10), QSize(20, 20))},
        {KX_PlateHint::Band, &band, dc.RectToDevice(band.rect)},
        {KX_PlateHint::Jobs, nullptr, QRect()},
        {0, job, QRect()},
        {1203, job, QRect()},
    };
    for (const auto& c : cases) {
        View().ClearPendingRepaint();
        doc.UpdateAllViews(nullptr, c.hint, c.object);
        const QRegion expected = c.area.isEmpty()
                                     ? QRegion(Port()->rect())
                                     : QRegion(c.area.translated(-View().GetScrollPosition()))
                                           .intersected(Port()->rect());
        EXPECT_EQ(View().GetPendingRepaint(), expected) << c.hint;
    }
}

TEST_F(PlateView, ProgressMarksRepaintWhereTheyGrowAndWhereTheyGo) {
    KX_Job* job = PlateJob(doc, "a.tsf", "1", {100000, 100000, 160000, 140000});
    Show();
    QCoreApplication::processEvents();
    const KX_ScaledDC& dc = View().GetScaledDC();
    const auto repaints = [&](const KX_JobRect& r) {
        return QRegion(dc.RectToDevice(r).translated(-View().GetScrollPosition()))
            .intersected(Port()->rect());
    };
    KX_JobRect done;
    // Without an active plate nothing is told and nothing breaks.
    View().ClearPendingRepaint();
    job->SetProgressCut(120000, 0, 0, done);
    EXPECT_TRUE(View().GetPendingRepaint().isEmpty());

    jobsEnv.activeDoc = &doc;
    const struct {
        int32_t x, y;
        int direction;
        KX_JobRect expected;
    } cuts[] = {
        {130000, 0, 0, {100000, 100000, 130000, 140000}},
        {150000, 0, 0, {100000, 100000, 150000, 140000}},
        {190000, 0, 0, {100000, 100000, 160000, 140000}}, // no further than the job
        {0, 120000, 1, {100000, 100000, 160000, 120000}},
    };
    for (const auto& cut : cuts) {
        View().ClearPendingRepaint();
        job->SetProgressCut(cut.x, cut.y, cut.direction, done);
        EXPECT_EQ(done, cut.expected);
        EXPECT_EQ(View().GetPendingRepaint(), repaints(cut.expected)) << cut.x << "," << cut.y;
    }
    job->SetProgressSplit(140000, 0);
    View().ClearPendingRepaint();
    job->ClearProgressRects();
    EXPECT_TRUE(job->GetDoneRect().IsEmpty());
    EXPECT_EQ(View().GetPendingRepaint(), repaints({100000, 100000, 140000, 140000}) +
                                              repaints({100000, 100000, 160000, 120000}))
        << "the old marks' places are drawn again";
    jobsEnv.activeDoc = nullptr;
}

TEST_F(PlateView, ZoomHintAndLayoutHintRescale) {
    Show();
    const int32_t fitted = doc.GetZoom();
    // The view's width in millimetres of a 96 dpi screen over a 600 mm plate.
    EXPECT_EQ(fitted, (View().width() * 1000 / kPixelsPerMetre) * 100 / 600);
    EXPECT_LE(View().GetScaledDC().GetTotalSize().width(), View().width());
    doc.SetZoom(100);
    doc.UpdateAllViews(nullptr, KX_PlateHint::Zoom, nullptr);
    EXPECT_EQ(Divisor(), 100000000 / (kPixelsPerMetre * 100));
    EXPECT_EQ(frame->GetTopRuler().GetModel().GetScale(), Divisor());
    doc.UpdateAllViews(nullptr, KX_PlateHint::PlateLayout, nullptr);
    EXPECT_EQ(doc.GetZoom(), fitted);
}

TEST_F(PlateView, FitZoomKeepsTheZoomWithoutAScreenSizeOrPlate) {
    Show();
    doc.SetZoom(77);
    EXPECT_EQ(View().FitZoom(500), 77); // a plate under 1 mm
    View().SetPixelsPerMetre(999);      // under a pixel per millimetre
    EXPECT_EQ(View().FitZoom(600000), 77);
    View().SetPixelsPerMetre(kPixelsPerMetre);
    EXPECT_EQ(View().FitZoom(300000), (View().width() * 1000 / kPixelsPerMetre) * 100 / 300);
}

// --- mouse ---------------------------------------------------------------------------------------

struct MoveCase {
    std::string name;
    QPoint by;         // pixels
    bool snapLine;     // a vertical snap line at 200 mm
    KX_COORD expected; // the job's place after the drop
};

class PlateDrag : public PlateView, public testing::WithParamInterface<MoveCase> {};

TEST_P(PlateDrag, DropPlacesTheJob) {
    const MoveCase& c = GetParam();
    KX_Job* job = PlateJob(doc, "a.tsf", "1", {100000, 100000, 150000, 130000});
    PlateJob(doc, "b.tsf", "2", {300000, 100000, 350000, 130000});
    Show();
    if (c.snapLine) {
        frame->GetTopRuler().GetModel().AddSnapLine(1, 200000, 0);
    }
    Port()->repaint(); // sets the rulers' capture width
    const QPoint from = At(120000, 110000);
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_TRUE(job->IsSelected());
    QTest::mouseMove(Port(), from + c.by / 2);
    QTest::mouseMove(Port(), from + c.by);
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, from + c.by);
    const int32_t d = Divisor();
    ASSERT_EQ(d, 755);
    const KX_COORD expected{c.expected.x < 0 ? 100000 + c.by.x() * d : c.expected.x,
                            c.expected.y < 0 ? 100000 + c.by.y() * d : c.expected.y};
    EXPECT_EQ(job->GetPosition(), expected);
    EXPECT_EQ(doc.IsModified(), !(expected == KX_COORD{100000, 100000}));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, PlateDrag,
    testing::Values(
        // -1: the press position moved by the pixels times the divisor.
        MoveCase{"Free", {40, 25}, false, {-1, -1}},
        MoveCase{"BelowTheThreshold", {4, -4}, false, {100000, 100000}},
        MoveCase{"ThresholdOnOneAxis", {5, 0}, false, {-1, 100000}},
        // The divisor is 755 here: 132 pixels bring the left edge to 199.66 mm, near the line
        // at 200 mm, where it lands.
        MoveCase{"SnapsToTheLine", {132, 0}, true, {200000, 100000}},
        // Onto job b, overlapping it less high than wide: pushed down out of it.
        MoveCase{"PushedOutOfAnother", {250, 0}, false, {-1, 130000}},
        // 38.75 mm less far, b is met less wide than high: pushed back left against b.
        MoveCase{"PushedBackSideways", {200, 0}, false, {250000, 100000}}),
    [](const testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

TEST_F(PlateView, DropOnTheQueueListReturnsTheJobs) {
    KX_Job* job = PlateJob(doc, "a.tsf", "1", {100000, 100000, 150000, 130000});
    Show();
    const QPoint from = At(120000, 110000);
    const QPoint to = from + QPoint(60, 0);
    env.queueArea = QRect(Port()->mapToGlobal(to) - QPoint(5, 5), QSize(10, 10));
    QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(Port(), to);
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(env.commands, std::vector<std::string>{"RemoveJob"});
    EXPECT_EQ(job->GetPosition(), (KX_COORD{100000, 100000}));
    EXPECT_TRUE(View().GetDrag().GetFrames().empty());
}

TEST_F(PlateView, RubberBandSelectsAndZoomToolZooms) {
    KX_Job* a = PlateJob(doc, "a.tsf", "1", {100000, 100000, 150000, 130000});
    KX_Job* b = PlateJob(doc, "b.tsf", "2", {300000, 100000, 350000, 130000});
    // Reaches into the band below it without lying inside.
    KX_Job* c = PlateJob(doc, "c.tsf", "3", {100000, 180000, 150000, 230000});
    Show();
    const auto band = [this](QPoint from, QPoint to) {
        QTest::mousePress(Port(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(Port(), to);
        QTest::mouseRelease(Port(), Qt::LeftButton, Qt::NoModifier, to);
    };
    b->SetSelected(true);
    band(At(50000, 50000), At(200000, 200000));
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected()) << "the press on the empty plate deselects";
    EXPECT_FALSE(c->IsSelected()) << "touched, not inside";
    EXPECT_FALSE(View().IsRubberBand());
    // A band around both upper jobs selects both; one that only crosses a job selects nothing.
    band(At(50000, 50000), At(400000, 150000));
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(c->IsSelected());
    band(At(120000, 50000), At(400000, 200000));
    EXPECT_FALSE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(c->IsSelected());
    c->SetSelected(false);

    // A zoom rectangle without height switches the tool off and changes nothing.
    env.zoomTool = true;
    const int32_t zoom = doc.GetZoom();
    band(At(50000, 50000), At(200000, 50000));
    EXPECT_FALSE(env.zoomTool);
    EXPECT_TRUE(env.zooms.empty());
    EXPECT_EQ(doc.GetZoom(), zoom);

    env.zoomTool = true;
    const QPoint from = At(300000, 100000);
    const QPoint to = from + QPoint(200, 100);
    const int32_t d = Divisor();
    band(from, to);
    const float fx = static_cast<float>(Port()->width() * d) / (200 * d);
    const float fy = static_cast<float>(Port()->height() * d) / (100 * d);
    ASSERT_EQ(env.zooms.size(), 1u);
    EXPECT_EQ(env.zooms[0], static_cast<int32_t>(static_cast<float>(zoom) * std::min(fx, fy)));
    EXPECT_EQ(doc.GetZoom(), env.zooms[0]);
    EXPECT_LT(Divisor(), d);
    // The rectangle's corner is now at the view's top left.
    EXPECT_LE(std::abs(At(300000, 100000).x()), 1);
}

TEST_F(PlateView, CtrlClicksAndDoubleClicks) {
    KX_Job* a = PlateJob(doc, "a.tsf", "1", {100000, 100000, 150000, 130000}, true);
    Show();
    QTest::mouseClick(Port(), Qt::LeftButton, Qt::ControlModifier, At(120000, 110000));
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(View().IsDragging());
    // A Ctrl press on the empty plate starts no rubber band.
    QTest::mousePress(Port(), Qt::LeftButton, Qt::ControlModifier, At(400000, 200000));
    EXPECT_FALSE(View().IsRubberBand());
    QTest::mouseRelease(Port(), Qt::LeftButton, Qt::ControlModifier, At(400000, 200000));
    // A double click on the inactive job tells why no window opens; on the plate the material.
    QTest::mouseDClick(Port(), Qt::LeftButton, Qt::NoModifier, At(120000, 110000));
    QTest::mouseDClick(Port(), Qt::LeftButton, Qt::NoModifier, At(400000, 200000));
    EXPECT_EQ(env.messages, std::vector<std::string>{"STRINGS:S_NoDataFileFound"});
    EXPECT_EQ(env.commands, std::vector<std::string>{"MaterialDialog"});
}

TEST_F(PlateView, ArrowKeysStepTheFirstSelectedJobAndWrapAround) {
    KX_Job* a = PlateJob(doc, "a.tsf", "1", {100000, 100000, 150000, 130000});
    KX_Job* b = PlateJob(doc, "b.tsf", "2", {300000, 100000, 350000, 130000});
    KX_Job* c = PlateJob(doc, "c.tsf", "3", {100000, 180000, 150000, 230000});
    Show();
    Port()->setFocus();
    const auto selection = [&] {
        return std::vector<bool>{a->IsSelected(), b->IsSelected(), c->IsSelected()};
    };
    struct Step {
        Qt::Key key;
        std::vector<bool> expected;
    } steps[] = {
        {Qt::Key_Right, {true, false, false}}, // none selected: the first
        {Qt::Key_Left, {false, false, true}},  // from the first back to the last
        {Qt::Key_Right, {true, false, false}}, // from the last on to the first
        {Qt::Key_Right, {false, true, false}},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&View(), step.key);
        EXPECT_EQ(selection(), step.expected) << step.key;
    }
    // Only the first selected job moves on; the others stay selected.
    c->SetSelected(true);
    QTest::keyClick(&View(), Qt::Key_Right);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, true}));
    a->SetSelected(true);
    QTest::keyClick(&View(), Qt::Key_Left);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, true}))
        << "a steps back onto c, which stays selected";
}

// --- rulers --------------------------------------------------------------------------------------

TEST_F(PlateView, SnapLinesFromTheRulers) {
    Show();
    Port()->repaint();
    KX_RulerBar& top = frame->GetTopRuler();
    KX_RulerBar& left = frame->GetLeftRuler();
    const int32_t d = Divisor();
    // Out of the top ruler comes a horizontal line, kept by the left ruler.
    EXPECT_EQ(top.DropSnapLine(QPoint(100, 80)), KX_RulerModel::Change::Done);
    ASSERT_EQ(left.GetModel().GetLineCount(), 1);
    EXPECT_EQ(left.GetModel().GetSnapLines()[0], (ZUI_SnapLine{1, 1, 80.0 * d}));
    EXPECT_EQ(top.DropSnapLine(QPoint(300, 90)), KX_RulerModel::Change::Collision);
    EXPECT_EQ(env.messages, std::vector<std::string>{"WARNINGS:W_SNAPLINECOLLISSION"});
    EXPECT_EQ(left.DropSnapLine(QPoint(150, 10)), KX_RulerModel::Change::Done);
    EXPECT_EQ(top.GetModel().GetSnapLines()[0], (ZUI_SnapLine{0, 1, 150.0 * d}));
    // The double click finds the line at its mark, also on a scrolled view.
    EXPECT_EQ(top.FindSnapLineAtPixel(150), 1);
    EXPECT_EQ(top.FindSnapLineAtPixel(190), 0);
    EXPECT_EQ(left.FindSnapLineAtPixel(80), 1);
    View().ScrollTo(QPoint(0, 10));
    ASSERT_EQ(View().GetScrollPosition().y(), 10);
    EXPECT_EQ(left.FindSnapLineAtPixel(70), 1);
    EXPECT_EQ(left.FindSnapLineAtPixel(95), 0);
    // The dialog's outcome: a move in millimetres, then a delete.
    EXPECT_EQ(top.EditSnapLine(1, false, 150.0), KX_RulerModel::Change::Done);
    EXPECT_EQ(top.GetModel().GetSnapLines()[0].Position, 150000.0);
    EXPECT_EQ(top.EditSnapLine(1, true, 0), KX_RulerModel::Change::Done);
    EXPECT_EQ(top.GetModel().GetLineCount(), 0);
    frame->grab().save(ScreenDir() + "plate-rulers.png");
}

TEST(SnapLineDialog, CancelAppliesEscapeDoesNot) {
    for (bool inch : {false, true}) {
        KX_SnapLineDlg dialog(600.0, inch, true);
        dialog.SetPosition(150.0);
        EXPECT_EQ(dialog.GetEdit().text(), "150.000");
        // Without a language file the unit's own name shows.
        EXPECT_EQ(dialog.GetUnitLabel().text(), inch ? "inch" : "mm");
        dialog.show();
        dialog.GetEdit().setText("200.5");
        dialog.findChild<QPushButton*>(QString::number(KX_SnapLineDlg::kCancelId))->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.IsDelete());
        EXPECT_DOUBLE_EQ(dialog.GetPosition(), 200.5);
    }
    KX_SnapLineDlg dialog(600.0, false, false);
    dialog.SetPosition(10.0);
    dialog.show();
    dialog.GetEdit().setText("20");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_DOUBLE_EQ(dialog.GetPosition(), 10.0);
    KX_SnapLineDlg removing(600.0, false, false);
    removing.show();
    removing.findChild<QPushButton*>(QString::number(KX_SnapLineDlg::kDeleteId))->click();
    EXPECT_TRUE(removing.IsDelete());
    EXPECT_EQ(removing.result(), QDialog::Accepted);
    // Outside 0..limit, or no number: the dialog keeps no position.
    KX_SnapLineDlg range(600.0, false, true);
    for (const char* text : {"600.001", "-1", "", "abc"}) {
        range.GetEdit().setText(text);
        EXPECT_FALSE(range.TakePosition()) << text;
    }
    range.GetEdit().setText("600");
    EXPECT_TRUE(range.TakePosition());
}

// A decimal-comma locale in the process (a library may set one): the dialog shows the line's
// place with a point, and the place left as shown is the place it takes.
TEST(SnapLineDialog, ThePlaceShownIsThePlaceTakenUnderAGermanLocale) {
    KXTEST_GERMAN_NUMBERS(german);
    const struct {
        double place;
        const char* shown;
    } cases[] = {{150.25, "150.250"}, {0.125, "0.125"}, {600.0, "600.000"}};
    for (const auto& c : cases) {
        KX_SnapLineDlg dialog(600.0, false, true);
        dialog.SetPosition(c.place);
        EXPECT_EQ(dialog.GetEdit().text().toStdString(), c.shown);
        EXPECT_TRUE(dialog.TakePosition()) << c.shown;
        EXPECT_DOUBLE_EQ(dialog.GetPosition(), c.place);
    }
}

TEST(SnapLineDialog, ShowsItsTextsInTheLanguageFilesCodePage) {
    kxtest::TempDir dir;
    // Central European texts in Windows-1250, where Latin-1 would show "è" for "č".
    kxtest::WriteFile(dir.file("english.ini"), "[INI_INTERN]\r\nCHARSET=238\r\n"
                                               "[Dialog-SnapLine]\r\n"
                                               "SnapLine=Vodic\xED \xE8\xE1ra\r\n"
                                               "Delete=Smazat \xE8\xE1ru\r\n");
    TheLangIni().SetLanguageDir(dir.str());
    TheLangIni().SetLanguage(QLLangIni::kEnglish);
    KX_SnapLineDlg dialog(600.0, false, true);
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Vodicí čára"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QString::number(KX_SnapLineDlg::kDeleteId))->text(),
              QString::fromUtf8("Smazat čáru"));
    TheLangIni().Close();
    platform::SetCodePage("WINDOWS-1252");
}

// --- printing ------------------------------------------------------------------------------------

TEST(PlatePrint, PagesAcrossAndDown) {
    const struct {
        double w, h, pw, ph;
        int across, down;
    } cases[] = {
        {600, 300, 200, 287, 3, 2},     {200, 287, 200, 287, 1, 1}, {201, 100, 200, 287, 2, 1},
        {200.5, 287.1, 200, 287, 2, 2}, {600, 300, 0, 287, 1, 1},
    };
    for (const auto& c : cases) {
        const CPlatteView::PrintPages pages = CPlatteView::CountPages(c.w, c.h, c.pw, c.ph);
        EXPECT_EQ(pages.across, c.across) << c.w << "x" << c.h;
        EXPECT_EQ(pages.down, c.down) << c.w << "x" << c.h;
    }
}

TEST_F(PlateView, PrintsAPlateOverSixPagesAtItsTrueSize) {
    PlateJob(doc, "a.tsf", "7", {250000, 50000, 300000, 100000});
    Show();
    const QString pdf = ScreenDir() + "plate-print.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QSizeF(200, 287), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    EXPECT_EQ(View().Print(printer), 6);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    int pages = 0;
    for (qsizetype at = bytes.indexOf("/Type /Page"); at >= 0;
         at = bytes.indexOf("/Type /Page", at + 1)) {
        pages += bytes.mid(at, 12) == "/Type /Pages" ? 0 : 1;
    }
    EXPECT_EQ(pages, 6);

    // The second page at 10 dots per millimetre: the job 50 mm in from the page's left edge.
    QImage page(2000, 2870, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    CPlatteView::PrintPage(painter, doc, QSizeF(10, 10), QPointF(200, 0), false, "");
    painter.end();
    page.save(ScreenDir() + "plate-print-page2.png");
    const auto blackNear = [&page](int x, int y) {
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (page.pixel(x + dx, y + dy) == qRgb(0, 0, 0)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(blackNear(500, 700));  // left edge of the job at 250 mm
    EXPECT_TRUE(blackNear(1000, 700)); // right edge at 300 mm
    EXPECT_TRUE(blackNear(750, 500));  // top edge at 50 mm
    EXPECT_TRUE(blackNear(750, 1000)); // bottom edge at 100 mm
    EXPECT_EQ(page.pixel(750, 700), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(497, 700), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(1003, 700), qRgb(255, 255, 255));
    // The plate's top edge runs along the page.
    EXPECT_TRUE(blackNear(1500, 1));
}

// The printout of a job that occupies only part of its picture (as an optimized stamp's size
// rectangle does): that part, stretched over the job's place less its border, upright as it is
// burnt, and turned a quarter for a turned job.
TEST_F(PlateView, PrintsThePartOfThePictureTheJobOccupies) {
    kxtest::TempDir dir;
    jobsEnv.archivePath = dir.str();
    jobsEnv.materials.push_back(NamedMaterial("Standard"));
    constexpr double kPitch = 50.8;
    constexpr int32_t kCell = 20;
    constexpr int32_t kCellUm = 1016;
    constexpr int32_t kBorder = 1000;
    kxfix::WriteJobFile(dir.file("f.tsf"), kxfix::GlyphJob(kxfix::LetterF(), kCell, kPitch, false));
    const struct {
        bool rotated;
        std::vector<std::string> shown;
    } cases[] = {
        {false, {"###", "#..", "#.."}},
        {true, {"#..", "#..", "###"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotated ? "turned" : "upright");
        CPlatteDoc plate;
        auto* job = new KX_Job;
        KX_JobLoader loader(dir.str(), "f.tsf");
        ASSERT_TRUE(loader.LoadJob(*job));
        job->InitGeometry();
        job->SetBorder(kBorder);
        // The top left 3 x 3 cells of the letter.
        job->SetSizeRect({0, 0, 3 * kCellUm, 3 * kCellUm});
        job->SetRotated(c.rotated);
        job->SetPosition({20000, 10000});
        plate.GetJobs().Add(job);
        constexpr double kDotsPerMm = 20;
        QImage page(800, 400, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        CPlatteView::PrintPage(painter, plate, QSizeF(kDotsPerMm, kDotsPerMm), QPointF(0, 0), false,
                               "");
        painter.end();
        page.save(ScreenDir() + (c.rotated ? "print-part-turned.png" : "print-part.png"));
        const double side = 3 * kCellUm * kDotsPerMm / 1000;
        const QRectF area((20000 + kBorder) * kDotsPerMm / 1000,
                          (10000 + kBorder) * kDotsPerMm / 1000, side, side);
        const auto seen = kxfix::ReadGlyph(page, area, 3, 3, kxfix::DarkInk);
        EXPECT_EQ(seen, c.shown) << kxfix::GlyphText(seen);
    }
}

} // namespace
