/*
 * Makes marker pictures and draws them: two 32-pixel crosshair-and-circle images, dark blue for
 * unselected and red for selected, built once on first use. Load maps a picture id to one of them
 * or to a null image; Draw places the picture so that its hot spot sits on the marker's position
 * mapped through toDrawing.
 */
#include "jobsui/KX_MarkerPicture.h"

#include <QPainter>

namespace KX_MarkerPicture {

namespace {

constexpr int kSize = 32;

QImage Make(QColor colour) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int c = KX_Marker::kPictureHotSpot;
    QPainter p(&image);
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    // Circle of radius 6 and cross arms of 9 pixels around the hot spot.
    p.drawEllipse(QPoint(c, c), 6, 6);
    p.drawLine(c - 9, c, c + 9, c);
    p.drawLine(c, c - 9, c, c + 9);
    p.end();
    // The hot spot itself always carries the colour, whatever the pen's rounding.
    image.setPixelColor(c, c, colour);
    return image;
}

} // namespace

QImage Load(int resource) {
    // Function statics are built once, on the first call.
    static const QImage unselected = Make(QColor(0, 0, 128));
    static const QImage selected = Make(QColor(255, 0, 0));
    if (resource == KX_Marker::kPictureUnselected) {
        return unselected;
    }
    if (resource == KX_Marker::kPictureSelected) {
        return selected;
    }
    // Any other id gives a null image, which Draw skips.
    return {};
}

void Draw(QPainter& painter, const KX_Marker& marker, const KX_MarkerArray::ToDrawing& toDrawing) {
    QImage picture = Load(marker.GetPicture());
    if (picture.isNull()) {
        return;
    }
    KX_COORD at = toDrawing(marker.GetPosition());
    // Shifted by the hot spot so that it, not the image corner, lands on the marker.
    painter.drawImage(QPoint(at.x - KX_Marker::kPictureHotSpot, at.y - KX_Marker::kPictureHotSpot),
                      picture);
}

} // namespace KX_MarkerPicture
