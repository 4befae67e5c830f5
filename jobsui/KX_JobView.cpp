/*
 * A widget that is also a platform view of the plate document and shows one job of it. The job
 * belongs to the document, so each entry point first checks by pointer that the document still
 * holds it. OnInitialUpdate sets up the scaled device context from the job's nominal size and
 * zoom, fixes the widget's size and builds the preview picture; paintEvent draws through that
 * context, which points at the painter only while painting. Press, move and release drag one point
 * of a stamp's cut polygon, write the polygon back and mark the document modified.
 */
#include "jobsui/KX_JobView.h"

#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobPainter.h"
#include "jobs/KX_JobPreview.h"
#include "platform/CodePage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// Turns logical dpi into pixels per metre: 96 dpi gives 96 * 1000 / 25.4, about 3779.
constexpr double kMmPerMetre = 1000.0;
constexpr double kMmPerInch = 25.4;
// Half the side of a point's handle, pixels.
constexpr int kHandle = 3;

} // namespace

int32_t KX_JobView::ZoomForWidth(int32_t widthUm) {
    // Integer division: 3,000,000 µm wide gives zoom 5; 20,000,000 µm gives 0, raised to 1.
    return widthUm <= 0 ? 1 : std::max(1, kZoomWidthUm / widthUm);
}

KX_JobView::KX_JobView(CPlatteDoc& doc, KX_Job& job, int32_t pixelsPerMetre, QWidget* parent)
    : QWidget(parent), m_job(&job), m_pixelsPerMetre(pixelsPerMetre) {
    doc.AddView(this);
    if (m_pixelsPerMetre <= 0) {
        // No value given, so the widget's logical horizontal dpi is used.
        m_pixelsPerMetre = static_cast<int32_t>(logicalDpiX() * kMmPerMetre / kMmPerInch);
    }
    setAutoFillBackground(true);
    QPalette grey = palette();
    // Grey fills the widget outside the white job area.
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(grey);
}

bool KX_JobView::IsJobAlive() const {
    const auto* doc = static_cast<const CPlatteDoc*>(GetDocument());
    if (doc == nullptr) {
        return false;
    }
    const KX_JobArray& jobs = doc->GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        // Matched by pointer, so a job removed from the document counts as gone.
        if (jobs.GetAt(i) == m_job) {
            return true;
        }
    }
    return false;
}

QString KX_JobView::Title() const {
    // With the job gone the title is just the blank.
    return " " + (IsJobAlive() ? platform::ToQString(m_job->GetName()) : QString());
}

void KX_JobView::OnInitialUpdate() {
    if (!IsJobAlive()) {
        return;
    }
    KX_JobRect nominal;
    m_job->GetNominalRect(nominal);
    m_dc.Init(m_pixelsPerMetre, nominal.Width(), nominal.Height(), ZoomForWidth(nominal.Width()));
    // At least 1 by 1, so a job of zero size still gets a widget.
    setFixedSize(m_dc.GetTotalSize().expandedTo(QSize(1, 1)));
    // Cleared first, so a failed or skipped preview leaves none from an earlier call.
    m_preview = QImage();
    KX_JobFile* file = m_job->GetDataFile();
    // A preview is made only with a data file and a positive data offset, sized to the workpiece
    // in device pixels.
    if (file != nullptr && m_job->GetDataOffset() > 0) {
        const KX_COORD size = m_job->GetWorkpieceSizeUm();
        try {
            m_preview =
                KX_JobPreview::Create(*file, QSize(m_dc.ToDevice(size.x), m_dc.ToDevice(size.y)));
        } catch (const KX_Exception& e) {
            // Only a KX_Exception is caught; it is reported and the view goes on without a
            // preview.
            e.ReportError();
        }
    }
    update();
}

void KX_JobView::OnUpdate(platform::CView*, long, platform::CObject*) {
    if (!IsJobAlive()) {
        // A drag in progress is dropped once the job has left.
        m_dragged = -1;
        emit JobGone();
        return;
    }
    update();
}

