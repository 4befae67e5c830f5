/*
 * Turns a job's vector outline into laser stream commands. For each cutting process it sends air,
 * correction, power table and frequency, then traces every element of that pen once per pass.
 * Design points pass through PlatePoint, which shifts them by border, size rectangle and job
 * position, clamps them to the job rectangle and, on a rotary fixture, divides y into rotary
 * steps. With cut-line disruption on, Cut sends each edge through CutWithDisruption, which
 * alternates full-power runs with reduced-power bridges and carries partial runs and bridges to
 * the next edge. A file-level flag, reset by BeginPlate, limits stall reports to one per plate.
 */
#include "vectors/KX_OutlineOutput.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_Outline.h"
#include "jobs/KX_OutlineElement.h"
#include "laser/KX_LaserStreamBase.h"
#include "laser/KX_RasterOutputHost.h"
#include "link/KX_ProtocolType.h"
#include "matlib/ZD_LaserLimits.h"
#include "matlib/ZD_Process.h"
#include "settings/KX_Settings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kUmPerInch = 25400.0;
// Divides a YAG process's stored frequency before sending: 20000 is sent as 200.
constexpr int32_t kYagFrequencyDivisor = 100;
// Degrees to hundredths with the sign reversed: a span from 0 to 90 degrees becomes -9000.
constexpr int32_t kArcHundredths = -100;
// Bound for the rotary circle's whole-degree start and end angles.
constexpr int kFullDegrees = 360;
// Scales the disruption gap and width settings by 1000: a setting of 2.5 becomes a gap of 2500.
constexpr double kMicrometresPerMillimetre = 1000.0;

// Shared by every instance; once set, later stalls stay silent until BeginPlate clears it.
bool g_stallReported = false;

} // namespace

// Settings are read once here, so an instance keeps the values of the moment it was built.
KX_OutlineOutput::KX_OutlineOutput(KX_LaserStreamBase& stream, CPlatteDoc& document,
                                   const KX_Settings& settings)
    : m_stream(stream), m_document(document), m_settings(settings),
      m_disruption(settings.GetCutlineDisruption() != 0),
      m_gap(settings.GetCutlineDisruptionGap() * kMicrometresPerMillimetre),
      m_width(settings.GetCutlineDisruptionWidth() * kMicrometresPerMillimetre),
      m_powerReduction(settings.GetCutlineDisruptionPowerReduction()),
      // The fixture of the run the stream writes, whatever the settings say meanwhile.
      m_rotary(stream.GetRotaryFixture().inUse),
      m_rotaryDivisor(settings.GetRotaryDivisor(stream.GetRotaryFixture())),
      m_stepSize(settings.GetStepSize()), m_maxCutVelocity(settings.GetMaxCutVelocity()) {}

void KX_OutlineOutput::BeginPlate() {
    g_stallReported = false;
}

bool KX_OutlineOutput::IsCuttingProcess(const ZD_Process& process) {
    return process.GetKind() == ZD_Process::KindCO2Cut ||
           process.GetKind() == ZD_Process::KindYAGCut;
}

int32_t KX_OutlineOutput::PenVelocity(const ZD_Process& process) const {
    // The plate converts the velocity percent; the result is capped at the maximum cut velocity.
    return std::min(m_document.GetPlatte().VelocityFromPercent(process.GetVelocity()),
                    m_maxCutVelocity);
}

uint8_t KX_OutlineOutput::PenPower(const ZD_Process& process) {
    const int32_t percent = KX_TruncateTo<int32_t>(process.GetPower());
    return uint8_t(std::clamp<int32_t>(KX_Platte::PercentToByte(percent), 0, 255));
}

void KX_OutlineOutput::SendPowerTable(uint8_t power) {
    // Bridge level as a truncated percentage of full power: a reduction of 40 on power 200 gives
    // 80.
    const double bridge = std::trunc(double(m_powerReduction) * power * 0.01);
    // Off, bridge and full power in that order; CutWithDisruption selects LevelBridge for bridges.
    const uint8_t levels[LevelCount] = {0, uint8_t(std::clamp(bridge, 0.0, 255.0)), power};
    m_stream.SendPowerLevelTable(LevelCount, levels, false);
}

