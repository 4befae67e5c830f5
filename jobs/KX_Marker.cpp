/*
 * Converts marker positions between millimetres and stored micrometres, and archives position and
 * selection.
 */
#include "jobs/KX_Marker.h"

#include "platform/Archive.h"

#include <cmath>
#include <limits>

IMPLEMENT_SERIAL(KX_Marker, platform::CObject, 0)

namespace {

// Truncates toward zero and clamps to the int32 range; NaN yields the minimum. Example: 1.5 mm
// gives 1500.
int32_t TruncUm(double mm) {
    double v = std::trunc(mm * 1000.0);
    if (!(v > std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    if (v >= std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(v);
}

} // namespace

void KX_Marker::SetPositionMM(double x, double y) {
    m_position = KX_COORD(TruncUm(x), TruncUm(y));
}

void KX_Marker::GetPositionMM(double& x, double& y) const {
    x = m_position.x * 0.001;
    y = m_position.y * 0.001;
}

void KX_Marker::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        // Selection goes out as 16 bits; any nonzero value read back counts as selected.
        ar << m_position.x << m_position.y << static_cast<uint16_t>(m_selected);
        return;
    }
    KX_COORD position;
    uint16_t selected = 0;
    ar >> position.x >> position.y >> selected;
    m_position = position;
    m_selected = selected;
}
