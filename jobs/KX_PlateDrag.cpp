/*
 * Works out where a dragged selection of plate jobs may go. BuildDragFrames records the placed
 * rectangles of the selected, unprocessed jobs at the press. Each Move then offsets their union
 * from that record, not from the previous step, and pushes it inside the plate. It snaps the union
 * to ruler lines and markers, pushes it out of the first job that is not dragged, and refuses what
 * still collides or leaves the plate. On success each frame's LastRect is its press rectangle
 * moved by the same offset.
 */
#include "jobs/KX_PlateDrag.h"

#include "jobs/KX_Job.h"
#include "jobs/KX_JobArray.h"
#include "jobs/KX_MarkerArray.h"
#include "jobs/KX_RulerModel.h"

#include <algorithm>
#include <cstdlib>

bool KX_Intersect(const KX_JobRect& a, const KX_JobRect& b, KX_JobRect& out) {
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    return !out.IsEmpty();
}

KX_JobRect KX_Offset(const KX_JobRect& r, int32_t dx, int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// An empty side is skipped, so GetDragBounds, which starts from an empty rectangle, is not
// stretched toward the origin.
KX_JobRect KX_Union(const KX_JobRect& a, const KX_JobRect& b) {
    if (a.IsEmpty()) {
        return b;
    }
    if (b.IsEmpty()) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// Rebuilt from scratch: the rectangles are the placements at this call, and LastRect stays empty
// until a Move succeeds.
void KX_PlateDrag::BuildDragFrames(const KX_JobArray& jobs) {
    m_frames.clear();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        const KX_Job* job = jobs.GetAt(i);
        if (!job->IsSelected() || job->IsProcessed()) {
            continue;
        }
        KX_DragFrame frame;
        job->GetRect(frame.JobRect);
        frame.FileName = job->GetDataFileName();
        frame.Number = job->GetNumber();
        frame.Job = job;
        m_frames.push_back(frame);
    }
}

KX_JobRect KX_PlateDrag::GetDragBounds() const {
    KX_JobRect bounds;
    for (const KX_DragFrame& frame : m_frames) {
        bounds = KX_Union(bounds, frame.JobRect);
    }
    return bounds;
}

bool KX_PlateDrag::IsDragged(const KX_Job* job) const {
    return std::any_of(m_frames.begin(), m_frames.end(),
                       [job](const KX_DragFrame& f) { return f.Job == job; });
}

// Returns the first overlapping job in array order, and intersection holds the overlap with that
// job only; other overlaps are not reported.
const KX_Job* KX_PlateDrag::FirstObstacle(const KX_JobArray& jobs, const KX_JobRect& r,
                                          KX_JobRect& intersection) const {
    for (int i = 0; i < jobs.GetSize(); ++i) {
        const KX_Job* job = jobs.GetAt(i);
        if (IsDragged(job)) {
            continue;
        }
        KX_JobRect placed;
        job->GetRect(placed);
        if (KX_Intersect(r, placed, intersection)) {
            return job;
        }
    }
    return nullptr;
}

KX_JobRect KX_PlateDrag::SnapToMarkers(const KX_JobRect& r, const KX_MarkerArray& markers,
                                       int32_t tolerance) {
    const KX_COORD points[] = {
        {r.left, r.top},
        {r.right, r.top},
        {r.left, r.bottom},
        {r.right, r.bottom},
        {r.left + r.Width() / 2, r.top + r.Height() / 2},
    };
    // Markers are tried in array order, and each one against the four corners before the centre;
    // the first match wins. With tolerance 500, a corner at (10200, 5300) near a marker at (10000,
    // 5000) moves the rectangle by (-200, -300).
    for (int m = 0; m < markers.GetSize(); ++m) {
        const KX_COORD at = markers.GetAt(m)->GetPosition();
        for (const KX_COORD& p : points) {
            if (std::abs(p.x - at.x) <= tolerance && std::abs(p.y - at.y) <= tolerance) {
                return KX_Offset(r, at.x - p.x, at.y - p.y);
            }
        }
    }
    return r;
}

std::optional<KX_JobRect> KX_PlateDrag::Move(const KX_JobArray& jobs, int32_t dx, int32_t dy,
                                             const KX_DragLimits& limits) {
    const KX_JobRect start = GetDragBounds();
    if (m_frames.empty()) {
        return std::nullopt;
    }
    // Offsetting the press bounds makes dx and dy the total movement since the press, so steps
    // never accumulate rounding.
    KX_JobRect b = KX_Offset(start, dx, dy);
    const KX_JobRect& c = limits.Allowed;

    // Pushed inside the plate.
    if (b.top < c.top) {
        // The bottom push comes after the top push and the right after the left, so a selection
        // larger than the plate ends against the bottom or right edge. The last check then refuses
        // it.
        b = KX_Offset(b, 0, c.top - b.top);
    }
    if (b.bottom > limits.PlateHeight) {
        b = KX_Offset(b, 0, limits.PlateHeight - b.bottom);
    }
    if (b.left < c.left) {
        b = KX_Offset(b, c.left - b.left, 0);
    }
    if (b.right > limits.PlateWidth) {
        b = KX_Offset(b, limits.PlateWidth - b.right, 0);
    }

    // Snap lines: the left edge before the right, the top before the bottom.
    if (limits.TopRuler != nullptr) {
        // A result of 0 or less means no line, so the left edge takes precedence and the right
        // edge is tried only when the left finds none; the top and bottom rulers work the same
        // way.
        double at = limits.TopRuler->GetSnapLineNear(b.left);
        if (at > 0) {
            b = KX_Offset(b, static_cast<int32_t>(at) - b.left, 0);
        } else if ((at = limits.TopRuler->GetSnapLineNear(b.right)) > 0) {
            b = KX_Offset(b, static_cast<int32_t>(at) - b.right, 0);
        }
    }
    if (limits.LeftRuler != nullptr) {
        double at = limits.LeftRuler->GetSnapLineNear(b.top);
        if (at > 0) {
            b = KX_Offset(b, 0, static_cast<int32_t>(at) - b.top);
        } else if ((at = limits.LeftRuler->GetSnapLineNear(b.bottom)) > 0) {
            b = KX_Offset(b, 0, static_cast<int32_t>(at) - b.bottom);
        }
    }
    if (limits.Markers != nullptr) {
        // Markers are applied after ruler lines, so a marker can pull the selection off a line it
        // just snapped to.
        b = SnapToMarkers(b, *limits.Markers, limits.MarkerTolerance);
    }

    // Out of the first job met, along the shorter side of the overlap.
    KX_JobRect overlap;
    if (FirstObstacle(jobs, b, overlap) != nullptr) {
        // Moves out along the shorter side of the overlap, vertically on a tie: a 300 wide, 100
        // tall overlap shifts the selection 100 down when its top edge lies inside the obstacle,
        // otherwise 100 up. Only one push is tried; any collision after it refuses the step.
        if (overlap.Height() <= overlap.Width()) {
            b = KX_Offset(b, 0, b.top >= overlap.top ? overlap.Height() : -overlap.Height());
        } else {
            b = KX_Offset(b, b.left >= overlap.left ? overlap.Width() : -overlap.Width(), 0);
        }
        if (FirstObstacle(jobs, b, overlap) != nullptr) {
            return std::nullopt;
        }
    }
    // Snapping and the push-out can carry the selection past the plate again, hence this second
    // test.
    if (b.left < c.left || b.right > limits.PlateWidth || b.top < c.top ||
        b.bottom > limits.PlateHeight) {
        return std::nullopt;
    }
    for (KX_DragFrame& frame : m_frames) {
        frame.SetLastRect(KX_Offset(frame.JobRect, b.left - start.left, b.top - start.top));
    }
    return b;
}