bool KX_OutlineOutput::SendFrequency(const ZD_Process& process) {
    const int32_t value = process.GetStoredFrequency();
    if (process.GetFrequencyUnit() == ZD_Process::UnitPPI) {
        const double product = double(value) * m_stepSize;
        if (!(product > 0)) {
            // Pulses per inch of 0 have no spacing: the process cannot cut.
            std::string text = TheLangIni().GetText("ERRORS", "E_PROCESS_NO_FREQUENCY");
            text += "\n" + m_document.GetPlatte().GetMaterial().GetName().str() + ": " +
                    process.GetName().str();
            KX_RasterOutputHost::Current().ShowError(text);
            return false;
        }
        // Truncated, at least 1 and at most UINT16_MAX. 500 pulses per inch with step size 1 give
        // 25400 / 500 = 50.8, sent as 50.
        const int32_t spacing = std::max(1, KX_TruncateTo<int32_t>(kUmPerInch / product));
        m_stream.SetPulseSpacing(uint16_t(std::min<int32_t>(spacing, UINT16_MAX)));
        return true;
    }
    // Other units: YAG cutting uses mode 1 and the divided value; every other kind uses mode 0 and
    // the stored value.
    const bool yag = process.GetKind() == ZD_Process::KindYAGCut;
    m_stream.SetFrequencyMode(yag ? 1 : 0);
    m_stream.SetFrequency(uint16_t(yag ? value / kYagFrequencyDivisor : value));
    return true;
}

int KX_OutlineOutput::AirAssistOutput(const ZD_Process& process) {
    const int output = process.GetAirAssist();
    // Outputs above 1 are dropped under protocol Type2; callers switch air only for a positive
    // result.
    if (output > 1 && GetProtocolType() == KX_ProtocolType::Type2)
        return 0;
    return output;
}

void KX_OutlineOutput::CheckRotary() const {
    // The negated test also throws for a NaN divisor. Without a rotary fixture the divisor is not
    // checked.
    if (m_rotary && !(m_rotaryDivisor > 0))
        throw KX_Exception(kx_code::kInformation, "I_ROTARY_DIAMETER_INVALID");
}

void KX_OutlineOutput::OutputVectors(const KX_Outline& outline, const KX_Job& job) {
    if (outline.GetCount() == 0)
        return;
    const ZD_Material& material = m_document.GetPlatte().GetMaterial();
    // Elements go out grouped by pen in pen-number order and in outline order within a pen.
    for (int pen = 1; pen <= KX_Outline::kMaxPen; ++pen) {
        const ZD_Process* process = material.GetProcess(pen);
        if (process == nullptr || !IsCuttingProcess(*process))
            continue;
        for (const KX_OutlineElement& element : outline.GetElements()) {
            if (element.GetPen() == pen)
                Output(element, job);
        }
    }
}

void KX_OutlineOutput::Output(const KX_OutlineElement& element, const KX_Job& job) {
    const ZD_Material& material = m_document.GetPlatte().GetMaterial();
    const ZD_Process* found = material.GetProcess(element.GetPen());
    if (found == nullptr || !IsCuttingProcess(*found))
        return;
    const ZD_Process& process = *found;
    // Throws before any stream output, whatever the element kind, when a rotary fixture has no
    // valid divisor.
    CheckRotary();
    const int32_t velocity = PenVelocity(process);
    const int16_t passes = int16_t(process.GetPasses());
    const int air = AirAssistOutput(process);
    // Checked before air, power or frequency go out, so such a process sends nothing but the
    // error.
    if (process.GetFrequencyUnit() == ZD_Process::UnitPPI &&
        !(double(process.GetStoredFrequency()) * m_stepSize > 0)) {
        SendFrequency(process); // the message only
        return;
    }
    if (air > 0)
        m_stream.SwitchOn(air);
    m_stream.SetCorrection(1);
    m_stream.SetCorrectionLimit(process.GetCorrLimit());
    m_stream.EndGroup();
    m_stream.SetVelocity(m_maxCutVelocity, false);
    SendPowerTable(PenPower(process));
    SendFrequency(process);
    m_stream.EndGroup();
    // Each pass retraces the whole element with its own travel and laser on and off.
    for (int pass = 0; pass < passes; ++pass) {
        switch (element.GetKind()) {
        case KX_OutlineElement::KindLine:
            OutputLine(element, job, velocity);
            break;
        case KX_OutlineElement::KindRectangle:
            OutputRectangle(element, job, velocity);
            break;
        case KX_OutlineElement::KindCircle:
            if (m_rotary)
                OutputRotaryCircle(element, job, velocity);
            else
                OutputCircle(element, job, velocity);
            break;
        case KX_OutlineElement::KindPolygon:
            OutputPolygon(element, job, velocity);
            break;
        default:
            // Ovals are kept but never cut.
            break;
        }
    }
    if (air > 0)
        m_stream.SwitchOff(air);
    m_stream.SetVelocity(m_maxCutVelocity, false);
    m_stream.EndGroup();
}

