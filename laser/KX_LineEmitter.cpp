/*
 * Turns plate rows into raster line commands through two swapped lines, m_pending and m_scanned.
 * Configure must come first, because it creates both lines and the line buffer; until then
 * EmitLine, Reconfigure and Finish return at once. For each row, BeginLine clears the buffer,
 * AddJobLine lets each job draw its pixels into it, and EmitLine scans the buffer into m_scanned.
 * EmitLine then writes m_pending out to the far end of both lines and swaps the two. Finish writes
 * the last waiting line, and the burn trace hears of jobs only once their line is written.
 */
#include "laser/KX_LineEmitter.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "laser/KX_BurnTrace.h"
#include "laser/KX_LaserStreamBase.h"
#include "laser/KX_RasterPassState.h"
#include "link/KX_ProtocolType.h"
#include "matlib/ZD_LaserLimits.h"
#include "settings/KX_Settings.h"
#include "settings/KX_WorkingArea.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
int32_t Trunc(double x) {
    return KX_TruncateTo<int32_t>(x);
}
} // namespace

KX_LineEmitter::KX_LineEmitter(const KX_Settings& settings) : m_settings(settings) {}

KX_LineEmitter::~KX_LineEmitter() = default;

void KX_LineEmitter::ConfigureLines(int32_t dataKind, float resIndex, int32_t pulseUnit,
                                    double stepSize, int32_t direction, int32_t speed,
                                    bool keepPending) {
    // Lines along x take the overshoot without its upper limit.
    const int32_t overshoot = m_settings.GetOvershootUm(speed, direction == 1);
    const int32_t uks = direction == 1 ? m_settings.GetUksXUm(speed) : m_settings.GetUksYUm(speed);
    float accel = 0;
    int32_t k1 = 0, k2 = 0, k3 = 0;
    m_settings.GetCorrection(accel, k1, k2, k3);
    const int32_t maxGrave = m_settings.GetMaxGraveVelocity();
    // Run-out in micrometres: the correction terms, in steps, are scaled by the step size and the
    // overshoot is added. Example: k1 = 10, k2 = 50, k3 = 5, maxGrave = 200000 gives trunc(10) =
    // 10. Then (10 + 10 + 5) × 0.5 = 12.5, plus overshoot 100 and uks 20, is 132.5, which
    // truncates to 132.
    const int32_t runOut =
        Trunc((k1 + Trunc(maxGrave * double(k2) * 0.000001) + k3) * stepSize + overshoot + uks);
    // Kept so that a waiting line deferred by Reconfigure can take the same settings after
    // WritePending writes it.
    m_lineConfig = {dataKind, resIndex, pulseUnit, stepSize, direction, runOut, GetLineLength()};
    // Configuring a line empties it: a waiting line with data would lose its row.
    m_pendingOutdated = keepPending && m_pending->HasData();
    if (!m_pendingOutdated)
        ApplyLineConfig(*m_pending);
    // The scanned line always takes the new settings, because the next row is scanned into it.
    ApplyLineConfig(*m_scanned);
    m_ramp.SetStepSize(stepSize);
    m_stepSize = stepSize;
    m_dataKind = dataKind;
}

void KX_LineEmitter::ApplyLineConfig(KX_RasterLine& line) const {
    const LineConfig& c = m_lineConfig;
    line.Configure(c.dataKind, c.resIndex, c.pulseUnit, c.stepSize, c.direction, c.runOut,
                   c.length);
}

void KX_LineEmitter::Configure(int32_t process, int32_t dataKind, float resIndex, int32_t pulseUnit,
                               double stepSize, int32_t direction, int32_t speed, int32_t power) {
    m_process = process;
    // Both lines are created once. Their presence is the configured state that the other entry
    // points check.
    if (!m_pending) {
        m_pending = std::make_unique<KX_RasterLine>();
        m_scanned = std::make_unique<KX_RasterLine>();
    }
    // Sized only on the first Configure. Later passes keep this length even if the working area
    // has changed since.
    if (m_lineBuffer.empty()) {
        // One byte per thousandth of an inch, enough for the finest resolution either way.
        const KX_WorkingArea& area = TheWorkingArea();
        const auto size = static_cast<size_t>(std::max(area.plateWidthMil, area.plateHeightMil));
        m_lineBuffer.assign(size, 0);
        m_scratch.assign(size, 0);
    }
    (void)power;
    // keepPending is false here, so the waiting line is reconfigured as well and any row it held
    // is dropped.
    ConfigureLines(dataKind, resIndex, pulseUnit, stepSize, direction, speed, false);
    m_engraveSpeed = speed;
}

void KX_LineEmitter::Reconfigure(int32_t dataKind, float resIndex, int32_t pulseUnit,
                                 double stepSize, int32_t direction, int32_t speed, int32_t power) {
    // Before any Configure there are no lines. The call is then ignored, and m_engraveSpeed keeps
    // its old value.
    if (!m_pending)
        return;
    (void)power;
    ConfigureLines(dataKind, resIndex, pulseUnit, stepSize, direction, speed, true);
    m_engraveSpeed = speed;
}

