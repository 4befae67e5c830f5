#pragma once

#include "foundation/KX_COORD.h"
#include "jobs/KX_JobGeometry.h"

#include <cstdint>

class CPlatteDoc;
class KX_Job;
namespace platform {
class CView;
}

// Selecting plate jobs with the mouse and keys. Every change of a job's selection is told to
// the views with hint KX_PlateHint::Job and the job (the sender is not told). Jobs stay the
// document's.
namespace KX_PlateSelection {

// The first job of the plate's array whose placed rectangle holds p, edges included.
KX_Job* JobAt(const CPlatteDoc& doc, const KX_COORD& p);
// Deselects every job; hint KX_PlateHint::Job for each that changed.
void DeselectAll(CPlatteDoc& doc, platform::CView* sender);

enum class Click { None, Selected, Deselected, Drag };
// A press at p with or without Ctrl: what happens to the job there (a plain press on a job
// starts a drag). `hit` tells whether a job was there.
Click SelectJobAtPoint(CPlatteDoc& doc, bool ctrl, const KX_COORD& p, platform::CView* sender,
                       bool& hit);

} // namespace KX_PlateSelection

// h = ((h x 64) + c) mod 65535 over the bytes of the text taken as signed characters.
extern "C" uint16_t GetHashKey(const char* text);