KX_COORD KX_OutlineOutput::PlatePoint(const KX_Job& job, const KX_COORD& point) const {
    KX_JobRect size;
    job.GetSizeRect(size);
    const int32_t border = job.GetBorder();
    const KX_COORD p = WithinReach(point);
    // Border 500, size top-left (1000, 2000) and point (3000, 4000) give (2500, 2500) before
    // ToJobCoord.
    KX_COORD q(p.x + border - size.left, p.y + border - size.top);
    q = job.ToJobCoord(q);
    q.x += job.GetPosition().x;
    q.y += job.GetPosition().y;
    ClampToJob(job, q);
    ToRotarySteps(q);
    return q;
}

void KX_OutlineOutput::ClampToJob(const KX_Job& job, KX_COORD& point) {
    KX_JobRect r;
    job.GetRect(r);
    // The max keeps the upper bound at least the lower one, as std::clamp requires; an inverted
    // rectangle pins the point to left or top.
    point.x = std::clamp(point.x, r.left, std::max(r.left, r.right));
    point.y = std::clamp(point.y, r.top, std::max(r.top, r.bottom));
}

void KX_OutlineOutput::ToRotarySteps(KX_COORD& point) const {
    if (!m_rotary)
        return;
    CheckRotary();
    // Truncates toward zero: y = 10050 with divisor 10 gives 1005.
    point.y = KX_TruncateTo<int32_t>(point.y / m_rotaryDivisor);
}

void KX_OutlineOutput::ShortenedDisruption(double length, double& spacing, double& bridge) const {
    spacing = m_gap;
    bridge = m_width;
    // Each value is capped at a quarter of the length on its own: length 20000, gap 8000 and width
    // 3000 give spacing 5000 and bridge 3000.
    if (4 * spacing > length)
        spacing = length / 4;
    if (4 * bridge > length)
        bridge = length / 4;
}

void KX_OutlineOutput::Line(const KX_COORD& to) {
    KX_COORD p = to;
    m_stream.LineTo(p, false);
}

void KX_OutlineOutput::Cut(KX_COORD& current, const KX_COORD& to, double& run, double spacing,
                           double bridge, double& unfinished) {
    if (m_disruption)
        run = CutWithDisruption(current, to, run, spacing, bridge, unfinished);
    else
        Line(to);
    // The next edge starts where this one ended.
    current = to;
}

void KX_OutlineOutput::OutputLine(const KX_OutlineElement& element, const KX_Job& job,
                                  int32_t velocity) {
    const auto& points = element.GetPoints();
    if (points.size() < 2)
        return;
    double spacing = 0, bridge = 0;
    // The contour's own length: the record's colour values also form a point, which is no
    // part of the line.
    ShortenedDisruption(PointDistance(points[0].x, points[0].y, points[1].x, points[1].y), spacing,
                        bridge);
    KX_COORD current = PlatePoint(job, points[0]);
    m_stream.RapidMove(current);
    m_stream.SetVelocity(velocity, false);
    m_stream.EndGroup();
    m_stream.LaserOnOff(1);
    double run = 0, unfinished = 0;
    Cut(current, PlatePoint(job, points[1]), run, spacing, bridge, unfinished);
    m_stream.LaserOnOff(0);
    m_stream.EndGroup();
}

void KX_OutlineOutput::OutputRectangle(const KX_OutlineElement& element, const KX_Job& job,
                                       int32_t velocity) {
    const auto& points = element.GetPoints();
    if (points.size() < 2)
        return;
    const KX_COORD& a = points[0];
    const KX_COORD& b = points[1];
    double spacing = 0, bridge = 0;
    // Perimeter from the design corners, before clamping or rotary scaling.
    ShortenedDisruption(2.0 * (std::abs(double(b.x) - a.x) + std::abs(double(b.y) - a.y)), spacing,
                        bridge);
    const KX_COORD corners[4] = {PlatePoint(job, {a.x, a.y}), PlatePoint(job, {b.x, a.y}),
                                 PlatePoint(job, {b.x, b.y}), PlatePoint(job, {a.x, b.y})};
    KX_COORD current = corners[0];
    m_stream.RapidMove(current);
    m_stream.SetVelocity(velocity, false);
    m_stream.EndGroup();
    m_stream.LaserOnOff(1);
    double run = 0, unfinished = 0;
    for (int k = 1; k <= 4; ++k) {
        // k % 4 brings the fourth edge back to the first corner; groups close between edges, and
        // the last closes after the laser-off.
        Cut(current, corners[k % 4], run, spacing, bridge, unfinished);
        if (k < 4)
            m_stream.EndGroup();
    }
    m_stream.LaserOnOff(0);
    m_stream.EndGroup();
}

