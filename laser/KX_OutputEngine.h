#pragma once

#include <cstdint>

class CPlatteDoc;
class KX_JobArray;
class KX_Trans;
class KX_TransStream;

// What the transmission controller asks of the engine that turns a plate into commands: start a
// run, write the next piece of it into a stream, and keep the jobs' progress. The laser output
// implements it; the controller owns the engine it runs.
//
// Failures: the engine throws KX_Exception for a plate it cannot produce; the controller ends the
// run and reports it.
class KX_OutputEngine {
public:
    virtual ~KX_OutputEngine() = default;

    // Takes the jobs of a run (the caller's array stays the caller's; the jobs stay the
    // document's), its document and the controller.
    virtual void Init(const KX_JobArray& jobs, CPlatteDoc* document, KX_Trans* trans) = 0;
    // Starts the run on the stream: passes counted, the first pass's table and settings.
    virtual void Start(KX_TransStream& stream) = 0;
    // Writes the next piece of the run; true when it wrote anything.
    virtual bool Produce(KX_TransStream& stream) = 0;
    // The run has written its end.
    virtual bool IsFinished() const = 0;
    // Writes the current pass's settings again (a changed parameter while the plate runs).
    virtual void SendIterationSettings(KX_TransStream& stream) = 0;
    // Goes on after an intermediate run, which left its own settings in the engraver: the
    // current pass's settings go out again before the next line.
    virtual void Resume(KX_TransStream& stream) { SendIterationSettings(stream); }
    // The head position in plate micrometres, for the jobs' progress.
    virtual void SetHeadPosition(int32_t x, int32_t y) = 0;
    // Processed marks cleared, rasters freed, jobs refreshed.
    virtual void ResetJobs() = 0;
    // Forgets the run's jobs.
    virtual void ClearRun() = 0;
    virtual KX_JobArray* GetJobArray() = 0;
    virtual CPlatteDoc* GetDocument() const = 0;
    // Forgets the document (it is closing) and its jobs. An intermediate engine ends its run the
    // next time it produces and hands the run back.
    virtual void ReleaseDocument() = 0;

    // Intermediate runs: an engine that interrupts a running one is linked to it; the
    // interrupted one goes on when the intermediate run has finished. Both stay the
    // controller's.
    void LinkAfter(KX_OutputEngine& interrupted) {
        m_previous = &interrupted;
        interrupted.m_next = this;
    }
    void Unlink() {
        if (m_previous != nullptr)
            m_previous->m_next = nullptr;
        m_previous = nullptr;
    }
    KX_OutputEngine* GetPreviousEngine() const { return m_previous; }
    KX_OutputEngine* GetNextEngine() const { return m_next; }

private:
    KX_OutputEngine* m_previous = nullptr; // the engine this one interrupted
    KX_OutputEngine* m_next = nullptr;     // the engine that interrupted this one
};
