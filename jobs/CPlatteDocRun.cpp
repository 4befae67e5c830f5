// The plate document's runs, job removal, selection and marker commands.
#include "jobs/CPlatteDoc.h"

#include "foundation/KX_Exception.h"

#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_JobQueue.h"
#include "jobs/KX_Marker.h"
#include "jobs/KX_PlateJobFiles.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Kind = KX_JobEnvironment::MessageKind;

// The hair cross lies this far below the laser (micrometres).
constexpr int32_t kHaircrossOffsetUm = 20000;
// EngraveMode of a job cut again: vector output only.
constexpr int32_t kCutAgainEngraveMode = 4;

} // namespace

// Calls the start hook with argument 0 when one is set, then marks the document modified whether
// or not a hook ran.
void CPlatteDoc::Start() {
    if (m_startHooks.startPlate)
        m_startHooks.startPlate(*this, 0);
    SetModifiedFlag();
}

// Clears the state of every job on the plate before the hook runs with argument 1, so the whole
// plate is worked again.
void CPlatteDoc::StartAllJobs() {
    for (int i = 0; i < m_jobs.GetSize(); ++i)
        m_jobs.GetAt(i)->ClearState();
    if (m_startHooks.startPlate)
        m_startHooks.startPlate(*this, 1);
}

// Only the selected jobs are cleared. With ProcessSelection 1, AskedFor then takes selected jobs
// whose vector output is not done, and the start runs in engrave mode 4.
void CPlatteDoc::OnCutJobAgain() {
    if (!IsAnyJobSelected())
        return;
    for (int i = 0; i < m_jobs.GetSize(); ++i)
        if (m_jobs.GetAt(i)->IsSelected())
            m_jobs.GetAt(i)->ClearState();
    // Kept so that Restore can write it back: a mode of 2 becomes 4 during the start and 2 again
    // afterwards.
    const int32_t saved = m_engraveMode;
    // Unlike the engrave mode, this stays 1 after the start. OnResetJob sets it back to 0.
    m_processSelection = 1;
    m_engraveMode = kCutAgainEngraveMode;
    // The mode is restored whatever the start does.
    struct Restore {
        int32_t& mode;
        int32_t value;
        ~Restore() { mode = value; }
    } restore{m_engraveMode, saved};
    if (m_startHooks.startPlate)
        m_startHooks.startPlate(*this, 0);
}

// Puts ProcessSelection back to 0, so the next run asks for every job not yet rastered. Each
// selected job is cleared, marked unprocessed and sent to the views as its own hint.
void CPlatteDoc::OnResetJob() {
    m_processSelection = 0;
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (!job->IsSelected())
            continue;
        job->ClearState();
        job->SetProcessed(false);
        UpdateAllViews(nullptr, KX_PlateHint::Job, job);
    }
}

namespace {

// Whether the next run of a plate asks for the job: with ProcessSelection 1 the selected jobs
// not yet cut, otherwise the jobs not yet rastered.
bool AskedFor(const KX_Job& job, int32_t processSelection) {
    // Example: with ProcessSelection 1, a selected job whose vector output is done is not asked
    // for. With 0, selection plays no part.
    return processSelection == 1 ? job.IsSelected() && !job.IsVectorOutputDone()
                                 : !job.IsRasterDone();
}

} // namespace

// Appends to `jobs` without emptying it. GetJobsMissingFromRun uses the same test on the inactive
// jobs, so each asked-for job lands in exactly one of the two lists.
void CPlatteDoc::GetJobsToProcess(KX_JobArray& jobs) const {
    // A job whose data file is missing has nothing to send.
    for (int i = 0; i < m_jobs.GetSize(); ++i)
        if (KX_Job* job = m_jobs.GetAt(i); job->IsActive() && AskedFor(*job, m_processSelection))
            jobs.Add(job);
}

void CPlatteDoc::GetJobsMissingFromRun(KX_JobArray& jobs) const {
    for (int i = 0; i < m_jobs.GetSize(); ++i)
        if (KX_Job* job = m_jobs.GetAt(i); !job->IsActive() && AskedFor(*job, m_processSelection))
            jobs.Add(job);
}

void CPlatteDoc::RemoveFlaggedJobs() {
    // From the back, so that the indices of the jobs still to look at stay valid.
    for (int i = m_jobs.GetSize() - 1; i >= 0; --i)
        if (m_jobs.GetAt(i)->IsRemoveFromPlate())
            DeleteJob(m_jobs.GetAt(i));
}

// A job not found on the plate is left alone and not freed. When it is found, it is removed from
// the list and deleted.
void CPlatteDoc::DeleteJob(KX_Job* job) {
    if (!job)
        return;
    // Views are told while the job still exists.
    UpdateAllViews(nullptr, KX_PlateHint::Job, job);
    int index = -1;
    for (int i = 0; i < m_jobs.GetSize(); ++i)
        if (m_jobs.GetAt(i) == job)
            index = i;
    if (index < 0)
        return;
    // Read before the delete, because the job is gone afterwards. Only an active job with a file
    // name has a work copy removed.
    const bool active = job->IsActive();
    const std::string file = job->GetDataFileName();
    m_jobs.RemoveAt(index);
    delete job;
    if (active && !file.empty())
        KX_PlateJobFiles::DeleteWorkCopy(file);
}