void KX_OutlineOutput::OutputPolygon(const KX_OutlineElement& element, const KX_Job& job,
                                     int32_t velocity) {
    const auto& points = element.GetPoints();
    if (points.empty())
        return;
    double spacing = 0, bridge = 0;
    // Bridge limits use the element's stored length.
    ShortenedDisruption(element.GetLength(), spacing, bridge);
    KX_COORD current = PlatePoint(job, points[0]);
    m_stream.RapidMove(current);
    m_stream.SetVelocity(velocity, false);
    m_stream.EndGroup();
    m_stream.LaserOnOff(1);
    double run = 0, unfinished = 0;
    int count = 0;
    // The first point again, as a cut of no length.
    for (const KX_COORD& p : points) {
        Cut(current, PlatePoint(job, p), run, spacing, bridge, unfinished);
        if (++count == kPolygonGroupPoints) {
            m_stream.EndGroup();
            count = 0;
        }
    }
    m_stream.LaserOnOff(0);
}

void KX_OutlineOutput::OutputCircle(const KX_OutlineElement& element, const KX_Job& job,
                                    int32_t velocity) {
    const auto& points = element.GetPoints();
    if (points.empty())
        return;
    const double pi = std::acos(-1.0);
    KX_JobRect size;
    job.GetSizeRect(size);
    const KX_COORD designCentre = WithinReach(points[0]);
    // The stored centre is taken relative to the size rectangle. Its top-left is added before
    // ToJobPoint, and t subtracts it again while adding border and job position.
    const KX_COORD m(designCentre.x + size.left, designCentre.y + size.top);
    const double r = element.GetRadius();
    const double a0 = element.GetStartAngle() * pi / 180.0;
    // Start on the circle at the start angle: radius 1000 at 90 degrees gives m + (0, 1000).
    const KX_COORD s = WithinReach(KX_COORD(KX_TruncateTo<int32_t>(m.x + r * std::cos(a0)),
                                            KX_TruncateTo<int32_t>(m.y + r * std::sin(a0))));
    const int32_t border = job.GetBorder();
    const KX_COORD t(job.GetPosition().x + border - size.left,
                     job.GetPosition().y + border - size.top);
    const KX_COORD sm = job.ToJobPoint(s);
    const KX_COORD mm = job.ToJobPoint(m);
    KX_COORD start(sm.x + t.x, sm.y + t.y);
    KX_COORD centre(mm.x + t.x, mm.y + t.y);
    // A sweep from 0 to 360 degrees gives -36000.
    const int32_t angle = KX_TruncateTo<int32_t>(
        (double(element.GetEndAngle()) - double(element.GetStartAngle())) * kArcHundredths);
    m_stream.LaserOnOff(0);
    m_stream.RapidMove(start);
    m_stream.SetVelocity(velocity, false);
    m_stream.EndGroup();
    m_stream.LaserOnOff(1);
    m_stream.Arc(centre, angle);
    m_stream.EndGroup();
    m_stream.LaserOnOff(0);
    m_stream.EndGroup();
}

void KX_OutlineOutput::OutputRotaryCircle(const KX_OutlineElement& element, const KX_Job& job,
                                          int32_t velocity) {
    const auto& points = element.GetPoints();
    CheckRotary();
    const double pi = std::acos(-1.0);
    KX_JobRect size;
    job.GetSizeRect(size);
    const int32_t border = job.GetBorder();
    // The centre is neither clamped nor mapped by ToJobCoord; only y is divided by the rotary
    // divisor, point by point below.
    const double mx =
        double(points.empty() ? 0 : points[0].x) + border - size.left + job.GetPosition().x;
    const double my =
        double(points.empty() ? 0 : points[0].y) + border - size.top + job.GetPosition().y;
    const int32_t r = KX_TruncateTo<int32_t>(element.GetRadius());
    const int32_t a0 = KX_TruncateTo<int32_t>(element.GetStartAngle());
    const int32_t a1 = KX_TruncateTo<int32_t>(element.GetEndAngle());
    // Angles outside 0..360, a start after the end or no centre send only the laser-off and the
    // group ends.
    const bool valid = !points.empty() && a0 >= 0 && a0 <= kFullDegrees && a1 >= 0 &&
                       a1 <= kFullDegrees && a0 <= a1;
    m_stream.LaserOnOff(0);
    m_stream.EndGroup();
    if (valid) {
        // One-degree line steps: 0 to 360 gives 361 points, the first reached by RapidMove, then
        // 360 cut segments.
        for (int32_t a = a0; a <= a1; ++a) {
            const double rad = a * pi / 180.0;
            const KX_COORD p(KX_TruncateTo<int32_t>(mx + r * std::cos(rad)),
                             KX_TruncateTo<int32_t>((my + r * std::sin(rad)) / m_rotaryDivisor));
            if (a == a0) {
                m_stream.RapidMove(p);
                m_stream.SetVelocity(velocity, false);
                continue;
            }
            // The laser is switched on before every segment and off only after the segment ending
            // at a1.
            m_stream.LaserOnOff(1);
            Line(p);
            if (a == a1)
                m_stream.LaserOnOff(0);
        }
    }
    m_stream.EndGroup();
}

