#pragma once

#include "jobs/KX_JobGeometry.h"
#include "platform/Object.h"

#include <QRect>

class KX_ScaledDC;

// The update hints of the plate views, and what each asks a view to repaint. A rectangle travels
// as a KX_RectHint (micrometres), a job as the KX_Job, a marker as the KX_Marker.
namespace KX_PlateHint {

enum : long {
    Band = 1200,        // a band just engraved (rectangle)
    Job = 1201,         // a job's place (the job)
    Progress = 1202,    // a job's progress marks (rectangle)
    Marker = 1204,      // a marker (the marker)
    PlateLayout = 1205, // plate size or layout: the scale is computed anew
    Zoom = 1206,        // the document's zoom changed
    Jobs = 1207,        // jobs added or the plate's material: everything
    SnapLine = 1208,    // a snap line (rectangle), and the rulers
};

// Pixels added around a job's rectangle, and the half side of a marker's square.
inline constexpr int kJobMargin = 2;
inline constexpr int kMarkerReach = 10;

// What a hint makes a view do. `area` is in plate pixels (before scrolling).
struct Effect {
    bool everything = false; // the whole view and the rulers
    bool rulers = false;     // the rulers too
    bool rescale = false;    // 1205: a new scale for the usable plate
    bool rezoom = false;     // 1206: the document's zoom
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
