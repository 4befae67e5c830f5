/*
 * Draws one job on the plate view and on the printout through a scaled context that maps
 * micrometres to device units. DrawJob saves the painter and draws either DrawPicture (a cached
 * preview with cut line, outline and corner marks) or DrawFrame (a filled frame with progress and
 * a fitted label); restore then undoes the pen and font changes. PrintJob renders the picture at
 * its native pixel size, crops it to the size rectangle and stretches it onto the job's image
 * area, then draws the cut line, outline and frame. KX_PreviewCache keeps one preview per job
 * pointer and rebuilds it when the file, number or size changes.
 */
#include "jobs/KX_JobPainter.h"

#include "jobs/KX_Job.h"
#include "jobs/KX_JobPreview.h"
#include "jobs/KX_PlateDrag.h"
#include "jobs/KX_ScaledDC.h"
#include "platform/CodePage.h"

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>

const QImage& KX_PreviewCache::Get(const KX_Job& job, const QSize& size) {
    // A job seen for the first time gets a default entry here, which the comparison below then
    // fills.
    Entry& entry = m_previews[&job];
    // When all three keys match, the stored image is returned as it is, even a null one, without
    // building the preview again.
    if (entry.file != job.GetDataFileName() || entry.number != job.GetNumber() ||
        entry.size != size) {
        entry.file = job.GetDataFileName();
        entry.number = job.GetNumber();
        entry.size = size;
        // Without a data file or with 0 bits per pixel the entry holds a null image, and
        // DrawPicture skips it.
        entry.image = job.GetDataFile() != nullptr && job.GetBitsPerPixel() != 0
                          ? KX_JobPreview::Create(*job.GetDataFile(), size)
                          : QImage();
    }
    return entry.image;
}