// Walks from the back for the same reason as RemoveFlaggedJobs: DeleteJob shifts the later
// indices.
void CPlatteDoc::DeleteSelectedJobs() {
    for (int i = m_jobs.GetSize() - 1; i >= 0; --i)
        if (m_jobs.GetAt(i)->IsSelected())
            DeleteJob(m_jobs.GetAt(i));
}

bool CPlatteDoc::CanDeleteJob() const {
    return IsAnyJobSelected() || (m_queue != nullptr && m_queue->HasSelection());
}

// After confirmation, a selection on the plate takes precedence. The queue's selection is deleted
// only when no plate job is selected, and the document is marked modified either way.
void CPlatteDoc::OnDeleteJob() {
    const KX_JobEnvironment& env = KX_JobEnvironment::Current();
    if (!env.ShowMessage("STRINGS", "S_AskToDeleteJob", Kind::OkCancel))
        return;
    env.SetWaitCursor(true);
    if (IsAnyJobSelected()) {
        const bool wasRotary = IsRotaryPlate();
        DeleteSelectedJobs();
        // An empty plate is flat again: the next first job decides about the fixture.
        if (m_jobs.GetSize() == 0)
            SetFlatPlate(wasRotary);
        UpdateAllViews(nullptr, 0);
    } else if (m_queue != nullptr && m_queue->HasSelection()) {
        m_queue->DeleteSelectedJobs();
    }
    SetModifiedFlag();
    env.SetWaitCursor(false);
}

// Requires a non-null m_queue, which OnRemoveJob checks. If an active job's data file cannot move
// to the spool, the job stays on the plate untouched and false is returned. Otherwise its raster
// and positions are dropped, the views are told while it is still on the plate, and it moves to
// the queue.
bool CPlatteDoc::ReturnJobToQueue(KX_Job* job) {
    const KX_JobEnvironment& env = KX_JobEnvironment::Current();
    // An inactive job has no work copy; a file that cannot move keeps the job where its data is.
    if (job->IsActive() && !KX_PlateJobFiles::MoveToSpool(job->GetDataFileName())) {
        // Copied at once, before further calls can change errno.
        const int error = errno;
        env.ReportJobFileMoveFailure(env.GetSpoolPath(), error);
        return false;
    }
    job->FreeRaster();
    job->ClearAutoPosition();
    job->ClearQuickPrint();
    UpdateAllViews(nullptr, KX_PlateHint::Job, job);
    job->SetSelected(false);
    const bool wasRotary = IsRotaryPlate();
    m_jobs.RemoveJob(job);
    // As Delete does, an emptied plate is flat, and still fits the engraver.
    if (m_jobs.GetSize() == 0)
        SetFlatPlate(wasRotary);
    m_queue->AddJob(job);
    return true;
}

// The selected jobs are collected first because ReturnJobToQueue removes them from m_jobs, which
// would shift the indices of a live loop. A KX_Exception for one job shows a message and the loop
// moves on to the next.
void CPlatteDoc::OnRemoveJob() {
    if (m_queue == nullptr)
        return;
    const KX_JobEnvironment& env = KX_JobEnvironment::Current();
    std::vector<KX_Job*> selected;
    for (int i = 0; i < m_jobs.GetSize(); ++i)
        if (m_jobs.GetAt(i)->IsSelected())
            selected.push_back(m_jobs.GetAt(i));
    if (selected.empty())
        return;
    env.SetWaitCursor(true);
    bool any = false;
    for (KX_Job* job : selected) {
        try {
            // The call comes first so that `any` being true never short-circuits it.
            any = ReturnJobToQueue(job) || any;
        } catch (const KX_Exception&) {
            env.ShowMessage("STRINGS", "S_RemoveDesignFailed", Kind::Ok);
        }
    }
    if (any) {
        // Returned jobs are deselected. If none stays selected, StepSelection selects index 0. If
        // a failed job is still selected, the job after it is selected instead.
        SelectNextJob(true, true);
        SetModifiedFlag();
        UpdateAllViews(nullptr, 0);
    }
    env.SetWaitCursor(false);
}

// ---- selection

void CPlatteDoc::SelectAllJobs(bool select, bool withHints) {
    // Only jobs whose state actually changes are touched, so hints go out just for them.
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (job->IsSelected() == select)
            continue;
        job->SetSelected(select);
        if (withHints)
            UpdateAllViews(nullptr, KX_PlateHint::Job, job);
    }
}

// Only the first selected job is deselected, and always with a hint. Example: n=5, i=0, direction
// -1 gives (0-1+5)%5 = 4. When no job is selected, next stays 0.
void CPlatteDoc::StepSelection(bool select, bool withHints, int direction) {
    const int n = m_jobs.GetSize();
    if (n == 0)
        return;
    int next = 0;
    for (int i = 0; i < n; ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (!job->IsSelected())
            continue;
        job->SetSelected(false);
        UpdateAllViews(nullptr, KX_PlateHint::Job, job);
        next = (i + direction + n) % n;
        break;
    }
    KX_Job* job = m_jobs.GetAt(next);
    job->SetSelected(select);
    if (withHints)
        UpdateAllViews(nullptr, KX_PlateHint::Job, job);
}

