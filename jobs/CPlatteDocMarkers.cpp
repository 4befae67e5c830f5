// The plate document's markers and head moves that go through the position dialog.
#include "jobs/CPlatteDoc.h"

#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_Marker.h"
#include "matlib/ZD_LaserLimits.h"

#include <cmath>
#include <memory>

namespace {

// Where the dialog offers a new marker, and a head move (millimetres).
constexpr double kNewMarkerMm = 20.0;
constexpr double kHeadMoveMm = 0.0;
constexpr double kUmPerMm = 1000.0;

} // namespace

// Cancelling the dialog adds nothing and leaves the document unmodified; otherwise the views are
// told of just the new marker before the document is marked modified.
void CPlatteDoc::OnAddMarker() {
    double x = kNewMarkerMm;
    double y = kNewMarkerMm;
    if (!KX_JobEnvironment::Current().AskPosition(x, y))
        return;
    auto marker = std::make_unique<KX_Marker>();
    marker->SetPositionMM(x, y);
    // Kept before the move, since the marker array owns the object afterwards and the unique_ptr
    // is then empty.
    KX_Marker* added = marker.get();
    m_markers.Add(std::move(marker));
    UpdateAllViews(nullptr, KX_PlateHint::Marker, added);
    SetModifiedFlag();
}

// Only the selection changes here, so the document is not marked modified; the toggled marker is
// repainted before the others lose their selection.
bool CPlatteDoc::ToggleMarkerAt(const KX_COORD& point, const KX_MarkerArray::ToDrawing& toDrawing) {
    KX_Marker* marker = m_markers.HitTest(point, toDrawing);
    if (marker == nullptr)
        return false;
    marker->ToggleSelected();
    UpdateAllViews(nullptr, KX_PlateHint::Marker, marker);
    DeselectOtherMarkers(marker);
    return true;
}

bool CPlatteDoc::EditMarkerAt(const KX_COORD& point, const KX_MarkerArray::ToDrawing& toDrawing) {
    KX_Marker* marker = m_markers.HitTest(point, toDrawing);
    if (marker != nullptr) {
        // The dialog opens with the marker's current place; a cancelled dialog still leaves the
        // marker selected alone.
        double x = 0;
        double y = 0;
        marker->GetPositionMM(x, y);
        if (KX_JobEnvironment::Current().AskPosition(x, y)) {
            // The old place is repainted without the marker, the new one with it.
            UpdateAllViews(nullptr, KX_PlateHint::Marker, marker);
            marker->SetPositionMM(x, y);
            UpdateAllViews(nullptr, KX_PlateHint::Marker, marker);
            SetModifiedFlag();
        }
    }
    DeselectOtherMarkers(marker);
    if (marker == nullptr)
        return false;
    marker->SetSelected(true);
    UpdateAllViews(nullptr, KX_PlateHint::Marker, marker);
    return true;
}

void CPlatteDoc::OnGraverMoveTo() {
    const KX_JobEnvironment& env = KX_JobEnvironment::Current();
    double x = kHeadMoveMm;
    double y = kHeadMoveMm;
    if (!env.AskPosition(x, y))
        return;
    // Millimetres to micrometres, e.g. 12.5 mm gives 12500.
    KX_COORD target(KX_TruncateTo<int32_t>(x * kUmPerMm), KX_TruncateTo<int32_t>(y * kUmPerMm));
    if (env.GetUseRotaryFixture() != 0) {
        // E.g. factor 2 and diameter 50 give 100, so a typed y of 30 mm (30000) becomes 300; a
        // product that is not finite is skipped as well.
        const double divisor = env.GetRotaryFactor() * env.GetRotaryDiameter();
        // Without a diameter or a factor there is no rotary scale to apply.
        if (divisor != 0.0 && std::isfinite(divisor))
            target.y = KX_TruncateTo<int32_t>(target.y / divisor);
    }
    if (m_startHooks.moveGraverTo)
        m_startHooks.moveGraverTo(target);
}

// Unlike OnGraverMoveTo, the marker's stored position goes to the hook unscaled, even with the
// rotary fixture in use; without a selected marker or a hook nothing moves.
void CPlatteDoc::OnGraverMoveToMarker() {
    const KX_Marker* marker = m_markers.GetSelectedMarker();
    if (marker != nullptr && m_startHooks.moveGraverTo)
        m_startHooks.moveGraverTo(marker->GetPosition());
}
