/*
 * Turns a plate-view update hint and its object into the repaint it asks for. PlateLayout and Zoom
 * mark the whole view and set rescale or rezoom; rectangle, job and marker hints give a
 * device-pixel area through the scaled DC. An unknown hint, or a null or mismatched object, keeps
 * the full repaint.
 */
#include "jobs/KX_PlateHint.h"

#include "jobs/KX_Job.h"
#include "jobs/KX_Marker.h"
#include "jobs/KX_ScaledDC.h"

namespace KX_PlateHint {

Effect Of(long hint, const platform::CObject* object, const KX_ScaledDC& dc) {
    Effect effect;
    effect.everything = true;
    if (hint == PlateLayout) {
        effect.rescale = true;
        return effect;
    }
    if (hint == Zoom) {
        effect.rezoom = true;
        return effect;
    }
    if (object == nullptr) {
        return effect;
    }
    switch (hint) {
    case Band:
    case Progress:
    case SnapLine:
        if (const auto* r = dynamic_cast<const KX_RectHint*>(object)) {
            // Clearing the effect drops the full repaint, so only a hint whose object casts keeps
            // its area alone.
            effect = {};
            effect.area = dc.RectToDevice(r->rect);
            effect.rulers = hint == SnapLine;
        }
        break;
    case Job:
        if (const auto* job = dynamic_cast<const KX_Job*>(object)) {
            KX_JobRect r;
            job->GetRect(r);
            effect = {};
            effect.area =
                dc.RectToDevice(r).adjusted(-kJobMargin, -kJobMargin, kJobMargin, kJobMargin);
        }
        break;
    case Marker:
        if (const auto* marker = dynamic_cast<const KX_Marker*>(object)) {
            const QPoint at = dc.PointToDevice(marker->GetPosition());
            effect = {};
            // A marker at device point (100, 50) gives QRect(90, 40, 20, 20).
            effect.area = QRect(at.x() - kMarkerReach, at.y() - kMarkerReach, 2 * kMarkerReach,
                                2 * kMarkerReach);
        }
        break;
    default:
        break;
    }
    return effect;
}

} // namespace KX_PlateHint
