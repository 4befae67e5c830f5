#pragma once

#include "jobs/KX_JobGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KX_Job;
class KX_JobArray;
class KX_MarkerArray;
class KX_RulerModel;

// One job being dragged: its placed rectangle at the press and the rectangle shown last (empty
// before the first move), both in micrometres, and the job's identity.
struct KX_DragFrame {
    KX_JobRect JobRect;
    KX_JobRect LastRect;
    std::string FileName;
    std::string Number;
    const KX_Job* Job = nullptr;

    void SetJobRect(const KX_JobRect& r) { JobRect = r; }
    void SetLastRect(const KX_JobRect& r) { LastRect = r; }
};

using KX_DragFrameList = std::vector<KX_DragFrame>;

// Where a dragged selection may go, and what it snaps to. Rulers and markers may be null.
struct KX_DragLimits {
    KX_JobRect Allowed;      // the visible plate area (narrowed for engraver type 2)
    int32_t PlateWidth = 0;  // the plate's right edge
    int32_t PlateHeight = 0; // the plate's bottom edge
    const KX_RulerModel* TopRuler = nullptr;
    const KX_RulerModel* LeftRuler = nullptr;
    const KX_MarkerArray* Markers = nullptr;
    int32_t MarkerTolerance = 0; // micrometres on each axis, inclusive
};

// The drag of selected plate jobs, free of any window: the frames built from the selection and
// each move step (push inside, snap to lines and markers, push out of other jobs, refuse what
// still collides or leaves the plate). Jobs are borrowed from the plate's array.
class KX_PlateDrag {
public:
    // One frame per selected job that has not been processed yet.
    void BuildDragFrames(const KX_JobArray& jobs);
    const KX_DragFrameList& GetFrames() const { return m_frames; }
    KX_DragFrameList& GetFrames() { return m_frames; }
    void Clear() { m_frames.clear(); }
    // Union of the frames' rectangles at the press; empty without frames.
    KX_JobRect GetDragBounds() const;

    // One step: the bounds moved by (dx, dy) micrometres, or nothing when the move must not be
    // shown. On success every frame's LastRect follows. Every job that does not move with the
    // drag is an obstacle, selected or not.
    std::optional<KX_JobRect> Move(const KX_JobArray& jobs, int32_t dx, int32_t dy,
                                   const KX_DragLimits& limits);

    // The rectangle moved so that its first corner (top-left, top-right, bottom-left,
    // bottom-right) or centre near a marker lies on it; unchanged without one.
    static KX_JobRect SnapToMarkers(const KX_JobRect& r, const KX_MarkerArray& markers,
                                    int32_t tolerance);

private:
    bool IsDragged(const KX_Job* job) const;
    const KX_Job* FirstObstacle(const KX_JobArray& jobs, const KX_JobRect& r,
                                KX_JobRect& intersection) const;

    KX_DragFrameList m_frames;
};

// Overlap of rectangles with exclusive edges; false when they only touch.
bool KX_Intersect(const KX_JobRect& a, const KX_JobRect& b, KX_JobRect& out);
KX_JobRect KX_Offset(const KX_JobRect& r, int32_t dx, int32_t dy);
KX_JobRect KX_Union(const KX_JobRect& a, const KX_JobRect& b);