void KX_OutlineOutput::OutputPolyline(const KX_OutlineElement& element, int32_t velocity) {
    const auto& points = element.GetPoints();
    if (points.empty())
        return;
    double spacing = 0, bridge = 0;
    ShortenedDisruption(element.GetLength(), spacing, bridge);
    // Points are taken as stream coordinates and PlatePoint is not applied; the first point is cut
    // again as a zero-length edge.
    KX_COORD current = points[0];
    m_stream.RapidMove(current);
    m_stream.SetVelocity(velocity, false);
    m_stream.EndGroup();
    m_stream.LaserOnOff(1);
    double run = 0, unfinished = 0;
    for (const KX_COORD& p : points)
        Cut(current, p, run, spacing, bridge, unfinished);
    m_stream.LaserOnOff(0);
    m_stream.EndGroup();
}

double KX_OutlineOutput::CutWithDisruption(const KX_COORD& from, const KX_COORD& to, double run,
                                           double spacing, double bridge, double& unfinished) {
    // run is the full-power length since the last bridge. unfinished is bridge length owed from
    // the previous edge. Both carry between edges, and the new run is returned.
    KX_COORD cur = from;
    auto distance = [&to](const KX_COORD& p) { return PointDistance(p.x, p.y, to.x, to.y); };
    // Negative lengths would step backwards, outside the contour: such settings stall at once.
    const bool backwards = spacing < 0 || bridge < 0;
    if (backwards) {
        unfinished = 0;
        ReportStall();
    }
    // Spacing 5000, bridge 1000, edge 13000 and run 0 trace as: cut to 5000, bridge to 6000, cut
    // to 11000, bridge to 12000. Then 1000 + 0 < 5000 ends the loop, the last 1000 is cut below,
    // and 1000 is returned.
    while (!backwards && distance(cur) > 0) {
        const double before = distance(cur);
        if (before + run < spacing && unfinished <= 0)
            break;
        double make;
        if (unfinished > 0) {
            // A bridge begun on the previous edge is finished first, with no full-power cut before
            // it.
            make = unfinished;
        } else {
            // A run beyond the spacing (the rest of a stalled segment was cut whole) ends
            // here: a step back would cut outside the contour.
            const KX_COORD p = PointToward(cur, to, std::max(0.0, spacing - run));
            m_stream.LaserOnOff(1);
            Line(p);
            cur = p;
            make = bridge;
        }
        const double left = distance(cur);
        // A bridge longer than what is left stops at the edge's end. An edge of 5500 with spacing
        // 5000 and bridge 1000 leaves unfinished = 500 for the next edge.
        if (make <= left) {
            unfinished = 0;
        } else {
            unfinished = make - left;
            make = left;
        }
        const KX_COORD p = PointToward(cur, to, make);
        // Bridges use the reduced level sent by SendPowerTable.
        m_stream.SelectPowerLevel(LevelBridge);
        Line(p);
        cur = p;
        run = 0;
        if (distance(cur) >= before) {
            // No nearer the end (spacing and bridge of no length, or moves that truncate to
            // nothing or go backwards): the rest is cut at full power.
            unfinished = 0;
            ReportStall();
            break;
        }
    }
    // Whatever remains after the loop or a stall is cut at full power and added to the returned
    // run.
    if (!(cur == to)) {
        const double rest = distance(cur);
        m_stream.LaserOnOff(1);
        Line(to);
        return rest + run;
    }
    return run;
}

void KX_OutlineOutput::ReportStall() {
    // Once per plate across all instances; reported through ReportError, not thrown, so output
    // goes on.
    if (g_stallReported)
        return;
    g_stallReported = true;
    // A line in ZIVO.log only: a modal box would stop the transmission's timer mid-plate.
    KX_Exception(kx_code::kDefault, "E_CUTLINE_DISRUPTION_STALLED").ReportError(true);
}
