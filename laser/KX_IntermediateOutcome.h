#pragma once

// What became of an intermediate plate asked for (KX_Trans::PreparePlate).
enum class KX_IntermediateOutcome {
    Prepared,    // the selected jobs that no plate of the run has begun go next
    NoSelection, // no job is selected: nothing to do
    AllBegun,    // a plate of the run has begun every selected job: it finishes them
    PlateEnded,  // no plate is running any more: nothing was prepared
    AllSent,     // the running plate has written its end: the engraver holds or is being sent
                 // the rest of it, and burns that first; nothing was prepared
    // the plate is for another rotary fixture than the running plate put the engraver on
    // (off, on, or another workpiece): nothing was prepared
    OtherFixture,
};