namespace KX_JobPainter {
namespace {

QString Text(const std::string& s) {
    return platform::ToQString(s);
}

// Black against light grey marks selection, and the hatch marks a finished raster. The clip only
// decides whether the fill and frame are drawn. The cross for an inactive job, the progress fills
// and the label are drawn regardless.
void DrawFrame(const KX_Job& job, const KX_JobRect& r, const KX_JobRect* clip, KX_ScaledDC& dc,
               const Options& options) {
    QPainter& p = *dc.GetDC();
    const QColor colour = job.IsSelected() ? QColor(Qt::black) : kLightGrey;
    const QBrush brush(colour, job.IsRasterDone() ? Qt::DiagCrossPattern : Qt::SolidPattern);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(brush);
    KX_JobRect area = r;
    // KX_Intersect leaves in `area` the part of r inside the clip; without a clip `area` stays r.
    // An empty intersection skips the fill and the frame.
    if (clip == nullptr || KX_Intersect(r, *clip, area)) {
        if (job.IsRasterDone()) {
            // The hatch lies on the plate's white.
            dc.FillRect(area, QBrush(Qt::white));
        }
        // The whole frame, cut by the painter's clip: a frame round only the part repainted
        // would leave its edges as stripes across the job.
        dc.Rectangle(r.left, r.top, r.right, r.bottom);
    }
    p.setBrush(Qt::NoBrush);
    if (!job.IsActive()) {
        dc.MoveTo(r.left, r.top);
        dc.LineTo(r.right, r.bottom);
        dc.MoveTo(r.right, r.top);
        dc.LineTo(r.left, r.bottom);
    }
    // Progress needs only a width to be hatched, while the done part is filled solid only when
    // both its sides are positive.
    if (job.GetProgressRect().Width() > 0) {
        dc.FillRect(job.GetProgressRect(), QBrush(kDarkRed, Qt::DiagCrossPattern));
    }
    if (!job.GetDoneRect().IsEmpty()) {
        dc.FillRect(job.GetDoneRect(), QBrush(kDarkRed));
    }
    QFont font = p.font();
    font.setPixelSize(kLabelPixelSize);
    p.setFont(font);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    // The label starts 1000 µm in and is fitted to the text rectangle's device width, the unit
    // QFontMetrics measures in.
    const KX_JobRect textRect{r.left + kLabelIndentUm, r.top, r.right, r.bottom};
    // A label longer than its job ends in an ellipsis instead of at the job's edge; the view's
    // tool tip shows it whole.
    dc.DrawText(FitLabel(Label(job, options.showNumber), QFontMetrics(font),
                         dc.RectToDevice(textRect).width()),
                textRect);
    p.setBackgroundMode(Qt::TransparentMode);
}

// Each side of the preview is the workpiece size in device units, capped by options.screen when
// that is set.
void DrawPicture(const KX_Job& job, const KX_JobRect& r, KX_ScaledDC& dc, const Options& options) {
    QPainter& p = *dc.GetDC();
    const KX_COORD size = job.GetWorkpieceSizeUm();
    int w = dc.ToDevice(size.x);
    int h = dc.ToDevice(size.y);
    if (!options.screen.isEmpty()) {
        w = std::min(w, options.screen.width());
        h = std::min(h, options.screen.height());
    }
    KX_JobRect sizeRect;
    job.GetSizeRect(sizeRect);
    const int32_t b = job.GetBorder();
    const int32_t process = job.GetProcess();
    // Only processes 0 to 3 get a preview, and only with a cache and both sides at least one
    // pixel.
    if (process >= 0 && process <= 3 && options.previews != nullptr && w > 0 && h > 0) {
        const QImage& preview = options.previews->Get(job, QSize(w, h));
        if (!preview.isNull()) {
            // The picture starts inside the border, shifted back by the size rectangle's corner so
            // the occupied part lands on the job. For example r.left 10000, border 500 and
            // sizeRect.left 2000 give 8500.
            const QPoint corner =
                dc.PointToDevice({r.left + b - sizeRect.left, r.top + b - sizeRect.top});
            if (job.IsRotated()) {
                // A rotated job swaps the target's sides: a 300×100 preview is turned and drawn
                // into a 100 wide, 300 high rectangle.
                p.drawImage(QRect(corner, QSize(h, w)), TurnQuarter(preview));
            } else {
                p.drawImage(QRect(corner, QSize(w, h)), preview);
            }
        }
    }
    // The cut line and outline draw relative to the job's corner, so the origin moves there, less
    // the size rectangle's corner, and is restored afterwards.
    const QPoint previous =
        dc.SetOrigin(dc.PointToDevice({r.left - sizeRect.left, r.top - sizeRect.top}));
    if (job.GetAutoCut()) {
        DrawCutLine(job, dc, false);
    }
    job.GetOutline().Draw(dc, options.penMaterial);
    dc.SetOrigin(previous);

    // Selected jobs get corner marks 2 pixels wide, others cosmetic lines of width 0. Each corner
    // gets two 5000 µm strokes.
    p.setPen(QPen(Qt::black, job.IsSelected() ? 2 : 0));
    const int32_t m = kCornerMarkUm;
    const auto stroke = [&dc](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        dc.MoveTo(x0, y0);
        dc.LineTo(x1, y1);
    };
    stroke(r.left, r.top, r.left + m, r.top);
    stroke(r.left, r.top, r.left, r.top + m);
    stroke(r.right, r.top, r.right - m, r.top);
    stroke(r.right, r.top, r.right, r.top + m);
    stroke(r.left, r.bottom, r.left + m, r.bottom);
    stroke(r.left, r.bottom, r.left, r.bottom - m);
    stroke(r.right, r.bottom, r.right - m, r.bottom);
    stroke(r.right, r.bottom, r.right, r.bottom - m);
}

} // namespace

QString Label(const KX_Job& job, bool showNumber) {
    return Text(showNumber ? job.GetNumber() : job.GetName());
}

QString FitLabel(const QString& label, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(label) <= width)
        return label;
    const QString ellipsis(QChar(0x2026));
    // The longest beginning that fits with the ellipsis; widths grow with the length.
    qsizetype fits = 0;
    qsizetype tooLong = label.size();
    // fits is a length known to fit (0 counts) and tooLong one known not to. For 10 characters it
    // tests 5, then 7 or 2, and stops when the two are adjacent.
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (metrics.horizontalAdvance(label.left(middle) + ellipsis) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    // A cut just after a high surrogate would split a character beyond the basic plane, so the cut
    // moves back one unit.
    if (fits > 0 && label.at(fits - 1).isHighSurrogate())
        --fits;
    // When no beginning fits, the result is empty instead of a lone ellipsis.
    return fits > 0 ? label.left(fits) + ellipsis : QString();
}

QImage TurnQuarter(const QImage& image) {
    // A −90 degree turn; a w×h image becomes h×w.
    return image.transformed(QTransform().rotate(-90));
}

QRect SizeRectPixels(const KX_Job& job, int32_t dotsPerInch, const QRect& picture) {
    KX_JobRect size;
    job.GetSizeRect(size);
    // Micrometres to picture pixels by dots per inch: at 500 dpi, 25400 µm gives 500 pixels.
    const auto pixels = [dotsPerInch](int32_t um) {
        return RoundToInt(static_cast<double>(um) * dotsPerInch / kUmPerInch);
    };
    // The job rectangle's right and bottom edges are exclusive and QRect's corners inclusive,
    // hence the −1.
    const QRect part(QPoint(pixels(size.left), pixels(size.top)),
                     QPoint(pixels(size.right) - 1, pixels(size.bottom) - 1));
    // Clipping to the picture keeps a rectangle that rounds past the image's edge from copying
    // outside it.
    return part.intersected(picture);
}

KX_JobRect ImageRect(const KX_Job& job) {
    KX_JobRect r;
    job.GetRect(r);
    const int32_t b = job.GetBorder();
    return {r.left + b, r.top + b, r.right - b, r.bottom - b};
}

void DrawJob(const KX_Job& job, const KX_JobRect* clip, KX_ScaledDC& dc, const Options& options) {
    if (dc.GetDC() == nullptr) {
        return;
    }
    KX_JobRect r;
    job.GetRect(r);
    // save and restore keep the pen, brush, font and background set by either drawing from
    // reaching the next job.
    dc.GetDC()->save();
    if (options.wysiwyg) {
        DrawPicture(job, r, dc, options);
    } else {
        DrawFrame(job, r, clip, dc, options);
    }
    dc.GetDC()->restore();
}

// Width and height swap for a rotated job. A circle job or kind 2 draws the largest centred
// circle, kind 1 a rectangle inside the border. Otherwise an auto-cut job with points draws its
// cut polygon with a small square at each vertex.
void DrawCutLine(const KX_Job& job, KX_ScaledDC& dc, bool printing) {
    QPainter* p = dc.GetDC();
    if (p == nullptr) {
        return;
    }
    p->save();
    p->setPen(QPen(printing ? QColor(Qt::black) : kDarkRed, 0));
    p->setBrush(QBrush(kDarkRed));
    const int32_t b = job.GetBorder();
    const KX_COORD size = job.GetWorkpieceSizeUm();
    const bool rotated = job.IsRotated();
    const int32_t w = rotated ? size.y : size.x;
    const int32_t h = rotated ? size.x : size.y;
    const int16_t kind = job.GetWerkstueck().GetCutLineKind();
    if (job.IsCircle() || kind == 2) {
        // For w 40000 and h 30000 the side is 30000, with x = b + 5000 and y = b.
        const int32_t side = std::min(w, h);
        const int32_t x = b + (w - side) / 2;
        const int32_t y = b + (h - side) / 2;
        p->setBrush(Qt::NoBrush);
        dc.Ellipse({x, y, x + side, y + side});
    } else if (kind == 1) {
        dc.MoveTo(b, b);
        dc.LineTo(b + w, b);
        dc.LineTo(b + w, b + h);
        dc.LineTo(b, b + h);
        dc.LineTo(b, b);
    } else if (job.GetAutoCut() && !job.GetCutPolygon().empty()) {
        const auto& polygon = job.GetCutPolygon();
        // d is 2 device units turned into plate units, so each vertex square is 4 device units
        // across.
        const int32_t d = dc.ToPlate(2);
        bool first = true;
        for (const KX_COORD& point : polygon) {
            // A rotated job's polygon points are turned into the job's coordinates first.
            const KX_COORD q = rotated ? job.ToJobCoord(point) : point;
            const int32_t x = q.x + b;
            const int32_t y = q.y + b;
            dc.Rectangle(x - d, y - d, x + d, y + d);
            if (first) {
                dc.MoveTo(x, y);
                first = false;
            } else {
                dc.LineTo(x, y);
            }
        }
        // Closes the polygon back to its first point.
        const KX_COORD q = rotated ? job.ToJobCoord(polygon.front()) : polygon.front();
        dc.LineTo(q.x + b, q.y + b);
    }
    p->restore();
}

void PrintJob(const KX_Job& job, KX_ScaledDC& dc, bool jobInfo, const std::string& numberLabel) {
    QPainter* p = dc.GetDC();
    if (p == nullptr) {
        return;
    }
    KX_JobRect r;
    job.GetRect(r);
    p->save();
    if (job.GetDataFile() != nullptr && job.GetBitsPerPixel() != 0) {
        const KX_JobRect area = ImageRect(job);
        // The picture at its own pixel size; the printer stretches the part the job occupies
        // (all of it but for optimized stamps) onto the plate's place.
        const KX_JobFile& file = *job.GetDataFile();
        const QSize native(file.GetWidth(), file.GetHeight());
        QImage image = KX_JobPreview::Create(*job.GetDataFile(), native);
        // part is the occupied region in the native image's pixels; a null image or an empty part
        // draws no picture.
        const QRect part = SizeRectPixels(job, file.GetResolution(), image.rect());
        if (!image.isNull() && !part.isEmpty()) {
            image = image.copy(part);
            if (job.IsRotated()) {
                image = TurnQuarter(image);
            }
            const QPoint a = dc.PointToDevice({area.left, area.top});
            const QPoint z = dc.PointToDevice({area.right, area.bottom});
            // QRect(a, z) is inclusive, so one unit comes off the exclusive far corner.
            p->drawImage(QRect(a, z - QPoint(1, 1)), image);
        }
    }
    const QPoint previous = dc.SetOrigin(dc.PointToDevice({r.left, r.top}));
    DrawCutLine(job, dc, true);
    job.GetOutline().Print(dc);
    dc.SetOrigin(previous);
    p->setPen(QPen(Qt::black, 0));
    p->setBrush(Qt::NoBrush);
    dc.Rectangle(r.left, r.top, r.right, r.bottom);
    if (jobInfo) {
        // 200 device dots, in the drawing's logical units.
        const double scale = p->worldTransform().m11();
        // m11 is the horizontal scale from logical to device units: a scale of 4 gives 200 / 4 =
        // 50 logical units for the font. A non-positive scale uses 200 as it is.
        const int32_t dots = scale > 0 ? static_cast<int32_t>(kInfoDots / scale) : kInfoDots;
        QFont font = p->font();
        font.setPixelSize(std::max(1, dots));
        p->setFont(font);
        // The indent is the same dot count in plate units. The text box begins one indent in from
        // the top-left corner and is two indents high.
        const int32_t indent = dc.ToPlate(dots);
        dc.DrawText(Text(numberLabel) + Text(job.GetNumber()),
                    {r.left + indent, r.top + indent, r.right, r.top + 3 * indent});
    }
    p->restore();
}

} // namespace KX_JobPainter
