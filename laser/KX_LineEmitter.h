#pragma once

#include "laser/KX_AccelRamp.h"
#include "laser/KX_RasterLine.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

class KX_Job;
class KX_LaserStreamBase;
class KX_Settings;
struct KX_RotaryFixture;

// Turns the rows of a plate into raster line commands. It keeps two lines: the one just
// scanned and the one waiting to be written. A line is written one call late, because its move
// reaches to the outer end of itself and the next line (the head sweeps there, turns, and comes
// back along the next line); the first line of a pass only moves the head to its start.
//
// The settings holder is not owned and must outlive the emitter. Failures: a job that cannot
// give its row is reported and left out of the line; a line whose runs do not fit the engraver's
// line buffer throws KX_Exception kx_code::kLineTooLong before any of its commands is
// written.
class KX_LineEmitter : public platform::CObject {
public:
    // Processes of a plate document.
    enum Process : int32_t { Stamp = 0, Standard = 1, Relief = 2, Layer = 3 };

    explicit KX_LineEmitter(const KX_Settings& settings);
    ~KX_LineEmitter() override;

    // At the start of a pass: speed in 1/10000 cm/s, power 0..255.
    void Configure(int32_t process, int32_t dataKind, float resIndex, int32_t pulseUnit,
                   double stepSize, int32_t direction, int32_t speed, int32_t power);
    // Settings changed while the pass runs. A line already scanned and waiting is written as it
    // was made and takes the new settings only after that, so that no row is lost.
    void Reconfigure(int32_t dataKind, float resIndex, int32_t pulseUnit, double stepSize,
                     int32_t direction, int32_t speed, int32_t power);
    // Clears the line buffer.
    void BeginLine();
    // The job's pixels of the row at `position`; true when a pixel fires.
    bool AddJobLine(KX_Job& job, int32_t position, int32_t direction);
    void EmitLine(KX_LaserStreamBase& stream, int32_t position, int32_t direction, bool forward);
    // Writes the line still waiting, if it has data.
    void Finish(KX_LaserStreamBase& stream, int32_t direction, bool forward);
    // Nothing more of the job comes in this run's raster lines: in the stream's head path, the
    // job ends with the line that carries its last pixels, once that line is written.
    void EndJob(KX_Job& job, KX_LaserStreamBase& stream);

    uint8_t* GetLineBuffer() { return m_lineBuffer.data(); }
    int32_t GetLineLength() const { return static_cast<int32_t>(m_lineBuffer.size()); }
    // The scratch buffer of the photo optimisation, as long as the line buffer.
    uint8_t* GetScratchBuffer() { return m_scratch.data(); }
    int32_t MapPhotoPosition(double x) const;
    int32_t GetHeadPosition() const { return m_headPosition; }
    int32_t GetRunOut() const;
    bool IsPhotoOptimized() const;
    const KX_AccelRamp& GetRamp() const { return m_ramp; }
    const KX_RasterLine* GetPendingLine() const { return m_pending.get(); }

private:
    // What a line is configured with, kept for the waiting line that takes it once written.
    struct LineConfig {
        int32_t dataKind = 1;
        float resIndex = 1;
        int32_t pulseUnit = 1;
        double stepSize = 1;
        int32_t direction = 1;
        int32_t runOut = 0;
        int32_t length = 0;
    };

    // `keepPending`: the waiting line keeps its data and its settings until it is written.
    void ConfigureLines(int32_t dataKind, float resIndex, int32_t pulseUnit, double stepSize,
                        int32_t direction, int32_t speed, bool keepPending);
    void ApplyLineConfig(KX_RasterLine& line) const;
    KX_RasterLine::ScanOptions MakeScanOptions(const KX_RotaryFixture& fixture) const;
    // Writes the pending line from the head to target t.
    void WritePending(KX_LaserStreamBase& stream, int32_t target, int32_t direction);
    void ComputeRampFor(int32_t a, int32_t b, int32_t direction);

    const KX_Settings& m_settings;
    KX_AccelRamp m_ramp;
    int32_t m_dataKind = 1;
    int32_t m_headPosition = 0;
    std::vector<uint8_t> m_lineBuffer;
    std::vector<uint8_t> m_scratch;
    std::unique_ptr<KX_RasterLine> m_pending;
    std::unique_ptr<KX_RasterLine> m_scanned;
    // The jobs whose pixels the line being built carries.
    std::vector<KX_Job*> m_lineJobs;
    int32_t m_engraveSpeed = 0;
    int32_t m_process = Standard;
    double m_stepSize = 1;
    LineConfig m_lineConfig;
    bool m_pendingOutdated = false; // the waiting line takes m_lineConfig once written
};
