#pragma once

#include "foundation/KX_PlateHintCode.h"
#include "jobs/KX_JobGeometry.h"
#include "platform/Object.h"

#include <QRect>

class KX_ScaledDC;

// What each update hint of the plate views (foundation/KX_PlateHintCode.h) asks a view to repaint.
// A rectangle travels as a KX_RectHint (micrometres), a job as the KX_Job, a marker as the
// KX_Marker.
namespace KX_PlateHint {

// Pixels added around a job's rectangle, and the half side of a marker's square.
inline constexpr int kJobMargin = 2;
inline constexpr int kMarkerReach = 10;

// What a hint makes a view do. `area` is in plate pixels (before scrolling).
struct Effect {
    bool everything = false; // the whole view and the rulers
    bool rulers = false;     // the rulers too
    bool rescale = false;    // PlateLayout: the plate laid out anew (ResetScale)
    bool rezoom = false;     // Zoom: the document's zoom
    QRect area;
};

Effect Of(long hint, const platform::CObject* object, const KX_ScaledDC& dc);

} // namespace KX_PlateHint

// A rectangle of the plate in micrometres as a hint object.
class KX_RectHint : public platform::CObject {
public:
    explicit KX_RectHint(const KX_JobRect& r = {}) : rect(r) {}
    KX_JobRect rect;
};
