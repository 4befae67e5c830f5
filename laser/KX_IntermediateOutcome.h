#pragma once

#include "jobs/KX_JobArray.h"

// What became of an intermediate plate asked for (KX_Trans::PreparePlate).
enum class KX_IntermediateOutcome {
    Prepared,    // the selected jobs that no plate of the run has begun go next
    NoSelection, // no job is selected: nothing to do
    AllLeftOut,  // no selected job is left to burn (KX_IntermediateLeftOut says why)
    PlateEnded,  // no plate is running any more, and the engraver has burnt all of it
    AllSent,     // the running plate has written its end: the engraver holds or is being sent
                 // the rest of it, and burns that first; nothing was prepared
    // the plate is for another rotary fixture than the running plate put the engraver on
    // (off, on, or another workpiece): nothing was prepared
    OtherFixture,
};

// The selected jobs that an intermediate plate does not take, and why (none owned).
struct KX_IntermediateLeftOut {
    KX_JobArray begun;   // a plate of the run has begun them and burns them to their end
    KX_JobArray burnt;   // an intermediate plate of this run has burnt them already
    KX_JobArray missing; // their data files are missing: nothing can burn them
};
