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

bool IsCutting(const ZD_Process& process) {
    return process.GetKind() == ZD_Process::KindCO2Cut ||
           process.GetKind() == ZD_Process::KindYAGCut;
}

} // namespace

void KX_Outline::DrawElement(const KX_OutlineElement& element, const KX_Job& job, KX_ScaledDC& dc) {
    const auto& points = element.GetPoints();
    const bool rotated = job.IsRotated();
    auto mapped = [&](const KX_COORD& p) { return rotated ? job.ToJobPoint(p) : p; };
    switch (element.GetKind()) {
    case KX_OutlineElement::KindLine:
        if (points.size() >= 2) {
            const KX_COORD a = mapped(points[0]);
            const KX_COORD b = mapped(points[1]);
            dc.MoveTo(a.x, a.y);
            dc.LineTo(b.x, b.y);
        }
        break;
    case KX_OutlineElement::KindPolygon:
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
            const int32_t l = points[0].x, t = points[0].y;
            int32_t r = points[1].x, b = points[1].y;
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
            const double radius = element.GetRadius();
            const double a0 = element.GetStartAngle() * pi / 180.0;
            const double a1 = element.GetEndAngle() * pi / 180.0;
            const KX_COORD c(points[0].x + size.left, points[0].y + size.top);
            const KX_COORD s =
                job.ToJobPoint({KX_TruncateTo<int32_t>(c.x + radius * std::cos(a0)),
                                KX_TruncateTo<int32_t>(c.y + radius * std::sin(a0))});
            const KX_COORD e =
                job.ToJobPoint({KX_TruncateTo<int32_t>(c.x + radius * std::cos(a1)),
                                KX_TruncateTo<int32_t>(c.y + radius * std::sin(a1))});
            const KX_COORD m = job.ToJobPoint(c);
            const int32_t r = KX_TruncateTo<int32_t>(radius);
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
    const int pens = material ? std::min<int>(material->GetProcessCount(), kMaxPen) : kMaxPen;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    for (int pen = 1; pen <= pens; ++pen) {
        if (material && !IsCutting(material->GetProcess(pen)))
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
    for (const KX_OutlineElement& element : m_elements)
        DrawElement(element, *m_job, dc);
    painter->restore();
}
