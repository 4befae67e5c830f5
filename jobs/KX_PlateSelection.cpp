/*
 * Hit-tests plate jobs in micrometre plate coordinates and changes their selection flags. Every
 * change is sent to the document's views with the Job hint, passing the sender through.
 */
#include "jobs/KX_PlateSelection.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_PlateHint.h"

namespace KX_PlateSelection {
namespace {

void Set(CPlatteDoc& doc, KX_Job* job, bool on, platform::CView* sender) {
    // Jobs already in the wanted state send no hint.
    if (job->IsSelected() != on) {
        job->SetSelected(on);
        doc.UpdateAllViews(sender, KX_PlateHint::Job, job);
    }
}

} // namespace

KX_Job* JobAt(const CPlatteDoc& doc, const KX_COORD& p) {
    const KX_JobArray& jobs = doc.GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        KX_JobRect r;
        jobs.GetAt(i)->GetRect(r);
        // Edges count, and where jobs overlap the one earlier in the array wins.
        if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) {
            return jobs.GetAt(i);
        }
    }
    return nullptr;
}

void DeselectAll(CPlatteDoc& doc, platform::CView* sender) {
    const KX_JobArray& jobs = doc.GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        Set(doc, jobs.GetAt(i), false, sender);
    }
}

Click SelectJobAtPoint(CPlatteDoc& doc, bool ctrl, const KX_COORD& p, platform::CView* sender,
                       bool& hit) {
    KX_Job* job = JobAt(doc, p);
    hit = job != nullptr;
    if (job == nullptr) {
        // A Ctrl press on empty plate keeps the selection.
        if (!ctrl) {
            DeselectAll(doc, sender);
        }
        return Click::None;
    }
    if (ctrl) {
        const bool on = !job->IsSelected();
        job->SetSelected(on);
        doc.UpdateAllViews(sender, KX_PlateHint::Job, job);
        return on ? Click::Selected : Click::Deselected;
    }
    // A plain press on an unselected job makes it the only selected job. On a job that is already
    // selected, the selection stays as it is.
    if (!job->IsSelected()) {
        DeselectAll(doc, sender);
        job->SetSelected(true);
        doc.UpdateAllViews(sender, KX_PlateHint::Job, job);
    }
    return Click::Drag;
}

} // namespace KX_PlateSelection

extern "C" uint16_t GetHashKey(const char* text) {
    uint32_t h = 0;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        // Each char is sign-extended, so a byte of 0x80 or more adds a wrapped 32-bit value before
        // the modulo. A null text gives 0.
        h = (h * 64u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)))) %
            65535u;
    }
    return static_cast<uint16_t>(h);
}
