#pragma once

#include "jobs/KX_JobGeometry.h"

#include <string>

class CPlatteDoc;
class KX_Job;
class KX_LaserStreamBase;

// What the raster output engine asks of the program around it: the main frame's pending job
// log and poll timer, the application's network message, the plate views, the jobs' vector
// output and the plate document's removal of flagged jobs. The shell installs the host that
// reaches them; without one (and in tests) the neutral host below answers: nothing is logged,
// no timer or view exists, and a job has no vectors to send.
class KX_RasterOutputHost {
public:
    virtual ~KX_RasterOutputHost() = default;

    // Writes the job's vector outline and automatic cut line into the stream.
    virtual void OutputVectors(KX_Job& job, CPlatteDoc& document, KX_LaserStreamBase& stream) {
        (void)job;
        (void)document;
        (void)stream;
    }
    // Whether the job may write vectors (an outline or an automatic cut line): they follow
    // after every pass of the plate.
    virtual bool MayWriteVectors(const KX_Job& job) const {
        (void)job;
        return false;
    }
    // Hands a sent job to the main frame's pending job log.
    virtual void AddPendingLogJob(KX_Job* job) { (void)job; }
    // The pending job log forgets the jobs handed to it (a run was stopped).
    virtual void DropPendingLogJobs() {}
    // A job of a stopped run that the engraver burnt only in part (`share`, 0 to 1): that part
    // took some of the run's time, which the run's records leave to it.
    virtual void AddPartlyBurntLogJob(KX_Job* job, double share) {
        (void)job;
        (void)share;
    }
    // The INFOS text of the key, for the network message (written only when forwarding is on).
    virtual void WriteNetMessage(const std::string& infosKey) { (void)infosKey; }
    // The main frame's poll timer back to [UserSetup] TimerIntervall.
    virtual void RestorePollTimer() {}
    // The plate views of the document redraw a rectangle (hints KX_PlateHint::Band and Progress).
    virtual void UpdatePlateViews(CPlatteDoc& document, long hint, const KX_JobRect& rect);
    // The main window repaints the jobs' progress marks.
    virtual void RepaintMainWindow() {}
    // The document removes and deletes the jobs flagged for removal after the run.
    virtual void RemoveFlaggedJobs(CPlatteDoc& document) { (void)document; }
    // A refusal the operator sees (stop symbol).
    virtual void ShowError(const std::string& text);

    // The installed host, or the neutral one.
    static KX_RasterOutputHost& Current();
    // Installs a host (not owned; null: the neutral one).
    static void Install(KX_RasterOutputHost* host);
};
