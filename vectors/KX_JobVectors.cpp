/*
 * Sends a job's vector work after its raster work: a fresh KX_OutlineOutput is built for each call
 * to emit the design's contours pen by pen, then the automatic cut line is drawn here on the same
 * laser stream. A stall flag in KX_OutlineOutput, shared across the plate, is reset only before
 * the plate's first vector job. That job is found by no job having its vector output flagged done,
 * so OutputVectors sets the flag last. The optimized polygon is mapped through ToJobCoord plus the
 * job position.
 */
#include "vectors/KX_JobVectors.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_OutlineElement.h"
#include "laser/KX_LaserStreamBase.h"
#include "matlib/ZD_LaserLimits.h"
#include "matlib/ZD_Process.h"
#include "settings/KX_Settings.h"
#include "vectors/KX_OutlineOutput.h"

#include <algorithm>
#include <cmath>

namespace {

// A full turn in hundredths of a degree, as Arc takes it: 360 × 100.
constexpr int32_t kFullCircleHundredths = 36000;

// A plate's first job to send its vectors: none of its jobs has done so yet.
bool FirstOfPlate(const CPlatteDoc& document) {
    const KX_JobArray& jobs = document.GetJobs();
    // An empty job array, or one whose jobs are all pending or null, counts as first.
    for (int i = 0; i < jobs.GetSize(); ++i) {
        const KX_Job* job = jobs.GetAt(i);
        if (job != nullptr && job->IsVectorOutputDone())
            return false;
    }
    return true;
}

} // namespace

void KX_JobVectors::OutputVectors(KX_Job& job) {
    // Later jobs skip this reset, so a disruption stall is logged once per plate.
    if (FirstOfPlate(m_document))
        KX_OutlineOutput::BeginPlate();
    KX_OutlineOutput output(m_stream, m_document, m_settings);
    // A rotary fixture with an invalid divisor throws from here and leaves the job not marked
    // done.
    output.OutputVectors(job.GetOutline(), job);
    if (job.GetAutoCut())
        OutputAutocut(job);
    if (job.IsQuickPrint() && !job.IsAutoPosition())
        job.SetRemoveFromPlate(true);
    job.FreeRaster();
    // FirstOfPlate looks for this flag, so later jobs of the plate no longer reset the stall
    // report.
    job.SetVectorOutputDone(true);
}

bool KX_JobVectors::MayWriteVectors(const KX_Job& job) {
    return job.GetOutline().GetCount() > 0 || job.GetAutoCut();
}

