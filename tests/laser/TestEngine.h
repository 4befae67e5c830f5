#pragma once

#include "jobs/KX_JobArray.h"
#include "laser/KX_OutputEngine.h"

#include <cstdint>
#include <vector>

namespace kxtest {

// The shape of a plate the test engine produces.
struct TestPlate {
    int linesPerJob = 30;
    int bytesPerLine = 40; // one byte per change
    int bandLines = 10;    // raster lines per Produce
    int32_t lineStepUm = 254;
    int32_t jobGapUm = 20000;
    uint32_t seed = 7;
};

// A plate engine for the controller's tests: each job of the run is a block of raster lines
// with data from a seed, produced a band per call, then a vector pass per job and the plate end
// (move home). The same plate always gives the same commands, so a run can be compared with
// what a reference stream decodes to.
class TestEngine : public KX_OutputEngine {
public:
    // The plate's shape is read at each run, so that a test may change it before starting.
    explicit TestEngine(const TestPlate& plate) : m_plate(plate) {}

    void Init(const KX_JobArray& jobs, CPlatteDoc* document, KX_Trans* trans) override;
    void Start(KX_TransStream& stream) override;
    bool Produce(KX_TransStream& stream) override;
    bool IsFinished() const override { return m_finished; }
    void SendIterationSettings(KX_TransStream& stream) override;
    void SetHeadPosition(int32_t x, int32_t y) override;
    void ResetJobs() override { ++m_resets; }
    void ClearRun() override;
    KX_JobArray* GetJobArray() override { return &m_jobs; }
    CPlatteDoc* GetDocument() const override { return m_document; }
    void ReleaseDocument() override { m_document = nullptr; }

    // Writes the whole run of `jobs` jobs into one stream, as the engraver should burn it.
    static void WholeRun(const TestPlate& plate, int jobs, KX_TransStream& stream);

    int produceCalls = 0;
    int m_resets = 0;
    std::vector<std::pair<int32_t, int32_t>> headPositions;

private:
    void Line(KX_TransStream& stream, int job, int line) const;

    const TestPlate& m_plate;
    KX_JobArray m_jobs;
    CPlatteDoc* m_document = nullptr;
    int m_jobCount = 0;
    int m_job = 0;
    int m_line = 0;
    bool m_vectorsDone = false;
    bool m_finished = false;
};

} // namespace kxtest
