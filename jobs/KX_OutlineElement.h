#pragma once

#include "foundation/KX_COORD.h"

#include <cstdint>
#include <vector>

// One vector contour of a job: a line, rectangle, oval, circle or polygon with the colour of its
// drawing record and the pen (1-based material process) it is cut with. Points are micrometres
// in the job's design coordinates; elements built for the automatic cut line hold plate
// micrometres. Plain data: copying copies the points.
class KX_OutlineElement {
public:
    enum Kind : int16_t {
        KindNone = -1,
        KindLine = 0,
        KindRectangle = 1,
        KindOval = 2,
        KindCircle = 3,
        KindPolygon = 5,
    };
    static constexpr int16_t kNoPen = -1;
    // Points of a full circle polyline: one per whole degree, 0 to 360 inclusive.
    static constexpr int kCirclePoints = 361;

    int16_t GetKind() const { return m_kind; }
    void SetKind(int16_t kind) { m_kind = kind; }
    int16_t GetPen() const { return m_pen; }
    void SetPen(int16_t pen) { m_pen = pen; }
    // The pen of the colour through the catalogue's colour lookup, which also snaps the colour
    // to that process's colour; white gets the process count + 1, no materials -1.
    void AssignPen();

    void SetColor(uint8_t red, uint8_t green, uint8_t blue) {
        m_red = red;
        m_green = green;
        m_blue = blue;
    }
    uint8_t GetRed() const { return m_red; }
    uint8_t GetGreen() const { return m_green; }
    uint8_t GetBlue() const { return m_blue; }

    float GetRadius() const { return m_radius; }
    void SetRadius(float radius) { m_radius = radius; }
    float GetStartAngle() const { return m_startAngle; }
    void SetStartAngle(float degrees) { m_startAngle = degrees; }
    float GetEndAngle() const { return m_endAngle; }
    void SetEndAngle(float degrees) { m_endAngle = degrees; }

    const std::vector<KX_COORD>& GetPoints() const { return m_points; }
    void AddPoint(const KX_COORD& point) { m_points.push_back(point); }
    void ClearPoints() { m_points.clear(); }

    // Sum of the distances between consecutive points (0 for fewer than two).
    double GetLength() const;
    // Replaces the points by 361 around the centre, one per whole degree 0..360, truncated.
    void MakeCircle(int32_t centreX, int32_t centreY, double radius);

private:
    int16_t m_kind = KindNone;
    int16_t m_pen = kNoPen;
    uint8_t m_red = 0;
    uint8_t m_green = 0;
    uint8_t m_blue = 0;
    std::vector<KX_COORD> m_points;
    float m_radius = 0;
    float m_startAngle = 0;
    float m_endAngle = 360;
};

// Design points lie within this distance of the design's origin on any plate (268 m). A damaged
// drawing record can hold any 32-bit value: its points are held here first, so that moving them
// onto the plate or the screen cannot overflow.
constexpr int32_t kDesignReach = 1 << 28;
KX_COORD WithinReach(const KX_COORD& point);

// Euclidean distance of two integer points.
double PointDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The point `distance` from `from` in the direction of `to`, each coordinate truncated.
KX_COORD PointToward(const KX_COORD& from, const KX_COORD& to, double distance);
