/*
 * Places queued jobs on the plate document. CheckJobForPlatte loads a job's header and geometry
 * and hands quantity jobs to AddQuantityToPlatte. For an empty plate it sets the layer settings,
 * rotary plate and material from the first job. Otherwise it checks that the job may share the
 * plate, then calls AddJobToPlatte. AddJobToPlatte finds a corner with FindAutoJobPosition, moves
 * the data file to the work folder, takes the job out of the queue and inserts it into the
 * document. Copies become new spool files that the queue loads and passes to the document's
 * CheckJobForPlatte. PushOutOfOverlap and CheckCollision check a hand move of the last selected
 * job.
 */
#include "jobs/KX_JobPlacement.h"

#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_JobQueue.h"
#include "jobs/KX_PlateJobFiles.h"
#include "platform/KX_ResultCodes.h"
#include "platform/Region.h"

#include <algorithm>
#include <cerrno>

namespace {

using Kind = KX_JobEnvironment::MessageKind;

const KX_JobEnvironment& Env() {
    return KX_JobEnvironment::Current();
}

// Shows the keyed text from the ERRORS section with an Ok button; with toFront the main window is
// raised first.
void Error(const char* key, bool toFront) {
    if (toFront) {
        Env().BringMainWindowToFront();
    }
    Env().ShowMessage("ERRORS", key, Kind::Ok);
}

// Scales each edge down by d with integer division, e.g. left 1999 with d 2 gives 999, so a
// rectangle can lose up to d-1 units on each edge.
platform::RegionRect Divided(const KX_JobRect& r, int32_t d) {
    return {r.left / d, r.top / d, r.right / d, r.bottom / d};
}

// Edges count as inside, so a rectangle equal to outer is inside it.
bool Inside(const platform::RegionRect& inner, const platform::RegionRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The wait cursor for the life of the object, also when an exception leaves.
class WaitCursor {
public:
    WaitCursor() { Env().SetWaitCursor(true); }
    ~WaitCursor() { Env().SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// Gives a state with switched false and leaves the document alone when the environment refuses the
// fixture, the workpiece does not ask for it, or its value is not above 0.
KX_JobPlacement::RotaryState KX_JobPlacement::SwitchRotaryOn(const KX_Job& job) {
    RotaryState state;
    const KX_JobEnvironment& env = Env();
    // A job that names no workpiece diameter gives the fixture nothing to turn by: it is placed
    // as a flat job is.
    const KX_Werkstueck& workpiece = job.GetWerkstueck();
    if (!env.CanUseRotaryFixture() || !workpiece.GetUseRotary() ||
        !(workpiece.GetRotaryValue() > 0)) {
        return state;
    }
    // The plate is turned whatever the engraver is doing: the fixture it burns on is its own,
    // and the settings' fixture is the operator's to confirm at its Start.
    state.switched = true;
    // The current record is saved before SetRotaryPlate overwrites it, so UndoRotary can put back
    // exactly this record.
    state.plate = m_doc.GetRotaryRecord();
    m_doc.SetRotaryPlate(workpiece.GetRotaryValue());
    return state;
}

// A state that SwitchRotaryOn did not switch leaves the rotary record as it is.
void KX_JobPlacement::UndoRotary(const RotaryState& state) {
    if (!state.switched) {
        return;
    }
    m_doc.RestoreRotaryRecord(state.plate);
}

int KX_JobPlacement::CheckJobForPlatte(KX_Job* job, KX_PlaceOptions options) {
    if (job == nullptr) {
        return 0;
    }
    // The destructor resets the cursor on every return, including those from the catch blocks
    // below.
    WaitCursor wait;
    try {
        const std::string spool = Env().GetSpoolPath();
        KX_JobLoader loader(spool, job->GetDataFileName());
        // A name that KX_IsBareFileName rejects, or a header that fails to parse, refuses the job
        // with 0 and no message.
        if (!KX_IsBareFileName(job->GetDataFileName()) || !loader.ParseHeader()) {
            return 0;
        }
        // Binds the job to the data blob behind the header; the offset is narrowed to 32 bits.
        job->AttachDataFile(spool, job->GetDataFileName(),
                            static_cast<int32_t>(loader.GetBlobOffset()), loader.GetBlobLength());
        job->InitGeometry();

        // A quantity above 1 takes the quantity path, and 1 here means only that this path ran,
        // however many copies found room.
        if (job->GetQuantity() > 1) {
            AddQuantityToPlatte(job);
            return 1;
        }

        KX_Platte& platte = m_doc.GetPlatte();
        // The first job on an empty plate decides its layer count and Z step (layer process only),
        // its rotary plate and its material, all before AddJobToPlatte places it.
        if (m_doc.GetJobCount() == 0) {
            const KX_Werkstueck& ws = job->GetWerkstueck();
            if (job->GetProcess() == CPlatteDoc::Layer) {
                Env().SetLayerCount(ws.GetLayerCount());
                Env().SetZProgress(ws.GetLayerStep());
            }
            RotaryState rotary = SwitchRotaryOn(*job);
            // Quick print and auto position jobs hand their material over whole; other jobs select
            // the plate's material by its name.
            if (job->IsQuickPrint() || job->IsAutoPosition()) {
                platte.SetMaterial(job->GetMaterial());
            } else {
                platte.SetMaterialByName(job->GetMaterial().GetName().str());
            }
            int result = 0;
            // If placing throws while the plate is still empty, the rotary plate is restored. Once
            // InsertJob has run, the job stays on the plate and so does its turned plate.
            try {
                result = AddJobToPlatte(job);
            } catch (...) {
                if (m_doc.GetJobCount() == 0) {
                    UndoRotary(rotary);
                }
                throw;
            }
            // A refused first job also undoes the rotary switch; the material set above stays.
            if (result == 0) {
                UndoRotary(rotary);
                return 0;
            }
            // SetFilterFromJob sets the queue's process, resolution and colour filters from this
            // first job and refills its list.
            if (KX_JobQueue* queue = m_doc.GetJobQueue()) {
                queue->SetFilterFromJob(job);
            }
            m_doc.TakeSharedJobValues(*job);
            return result;
        }

        // A shared plate takes a quick print job only when it is also auto-positioned; otherwise
        // quick print is cleared and the job stays queued as an ordinary one.
        if (job->IsQuickPrint() && !job->IsAutoPosition()) {
            Error("E_QP_OTHER_JOBS", true);
            job->ClearQuickPrint();
            return 0;
        }
        if (!m_doc.JobFitsPlate(*job)) {
            Error("E_DIFFERENT_PROCESS", false);
            return 0;
        }
        // The question is skipped when the caller turned it off (the queue's copies do) or when
        // both material names match.
        if (!options.askAboutOtherMaterial ||
            platte.GetMaterial().GetName().str() == job->GetMaterial().GetName().str()) {
            return AddJobToPlatte(job);
        }
        // An answer other than yes leaves the job queued.
        if (!Env().ShowMessage("WARNINGS", "W_OTHER_MATERIAL", Kind::YesNo)) {
            return 0;
        }
        return AddJobToPlatte(job);
    } catch (const KX_Exception&) {
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
}

int KX_JobPlacement::AddJobToPlatte(KX_Job* job) {
    if (job == nullptr) {
        throw KX_Exception(kx_code::kNullJob, "AddJobToPlatte: job is NULL");
    }
    KX_Platte& platte = m_doc.GetPlatte();
    // Any non-zero stamp orientation of the plate marks the job rotated.
    job->SetRotated(platte.GetStampOrientation() != 0);
    job->SetBorderFromSettings();
    KX_JobRect rect;
    job->GetRect(rect);

    if (job->IsQuickPrint()) {
        int32_t usableWidth = Env().GetUsableWidthUm();
        int32_t usableHeight = Env().GetUsableHeightUm();
        // Quick print needs the job strictly smaller than the usable area in both axes, so equal
        // size already fails, e.g. a job 100000 um wide on a usable width of 100000 um.
        if (usableWidth <= rect.Width() || usableHeight <= rect.Height()) {
            job->ClearQuickPrint();
            Error("E_QP_POSITIONING_FAILED", true);
            return 0;
        }
    }
    KX_COORD position;
    // Only the corner is searched here; the job gets it only after its file has moved.
    if (FindAutoJobPosition(rect, position, false) == 0) {
        Error("E_PLATTE_FULL", true);
        return 0;
    }

    // The data file moves to the work folder; a job whose file cannot move stays queued.
    if (!KX_PlateJobFiles::MoveToWork(job->GetDataFileName())) {
        // errno is read at once, before the calls below can overwrite it.
        const int error = errno;
        Env().BringMainWindowToFront();
        Env().ReportJobFileMoveFailure(Env().GetWorkPath(), error);
        return 0;
    }
    // RemoveJob takes the job out of the queue's list without deleting it; InsertJob then hands it
    // to the document.
    job->SetPosition(position);
    if (KX_JobQueue* queue = m_doc.GetJobQueue()) {
        queue->RemoveJob(job);
    }

    m_doc.InsertJob(job);
    try {
        // The border is set again after insertion, and the data is read from the work folder,
        // where the file now lies.
        job->SetBorderFromSettings();
        job->LoadData(Env().GetWorkPath());
        // A plate that still has no material takes the job's material by name.
        if (!m_doc.HasPlateMaterial()) {
            platte.SetMaterialByName(job->GetMaterial().GetName().str());
        }
    } catch (const KX_Exception& e) {
        e.ReportError();
        m_doc.SetModifiedFlag();
        throw;
    }
    m_doc.SetModifiedFlag();
    return 1;
}

// Each copy becomes a new spool file copied from the job's data file. The queue loads and places
// it with the material question off, and the views are updated after each copy.
void KX_JobPlacement::AddCopiesToPlatte(KX_Job* job, int16_t extraCopies) {
    if (job == nullptr) {
        throw KX_Exception(kx_code::kNullJob, "AddJobToPlatte: job is NULL");
    }
    KX_JobRect rect;
    job->GetRect(rect);
    WaitCursor wait;
    // Each of the two messages is shown at most once per call, however many copies fail.
    bool toldQuickPrint = false;
    bool toldFull = false;
    try {
        for (int copy = 1; copy <= extraCopies; ++copy) {
            // A quick print job too large for the usable area loses quick print but is still
            // placed as an ordinary copy.
            if (job->IsQuickPrint() && (Env().GetUsableWidthUm() <= rect.Width() ||
                                        Env().GetUsableHeightUm() <= rect.Height())) {
                job->ClearQuickPrint();
                if (!toldQuickPrint) {
                    Error("E_QP_POSITIONING_FAILED", true);
                    toldQuickPrint = true;
                }
            }
            KX_COORD position;
            // This search only tests for room. The queue's placement searches again for the copy's
            // own corner. With no room the copy is skipped and the loop goes on with the rest.
            if (FindAutoJobPosition(rect, position, false) == 0) {
                if (!toldFull) {
                    Error("E_PLATTE_FULL", false);
                    toldFull = true;
                }
                continue;
            }
            const std::string spool = Env().GetSpoolPath();
            std::string name =
                KX_PlateJobFiles::MakeCopyName(m_doc.GetJobs(), job->GetDataFileName(), spool);
            // The work folder is passed because AddJobToPlatte has already moved the placed job's
            // file there; the new name is made in the spool folder.
            KX_PlateJobFiles::CopyFile(Env().GetWorkPath(), spool, job->GetDataFileName(), name);
            if (KX_JobQueue* queue = m_doc.GetJobQueue()) {
                queue->LoadAndPlace(name, &m_doc);
            }
            m_doc.UpdateAllViews(nullptr, KX_PlateHint::Jobs);
            m_doc.SetModifiedFlag();
        }
    } catch (const KX_Exception& e) {
        e.ReportError();
        throw;
    }
}

void KX_JobPlacement::AddQuantityToPlatte(KX_Job* job) {
    if (job == nullptr) {
        throw KX_Exception(kx_code::kNullJob, "AddJobToPlatte: job is NULL");
    }
    KX_JobRect rect;
    job->GetRect(rect);
    // Auto position is cleared once, before any copy is made from the job.
    job->ClearAutoPosition();
    WaitCursor wait;
    const std::string spool = Env().GetSpoolPath();
    KX_JobQueue* queue = m_doc.GetJobQueue();
    int placed = 1;
    try {
        // Runs while the job counts more than one and the last copy was placed. For example,
        // quantity 3 makes two copies, each loaded with quantity 1, and leaves the job itself at
        // 1.
        while (job->GetQuantity() > 1 && placed == 1) {
            KX_COORD position;
            placed = FindAutoJobPosition(rect, position, false);
            if (placed == 0) {
                Error("E_PLATTE_FULL", false);
                break;
            }
            std::string name =
                KX_PlateJobFiles::MakeCopyName(m_doc.GetJobs(), job->GetDataFileName(), spool);
            // A job in quantity mode is still queued, so its file and the copy both lie in the
            // spool folder.
            KX_PlateJobFiles::CopyFile(spool, spool, job->GetDataFileName(), name);
            // The queue rewrites the copy's quantity to 1, loads it and marks it for removal from
            // the plate. A failed load or placement sets placed to 0 and ends the loop.
            placed = queue != nullptr && queue->LoadWithoutQuantityAndPlace(name, &m_doc) ? 1 : 0;
            m_doc.UpdateAllViews(nullptr, KX_PlateHint::Jobs);
            job->DecrementQuantity();
            m_doc.SetModifiedFlag();
        }
    } catch (const KX_Exception& e) {
        // The lowered quantity is written back to the spool file on both exits, the failing one
        // and the normal one.
        job->WriteQuantity(spool);
        e.ReportError();
        throw;
    }
    job->WriteQuantity(spool);
    // Only when every copy found a place does the job itself, now at quantity 1, go through
    // CheckJobForPlatte with the default options, so its material may be asked about.
    if (placed == 1) {
        CheckJobForPlatte(job);
    }
}

int KX_JobPlacement::FindAutoJobPosition(const KX_JobRect& jobRect, KX_COORD& position,
                                         bool secondPass) {
    // Without an active view the result is 0 at once, without trying the second plate.
    if (!m_doc.HasActiveView()) {
        return 0;
    }
    const KX_Platte& platte = m_doc.GetPlatte();
    KX_JobRect area;
    // The first pass uses the first plate; the second pass uses the second plate, and only when
    // two plates are in use.
    if (!secondPass) {
        platte.GetAreaRect(area, KX_Platte::FirstPlate);
    } else if (platte.IsUse2Plates()) {
        platte.GetAreaRect(area, KX_Platte::SecondPlate);
    } else {
        return 0;
    }
    m_doc.KeepOutOfEdgeBands(area, Env().GetEngraverTypeNumber());

    // The divisor keeps region coordinates below the 16-bit limit.
    int64_t plateW = platte.GetWidthUm();
    int64_t plateH = platte.GetHeightUm();
    int64_t usableW = Env().GetUsableWidthUm();
    int64_t usableH = Env().GetUsableHeightUm();
    // The longest side comes from whichever of plate and usable area has the larger sum of sides.
    // For example, a side of 600000 um with a limit of 30000 gives d = 20 + 1 = 21.
    int64_t side =
        usableW + usableH > plateW + plateH ? std::max(usableW, usableH) : std::max(plateW, plateH);
    int32_t d = static_cast<int32_t>(side / CPlatteDoc::kRegionLimit + 1);
    // Keeps d at least 1, so the divisions below never divide by zero, even for a negative size.
    if (d < 1) {
        d = 1;
    }

    const KX_JobArray& jobs = m_doc.GetJobs();
    const platform::RegionRect dividedArea = Divided(area, d);
    platform::Region free(dividedArea);
    platform::Region filled;
    // Each placed job is grown by d on every side (left and top only when not already at 0), so
    // placed jobs keep a gap of one region unit. Only jobs that RectInRegion finds in the free
    // area go into the filled region.
    for (int i = 0; i < jobs.GetSize(); ++i) {
        KX_JobRect r;
        jobs.GetAt(i)->GetRect(r);
        if (r.left != 0) {
            r.left -= d;
        }
        if (r.top != 0) {
            r.top -= d;
        }
        r.right += d;
        r.bottom += d;
        platform::RegionRect divided = Divided(r, d);
        if (free.RectInRegion(divided)) {
            platform::RegionKind kind =
                filled.Combine(filled, platform::Region(divided), platform::RGN_OR);
            if (kind != platform::SIMPLEREGION && kind != platform::COMPLEXREGION) {
                Env().ShowText("Internal Warning: \n CPlatteDoc::FindAutoJobPosition\n "
                               "rgnFilledSpace = Error || Nullregion ");
            }
        }
    }
    // Subtracting the filled region leaves the free rectangles, which are tried in the order
    // GetRects returns them.
    platform::RegionKind kind = free.Combine(free, filled, platform::RGN_DIFF);
    bool found = false;
    if (kind == platform::SIMPLEREGION || kind == platform::COMPLEXREGION) {
        const platform::RegionRect job = Divided(jobRect, d);
        const int32_t jw = job.Width();
        const int32_t jh = job.Height();
        for (const platform::RegionRect& r : free.GetRects()) {
            // A free rectangle is skipped only when the job is both wider and taller than it. One
            // that is short in a single axis is still tried, since the candidate may reach into
            // free space beside it.
            if (jw > r.Width() && jh > r.Height()) {
                continue;
            }
            platform::RegionRect candidate{r.left, r.top, r.left + jw, r.top + jh};
            // The candidate, anchored at the rectangle's top left, is taken when it fits that
            // rectangle, or when it touches no filled job and stays inside the area.
            if (Inside(candidate, r) ||
                (!filled.RectInRegion(candidate) && Inside(candidate, dividedArea))) {
                // Scaling back by d puts the corner on the d grid, e.g. left 50 with d 21 gives
                // 1050 um.
                position = KX_COORD(r.left * d, r.top * d);
                found = true;
                break;
            }
        }
    }
    if (found) {
        return 1;
    }
    // A failed first pass retries on the second plate; a failed second pass ends with 0.
    return secondPass ? 0 : FindAutoJobPosition(jobRect, position, true);
}

int KX_JobPlacement::PushOutOfOverlap(KX_JobRect& rect, const KX_Job* ownJob) {
    const KX_JobArray& jobs = m_doc.GetJobs();
    bool moved = false;
    for (int i = 0; i < jobs.GetSize(); ++i) {
        const KX_Job* job = jobs.GetAt(i);
        if (job == ownJob) {
            continue;
        }
        KX_JobRect jr;
        job->GetRect(jr);
        // The four values are the overlaps measured from each side. All four must be positive for
        // an intersection, so touching edges (0) do not count.
        int32_t a = jr.right - rect.left;
        int32_t b = rect.right - jr.left;
        int32_t c = jr.bottom - rect.top;
        int32_t e = rect.bottom - jr.top;
        if (a <= 0 || b <= 0 || c <= 0 || e <= 0) {
            continue;
        }
        // The rectangle moves along the axis with the smaller overlap, just past the job. For
        // example, rect 50..150 against job 140..300 gives a 250 and b 10, so dx = -(min(10, 50) +
        // 1) = -11 and the rect ends at 39..139. A move toward 0 is capped by the distance to 0.
        if (std::min(a, b) < std::min(c, e)) {
            int32_t dx = a >= b ? -(std::min(b, rect.left) + 1) : a + 1;
            rect.left += dx;
            rect.right += dx;
        } else {
            int32_t dy = c >= e ? -(std::min(e, rect.top) + 1) : c + 1;
            rect.top += dy;
            rect.bottom += dy;
        }
        // Each job is tested once against the rectangle as already moved, in plate order.
        moved = true;
    }

    // The plate as its derived size gives it (the rectangle is already turned).
    const KX_Platte& platte = m_doc.GetPlatte();
    // The whole plate less its edge bands; unlike FindAutoJobPosition, this area does not depend
    // on the first or second plate.
    KX_JobRect area{0, 0, platte.GetWidthUm(), platte.GetHeightUm()};
    m_doc.KeepOutOfEdgeBands(area, Env().GetEngraverTypeNumber());
    auto shiftX = [&rect](int32_t dx) {
        rect.left += dx;
        rect.right += dx;
    };
    auto shiftY = [&rect](int32_t dy) {
        rect.top += dy;
        rect.bottom += dy;
    };
    // The left edge is clamped before the right, and the top before the bottom, so a rectangle
    // larger than the area ends aligned to the right or bottom edge.
    if (rect.left < area.left) {
        shiftX(area.left - rect.left);
        moved = true;
    }
    if (rect.right > area.right) {
        shiftX(area.right - rect.right);
        moved = true;
    }
    if (rect.top < area.top) {
        shiftY(area.top - rect.top);
        moved = true;
    }
    if (rect.bottom > area.bottom) {
        shiftY(area.bottom - rect.bottom);
        moved = true;
    }
    return moved ? 1 : 0;
}

int KX_JobPlacement::CheckCollision(int32_t x, int32_t y) {
    KX_Job* job = m_doc.GetLastSelectedJob();
    if (job == nullptr) {
        return 0;
    }
    KX_JobRect current;
    job->GetRect(current);
    // The proposed rectangle keeps the job's current size at the new corner.
    KX_JobRect proposed{x, y, x + current.Width(), y + current.Height()};
    // Any push, whether by a job or by the plate edge, refuses the move, and the pushed rectangle
    // is dropped.
    if (PushOutOfOverlap(proposed, job) != 0) {
        Env().ShowMessage("WARNINGS", "W_COLLISSION", Kind::Ok);
        return 0;
    }
    // The views are updated before and after the position changes, so they get both the old and
    // the new place of the job.
    m_doc.UpdateAllViews(nullptr, KX_PlateHint::Job, job);
    job->SetPosition(KX_COORD(x, y));
    m_doc.UpdateAllViews(nullptr, KX_PlateHint::Job, job);
    m_doc.SetModifiedFlag();
    return 1;
}
