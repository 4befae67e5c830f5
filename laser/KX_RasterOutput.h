#pragma once

#include "foundation/KX_COORD.h"
#include "jobs/KX_JobArray.h"
#include "jobs/KX_JobGeometry.h"
#include "laser/KX_LineEmitter.h"
#include "laser/KX_OutputEngine.h"
#include "laser/KX_SegmentList.h"
#include "laser/KX_TableHeight.h"
#include "platform/Object.h"

#include <cstdint>
#include <vector>

class CPlatteDoc;
class KX_Job;
class KX_LaserStream;
class KX_Settings;
class KX_Trans;
class ZD_Process;

// Turns the jobs of a plate into raster line commands a band of ten lines at a time, so that a
// plate of any size streams while the engraver works. It counts the plate's engraving passes,
// writes each pass's settings and laser table, walks the output rectangle line by line, lets
// every job of a line fill its pixels, hands the line to its emitter, and after the last pass
// lets the jobs send their vectors and writes the plate end.
//
// Ownership: the jobs belong to the plate document, the engine only lists them; the document
// must tell the engine when it closes (ReleaseDocument), which drops the list and stops the run:
// an intermediate plate's by writing its end and handing the run back the next time it produces.
// The settings holder must outlive the engine. Failures: a stream command that fails passes its
// exception to the caller; a line too long for the engraver throws KX_Exception
// kx_code::kLineTooLong before any of its commands is written.
class KX_RasterOutput : public platform::CObject, public KX_OutputEngine {
public:
    // Lines per band.
    static constexpr int kBandLines = 10;
    // A job whose near edge lies up to this much before the reference still joins the line.
    static constexpr int32_t kJobSlackUm = 25;
    static constexpr int kProcessSlots = 16;
    // Engrave mode of a plate that has no raster passes.
    static constexpr int32_t kEngraveModeNoRaster = 4;
    // Z velocity of a layer step, 1/10000 cm/s.
    static constexpr int32_t kLayerZVelocity = 7500;

    // A plate of that process steps the table down by ZProgress before every layer after the
    // first (a Layer plate with a ZProgress), and how far its passes lower it in all,
    // micrometres.
    static bool StepsTableDown(int32_t documentProcess, const KX_Settings& settings);
    static int32_t TableDropUm(int32_t documentProcess, const KX_Settings& settings);

    explicit KX_RasterOutput(const KX_Settings& settings);
    ~KX_RasterOutput() override;

    void Init(const KX_JobArray& jobs, CPlatteDoc* document, KX_Trans* owner) override;
    void Start(KX_LaserStream& stream);
    void InitAndStart(const KX_JobArray& jobs, CPlatteDoc* document, KX_LaserStream& stream,
                      KX_Trans* owner);
    // One refill; non-zero when commands were written.
    int Produce(KX_LaserStream& stream);
    bool IsFinished() const override { return m_finished != 0; }
    void SendPassSettings(KX_LaserStream& stream);
    void SetHeadPosition(int32_t x, int32_t y) override;
    void Clear();
    void ResetJobs() override;
    void RemoveFlaggedJobs();
    // 1 when it was the engine's document: the job list is dropped and the run stops.
    int ReleaseDocument(CPlatteDoc* document);
    KX_JobArray& GetJobs() { return m_jobs; }

    // The controller's view of the engine. A stream that is not the laser output's command
    // stream cannot carry raster lines: KX_Exception -998.
    void Start(KX_TransStream& stream) override;
    bool Produce(KX_TransStream& stream) override;
    void SendIterationSettings(KX_TransStream& stream) override;
    void Resume(KX_TransStream& stream) override;
    void ClearRun() override { Clear(); }
    KX_JobArray* GetJobArray() override { return &m_jobs; }
    void ReleaseDocument() override { ReleaseDocument(m_document); }
    // Emits the lines of one band; non-zero when a line was written.
    virtual int Run(const KX_JobRect& band, int direction, KX_JobArray& jobs,
                    KX_LaserStream& stream);

