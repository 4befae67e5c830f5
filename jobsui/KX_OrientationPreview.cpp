/*
 * Paints a grey sketch of the plate set in the dialog. It scales plate millimetres evenly into the
 * fixed widget, draws one or two white plates filled with grey cells, then outlines the
 * engraving-direction arrow on top. Every value is read from the dialog at paint time, so the
 * dialog only has to call update after a change.
 */
#include "jobsui/KX_OrientationPreview.h"

#include "jobsui/KX_PlatteSetupDlg.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

namespace {

const QColor kGrey(0x80, 0x80, 0x80);
constexpr int kPenWidth = 5;
// Cell layout in plate millimetres: the gap between cells and from the top-left edge, the cells'
// long and short sides, and the room kept free at the right and bottom edges.
constexpr int kGap = 12;
constexpr int kCellLong = 52;
constexpr int kCellShort = 30;
constexpr int kEdgeRoom = 6;

using Arrow = std::array<QPoint, 10>;
// Double arrows of the engraving direction, in plate millimetres.
const Arrow kAlongX = {{{100, 280},
                        {130, 310},
                        {130, 290},
                        {310, 290},
                        {310, 320},
                        {340, 280},
                        {310, 250},
                        {310, 270},
                        {130, 270},
                        {130, 250}}};
const Arrow kAlongY = {{{400, 40},
                        {430, 70},
                        {410, 70},
                        {410, 250},
                        {430, 250},
                        {400, 280},
                        {370, 250},
                        {390, 250},
                        {390, 70},
                        {370, 70}}};

void DrawPlate(QPainter& p, int x0, int y0, int x1, int y1, bool stamp) {
    p.setBrush(Qt::white);
    p.drawRect(QRect(QPoint(x0, y0), QPoint(x1, y1)));
    const int w = stamp ? kCellShort : kCellLong;
    const int h = stamp ? kCellLong : kCellShort;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    // Cells are placed only while they fit whole, e.g. a 200 mm wide plate with 52 mm cells takes
    // x = 12, 76 and 140; a cell at 204 would end past 194.
    for (int y = y0 + kGap; y + h <= y1 - kEdgeRoom; y += h + kGap) {
        for (int x = x0 + kGap; x + w <= x1 - kEdgeRoom; x += w + kGap) {
            p.drawRect(x, y, w, h);
        }
    }
    p.restore();
}

} // namespace

KX_OrientationPreview::KX_OrientationPreview(const KX_PlatteSetupDlg& dialog, QWidget* parent)
    : QWidget(parent), m_dialog(dialog) {
    setObjectName("1");
    setFixedSize(kWidth, kHeight);
}

void KX_OrientationPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kGrey);
    // Even scale from the largest plate to the widget (at least one unit each way).
    const int extentW = std::max(1, static_cast<int>(m_dialog.GetUsableWidth()));
    const int extentH = std::max(1, static_cast<int>(m_dialog.GetHeightLimit()));
    // The smaller ratio keeps the whole usable area in view, e.g. 600 x 400 mm gives min(170/600,
    // 108/400) = 0.27; the pen width of 5 is scaled with it.
    const double scale = std::min(double(kWidth) / extentW, double(kHeight) / extentH);
    p.scale(scale, scale);
    p.setPen(QPen(Qt::black, kPenWidth));

    const KX_PlateSetupValues& v = m_dialog.GetValues();
    int w = static_cast<int>(m_dialog.GetWidthMM());
    int h = static_cast<int>(m_dialog.GetHeightMM());
    // Orientation 1 lays the plate on its side by swapping its two sides.
    if (v.orientation == 1) {
        std::swap(w, h);
    }
    const bool stamp = v.stampOrientation == 0;
    DrawPlate(p, 0, 0, w, h, stamp);
    if (v.use2Plates != 0) {
        // The second plate is drawn right next to the first, at the same size.
        DrawPlate(p, w, 0, 2 * w, h, stamp);
    }
    p.setBrush(Qt::NoBrush);
    const Arrow& arrow = v.graveDirection == 1 ? kAlongX : kAlongY;
    p.drawPolygon(arrow.data(), static_cast<int>(arrow.size()));
}