void KX_LineEmitter::BeginLine() {
    // The scratch buffer needs no clearing: the photo optimisation copies the whole line into it
    // before it reads it.
    std::fill(m_lineBuffer.begin(), m_lineBuffer.end(), 0);
    m_lineJobs.clear();
}

bool KX_LineEmitter::AddJobLine(KX_Job& job, int32_t position, int32_t direction) {
    // A job without a picture (no bits per pixel) has no graphics to add.
    if (job.GetBitsPerPixel() < 1 || m_lineBuffer.empty())
        return false;
    // Only KX_Exception is caught and reported here; any other exception passes to the caller.
    try {
        const bool fired =
            job.GetRasterLine(m_lineBuffer.data(), GetLineLength(), position, direction);
        // Only jobs with a firing pixel are recorded, so the burn trace never hears of a job
        // through a row it left blank.
        if (fired)
            m_lineJobs.push_back(&job);
        return fired;
    } catch (const KX_Exception& e) {
        e.ReportError();
        return false;
    }
}

bool KX_LineEmitter::IsPhotoOptimized() const {
    // From the plate being sent, never from whichever plate window is active.
    return m_process == Standard && m_settings.GetAdvancedSetup().GetFotoOptimized() != 0;
}

KX_RasterLine::ScanOptions KX_LineEmitter::MakeScanOptions(const KX_RotaryFixture& fixture) const {
    KX_RasterLine::ScanOptions o;
    o.photo = IsPhotoOptimized();
    // Stamp and Relief send levels, not on/off runs.
    o.onOff = m_process != Stamp && m_process != Relief;
    o.highQuality = m_settings.GetAdvancedSetup().GetHQMode() != 0;
    o.usableHeightUm = m_settings.GetUsableHeightUm();
    o.rotaryDivisor = m_settings.GetRotaryDivisor(fixture);
    o.outputRect = TheRasterPassState().outputRect;
    return o;
}

int32_t KX_LineEmitter::MapPhotoPosition(double x) const {
    // Before Configure, 1 and kMinRunOut are used as defaults.
    return m_scanned ? m_scanned->MapPhotoPosition(x) : 1;
}

int32_t KX_LineEmitter::GetRunOut() const {
    return m_scanned ? m_scanned->GetRunOut() : KX_RasterLine::kMinRunOut;
}

void KX_LineEmitter::ComputeRampFor(int32_t a, int32_t b, int32_t direction) {
    KX_RasterPassState& pass = TheRasterPassState();
    const double s = m_stepSize;
    const int32_t sa = RoundToInt(a / s);
    const int32_t sb = RoundToInt(b / s);
    const int32_t d = std::abs(sa - sb);
    // The ramp depends on the line length in steps. When that length equals the last one computed
    // for this pass, m_ramp is reused as it stands.
    if (d == pass.lastRampLength)
        return;
    float accel = 0;
    int32_t k1 = 0, k2 = 0, k3 = 0;
    m_settings.GetCorrection(accel, k1, k2, k3);
    const int32_t shortLineSpeed =
        RoundToInt(((std::sqrt(d * 0.1 + 25.0) - 15.0) * 10.0 + 130.5 - 40.5) * s * 1000.0);
    const int32_t speed = std::min({m_settings.GetMaxGraveVelocity(), shortLineSpeed, pass.speed});
    const int32_t uks =
        direction == 1 ? m_settings.GetUksXUm(pass.speed) : m_settings.GetUksYUm(pass.speed);
    m_ramp.Compute(accel, speed, pass.power, k1, k2, k3, uks);
    pass.lastRampLength = d;
}

namespace {
// Where the head really goes for a position along a line: moves stop at the working area, and
// the runs must be counted from there.
int32_t Reachable(const KX_LaserStreamBase& stream, int32_t along, int32_t across, bool alongX) {
    KX_COORD p = alongX ? KX_COORD(along, across) : KX_COORD(across, along);
    // The base stream leaves the point unchanged; a derived stream may move it to the area's edge.
    stream.LimitToWorkingArea(p);
    return alongX ? p.x : p.y;
}
} // namespace

