/*
 * Converts plate micrometres to device pixels by dividing by one integer divisor and adding a
 * device origin, then passes the converted shapes and text to the borrowed QPainter. Until Init or
 * SetScale runs, the divisor is 1. Exclusive right and bottom edges become Qt's inclusive corners
 * by taking one pixel off the far corner.
 */
#include "jobs/KX_ScaledDC.h"

#include <QBrush>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>

void KX_ScaledDC::Init(int32_t pixelsPerMetre, int32_t plateWidthUm, int32_t plateHeightUm,
                       int32_t zoom) {
    m_plateWidth = plateWidthUm;
    m_plateHeight = plateHeightUm;
    m_zoom = std::max(zoom, int32_t{1});
    const int64_t product = int64_t{std::max(pixelsPerMetre, int32_t{1})} * m_zoom;
    // The product is capped at the numerator, so the quotient is at least 1; 3780 pixels per metre
    // at zoom 100 give a product of 378000 and a divisor of 100000000 / 378000 = 264.
    SetScale(static_cast<int32_t>(kScaleNumerator / std::min(product, kScaleNumerator)));
}

void KX_ScaledDC::SetScale(int32_t divisor) {
    m_divisor = std::max(divisor, int32_t{1});
}

QRect KX_ScaledDC::RectToDevice(const KX_JobRect& r) const {
    const int32_t l = ToDevice(r.left);
    const int32_t t = ToDevice(r.top);
    return {l, t, ToDevice(r.right) - l, ToDevice(r.bottom) - t};
}

KX_JobRect KX_ScaledDC::RectToPlate(const QRect& r) const {
    return {ToPlate(r.left()), ToPlate(r.top()), ToPlate(r.left() + r.width()),
            ToPlate(r.top() + r.height())};
}

QPoint KX_ScaledDC::SetOrigin(const QPoint& device) {
    const QPoint previous = m_origin;
    m_origin = device;
    return previous;
}

void KX_ScaledDC::FillRect(const KX_JobRect& r, const QBrush& brush) {
    if (m_painter == nullptr) {
        return;
    }
    const QPoint a = Dev(r.left, r.top);
    const QPoint b = Dev(r.right, r.bottom);
    // Taking one pixel off turns exclusive edges into QRect's inclusive corner, so device corners
    // (1, 1) and (5, 5) fill a 4 x 4 block; normalized() keeps a reversed rectangle drawable.
    m_painter->fillRect(QRect(a, b - QPoint(1, 1)).normalized(), brush);
}

KX_COORD KX_ScaledDC::MoveTo(int32_t x, int32_t y) {
    const KX_COORD previous = m_current;
    m_current = {x, y};
    return previous;
}

void KX_ScaledDC::LineTo(int32_t x, int32_t y) {
    if (m_painter != nullptr) {
        m_painter->drawLine(Dev(m_current.x, m_current.y), Dev(x, y));
    }
    // The current point moves even without a painter, so a later LineTo starts from here.
    m_current = {x, y};
}

void KX_ScaledDC::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (m_painter == nullptr) {
        return;
    }
    const QPoint a = Dev(left, top);
    const QPoint b = Dev(right, bottom);
    // The outline lies inside the rectangle, as its exclusive edges say.
    m_painter->drawRect(QRect(a, b - QPoint(1, 1)).normalized());
}

void KX_ScaledDC::Ellipse(const KX_JobRect& bounds) {
    if (m_painter == nullptr) {
        return;
    }
    const QPoint a = Dev(bounds.left, bounds.top);
    const QPoint b = Dev(bounds.right, bounds.bottom);
    m_painter->drawEllipse(QRect(a, b - QPoint(1, 1)).normalized());
}

void KX_ScaledDC::Arc(const KX_JobRect& bounds, int32_t startX, int32_t startY, int32_t endX,
                      int32_t endY) {
    if (m_painter == nullptr) {
        return;
    }
    const QPoint a = Dev(bounds.left, bounds.top);
    const QPoint b = Dev(bounds.right, bounds.bottom);
    const QRect box = QRect(a, b - QPoint(1, 1)).normalized();
    // Angles as the screen shows them: y grows downwards, so it is negated.
    const double cx = (double(bounds.left) + bounds.right) / 2;
    const double cy = (double(bounds.top) + bounds.bottom) / 2;
    const double degrees = 180.0 / std::acos(-1.0);
    const double start = std::atan2(-(startY - cy), startX - cx) * degrees;
    const double end = std::atan2(-(endY - cy), endX - cx) * degrees;
    // Both angles lie in (-180, 180], so adding 720 keeps the operand of fmod positive; a start of
    // 90 and an end of 0 give a span of 270 degrees.
    double span = std::fmod(end - start + 720.0, 360.0);
    if (span == 0) {
        span = 360.0;
    }
    // Qt counts sixteenths of a degree, counter-clockwise on the screen.
    m_painter->drawArc(box, int(std::lround(start * 16)), int(std::lround(span * 16)));
}

int KX_ScaledDC::DrawText(const QString& text, const KX_JobRect& r) {
    if (m_painter == nullptr) {
        return 0;
    }
    const QRect box(Dev(r.left, r.top), Dev(r.right, r.bottom) - QPoint(1, 1));
    QRect used;
    m_painter->drawText(box.normalized(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        text, &used);
    return used.height();
}

bool KX_ScaledDC::GetClipBox(KX_JobRect& box) const {
    QRect clip = m_deviceClip;
    if (clip.isNull() && m_painter != nullptr && m_painter->hasClipping()) {
        clip = m_painter->clipBoundingRect().toAlignedRect();
    }
    if (clip.isNull()) {
        // Without a clip everything is visible.
        constexpr int32_t kFar = 1 << 30;
        box = {-kFar, -kFar, kFar, kFar};
        return true;
    }
    // Qt calls a rectangle null only when its width and height are both 0, so a clip that is empty
    // without being null, such as one of negative size, shows nothing.
    if (clip.isEmpty()) {
        box = {};
        return false;
    }
    // The origin is removed before conversion, so the box is in the same logical micrometres that
    // the drawing calls take.
    clip.translate(-m_origin);
    box = RectToPlate(clip);
    return true;
}