void KX_JobVectors::OutputAutocut(KX_Job& job) {
    if (!job.GetAutoCut())
        return;
    const ZD_Material& material = m_document.GetPlatte().GetMaterial();
    const ZD_Process* process = nullptr;
    // Process numbers start at 1. The first cutting process in number order supplies power,
    // velocity, frequency, air and passes for the whole cut line.
    for (int p = 1; p <= material.GetProcessCount(); ++p) {
        if (KX_OutlineOutput::IsCuttingProcess(*material.GetProcess(p))) {
            process = material.GetProcess(p);
            break;
        }
    }
    if (process == nullptr) {
        KX_JobEnvironment::Current().ShowMessage("ERRORS", "E_NO_DEFINED_COLOR_FOR_AUTOCUT",
                                                 KX_JobEnvironment::MessageKind::Ok);
        return;
    }
    KX_OutlineOutput output(m_stream, m_document, m_settings);
    const int32_t maxCut = m_settings.GetMaxCutVelocity();
    const int32_t velocity = output.PenVelocity(*process);
    // Percent to byte, truncated and clamped: 50 gives 127.5, sent as 127; 120 clamps to 255.
    const uint8_t power =
        uint8_t(std::clamp(std::trunc(double(process->GetPower()) * 255.0 * 0.01), 0.0, 255.0));
    // No positive pulse spacing: SendFrequency only shows its error and nothing of the cut line is
    // sent.
    if (process->GetFrequencyUnit() == ZD_Process::UnitPPI &&
        !(double(process->GetStoredFrequency()) * m_settings.GetStepSize() > 0)) {
        output.SendFrequency(*process); // the message only
        return;
    }
    output.SendPowerTable(power);
    output.SendFrequency(*process);
    const int air = KX_OutlineOutput::AirAssistOutput(*process);
    if (air > 0)
        m_stream.SwitchOn(air);
    m_stream.EndGroup();

    const KX_Werkstueck& work = job.GetWerkstueck();
    const int16_t kind = work.GetCutLineKind();
    // A circular workpiece gets the circle even when its kind is rectangle or optimized, and that
    // path is then cut in the same pass.
    const bool circle = work.IsCircle() || kind == KX_Werkstueck::CutCircle;
    const int32_t b = job.GetBorder();
    const KX_COORD pos = job.GetPosition();
    KX_JobRect size;
    job.GetSizeRect(size);
    // Polygon coordinates to job coordinates: border minus the size rectangle's top-left, as
    // PlatePoint shifts contour points.
    const KX_COORD origin(b - size.left, b - size.top);
    const bool disruption = output.DisruptionOn();
    const int16_t passes = int16_t(process->GetPasses());
    for (int pass = 1; pass <= passes; ++pass) {
        // Each pass travels at maximum velocity; the cutting velocity is set only after the laser
        // is on.
        m_stream.SetVelocity(maxCut, false);
        KX_JobRect r;
        job.GetRect(r);
        const int32_t w = r.Width();
        const int32_t h = r.Height();
        if (circle) {
            // Start at the top centre. When rotated with w = 40000 and h = 60000, s.y becomes
            // pos.y + 10000; when h < w it is pos.y.
            KX_COORD s(pos.x + w / 2, pos.y + b);
            if (job.IsRotated())
                s.y = h >= w ? pos.y + (h - w) / 2 : pos.y;
            // With disruption the circle becomes a polyline that can carry bridges; OutputPolyline
            // uses its points as plate coordinates unchanged.
            if (disruption) {
                KX_OutlineElement element;
                element.MakeCircle(pos.x + w / 2, pos.y + h / 2, std::min(w, h) / 2);
                output.OutputPolyline(element, velocity);
            } else {
                KX_COORD p = s;
                m_stream.LineTo(p, false);
                m_stream.EndGroup();
                m_stream.LaserOnOff(1);
                m_stream.SetVelocity(velocity, false);
                KX_COORD centre(pos.x + w / 2, pos.y + h / 2);
                m_stream.Arc(centre, kFullCircleHundredths);
                m_stream.EndGroup();
                m_stream.LaserOnOff(0);
            }
            m_stream.EndGroup();
        }
        std::vector<KX_COORD> path;
        double length = 0;
        // Closed path back to pos; w = 30000 and h = 20000 give a length of 100000 for the bridge
        // limits.
        if (kind == KX_Werkstueck::CutRectangle) {
            path = {pos, {pos.x + w, pos.y}, {pos.x + w, pos.y + h}, {pos.x, pos.y + h}, pos};
            length = 2.0 * (double(w) + double(h));
        } else if (kind == KX_Werkstueck::CutOptimized && !job.GetCutPolygon().empty()) {
            const auto& polygon = job.GetCutPolygon();
            for (size_t i = 0; i < polygon.size(); ++i) {
                KX_COORD q = job.ToJobCoord({origin.x + polygon[i].x, origin.y + polygon[i].y});
                path.emplace_back(q.x + pos.x, q.y + pos.y);
                // Length sums the polygon's untransformed edges and leaves out the closing edge
                // added below.
                if (i > 0)
                    length += PointDistance(polygon[i - 1].x, polygon[i - 1].y, polygon[i].x,
                                            polygon[i].y);
            }
            path.push_back(path.front());
        }
        if (path.empty())
            continue;
        double spacing = 0, bridge = 0;
        output.ShortenedDisruption(length, spacing, bridge);
        KX_COORD start = path.front();
        m_stream.LineTo(start, false);
        m_stream.EndGroup();
        m_stream.LaserOnOff(1);
        m_stream.SetVelocity(velocity, false);
        // run and unfinished carry across edges, so a gap or bridge that overruns one edge
        // continues on the next.
        double run = 0, unfinished = 0;
        for (size_t i = 1; i < path.size(); ++i) {
            if (disruption) {
                run = output.CutWithDisruption(path[i - 1], path[i], run, spacing, bridge,
                                               unfinished);
            } else {
                KX_COORD p = path[i];
                m_stream.LineTo(p, false);
            }
            if (i + 1 < path.size())
                m_stream.EndGroup();
        }
        m_stream.EndGroup();
        m_stream.LaserOnOff(0);
        m_stream.EndGroup();
    }
    m_stream.SetVelocity(maxCut, false);
    if (air > 0)
        m_stream.SwitchOff(air);
    m_stream.EndGroup();
}
