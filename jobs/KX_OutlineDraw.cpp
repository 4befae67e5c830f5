// Drawing a job's contours on the plate view and on the printout.
#include "jobs/KX_Job.h"
#include "jobs/KX_Outline.h"
#include "jobs/KX_ScaledDC.h"
#include "matlib/ZD_LaserLimits.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Draw skips a material's processes that fail this test, so only cutting pens are shown.
bool IsCutting(const ZD_Process& process) {
    return process.GetKind() == ZD_Process::KindCO2Cut ||
           process.GetKind() == ZD_Process::KindYAGCut;
}

// Sums are formed in 64 bits and then clamped to ±kDesignReach (2^28), so a record holding -2^31
// less a border of 1000 becomes -2^28 and fits int32.
int32_t HoldWithinReach(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, -kDesignReach, kDesignReach));
}

// The design's area that the job's rectangle shows: its size and the border around it. Points
// of a damaged drawing record beyond it are held at its edge, where the laser cuts them too.
struct DesignArea {
    explicit DesignArea(const KX_Job& job) {
        KX_JobRect size;
        job.GetSizeRect(size);
        const int64_t border = job.GetBorder();
        left = HoldWithinReach(int64_t(size.left) - border);
        top = HoldWithinReach(int64_t(size.top) - border);
        // std::clamp needs its low bound no greater than its high bound. Raising right and bottom
        // to at least left and top keeps that true for a reversed or collapsed size rectangle. A
        // size of 0..10000 with a border of 500 gives -500..10500.
        right = std::max(left, HoldWithinReach(int64_t(size.right) + border));
        bottom = std::max(top, HoldWithinReach(int64_t(size.bottom) + border));
    }
    KX_COORD Hold(const KX_COORD& p) const {
        return {std::clamp(p.x, left, right), std::clamp(p.y, top, bottom)};
    }
    int32_t left, top, right, bottom;
};

} // namespace

void KX_Outline::DrawElement(const KX_OutlineElement& element, const KX_Job& job, KX_ScaledDC& dc) {
    const auto& points = element.GetPoints();
    const bool rotated = job.IsRotated();
    const DesignArea area(job);
    // Each point is held to the design area first, then mapped into job coordinates only when the
    // job is rotated.
    auto mapped = [&](const KX_COORD& point) {
        const KX_COORD p = area.Hold(point);
        return rotated ? job.ToJobPoint(p) : p;
    };
    switch (element.GetKind()) {
    case KX_OutlineElement::KindLine:
        // Points past the second are ignored; a line with fewer points draws nothing.
        if (points.size() >= 2) {
            const KX_COORD a = mapped(points[0]);
            const KX_COORD b = mapped(points[1]);
            dc.MoveTo(a.x, a.y);
            dc.LineTo(b.x, b.y);
        }
        break;
    case KX_OutlineElement::KindPolygon:
        // No closing segment is added, so a polygon closes only when its last point repeats the
        // first.
        for (size_t i = 0; i < points.size(); ++i) {
            const KX_COORD p = mapped(points[i]);
            if (i == 0)
                dc.MoveTo(p.x, p.y);
            else
                dc.LineTo(p.x, p.y);
        }
        break;
    case KX_OutlineElement::KindRectangle:
        if (points.size() >= 2) {
            // Corners are held but not passed through ToJobPoint. A rotated job instead swaps
            // right and bottom, so a corner of (3000, 1000) draws to r = 1000, b = 3000.
            const KX_COORD lt = area.Hold(points[0]);
            const KX_COORD rb = area.Hold(points[1]);
            const int32_t l = lt.x, t = lt.y;
            int32_t r = rb.x, b = rb.y;
            if (rotated)
                std::swap(r, b);
            dc.MoveTo(l, t);
            dc.LineTo(r, t);
            dc.LineTo(r, b);
            dc.LineTo(l, b);
            dc.LineTo(l, t);
        }
        break;
    case KX_OutlineElement::KindCircle:
        if (!points.empty()) {
            KX_JobRect size;
            job.GetSizeRect(size);
            const double pi = std::acos(-1.0);
            // Circles are arcs around their centre, not held to the job; centre and radius are
            // held within reach so that the arc's box cannot overflow.
            const double radius =
                std::clamp<double>(element.GetRadius(), -kDesignReach, kDesignReach);
            const double a0 = element.GetStartAngle() * pi / 180.0;
            const double a1 = element.GetEndAngle() * pi / 180.0;
            // The centre is the first point moved by the size rectangle's top-left corner, then
            // held within reach. The centre plus the clamped radius therefore stays within ±2^29
            // before truncation.
            const KX_COORD c(HoldWithinReach(int64_t(points[0].x) + size.left),
                             HoldWithinReach(int64_t(points[0].y) + size.top));
            const KX_COORD s =
                job.ToJobPoint({KX_TruncateTo<int32_t>(c.x + radius * std::cos(a0)),
                                KX_TruncateTo<int32_t>(c.y + radius * std::sin(a0))});
            const KX_COORD e =
                job.ToJobPoint({KX_TruncateTo<int32_t>(c.x + radius * std::cos(a1)),
                                KX_TruncateTo<int32_t>(c.y + radius * std::sin(a1))});
            const KX_COORD m = job.ToJobPoint(c);
            const int32_t r = KX_TruncateTo<int32_t>(radius);
            // Arc receives the end angle's point before the start angle's; the box is the mapped
            // centre plus or minus the truncated radius.
            dc.Arc(KX_JobRect{m.x - r, m.y - r, m.x + r, m.y + r}, e.x, e.y, s.x, s.y);
        }
        break;
    default:
        // Ovals are kept but neither drawn nor cut.
        break;
    }
}

void KX_Outline::Draw(KX_ScaledDC& dc, const ZD_Material* material) const {
    QPainter* painter = dc.GetDC();
    if (m_elements.empty() || m_job == nullptr || painter == nullptr)
        return;
    // Pens are 1-based process numbers, so a material with 3 processes draws only pens 1 to 3.
    // White (the count + 1) and -1 fall outside that range and are never drawn here.
    const int pens = material ? std::min<int>(material->GetProcessCount(), kMaxPen) : kMaxPen;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    // With pens outside and elements inside, contours are drawn grouped by ascending pen, so a
    // higher pen paints over a lower one.
    for (int pen = 1; pen <= pens; ++pen) {
        if (material && !IsCutting(*material->GetProcess(pen)))
            continue;
        for (const KX_OutlineElement& element : m_elements) {
            if (element.GetPen() != pen)
                continue;
            painter->setPen(
                QPen(QColor(element.GetRed(), element.GetGreen(), element.GetBlue()), 0));
            DrawElement(element, *m_job, dc);
        }
    }
    painter->restore();
}

void KX_Outline::Print(KX_ScaledDC& dc) const {
    QPainter* painter = dc.GetDC();
    if (m_elements.empty() || m_job == nullptr || painter == nullptr)
        return;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::black, 0));
    // Every pen is drawn here, white and -1 included; DrawElement still skips ovals and elements
    // of no kind.
    for (const KX_OutlineElement& element : m_elements)
        DrawElement(element, *m_job, dc);
    painter->restore();
}
