#include "jobsui/KX_MarkerPicture.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(MarkerPicture, HotSpotOnThePositionAndTransparentElsewhere) {
    QImage plate(120, 60, QImage::Format_ARGB32);
    plate.fill(Qt::white);
    KX_Marker plain;
    plain.SetPosition(KX_COORD(3000, 3000)); // (30, 30) in drawing units
    KX_Marker chosen;
    chosen.SetPosition(KX_COORD(8000, 2500)); // (80, 25)
    chosen.SetSelected(true);
    auto toDrawing = [](const KX_COORD& p) { return KX_COORD(p.x / 100, p.y / 100); };
    QPainter painter(&plate);
    KX_MarkerPicture::Draw(painter, plain, toDrawing);
    KX_MarkerPicture::Draw(painter, chosen, toDrawing);
    painter.end();

    EXPECT_EQ(plate.pixelColor(30, 30), QColor(0, 0, 128));
    EXPECT_EQ(plate.pixelColor(80, 25), QColor(255, 0, 0));
    // Transparent parts leave the plate as it was: inside the ring off the cross, and the far
    // corner of the 32 x 32 picture.
    EXPECT_EQ(plate.pixelColor(32, 32), QColor(Qt::white));
    EXPECT_EQ(plate.pixelColor(30 - 9 + 31, 30 - 9 + 31), QColor(Qt::white));
    EXPECT_EQ(plate.pixelColor(5, 5), QColor(Qt::white));

    EXPECT_TRUE(KX_MarkerPicture::Load(193).isNull());
    EXPECT_EQ(KX_MarkerPicture::Load(191).size(), QSize(32, 32));

    QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
    plate.scaled(360, 180).save(KORVEX_TEST_OUTPUT_DIR "/markers.png");
}

} // namespace