    // The laser tables: single level (2 entries), grey (64) and stamp (20). The grey and stamp
    // tables take the power of the plate's current process.
    void SendSingleLevelTable(uint8_t power, KX_LaserStream& stream, bool immediate);
    void SendGrayLaserTable(KX_LaserStream& stream, bool immediate);
    void SendStampLaserTable(KX_LaserStream& stream, bool immediate);

    CPlatteDoc* GetDocument() const override { return m_document; }
    int32_t GetPassCount() const { return m_passCount; }
    int32_t GetCurrentPass() const { return m_currentPass; }
    int32_t GetDirection() const { return m_direction; }
    double GetLinePosition() const { return m_linePosition; }
    const KX_JobRect& GetOutputRect() const { return m_outputRect; }
    int16_t GetAirAssist() const { return m_airAssist; }
    KX_LineEmitter& GetLineEmitter() { return m_emitter; }

private:
    void SetupIterations(KX_LaserStream& stream);
    int BeginNextPass(KX_LaserStream& stream);
    int EmitLines(KX_LaserStream& stream);
    int OutputVectors(KX_LaserStream& stream);
    // Jobs of the band that are past their last row in the last pass and have no vectors to
    // follow: their content ends with the line that carries their last pixels.
    void EndJobsOfLastPass(const KX_JobArray& band, KX_LaserStream& stream);
    void WritePlateEnd(KX_LaserStream& stream);
    // The end of an intermediate run whose layers lowered the table: the table goes back to the
    // height the interrupted plate left it at, when that height is known.
    void RestoreTableHeight(KX_LaserStream& stream);
    void HandOver();
    // The next job the line at `position` crosses after `reference`, which moves to its far
    // edge; each job at most once a line (`taken`, by index into `jobs`), so that the search
    // ends even where a job is no wider than the slack.
    KX_Job* FindNextJob(KX_JobArray& jobs, int direction, int32_t& reference, int32_t position,
                        std::vector<uint8_t>& taken);
    void CollectJobsInBand(const KX_JobRect& band, int direction, KX_JobArray& out) const;
    // The near edge of the next job still to send beyond `position`; the rectangle's end when
    // there is none.
    int32_t FindNearestJobEdge(int32_t position, int direction) const;
    // The plate's current process, or null.
    const ZD_Process* CurrentProcess() const;
    void ApplyAirAssist(const ZD_Process& process, KX_LaserStream& stream);
    // The current pass's air, speed, correction and laser table, to the engraver.
    void WritePassSettings(const ZD_Process& process, KX_LaserStream& stream);
    void PassSpeedAndPower(const ZD_Process& process);
    // The settings of a pass's process as the pass begins: air, speed and power, correction,
    // the table of a Standard pass, frequency mode and pulses. Returns the pulse spacing.
    int32_t WriteProcessSettings(const ZD_Process& process, KX_LaserStream& stream);
    // The laser table of the run: stamp, grey, or single level with the process's power.
    void SendRunTable(const ZD_Process& first, KX_LaserStream& stream);
    int32_t PulseSpacing(const ZD_Process& process, double stepSize) const;
    bool IsPhotoOptimized() const;
    void MapPhotoSegments();

    const KX_Settings& m_settings;
    int16_t m_airAssist = 0;
    CPlatteDoc* m_document = nullptr;
    KX_LineEmitter m_emitter;
    KX_JobRect m_outputRect;
    double m_lineStep = 0;
    double m_linePosition = 0;
    KX_COORD m_headPosition;
    int32_t m_reverse = 0;
    int32_t m_direction = 1;
    KX_JobArray m_jobs;
    int32_t m_passCount = 0;
    int32_t m_currentPass = 0;
    // The material's process that the current pass burns with (0: none).
    int32_t m_passProcess = 0;
    int32_t m_finished = 0;
    KX_Trans* m_owner = nullptr;
    uint8_t m_processUsed[kProcessSlots + 1] = {};
    // Where the table stood when the run started, and whether its layers have moved it since.
    KX_TableHeight m_startHeight;
    bool m_tableMoved = false;
    KX_SegmentList m_segments;
};
