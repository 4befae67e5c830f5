/*
 * Init copies the jobs, and Start sends a single-level power table at 50 percent and turns the
 * laser on. Each Produce call then writes up to bandLines raster lines of generated data. Once
 * every job's lines are out, one call sends each job's vectors and the plate end, and later calls
 * return false.
 */
#include "TestEngine.h"

#include "TestStream.h"
#include "laser/KX_LaserTables.h"

namespace kxtest {

namespace {
constexpr int32_t kMaxCutVelocity = 200000;
} // namespace

void TestEngine::Init(const KX_JobArray& jobs, CPlatteDoc* document, KX_Trans* trans) {
    (void)trans;
    m_jobs.RemoveAll();
    for (int i = 0; i < jobs.GetSize(); ++i)
        m_jobs.Add(jobs.GetAt(i));
    m_document = document;
    m_jobCount = jobs.GetSize();
    m_job = m_line = 0;
    m_vectorsDone = m_finished = false;
}

void TestEngine::Start(KX_TransStream& stream) {
    std::vector<uint8_t> table = KX_SingleLevelTable(KX_PowerByte(50.0f));
    stream.SendPowerLevelTable(uint8_t(table.size()), table.data(), false);
    stream.EndGroup();
    stream.LaserOnOff(1);
}

void TestEngine::Line(KX_TransStream& stream, int job, int line) const {
    auto& s = static_cast<TestStream&>(stream);
    int32_t x = job * m_plate.jobGapUm;
    int32_t y = line * m_plate.lineStepUm;
    s.MoveToXY(x, y);
    std::vector<unsigned char> data(size_t(m_plate.bytesPerLine));
    // The generator starts from seed, job and line, so a plate's bytes repeat exactly between runs
    // yet differ from line to line.
    uint32_t v = m_plate.seed * 2654435761u + uint32_t(job * 7919 + line * 104729);
    // One-byte runs (top bits clear), so that the line reads as runs like the engine's output.
    for (auto& b : data) {
        v = v * 1664525u + 1013904223u;
        b = uint8_t(v >> 24) & 0x3F;
    }
    s.RasterLine(data, line % 2 == 1);
}

bool TestEngine::Produce(KX_TransStream& stream) {
    ++produceCalls;
    if (m_finished)
        return false;
    if (m_job < m_jobCount) {
        for (int i = 0; i < m_plate.bandLines && m_job < m_jobCount; ++i) {
            Line(stream, m_job, m_line);
            // Example: with linesPerJob 40 and bandLines 16, job 0 takes calls one and two, then
            // eight lines of the third, which goes on into job 1.
            if (++m_line == m_plate.linesPerJob) {
                m_line = 0;
                ++m_job;
            }
        }
        return true;
    }
    // The vectors of every job, then the plate end.
    for (int job = 0; job < m_jobCount; ++job) {
        stream.MoveToXY(job * m_plate.jobGapUm, 0);
        stream.MoveToXY(job * m_plate.jobGapUm + 5000, 5000);
    }
    stream.SetVelocity(kMaxCutVelocity, false);
    stream.MoveToXY(0, 0);
    stream.EndGroup();
    m_finished = true;
    return true;
}

void TestEngine::SendIterationSettings(KX_TransStream& stream) {
    stream.SetVelocity(kMaxCutVelocity / 2, false);
    stream.EndGroup();
}

void TestEngine::SetHeadPosition(int32_t x, int32_t y) {
    headPositions.emplace_back(x, y);
}

void TestEngine::ClearRun() {
    m_jobs.RemoveAll();
    m_document = nullptr;
    m_jobCount = 0;
}

void TestEngine::WholeRun(const TestPlate& plate, int jobs, KX_TransStream& stream) {
    TestEngine engine(plate);
    KX_JobArray array;
    engine.Init(array, nullptr, nullptr);
    // Init with an empty array sets the count to zero, so the count is set afterwards; Produce and
    // Line use only the count and indices, never the array.
    engine.m_jobCount = jobs;
    engine.Start(stream);
    while (engine.Produce(stream)) {
    }
}

} // namespace kxtest
