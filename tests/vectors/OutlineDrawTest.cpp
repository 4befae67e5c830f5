/*
 * Checks how a job's outline is drawn onto a QImage through KX_ScaledDC at 100 micrometres a
 * pixel, and how a job finds a cut polygon point under a device position. Element builds one
 * outline element from a kind, pen, colour and points. DrawnJob holds a job with six elements and
 * a material whose first process cuts and whose second engraves. Its Draw paints the outline into
 * a fresh white 200 x 200 image, either against that material or against none. The tests then read
 * single pixels to see which pens and kinds show, and whether extreme coordinates stay inside the
 * job's rectangle.
 */
#include "jobs/KX_Job.h"
#include "jobs/KX_Outline.h"
#include "jobs/KX_ScaledDC.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Only red, green and blue are copied into the element, as bytes, so alpha is dropped; points are
// added in the order given.
KX_OutlineElement Element(int16_t kind, int16_t pen, QColor colour, std::vector<KX_COORD> pts) {
    KX_OutlineElement e;
    e.SetKind(kind);
    e.SetPen(pen);
    e.SetColor(uint8_t(colour.red()), uint8_t(colour.green()), uint8_t(colour.blue()));
    for (const KX_COORD& p : pts)
        e.AddPoint(p);
    return e;
}

// A 20 x 20 mm job at the plate's corner, drawn at 100 micrometres a pixel.
struct DrawnJob {
    DrawnJob() {
        // At scale 100, 20000 micrometres make 200 pixels, so the job fills the 200 x 200 image
        // that Draw makes.
        job.SetSizeRect(KX_JobRect{0, 0, 20000, 20000});
        // The job is set as the outline's owner and the first argument is left null; the far-off
        // test relies on this link to the job's rectangle.
        job.GetOutline().SetOwner(nullptr, &job);
        // A centre of (14000, 14000) falls on pixel (140, 140), and the radius of 3000 spans 30
        // pixels, so the half circle reaches row 170.
        KX_OutlineElement circle =
            Element(KX_OutlineElement::KindCircle, 1, Qt::magenta, {{14000, 14000}});
        circle.SetRadius(3000);
        circle.SetStartAngle(0);
        circle.SetEndAngle(180);
        // The pixel checks below depend on this order and these values: the red pen 1 line on row
        // 20, the green pen 2 line on row 50, the blue rectangle from (10, 100) to (50, 130) and
        // the dark yellow pen 3 line on row 190.
        job.GetOutline().SetElements({
            Element(KX_OutlineElement::KindLine, 1, Qt::red, {{1000, 2000}, {8000, 2000}}),
            Element(KX_OutlineElement::KindLine, 2, Qt::green, {{1000, 5000}, {8000, 5000}}),
            Element(KX_OutlineElement::KindOval, 1, Qt::cyan, {{0, 8000}, {20000, 8000}}),
            Element(KX_OutlineElement::KindRectangle, 1, Qt::blue, {{1000, 10000}, {5000, 13000}}),
            Element(KX_OutlineElement::KindLine, 3, Qt::darkYellow, {{1000, 19000}, {9000, 19000}}),
            circle,
        });
        // Pens number the processes in the order they are added, so pen 1 cuts, pen 2 engraves and
        // pen 3 has no process in this material.
        ZD_Process cut, engrave;
        cut.SetKind(ZD_Process::KindCO2Cut);
        engrave.SetKind(ZD_Process::KindCO2Engrave);
        plate.AddProcess(cut);
        plate.AddProcess(engrave);
    }
    // Each call gets a new white image, so the draw with the plate and the draw without a material
    // do not overlap.
    QImage Draw(const ZD_Material* material) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        KX_ScaledDC dc;
        // A device pixel covers 100 micrometres; for example the point (1000, 2000) lands on pixel
        // (10, 20).
        dc.SetScale(100);
        dc.SetDC(&painter);
        job.GetOutline().Draw(dc, material);
        // The painter is ended so that all drawing is finished before the image is returned by
        // value.
        painter.end();
        return image;
    }
    KX_Job job;
    ZD_Material plate;
};

// Against a material, only pens whose process cuts are drawn; without one, every pen is drawn;
// ovals are never drawn.
TEST(OutlineDraw, CuttingPensInTheirColours) {
    DrawnJob d;
    const QImage onPlate = d.Draw(&d.plate);
    onPlate.save("outline-plate.png");
    // (40, 20) lies on the red line, which runs from x 10 to 80 on row 20.
    EXPECT_EQ(onPlate.pixelColor(40, 20), QColor(Qt::red));
    EXPECT_EQ(onPlate.pixelColor(40, 50), QColor(Qt::white)) << "engraving pen drawn";
    EXPECT_EQ(onPlate.pixelColor(100, 80), QColor(Qt::white)) << "oval drawn";
    // (30, 100) is on the top edge of the rectangle and (50, 115) on its right edge.
    EXPECT_EQ(onPlate.pixelColor(30, 100), QColor(Qt::blue));
    EXPECT_EQ(onPlate.pixelColor(50, 115), QColor(Qt::blue));
    EXPECT_EQ(onPlate.pixelColor(40, 190), QColor(Qt::white)) << "pen beyond the material";
    // The half circle from 0 to 180 degrees lies below its centre (y grows downwards).
    auto magentaIn = [&onPlate](int from, int to) {
        for (int y = from; y <= to; ++y) {
            if (onPlate.pixelColor(140, y) == QColor(Qt::magenta))
                return true;
        }
        return false;
    };
    // Row 170, the centre 140 plus the radius 30, falls inside 165..172; the rows 105..115 above
    // the centre must stay empty.
    EXPECT_TRUE(magentaIn(165, 172));
    EXPECT_FALSE(magentaIn(105, 115));

    // A job window: every pen counts as cutting; ovals still are not drawn.
    const QImage inWindow = d.Draw(nullptr);
    EXPECT_EQ(inWindow.pixelColor(40, 50), QColor(Qt::green));
    EXPECT_EQ(inWindow.pixelColor(40, 190), QColor(Qt::darkYellow));
    EXPECT_EQ(inWindow.pixelColor(100, 80), QColor(Qt::white));
}

