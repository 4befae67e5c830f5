#include "jobs/KX_Job.h"
#include "jobs/KX_Outline.h"
#include "jobs/KX_ScaledDC.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
        job.SetSizeRect(KX_JobRect{0, 0, 20000, 20000});
        job.GetOutline().SetOwner(nullptr, &job);
        KX_OutlineElement circle =
            Element(KX_OutlineElement::KindCircle, 1, Qt::magenta, {{14000, 14000}});
        circle.SetRadius(3000);
        circle.SetStartAngle(0);
        circle.SetEndAngle(180);
        job.GetOutline().SetElements({
            Element(KX_OutlineElement::KindLine, 1, Qt::red, {{1000, 2000}, {8000, 2000}}),
            Element(KX_OutlineElement::KindLine, 2, Qt::green, {{1000, 5000}, {8000, 5000}}),
            Element(KX_OutlineElement::KindOval, 1, Qt::cyan, {{0, 8000}, {20000, 8000}}),
            Element(KX_OutlineElement::KindRectangle, 1, Qt::blue, {{1000, 10000}, {5000, 13000}}),
            Element(KX_OutlineElement::KindLine, 3, Qt::darkYellow, {{1000, 19000}, {9000, 19000}}),
            circle,
        });
        ZD_Process cut, engrave;
        cut.SetKind(ZD_Process::KindCO2Cut);
        engrave.SetKind(ZD_Process::KindCO2Engrave);
        plate.AddProcess(cut);
        plate.AddProcess(engrave);
    }
    QImage Draw(const ZD_Material* material) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        KX_ScaledDC dc;
        dc.SetScale(100);
        dc.SetDC(&painter);
        job.GetOutline().Draw(dc, material);
        painter.end();
        return image;
    }
    KX_Job job;
    ZD_Material plate;
};

TEST(OutlineDraw, CuttingPensInTheirColours) {
    DrawnJob d;
    const QImage onPlate = d.Draw(&d.plate);
    onPlate.save("outline-plate.png");
    EXPECT_EQ(onPlate.pixelColor(40, 20), QColor(Qt::red));
    EXPECT_EQ(onPlate.pixelColor(40, 50), QColor(Qt::white)) << "engraving pen drawn";
    EXPECT_EQ(onPlate.pixelColor(100, 80), QColor(Qt::white)) << "oval drawn";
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
    EXPECT_TRUE(magentaIn(165, 172));
    EXPECT_FALSE(magentaIn(105, 115));

    // A job window: every pen counts as cutting; ovals still are not drawn.
    const QImage inWindow = d.Draw(nullptr);
    EXPECT_EQ(inWindow.pixelColor(40, 50), QColor(Qt::green));
    EXPECT_EQ(inWindow.pixelColor(40, 190), QColor(Qt::darkYellow));
    EXPECT_EQ(inWindow.pixelColor(100, 80), QColor(Qt::white));
}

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
        KX_COORD p;
        EXPECT_EQ(job.FindPolygonPointAt(dc, p, c.x, c.y), c.found) << c.x << "," << c.y;
        if (c.found) {
            EXPECT_EQ(p, c.point);
        }
    }
}

} // namespace