void KX_LineEmitter::WritePending(KX_LaserStreamBase& stream, int32_t target, int32_t direction) {
    KX_RasterLine& line = *m_pending;
    const int32_t h = m_headPosition;
    const int32_t y = line.GetLineNumber();
    // Clamped before the ramp and the encoding, so the runs are counted for the path the head
    // really takes.
    target = Reachable(stream, target, y, direction == 1);
    ComputeRampFor(h, target, direction);
    line.ApplyRamp(h, target, m_ramp);
    // Encoded before any command, so that a line too long leaves the stream as it was.
    const bool levelForm = m_process == Stamp || m_process == Relief;
    line.Encode(h, target, levelForm);

    const bool alongX = direction == 1;
    const bool forward = line.IsForward();
    auto move = [&](int32_t along, bool lineStart) {
        const int32_t x = alongX ? along : y;
        const int32_t yy = alongX ? y : along;
        if (lineStart)
            stream.MoveToLineStart(x, yy);
        else
            stream.MoveToXY(x, yy);
    };
    const int32_t length = std::abs(target - h);
    // Type 4 sends a single move to the start, then a length command. Type 2 sends a move, the
    // direction command, then a move to the target. Along x, forward uses B and backward uses A;
    // along y, forward uses C and backward uses D.
    if (GetProtocolType() == KX_ProtocolType::Type4) {
        move(h, true);
        stream.EndGroup();
        if (alongX)
            forward ? stream.RasterLineLengthB(length) : stream.RasterLineLengthA(length);
        else
            forward ? stream.RasterLineLengthC(length) : stream.RasterLineLengthD(length);
    } else {
        move(h, false);
        stream.EndGroup();
        if (alongX)
            forward ? stream.RasterLineB() : stream.RasterLineA();
        else
            forward ? stream.RasterLineC() : stream.RasterLineD();
        move(target, false);
    }
    if (levelForm)
        stream.RasterLineData(line.GetEncodedLength(), line.GetChangeCount(), line.GetEncoded());
    else
        stream.RasterLineDataReverse(line.GetEncodedLength(), line.GetChangeCount(),
                                     line.GetEncoded());
    // Data is cleared first. Only then does a line deferred by Reconfigure take the settings
    // stored in m_lineConfig.
    line.ClearData();
    if (m_pendingOutdated) {
        ApplyLineConfig(line);
        m_pendingOutdated = false;
    }
    stream.EndGroup();
    // The next line starts from here, and ComputeRampFor measures from it.
    m_headPosition = target;
    // The line's travel ends where the head stands now: its jobs reach that far.
    if (KX_BurnTrace* trace = stream.GetBurnTrace()) {
        // Jobs are noted before the ones ending here are ended, so each ended job has already been
        // noted.
        for (const KX_Job* job : line.GetJobs())
            trace->NoteJob(job);
        for (const KX_Job* job : line.GetEnding())
            trace->EndJob(job);
    }
    // Cleared so that the swapped-in line starts the next row with no jobs.
    line.ClearJobs();
}

void KX_LineEmitter::EndJob(KX_Job& job, KX_LaserStreamBase& stream) {
    // The line that waits may carry the job's last pixels: the job ends once it is written.
    if (m_pending && m_pending->HasData() && m_pending->Carries(&job)) {
        m_pending->AddEnding(&job);
        return;
    }
    // No waiting line with data carries the job, so it ends at once.
    if (KX_BurnTrace* trace = stream.GetBurnTrace())
        trace->EndJob(&job);
}

void KX_LineEmitter::EmitLine(KX_LaserStreamBase& stream, int32_t position, int32_t direction,
                              bool forward) {
    if (!m_pending)
        return;
    // The line number turns with the fixture the stream's run was started for.
    m_scanned->Scan(m_lineBuffer.data(), GetLineLength(), position, forward,
                    MakeScanOptions(stream.GetRotaryFixture()));
    m_scanned->SetJobs(std::move(m_lineJobs));
    // Cleared after the move, because a moved-from vector's contents are unspecified.
    m_lineJobs.clear();
    // The first line of a pass, or one after a blank line, is not written. The head only moves to
    // the scanned line's reachable start and the engrave speed is set, and the empty waiting line
    // is swapped out to be reused.
    if (!m_pending->HasData()) {
        const int32_t start = Reachable(stream, m_scanned->GetStart(), position, direction == 1);
        m_headPosition = start;
        if (direction == 1)
            stream.MoveToXY(start, position);
        else
            stream.MoveToXY(position, start);
        stream.EndGroup();
        stream.SetLineVelocity(m_engraveSpeed, false);
        stream.EndGroup();
        std::swap(m_pending, m_scanned);
        return;
    }
    const KX_RasterLine& p = *m_pending;
    // The far end of both lines; a next line without changes has no extent of its own.
    const KX_RasterLine& n = m_scanned->HasData() ? *m_scanned : p;
    int32_t target;
    // The head goes past the outer end of both lines before it turns. For a forward line,
    // direction 1 takes the larger end and other directions take the smaller. Example: ends 5000
    // and 6000 give a target of 6000.
    if (p.IsForward())
        target =
            direction == 1 ? std::max(p.GetEnd(), n.GetEnd()) : std::min(p.GetEnd(), n.GetEnd());
    else
        target = direction == 1 ? std::min(p.GetStart(), n.GetStart())
                                : std::max(p.GetStart(), n.GetStart());
    WritePending(stream, target, direction);
    // The line just written, now empty, becomes the slot for the next scan.
    std::swap(m_pending, m_scanned);
}

void KX_LineEmitter::Finish(KX_LaserStreamBase& stream, int32_t direction, bool forward) {
    (void)forward;
    if (!m_pending || !m_pending->HasData())
        return;
    // With no next line, the target is the waiting line's own far end.
    const int32_t target = m_pending->IsForward() ? m_pending->GetEnd() : m_pending->GetStart();
    WritePending(stream, target, direction);
}