void CPlatteDoc::SelectNextJob(bool select, bool withHints) {
    StepSelection(select, withHints, 1);
}

void CPlatteDoc::SelectPreviousJob(bool select, bool withHints) {
    StepSelection(select, withHints, -1);
}

bool CPlatteDoc::SelectJobsInRect(const KX_JobRect& r) {
    bool any = false;
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        KX_JobRect rect;
        job->GetRect(rect);
        // Only jobs lying wholly inside r, edges included, are selected. Jobs outside keep their
        // selection.
        if (rect.left >= r.left && rect.top >= r.top && rect.right <= r.right &&
            rect.bottom <= r.bottom) {
            job->SetSelected(true);
            UpdateAllViews(nullptr, KX_PlateHint::Job, job);
            any = true;
        }
    }
    return any;
}

// ---- markers

void CPlatteDoc::DeselectOtherMarkers(const KX_Marker* keep) {
    // With keep null, every marker is deselected.
    for (int i = 0; i < m_markers.GetSize(); ++i) {
        KX_Marker* marker = m_markers.GetAt(i);
        if (marker == keep)
            continue;
        marker->SetSelected(false);
        UpdateAllViews(nullptr, KX_PlateHint::Marker, marker);
    }
}

// Removes the first selected marker and selects the one before it. When the first marker goes and
// others remain, the last is selected. Example: A,B,C with A removed selects C; with B removed it
// selects A.
void CPlatteDoc::OnDeleteMarker() {
    int index = -1;
    for (int i = 0; i < m_markers.GetSize() && index < 0; ++i)
        if (m_markers.GetAt(i)->IsSelected())
            index = i;
    if (index < 0)
        return;
    // Counted before removal, so a value of 2 or more means at least one marker remains.
    const int before = m_markers.GetSize();
    m_markers.RemoveAt(index);
    SetModifiedFlag();
    if (index > 0)
        m_markers.GetAt(index - 1)->SetSelected(true);
    else if (before >= 2)
        m_markers.GetAt(m_markers.GetSize() - 1)->SetSelected(true);
    UpdateAllViews(nullptr, 0);
}

// Takes the top-left corner of the single selected job. The selected marker moves there, or else a
// new, unselected marker is added.
void CPlatteDoc::OnMarkerToJob() {
    if (!IsOneJobSelected())
        return;
    KX_Job* job = GetLastSelectedJob();
    KX_JobRect rect;
    job->GetRect(rect);
    const KX_COORD corner(rect.left, rect.top);
    if (KX_Marker* marker = m_markers.GetSelectedMarker()) {
        marker->SetPosition(corner);
        SetModifiedFlag();
        UpdateAllViews(nullptr, 0);
        return;
    }
    auto marker = std::make_unique<KX_Marker>();
    marker->SetPosition(corner);
    // Taken before the move, since the unique_ptr is empty afterwards.
    KX_Marker* added = marker.get();
    m_markers.Add(std::move(marker));
    UpdateAllViews(nullptr, KX_PlateHint::Marker, added);
    SetModifiedFlag();
}

void CPlatteDoc::OnJobToMarker() {
    KX_Marker* marker = m_markers.GetSelectedMarker();
    if (!marker || !IsOneJobSelected())
        return;
    CheckCollision(marker->GetPosition().x, marker->GetPosition().y);
}

// Limits are inclusive, from 0 to the plate's width and height in micrometres. A head outside them
// adds no marker.
bool CPlatteDoc::MarkerToLaser(const KX_COORD& head) {
    if (head.x < 0 || head.y < 0 || head.x > m_platte.GetWidthUm() ||
        head.y > m_platte.GetHeightUm()) {
        KX_JobEnvironment::Current().ShowMessage("ERRORS", "E_LASER_OUTSIDE_OF_PLATE", Kind::Ok);
        return false;
    }
    auto marker = std::make_unique<KX_Marker>();
    marker->SetPosition(head);
    KX_Marker* added = marker.get();
    m_markers.Add(std::move(marker));
    SetModifiedFlag();
    UpdateAllViews(nullptr, KX_PlateHint::Marker, added);
    return true;
}

void CPlatteDoc::MarkerToHaircross(const KX_COORD& head) {
    // Example: head.y -25000 gives -5000, which is clamped to 0. head.y 1000 gives 21000. Only the
    // lower end is clamped.
    int32_t y = head.y + kHaircrossOffsetUm;
    auto marker = std::make_unique<KX_Marker>();
    marker->SetPosition(KX_COORD(head.x, y < 0 ? 0 : y));
    KX_Marker* added = marker.get();
    m_markers.Add(std::move(marker));
    UpdateAllViews(nullptr, KX_PlateHint::Marker, added);
}
