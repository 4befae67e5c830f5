/*
 * Draws an indicator's picture: a circle filled by the image id's colour, with a dark outline, on
 * a transparent square.
 */
#include "shell/KX_StatusImages.h"

#include <QPainter>

QPixmap KX_StatusImage(int image) {
    using namespace kx_status;
    QColor fill;
    switch (image) {
    case kImageAlarm:
        fill = QColor(200, 30, 30);
        break;
    case kImageOk:
        fill = QColor(30, 160, 60);
        break;
    case kImageLit:
        fill = QColor(255, 200, 0);
        break;
    // Any other id, kImageDark among them, is drawn grey.
    default:
        fill = QColor(90, 90, 90);
        break;
    }
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(fill);
    // The 2.5 px inset keeps the antialiased one-pixel outline inside the 20 px square, so the
    // circle is 15 px across.
    painter.drawEllipse(QRectF(2.5, 2.5, kImageSize - 5, kImageSize - 5));
    return pixmap;
}