void KX_JobView::paintEvent(QPaintEvent*) {
    if (!IsJobAlive()) {
        return;
    }
    QPainter painter(this);
    // The context draws through this painter only until it is reset at the end of the method.
    m_dc.SetDC(&painter);
    const int32_t b = m_job->GetBorder();
    const KX_COORD size = m_job->GetWorkpieceSizeUm();
    // The border lies on both sides: a 100000 by 50000 µm workpiece with a 2000 µm border gives a
    // 104000 by 54000 µm white area.
    const int32_t w = size.x + 2 * b;
    const int32_t h = size.y + 2 * b;
    m_dc.FillRect({0, 0, w, h}, Qt::white);
    if (!m_preview.isNull()) {
        painter.drawImage(m_dc.PointToDevice({b, b}), m_preview);
    }
    // The contours (every pen counts here) and the cut line as the plate shows them, drawn
    // unrotated from the job's corner.
    const bool rotated = m_job->IsRotated();
    // The rotation flag is cleared just for these two calls and then restored, so the job keeps
    // its rotation.
    m_job->SetRotated(false);
    m_job->GetOutline().Draw(m_dc, nullptr);
    KX_JobPainter::DrawCutLine(*m_job, m_dc, false);
    m_job->SetRotated(rotated);
    // The points a stamp's cut polygon can be dragged by.
    if (m_job->GetProcess() == CPlatteDoc::Stamp) {
        painter.setPen(QPen(KX_JobPainter::kDarkRed, 0));
        painter.setBrush(Qt::NoBrush);
        const auto& polygon = m_job->GetCutPolygon();
        QPolygon line;
        for (const KX_COORD& point : polygon) {
            // Polygon points are relative to the workpiece, so the border is added before mapping;
            // each gets a square handle.
            const QPoint p = m_dc.PointToDevice({point.x + b, point.y + b});
            line << p;
            painter.drawRect(p.x() - kHandle, p.y() - kHandle, 2 * kHandle, 2 * kHandle);
        }
        painter.drawPolygon(line);
    }
    // An L at each corner of the part the job occupies (all of the picture but for an optimized
    // stamp), the border included.
    KX_JobRect area;
    // The size rectangle plus twice the border on the right and bottom, matching the white area's
    // extent.
    m_job->GetSizeRect(area);
    area.right += 2 * b;
    area.bottom += 2 * b;
    painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
    const int32_t leg = kCornerLegUm;
    struct Corner {
        int32_t x, y, dx, dy;
    };
    // dx and dy turn each leg inward; at the top right corner the legs run left and down by
    // kCornerLegUm.
    for (const Corner& c :
         {Corner{area.left, area.top, 1, 1}, Corner{area.right, area.top, -1, 1},
          Corner{area.left, area.bottom, 1, -1}, Corner{area.right, area.bottom, -1, -1}}) {
        m_dc.MoveTo(c.x + c.dx * leg, c.y);
        m_dc.LineTo(c.x, c.y);
        m_dc.LineTo(c.x, c.y + c.dy * leg);
    }
    m_dc.SetDC(nullptr);
}

int KX_JobView::FindPolygonPoint(const QPoint& pixel) const {
    const auto& polygon = m_job->GetCutPolygon();
    const int32_t b = m_job->GetBorder();
    for (size_t i = 0; i < polygon.size(); ++i) {
        const QPoint p = m_dc.PointToDevice({polygon[i].x + b, polygon[i].y + b});
        // The first point within kHitPixels on both axes wins, so among overlapping points the
        // lowest index is picked.
        if (std::abs(p.x() - pixel.x()) <= kHitPixels &&
            std::abs(p.y() - pixel.y()) <= kHitPixels) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void KX_JobView::mousePressEvent(QMouseEvent* event) {
    // Only a stamp's cut polygon has points to drag.
    if (event->button() != Qt::LeftButton || !IsJobAlive() ||
        m_job->GetProcess() != CPlatteDoc::Stamp) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragged = FindPolygonPoint(event->position().toPoint());
    if (m_dragged >= 0) {
        // The grab keeps moves coming while the pointer leaves the view.
        grabMouse();
    }
}

void KX_JobView::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragged < 0 || !IsJobAlive()) {
        return;
    }
    const QSize total = m_dc.GetTotalSize();
    KX_COORD p = m_dc.PointToPlate(event->position().toPoint());
    // The point is held inside the view's plate extent.
    p.x = std::clamp(p.x, 0, m_dc.ToPlate(total.width()));
    p.y = std::clamp(p.y, 0, m_dc.ToPlate(total.height()));
    std::vector<KX_COORD> polygon = m_job->GetCutPolygon();
    // The polygon may have shrunk since the press; the drag then ends.
    if (m_dragged >= static_cast<int>(polygon.size())) {
        m_dragged = -1;
        return;
    }
    const int32_t b = m_job->GetBorder();
    // Stored back without the border, in the workpiece coordinates the polygon uses.
    polygon[static_cast<size_t>(m_dragged)] = KX_COORD{p.x - b, p.y - b};
    m_job->SetCutPolygon(std::move(polygon));
    if (auto* doc = static_cast<CPlatteDoc*>(GetDocument())) {
        doc->SetModifiedFlag(true);
    }
    update();
}

void KX_JobView::mouseReleaseEvent(QMouseEvent* event) {
    // The grab is released only when a drag was running.
    if (m_dragged >= 0) {
        m_dragged = -1;
        releaseMouse();
    }
    QWidget::mouseReleaseEvent(event);
}
