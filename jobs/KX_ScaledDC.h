#pragma once

#include "foundation/KX_COORD.h"
#include "jobs/KX_JobGeometry.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

class QPainter;
class QBrush;
class QString;

// The plate's drawing context: everything on the plate is held in micrometres, and this turns
// them into device pixels at the current zoom (integer division that truncates toward zero, so
// a plate rectangle covers the same pixels when it is drawn and when it is invalidated) and
// forwards the few drawing operations that the plate view, its jobs and its markers use. The
// painter is borrowed and must outlive the drawing; without one the drawing operations do
// nothing. The divisor is never below 1.
class KX_ScaledDC {
public:
    static constexpr int32_t kMaxZoom = 400;
    // micrometres per metre x percent: the divisor is this over (pixels per metre x zoom).
    static constexpr int64_t kScaleNumerator = 100000000;

    // Computes the divisor for a screen of pixelsPerMetre at zoom percent (a zoom below 1 is
    // taken as 1, a screen without a size as 1 pixel per metre) and keeps the plate size.
    void Init(int32_t pixelsPerMetre, int32_t plateWidthUm, int32_t plateHeightUm, int32_t zoom);
    // Takes a divisor as it stands (printing and tests); at least 1.
    void SetScale(int32_t divisor);
    void SetDC(QPainter* painter) { m_painter = painter; }
    QPainter* GetDC() const { return m_painter; }

    int32_t GetScale() const { return m_divisor; }
    int32_t GetZoom() const { return m_zoom; }
    KX_COORD GetPlateSize() const { return {m_plateWidth, m_plateHeight}; }
    // The plate in pixels: the view's scroll range.
    QSize GetTotalSize() const { return {m_plateWidth / m_divisor, m_plateHeight / m_divisor}; }

    // Conversions (truncating toward zero, also for negative values).
    int32_t ToDevice(int32_t um) const { return um / m_divisor; }
    int32_t ToPlate(int32_t px) const { return px * m_divisor; }
    QPoint PointToDevice(const KX_COORD& p) const { return {ToDevice(p.x), ToDevice(p.y)}; }
    KX_COORD PointToPlate(const QPoint& p) const { return {ToPlate(p.x()), ToPlate(p.y())}; }
    // Exclusive right and bottom edges on both sides.
    QRect RectToDevice(const KX_JobRect& r) const;
    KX_JobRect RectToPlate(const QRect& r) const;

    // Moves logical (0, 0) to this many device pixels (the corner of a job whose cut line and
    // outline draw relative to it); returns the previous origin.
    QPoint SetOrigin(const QPoint& device);

    // Drawing in plate micrometres.
    void FillRect(const KX_JobRect& r, const QBrush& brush);
    KX_COORD MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    // Outlines r with the current pen and fills it with the current brush.
    void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Ellipse(const KX_JobRect& bounds);
    // The part of the ellipse in `bounds` from the ray through the start point counter-clockwise
    // (as the screen shows it) to the ray through the end point; equal rays give the whole
    // ellipse.
    void Arc(const KX_JobRect& bounds, int32_t startX, int32_t startY, int32_t endX, int32_t endY);
    // Single line, vertically centred, from the rectangle's left edge; returns the text height.
    int DrawText(const QString& text, const KX_JobRect& r);
    // The painter's clip box in micrometres; false when nothing is visible.
    bool GetClipBox(KX_JobRect& box) const;
    // A device clip set for this drawing (the widget's update rectangle); empty means none.
    void SetDeviceClip(const QRect& clip) { m_deviceClip = clip; }

private:
    QPoint Dev(int32_t x, int32_t y) const { return QPoint(ToDevice(x), ToDevice(y)) + m_origin; }

    QPainter* m_painter = nullptr;
    int32_t m_plateWidth = 0;
    int32_t m_plateHeight = 0;
    int32_t m_zoom = 100;
    int32_t m_divisor = 1;
    KX_COORD m_current;
    QPoint m_origin;
    QRect m_deviceClip;
};
