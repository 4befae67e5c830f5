#pragma once

#include "jobs/KX_JobGeometry.h"
#include "platform/Object.h"

#include <cstdint>
#include <vector>

class KX_AccelRamp;
class KX_Job;

// One raster line on its way to the engraver: the value changes of a plate row at positions
// in motor steps, the line's extent with its run-out at both ends, and the runs encoded for the
// line data command. Lines along x (direction 1) count their steps from the plate's left edge;
// lines along y count them from the plate's usable height downwards.
//
// Failure: encoded runs that would not fit in kEncodedCapacity bytes throw KX_Exception
// kx_code::kLineTooLong and leave the line's encoding empty; nothing is written past the buffer.
class KX_RasterLine : public platform::CObject {
public:
    // What the engraver accepts as one line's runs.
    static constexpr int32_t kEncodedCapacity = 80000;
    // Run-out never below this, micrometres.
    static constexpr int32_t kMinRunOut = 1000;

    struct Change {
        uint8_t value;
        double position; // steps
    };
    // How the scan reads the line buffer.
    struct ScanOptions {
        bool photo = false;       // photo optimisation: the integer 25 as millimetre factor
        bool highQuality = false; // every line spans the output rectangle
        // The pulse-gap form only switches the laser: any level counts as on, so that two
        // neighbouring levels do not toggle it off.
        bool onOff = false;
        double usableHeightUm = 0;
        double rotaryDivisor = 0; // rotary factor x diameter; 0: no rotary fixture
        KX_JobRect outputRect;
    };

    // ResIndex: pixel pitch in thousandths of an inch; pulse unit: steps between pulses.
    void Configure(int32_t dataKind, float resIndex, int32_t pulseUnit, double stepSize,
                   int32_t direction, int32_t runOut, int32_t bufferLength);

    // The changes of `length` bytes of a row at `position` across the lines (micrometres).
    void Scan(const uint8_t* buffer, int32_t length, int32_t position, bool forward,
              const ScanOptions& options);
    // Corrects the changes for the ramp on a line written from a to b (micrometres); the ramp
    // must be computed for this line's length already.
    void ApplyRamp(int32_t a, int32_t b, KX_AccelRamp& ramp);
    // Encodes the runs of a line written from a to b: levelForm for Stamp and Relief (a value
    // per run), else the pulse-gap form (the laser toggles at every change).
    void Encode(int32_t a, int32_t b, bool levelForm);

    // The photo mapping of a pixel position, about x * 1.0157.
    int32_t MapPhotoPosition(double x) const;

    bool HasData() const { return m_hasData != 0; }
    void ClearData() { m_hasData = 0; }
    // The jobs whose pixels the line carries, and those of them whose last line it is: once the
    // line is written, nothing more of them follows.
    void SetJobs(std::vector<KX_Job*> jobs) { m_jobs = std::move(jobs); }
    const std::vector<KX_Job*>& GetJobs() const { return m_jobs; }
    bool Carries(const KX_Job* job) const;
    void AddEnding(KX_Job* job) { m_ending.push_back(job); }
    const std::vector<KX_Job*>& GetEnding() const { return m_ending; }
    void ClearJobs() {
        m_jobs.clear();
        m_ending.clear();
    }
    int32_t GetStart() const { return m_start; }
    int32_t GetEnd() const { return m_end; }
    int32_t GetRunOut() const { return m_runOut; }
    int32_t GetLineNumber() const { return m_lineNumber; }
    bool IsForward() const { return m_forward != 0; }
    int32_t GetChangeCount() const { return m_changeCount; }
    const Change* GetChanges() const { return m_changes.data(); }
    int32_t GetEncodedLength() const { return m_encodedLength; }
    const unsigned char* GetEncoded() const { return m_encoded.data(); }
    int32_t GetDirection() const { return m_direction; }
    double GetStepSize() const { return m_stepSize; }

private:
    // The step position of every byte of the line buffer, for the scan's options.
    void BuildPositions(int32_t length, const ScanOptions& options);
    // First sense: the change list is walked first to last.
    bool FirstSense(int32_t a, int32_t b) const;
    void PutLevel(uint8_t value, int64_t length);
    void PutGap(int64_t length);
    void PutBytes(const unsigned char* bytes, int32_t count);

    std::vector<Change> m_changes;
    std::vector<KX_Job*> m_jobs;
    std::vector<KX_Job*> m_ending;
    // Step positions by buffer index, and what they were computed for.
    std::vector<int32_t> m_positions;
    struct PositionKey {
        bool photo = false;
        double height = -1;
        float resIndex = -1;
        double stepSize = -1;
        int32_t direction = -1;
        friend bool operator==(const PositionKey&, const PositionKey&) = default;
    } m_positionKey;
    std::vector<unsigned char> m_encoded;
    float m_resIndex = -1;
    int32_t m_dataKind = 1;
    int32_t m_encodedLength = 0;
    int32_t m_changeCount = 0;
    int32_t m_pulseUnit = -1;
    double m_stepSize = -1;
    int32_t m_direction = 1;
    int32_t m_forward = 1;
    int32_t m_hasData = 0;
    int32_t m_start = 0;
    int32_t m_end = 0;
    int32_t m_runOut = kMinRunOut;
    int32_t m_lineNumber = 0;
};
