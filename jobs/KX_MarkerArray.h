#pragma once

#include "foundation/KX_COORD.h"
#include "jobs/KX_Marker.h"
#include "platform/Object.h"

#include <functional>
#include <memory>
#include <vector>

// The markers of a plate, owned; array order is the order of hit tests.
class KX_MarkerArray : public platform::CObject {
    DECLARE_DYNAMIC(KX_MarkerArray)

public:
    // Plate micrometres to drawing units (the view's scaled drawing context).
    using ToDrawing = std::function<KX_COORD(const KX_COORD&)>;
    // A hit lies within this many drawing units of a marker on both axes (inclusive).
    static constexpr int32_t kHitReach = 10;

    KX_MarkerArray() = default;
    KX_MarkerArray(const KX_MarkerArray&) = delete;
    KX_MarkerArray& operator=(const KX_MarkerArray&) = delete;

    // The count, then each marker with its class record. Reading accepts only new markers and
    // replaces the content only when the whole array was read.
    void Serialize(platform::CArchive& ar) override;
    // Takes the markers over, replacing the present ones.
    void Assign(std::vector<std::unique_ptr<KX_Marker>> markers) { m_markers = std::move(markers); }

    int GetSize() const { return static_cast<int>(m_markers.size()); }
    KX_Marker* GetAt(int i) const { return m_markers[static_cast<size_t>(i)].get(); }
    // Takes ownership; returns the index.
    int Add(std::unique_ptr<KX_Marker> marker);
    // Deletes the marker at i.
    void RemoveAt(int i);
    // The first marker whose drawing position lies within kHitReach of the point (drawing units).
    KX_Marker* HitTest(const KX_COORD& point, const ToDrawing& toDrawing) const;
    KX_Marker* GetSelectedMarker() const;
    void DeleteAll() { m_markers.clear(); }

private:
    std::vector<std::unique_ptr<KX_Marker>> m_markers;
};