// A damaged drawing record may hold any 32-bit value: lines, polygons and rectangles are drawn
// within the job's rectangle (0 .. 200 pixels each way, the image is twice that), turned or not,
// and a far-off circle of any radius draws without overflow.
TEST(OutlineDraw, FarOffPointsStayInsideTheJob) {
    // The most extreme values an int32_t can hold, used as coordinates from a damaged record.
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    for (const bool rotated : {false, true}) {
        KX_Job job;
        job.SetSizeRect(KX_JobRect{0, 0, 20000, 20000});
        job.SetRotated(rotated);
        job.GetOutline().SetOwner(nullptr, &job);
        KX_OutlineElement circle = Element(KX_OutlineElement::KindCircle, 1, Qt::blue, {{hi, lo}});
        // Radii near the largest float, one of them negative, test the circle path without any
        // overflow.
        circle.SetRadius(3e38f);
        KX_OutlineElement small = Element(KX_OutlineElement::KindCircle, 1, Qt::blue, {{lo, hi}});
        small.SetRadius(-3e38f);
        job.GetOutline().SetElements({
            Element(KX_OutlineElement::KindLine, 1, Qt::red, {{hi, lo}, {lo, hi}}),
            Element(KX_OutlineElement::KindPolygon, 1, Qt::red, {{lo, lo}, {hi, hi}, {lo, 10000}}),
            Element(KX_OutlineElement::KindRectangle, 1, Qt::red, {{lo, lo}, {hi, hi}}),
        });
        // The image is twice the job's 200 pixels, so any drawing outside the job would show in
        // columns or rows beyond 200.
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in an inner block, so it is destroyed and has finished before the
            // image is saved and read.
            QPainter painter(&image);
            KX_ScaledDC dc;
            dc.SetScale(100);
            dc.SetDC(&painter);
            job.GetOutline().Draw(dc, nullptr);
            // The blue circles and Print run after the red shapes; because only red pixels are
            // counted, they can only fail by crashing or by overwriting the held red pixels.
            job.GetOutline().SetElements({circle, small});
            job.GetOutline().Draw(dc, nullptr);
            job.GetOutline().Print(dc);
        }
        image.save(rotated ? "outline-far-off-rotated.png" : "outline-far-off.png");
        // Counts every red pixel, and flags any red pixel past column or row 200 as drawing
        // outside the job.
        int inside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == QColor(Qt::red))
                    ++inside;
                if (x > 200 || y > 200)
                    EXPECT_NE(c, QColor(Qt::red)) << x << "," << y << (rotated ? " turned" : "");
            }
        }
        // The held line runs corner to corner of the job, the rectangle along its edges.
        EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::red));
        // (0, 100) lies on the left edge of the held rectangle.
        EXPECT_EQ(image.pixelColor(0, 100), QColor(Qt::red));
        // More than 400 red pixels, the length of two full job edges, shows that the held shapes
        // were drawn and not dropped.
        EXPECT_GT(inside, 400);
    }
}

// With a border of 500, (1000, 1000) maps to device (15, 15) and (9000, 1000) to (95, 15). Per the
// cases, a hit lies within 10 pixels on each axis: (25, 5) is found, while 11 pixels off on either
// axis is not.
TEST(OutlineDraw, FindPolygonPointAt) {
    KX_Job job;
    job.SetBorder(500);
    job.SetCutPolygon({{1000, 1000}, {9000, 1000}});
    KX_ScaledDC dc;
    dc.SetScale(100);
    struct Case {
        int32_t x, y;
        bool found;
        KX_COORD point;
    };
    // Points at device (15, 15) and (95, 15).
    const std::vector<Case> cases = {{15, 15, true, {1000, 1000}},
                                     {25, 5, true, {1000, 1000}},
                                     {26, 15, false, {}},
                                     {15, 26, false, {}},
                                     {100, 20, true, {9000, 1000}}};
    for (const Case& c : cases) {
        // p is compared only when a point was found.
        KX_COORD p;
        EXPECT_EQ(job.FindPolygonPointAt(dc, p, c.x, c.y), c.found) << c.x << "," << c.y;
        if (c.found) {
            EXPECT_EQ(p, c.point);
        }
    }
}

} // namespace
