#include "jobs/KX_OutlineElement.h"

#include "jobs/KX_JobEnvironment.h"
#include "matlib/ZD_LaserLimits.h"

#include <algorithm>
#include <cmath>

void KX_OutlineElement::AssignPen() {
    m_pen = static_cast<int16_t>(
        KX_JobEnvironment::Current().FindProcessByColor(m_red, m_green, m_blue));
}

double KX_OutlineElement::GetLength() const {
    double length = 0;
    for (size_t i = 1; i < m_points.size(); ++i) {
        length += PointDistance(m_points[i - 1].x, m_points[i - 1].y, m_points[i].x, m_points[i].y);
    }
    return length;
}

void KX_OutlineElement::MakeCircle(int32_t centreX, int32_t centreY, double radius) {
    const double pi = std::acos(-1.0);
    m_points.clear();
    m_points.reserve(kCirclePoints);
    // The closing point repeats the first: sin(360 degrees) is not exactly 0 in floating point
    // and truncation would leave the circle open by a micrometre.
    for (int a = 0; a < kCirclePoints - 1; ++a) {
        const double rad = a * pi / 180.0;
        m_points.emplace_back(KX_TruncateTo<int32_t>(centreX + radius * std::cos(rad)),
                              KX_TruncateTo<int32_t>(centreY + radius * std::sin(rad)));
    }
    m_points.push_back(m_points.front());
}

double PointDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double dx = double(x2) - double(x1);
    const double dy = double(y2) - double(y1);
    return std::sqrt(dx * dx + dy * dy);
}

KX_COORD PointToward(const KX_COORD& from, const KX_COORD& to, double distance) {
    // from - cos(a) x d with a the direction from `to` to `from`: cos(a) is dx / length. Taken
    // from the differences, so that a cut along an axis stays exactly on it.
    const double dx = double(to.x) - double(from.x);
    const double dy = double(to.y) - double(from.y);
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0))
        return from;
    return KX_COORD(KX_TruncateTo<int32_t>(from.x + dx / length * distance),
                    KX_TruncateTo<int32_t>(from.y + dy / length * distance));
}

KX_COORD WithinReach(const KX_COORD& point) {
    return KX_COORD(std::clamp(point.x, -kDesignReach, kDesignReach),
                    std::clamp(point.y, -kDesignReach, kDesignReach));
}
