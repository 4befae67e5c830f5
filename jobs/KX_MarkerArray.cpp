/*
 * Owns a plate's markers and finds them by hit test in drawing units or by selection; both lookups
 * return the first match in array order, so the earliest added marker wins.
 */
#include "jobs/KX_MarkerArray.h"

#include "platform/ObjectArray.h"

#include <cstdlib>

IMPLEMENT_DYNAMIC(KX_MarkerArray, platform::CObject)

void KX_MarkerArray::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        platform::WriteObjectArray(ar, m_markers);
        return;
    }
    m_markers = platform::ReadObjectArray<KX_Marker>(ar);
}

int KX_MarkerArray::Add(std::unique_ptr<KX_Marker> marker) {
    m_markers.push_back(std::move(marker));
    return GetSize() - 1;
}

void KX_MarkerArray::RemoveAt(int i) {
    m_markers.erase(m_markers.begin() + i);
}

KX_Marker* KX_MarkerArray::HitTest(const KX_COORD& point, const ToDrawing& toDrawing) const {
    for (const auto& marker : m_markers) {
        KX_COORD p = toDrawing(marker->GetPosition());
        // Widened to long long so the difference cannot overflow; a marker drawn at (100, 50) is
        // hit by (110, 40) but not (111, 50).
        if (std::llabs(static_cast<long long>(p.x) - point.x) <= kHitReach &&
            std::llabs(static_cast<long long>(p.y) - point.y) <= kHitReach) {
            return marker.get();
        }
    }
    return nullptr;
}

KX_Marker* KX_MarkerArray::GetSelectedMarker() const {
    for (const auto& marker : m_markers) {
        if (marker->IsSelected()) {
            return marker.get();
        }
    }
    return nullptr;
}
