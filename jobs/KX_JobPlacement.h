#pragma once

#include "jobs/KX_JobGeometry.h"
#include "jobs/KX_RotaryRecord.h"

#include <cstdint>

class CPlatteDoc;
class KX_Job;

// How a job is placed on the plate.
struct KX_PlaceOptions {
    // A job of another material than the plate's asks the user first; copies that the queue
    // made of a placed job go on without asking.
    bool askAboutOtherMaterial = true;
};

// Placing jobs on a plate document: checks that a job can share the plate, finds it a free
// place, moves its data file into the work folder and hands the job to the document; makes
// further copies of a job and places the copies of a job in quantity mode through the queue.
// It keeps no state of its own: the document owns the plate and its jobs and tells its views.
//
// Failures: what the user must know goes out as a message (through the job environment) and
// the call gives 0; KX_Exception kx_code::kNullJob for a null job and kx_code::kCopyFailed for a
// failed copy of a data file. Nothing changes on a refused placement: the job stays queued.
class KX_JobPlacement {
public:
    explicit KX_JobPlacement(CPlatteDoc& doc) : m_doc(doc) {}

    // A queued job onto the plate, after the checks of a shared plate (process, resolution,
    // data kind, quick print, material); a job in quantity mode places its copies first. 1
    // placed, 0 not placed.
    int CheckJobForPlatte(KX_Job* job, KX_PlaceOptions options = {});
    // One job at the first free place, without the checks of a shared plate. 1 placed, 0 not.
    int AddJobToPlatte(KX_Job* job);
    // Further copies of a placed job as new spool files placed through the queue.
    void AddCopiesToPlatte(KX_Job* job, int16_t extraCopies);
    // The copies of a job in quantity mode, then the job itself.
    void AddQuantityToPlatte(KX_Job* job);

    // The first free place for a rectangle of that size (its top left corner), in the first
    // plate, then with two plates in the second. 0 without an active view or room.
    int FindAutoJobPosition(const KX_JobRect& jobRect, KX_COORD& position, bool secondPass);
    // Moves the rectangle out of the jobs it overlaps (each tested once, in plate order) and
    // into the plate; 1 when it moved.
    int PushOutOfOverlap(KX_JobRect& rect, const KX_Job* ownJob);
    // Moves the last selected job to (x, y) unless that collides (W_COLLISSION): 1 when moved.
    int CheckCollision(int32_t x, int32_t y);

private:
    // The plate turned for the workpiece a first job on an empty plate asks for, and its
    // undoing when that job could not be placed.
    struct RotaryState {
        bool switched = false;
        KX_RotaryRecord plate;
    };
    RotaryState SwitchRotaryOn(const KX_Job& job);
    void UndoRotary(const RotaryState& state);

    CPlatteDoc& m_doc;
};
