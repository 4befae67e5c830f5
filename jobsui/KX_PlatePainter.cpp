/*
 * Renders a plate view in a fixed order: the usable area, the plate or plates, the edge bands, the
 * fixture and table pictures, the jobs, the marks and the head cross, all clipped to the repaint
 * area in plate units. Markers and ruler snap lines follow in device pixels even when that area is
 * empty. Drawing goes through the scaled DC, which converts micrometres to pixels, and the
 * painter's state is saved and restored around each part that changes the pen.
 */
#include "jobsui/KX_PlatePainter.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobPainter.h"
#include "jobs/KX_PlateDrag.h"
#include "jobs/KX_RulerModel.h"
#include "jobs/KX_ScaledDC.h"
#include "jobsui/KX_MarkerPicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <cmath>

namespace KX_PlatePainter {
namespace {

const QColor kGrey(128, 128, 128);
const QColor kBandGrey(192, 192, 192);
const QColor kSnapLineColour(64, 64, 192);

// Fills only the overlap with the clip box; a rectangle wholly outside it draws nothing.
void FillClipped(KX_ScaledDC& dc, const KX_JobRect& r, const KX_JobRect& clip,
                 const QBrush& brush) {
    KX_JobRect part;
    if (KX_Intersect(r, clip, part)) {
        dc.FillRect(part, brush);
    }
}

void DrawBands(KX_ScaledDC& dc, const KX_PlateScene& scene, KX_JobRect p) {
    const CPlatteDoc& doc = *scene.doc;
    // Draw passes the left plate only; doubling its right edge makes the bands span both plates.
    if (doc.GetPlatte().IsUse2Plates()) {
        p.right *= 2;
    }
    const QBrush hatch(kBandGrey, Qt::CrossPattern);
    const int32_t band = CPlatteDoc::kType2EdgeBandUm;
    // Any direction but 1 keeps bands at the top and bottom; direction 1 keeps them at the right
    // and left.
    if (doc.GetGraveDirection() != 1) {
        dc.FillRect({p.left, p.top, p.right, p.top + band}, hatch);
        // The bottom band reaches up to the working area's edge plus the band, e.g. a 300000 µm
        // plate over a 290000 µm working area gets a band 10000 µm taller than the top one.
        const int32_t h = p.bottom - scene.workingArea.y + band;
        // Without a known working area there is no band to show.
        if (scene.workingArea.y > 0 && h >= 1) {
            dc.FillRect({p.left, p.bottom - h, p.right, p.bottom}, hatch);
        }
    } else {
        const int32_t w = p.right - scene.workingArea.x + band;
        if (scene.workingArea.x > 0 && w > 0) {
            dc.FillRect({p.right - w, p.top, p.right, p.bottom}, hatch);
        }
        dc.FillRect({p.left, p.top, p.left + band, p.bottom}, hatch);
    }
}

} // namespace

void Draw(QPainter& painter, KX_ScaledDC& dc, const KX_PlateScene& scene, const QRect& clip) {
    dc.SetDC(&painter);
    dc.SetDeviceClip(clip);
    KX_JobRect clipBox;
    // An empty clip or a missing clip box skips the plate, but markers and snap lines below still
    // draw.
    const bool visible = !clip.isEmpty() && dc.GetClipBox(clipBox);
    if (visible && scene.doc != nullptr) {
        const CPlatteDoc& doc = *scene.doc;
        const QPen black(Qt::black, 0);
        painter.save();
        painter.setPen(black);
        FillClipped(dc, scene.usable, clipBox, QBrush(kGrey));

        KX_JobRect p{0, 0, doc.GetPlatte().GetWidthUm(), doc.GetPlatte().GetHeightUm()};
        if (doc.GetPlatte().IsUse2Plates()) {
            // With two plates the document width covers both: the right half is filled and
            // outlined first, with its left edge dashed as the seam, and p shrinks to the left
            // half.
            KX_JobRect right = p;
            right.left = p.right / 2;
            FillClipped(dc, right, clipBox, QBrush(Qt::white));
            dc.MoveTo(right.right, right.top);
            dc.LineTo(right.right, right.bottom);
            dc.LineTo(right.left, right.bottom);
            painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
            dc.LineTo(right.left, right.top);
            painter.setPen(black);
            p.right = right.left;
        }
        FillClipped(dc, p, clipBox, QBrush(Qt::white));
        dc.MoveTo(p.right, p.top);
        dc.LineTo(p.right, p.bottom);
        dc.LineTo(p.left, p.bottom);

        if (scene.engraverType == CPlatteDoc::kType2Engraver && !scene.usesPlateOffsets) {
            DrawBands(dc, scene, p);
        }
        const QRect plateRect =
            dc.RectToDevice({0, 0, doc.GetPlatte().GetWidthUm(), doc.GetPlatte().GetHeightUm()});
        const QSize platePixels = plateRect.size();
        if (scene.rotary) {
            // Half the plate's size in its middle: the fixture stays on the plate, and the plate's
            // border and jobs show around and through it.
            const QSize half = platePixels / 2;
            // The corner is the centre minus half of the half size, e.g. a 400 x 200 px plate gets
            // a 200 x 100 px picture at centre − (100, 50).
            const QPoint corner = plateRect.center() - QPoint(half.width() / 2, half.height() / 2);
            painter.drawImage(QRect(corner, half), RotaryPicture());
        }
        if (scene.honeycomb) {
            // The opaque table picture spans the plate's pixel size from the client's top-left,
            // over the plate and bands drawn so far but under the jobs.
            painter.drawImage(QRect(scene.client.topLeft(), platePixels), HoneycombPicture());
        }

        KX_JobPainter::Options options;
        options.showNumber = scene.showNumber;
        options.wysiwyg = scene.wysiwyg;
        options.screen = scene.screen;
        options.previews = scene.previews;
        options.penMaterial = &doc.GetPlatte().GetMaterial();
        const KX_JobArray& jobs = doc.GetJobs();
        for (int i = 0; i < jobs.GetSize(); ++i) {
            KX_JobRect r;
            jobs.GetAt(i)->GetRect(r);
            KX_JobRect seen;
            // Jobs with an empty rectangle are always handed over, since they cannot intersect the
            // clip box.
            if (KX_Intersect(r, clipBox, seen) || r.IsEmpty()) {
                KX_JobPainter::DrawJob(*jobs.GetAt(i), &clipBox, dc, options);
            }
        }
        FillClipped(dc, doc.GetMarkRect(1), clipBox,
                    QBrush(KX_JobPainter::kDarkRed, Qt::DiagCrossPattern));
        FillClipped(dc, doc.GetMarkRect(2), clipBox, QBrush(KX_JobPainter::kDarkRed));
        if (scene.headShown) {
            DrawHeadCross(dc, scene.head);
        }
        painter.restore();
    }
    if (scene.doc != nullptr) {
        DrawMarkers(painter, dc, *scene.doc);
    }
    const QSize total = dc.GetTotalSize();
    if (scene.topRuler != nullptr) {
        DrawSnapLines(painter, dc, *scene.topRuler, total);
    }
    if (scene.leftRuler != nullptr) {
        DrawSnapLines(painter, dc, *scene.leftRuler, total);
    }
    dc.SetDeviceClip({});
}

// Draws in micrometres through the DC with a thin dark-red pen: four arms that stop kCrossGap
// short of the centre, a square of side 2 × kCrossSquare, then thick strokes over the outer part
// of each arm; e.g. the left arm runs from x − 20000 to x − 1500, and its thick stroke from x −
// 20000 to x − 10750.
void DrawHeadCross(KX_ScaledDC& dc, const KX_COORD& head) {
    QPainter& painter = *dc.GetDC();
    const int32_t x = head.x;
    const int32_t y = head.y;
    const auto line = [&dc](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
    };
    painter.save();
    painter.setPen(QPen(KX_JobPainter::kDarkRed, 0));
    line(x - kCrossArm, y, x - kCrossGap, y);
    line(x + kCrossGap, y, x + kCrossArm, y);
    line(x, y + kCrossArm, x, y + kCrossGap);
    line(x, y - kCrossGap, x, y - kCrossArm);
    dc.MoveTo(x - kCrossSquare, y + kCrossSquare);
    dc.LineTo(x + kCrossSquare, y + kCrossSquare);
    dc.LineTo(x + kCrossSquare, y - kCrossSquare);
    dc.LineTo(x - kCrossSquare, y - kCrossSquare);
    dc.LineTo(x - kCrossSquare, y + kCrossSquare);
    painter.setPen(QPen(KX_JobPainter::kDarkRed, kCrossThickPen));
    line(x, y - kCrossArm, x, y - kCrossArm + kCrossStroke);
    line(x - kCrossArm, y, x - kCrossArm + kCrossStroke, y);
    line(x, y + kCrossArm, x, y + kCrossArm - kCrossStroke);
    line(x + kCrossArm, y, x + kCrossArm - kCrossStroke, y);
    painter.restore();
}

void DrawSnapLines(QPainter& painter, const KX_ScaledDC& dc, const KX_RulerModel& ruler,
                   const QSize& total) {
    painter.save();
    painter.setPen(QPen(kSnapLineColour, 0, Qt::DotLine));
    for (const ZUI_SnapLine& line : ruler.GetSnapLines()) {
        // Converts the line's position to a pixel along one axis; orientation 0 gives a vertical
        // line over the full height, and any other value a horizontal one over the full width.
        const int at = dc.ToDevice(static_cast<int32_t>(line.Position));
        if (line.Orientation == 0) {
            painter.drawLine(at, 0, at, total.height());
        } else {
            painter.drawLine(0, at, total.width(), at);
        }
    }
    painter.restore();
}

void DrawMarkers(QPainter& painter, const KX_ScaledDC& dc, const CPlatteDoc& doc) {
    // The markers are reached through a non-const reference to the same document; this function
    // only reads them.
    auto& markers = const_cast<CPlatteDoc&>(doc).GetMarkers();
    // Converts each marker's plate position to device pixels, where the marker picture puts its
    // pixel (9, 9).
    const auto toDrawing = [&dc](const KX_COORD& p) {
        const QPoint d = dc.PointToDevice(p);
        return KX_COORD{d.x(), d.y()};
    };
    for (int i = 0; i < markers.GetSize(); ++i) {
        KX_MarkerPicture::Draw(painter, *markers.GetAt(i), toDrawing);
    }
}

const QImage& RotaryPicture() {
    static const QImage picture = [] {
        // Only the fixture itself: what lies around it on the plate stays in sight.
        QImage image(340, 91, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        QLinearGradient shade(0, 10, 0, 81);
        shade.setColorAt(0, QColor(90, 90, 90));
        shade.setColorAt(0.45, QColor(235, 235, 235));
        shade.setColorAt(1, QColor(70, 70, 70));
        p.setPen(QPen(Qt::black, 1));
        // A shaded drum of 300 x 71 px, with end caps of 20 x 31 px at both sides and short ticks
        // every 20 px, from x = 40 to 300, on its top and bottom rims.
        p.fillRect(20, 10, 300, 71, shade);
        p.drawRect(20, 10, 300, 71);
        p.fillRect(0, 30, 20, 31, QColor(60, 60, 60));
        p.fillRect(320, 30, 20, 31, QColor(60, 60, 60));
        for (int x = 40; x < 320; x += 20) {
            p.drawLine(x, 10, x, 14);
            p.drawLine(x, 77, x, 81);
        }
        return image;
    }();
    return picture;
}

const QImage& HoneycombPicture() {
    static const QImage picture = [] {
        QImage image(425, 248, QImage::Format_RGB32);
        image.fill(QColor(245, 245, 245));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(170, 170, 170), 1));
        const double r = 8.0;
        const double w = std::sqrt(3.0) * r;
        // Pointy-top hexagons of radius 8: rows sit 12 px apart and columns about 13.86 px apart,
        // with odd rows shifted by half a column. The loop bounds go one cell past each edge so
        // the border is covered, giving 22 rows of 32 columns.
        for (int row = 0; row * 1.5 * r < 248 + r; ++row) {
            for (int col = 0; col * w < 425 + w; ++col) {
                const double cx = col * w + (row % 2 == 1 ? w / 2 : 0);
                const double cy = row * 1.5 * r;
                QPolygonF hex;
                for (int k = 0; k < 6; ++k) {
                    const double a = M_PI / 180.0 * (60 * k + 30);
                    hex << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
                }
                p.drawPolygon(hex);
            }
        }
        return image;
    }();
    return picture;
}

} // namespace KX_PlatePainter
