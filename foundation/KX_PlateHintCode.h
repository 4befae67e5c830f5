#pragma once

#include "platform/AllDistinct.h"

// The update hints that a plate document sends its views (the hint of UpdateAllViews). The
// layers that send them include this; what each makes a view repaint is jobs/KX_PlateHint.h.
//
// Each row: X(name, number, what changed).
#define KX_PLATE_HINTS(X)                                                                          \
    X(Band, 1200)        /* a band just engraved (rectangle) */                                    \
    X(Job, 1201)         /* a job's place (the job) */                                             \
    X(Progress, 1202)    /* a job's progress marks (rectangle) */                                  \
    X(Marker, 1204)      /* a marker (the marker) */                                               \
    X(PlateLayout, 1205) /* plate size or layout: the scale is computed anew */                    \
    X(Zoom, 1206)        /* the document's zoom changed */                                         \
    X(Jobs, 1207)        /* jobs added or the plate's material: everything */                      \
    X(SnapLine, 1208)    /* a snap line (rectangle), and the rulers */

namespace KX_PlateHint {

#define KX_PLATE_HINT_ENUMERATOR(name, number) name = number,
enum : long { KX_PLATE_HINTS(KX_PLATE_HINT_ENUMERATOR) };
#undef KX_PLATE_HINT_ENUMERATOR

#define KX_PLATE_HINT_VALUE(name, number) number,
inline constexpr long kAll[] = {KX_PLATE_HINTS(KX_PLATE_HINT_VALUE)};
#undef KX_PLATE_HINT_VALUE

static_assert(platform::AllDistinct(kAll), "two plate hints share a number");

} // namespace KX_PlateHint

#undef KX_PLATE_HINTS
