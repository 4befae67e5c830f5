/*
 * Writes a plate's raster passes to the laser stream, then the jobs' vectors and the plate's end.
 * Init copies the jobs and takes their bounding rectangle as the output area. Start records the
 * table height, then SetupIterations counts the passes and sends the first table, and
 * BeginNextPass picks each pass's process and direction, sends its settings and configures the
 * emitter. Each Produce call handles one band: EmitLines gathers the jobs crossing it, and Run
 * orders them along every line with FindNextJob and hands their pixels to the emitter. After the
 * last pass come OutputVectors and the plate end; an intermediate plate gives the run back through
 * RestoreTableHeight and HandOver. Speed, power and the ramp cache live in the pass state that
 * TheRasterPassState returns.
 */
#include "laser/KX_RasterOutput.h"

#include "foundation/KX_Exception.h"
#include "foundation/KX_PlateHintCode.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "laser/KX_BurnTrace.h"
#include "laser/KX_LaserStream.h"
#include "laser/KX_LaserTables.h"
#include "laser/KX_RasterOutputHost.h"
#include "laser/KX_RasterPassState.h"
#include "laser/KX_Trans.h"
#include "link/KX_ProtocolType.h"
#include "matlib/ZD_LaserLimits.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"
#include "settings/KX_Settings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {
bool IsEngraving(const ZD_Process& p) {
    return p.GetKind() == ZD_Process::KindCO2Engrave || p.GetKind() == ZD_Process::KindYAGEngrave;
}

// Produce compares this sum before and after its work to tell whether it wrote anything.
size_t TotalLength(const KX_LaserStream& stream) {
    return stream.GetJobLength() + stream.GetImmediateLength();
}

// Frequencies of a YAG engrave process are given in hundredths.
constexpr int32_t kYagFrequencyDivisor = 100;
constexpr double kUmPerInch = 25400.0;
} // namespace

KX_RasterOutput::KX_RasterOutput(const KX_Settings& settings)
    : m_settings(settings), m_emitter(settings) {}

KX_RasterOutput::~KX_RasterOutput() = default;

namespace {
// The controller hands over a general stream. This engine writes only to a laser stream, and any
// other kind throws kNoStreams.
KX_LaserStream& LaserStream(KX_TransStream& stream) {
    auto* laser = dynamic_cast<KX_LaserStream*>(&stream);
    if (laser == nullptr)
        throw KX_Exception(kx_code::kNoStreams);
    return *laser;
}
} // namespace

void KX_RasterOutput::Start(KX_TransStream& stream) {
    Start(LaserStream(stream));
}

bool KX_RasterOutput::Produce(KX_TransStream& stream) {
    return Produce(LaserStream(stream)) != 0;
}

void KX_RasterOutput::SendIterationSettings(KX_TransStream& stream) {
    SendPassSettings(LaserStream(stream));
}

void KX_RasterOutput::Resume(KX_TransStream& transStream) {
    // The intermediate run left its own rectangle, air, speed, power, table and pulses in the
    // engraver and moved the plate's current process on; the table its layers lowered it put back
    // at its end, where this plate had left it, when that height was known. The interrupted
    // pass's settings go behind the intermediate plate's end, in the job data, so that they take
    // effect only once the engraver has burnt the intermediate plate's last line. The emitter is
    // this engine's own: its pending line stays as it was produced.
    KX_RasterPassState& pass = TheRasterPassState();
    pass.outputRect = m_outputRect;
    // The cached ramp length belongs to the intermediate run's emitter.
    pass.lastRampLength = -1;
    // Without a document, or before the first pass or after the last, only the rectangle and the
    // ramp cache are restored.
    if (m_document == nullptr || m_currentPass < 1 || m_currentPass > m_passCount)
        return;
    KX_LaserStream& stream = LaserStream(transStream);
    KX_Platte& plate = m_document->GetPlatte();
    const ZD_Process* process = plate.GetMaterial().GetProcess(m_passProcess);
    if (process == nullptr)
        return;
    plate.SetCurrentProcess(static_cast<int16_t>(m_passProcess));
    const int32_t spacing = WriteProcessSettings(*process, stream);
    // A standard plate's single-level table already went out in WriteProcessSettings. Other plates
    // need the table that SendRunTable picks for them.
    if (m_document->GetProcess() != CPlatteDoc::Standard)
        SendRunTable(*process, stream);
    stream.SendPulseTable(spacing);
    stream.SetVelocity(m_settings.GetMaxCutVelocity(), false);
    // Whatever the process's number: the intermediate run's lines set their own line speed.
    if (IsEngraving(*process))
        stream.SetLineVelocity(pass.speed, false);
    stream.EndGroup();
}

void KX_RasterOutput::Init(const KX_JobArray& jobs, CPlatteDoc* document, KX_Trans* owner) {
    m_jobs.CopyFrom(jobs);
    m_document = document;
    m_outputRect = KX_JobRect{};
    // The output area is the rectangle around all the run's jobs, published in the pass state.
    m_jobs.GetBoundingRect(m_outputRect);
    TheRasterPassState().outputRect = m_outputRect;
    // No process is marked used yet, so a standard plate's first pass takes the first engraving
    // process again.
    std::memset(m_processUsed, 0, sizeof m_processUsed);
    // This is the distance between lines in micrometres: resIndex 2 gives 50.8.
    m_lineStep = document != nullptr ? double(document->GetResIndex()) * 25.4 : 0;
    m_linePosition = 0;
    m_headPosition = KX_COORD(0, 0);
    m_reverse = 0;
    m_direction = 1;
    m_passCount = m_currentPass = m_finished = 0;
    m_passProcess = 0;
    m_startHeight.Forget();
    m_tableMoved = false;
    m_owner = owner;
}

// The height is read before any pass can lower the table, so that RestoreTableHeight can go back
// to it. BeginNextPass then raises the pass number from 0 to 1 and starts the first pass.
void KX_RasterOutput::Start(KX_LaserStream& stream) {
    m_startHeight = stream.TableHeight();
    SetupIterations(stream);
    BeginNextPass(stream);
}

void KX_RasterOutput::InitAndStart(const KX_JobArray& jobs, CPlatteDoc* document,
                                   KX_LaserStream& stream, KX_Trans* owner) {
    Init(jobs, document, owner);
    Start(stream);
}

const ZD_Process* KX_RasterOutput::CurrentProcess() const {
    if (m_document == nullptr)
        return nullptr;
    const KX_Platte& plate = m_document->GetPlatte();
    const ZD_Material& material = plate.GetMaterial();
    return material.GetProcess(plate.GetCurrentProcess());
}

void KX_RasterOutput::SendSingleLevelTable(uint8_t power, KX_LaserStream& stream, bool immediate) {
    const std::vector<uint8_t> table = KX_SingleLevelTable(power);
    stream.SendPowerLevelTable(static_cast<uint8_t>(table.size()), table.data(), immediate);
    stream.EndGroup();
}

// Without a current process, an error is shown and no table is sent.
void KX_RasterOutput::SendGrayLaserTable(KX_LaserStream& stream, bool immediate) {
    const ZD_Process* process = CurrentProcess();
    if (process == nullptr) {
        KX_RasterOutputHost::Current().ShowError("Error : SendGrayLaserTable");
        return;
    }
    const std::vector<uint8_t> table = KX_GrayLaserTable(KX_PowerByte(process->GetPower()));
    stream.SendPowerLevelTable(static_cast<uint8_t>(table.size()), table.data(), immediate);
}

void KX_RasterOutput::SendStampLaserTable(KX_LaserStream& stream, bool immediate) {
    const ZD_Process* process = CurrentProcess();
    if (process == nullptr) {
        KX_RasterOutputHost::Current().ShowError("Error :SendStampLaserTable");
        return;
    }
    int32_t l1 = 0, l2 = 0;
    m_settings.GetRubberLevels(l1, l2);
    const std::vector<uint8_t> table =
        KX_StampLaserTable(KX_PowerByte(process->GetPower()), l1, l2);
    stream.SendPowerLevelTable(static_cast<uint8_t>(table.size()), table.data(), immediate);
    stream.EndGroup();
}

void KX_RasterOutput::SetupIterations(KX_LaserStream& stream) {
    if (m_document == nullptr) {
        m_passCount = m_currentPass = 0;
        m_finished = 1;
        return;
    }
    KX_Platte& plate = m_document->GetPlatte();
    const ZD_Material& material = plate.GetMaterial();
    int engraving = 0;
    const ZD_Process* first = nullptr;
    // Processes are numbered from 1. Every engraving process is counted, and the first one becomes
    // the plate's current process.
    for (int p = 1; p <= material.GetProcessCount(); ++p) {
        if (!IsEngraving(*material.GetProcess(p)))
            continue;
        if (engraving++ == 0) {
            plate.SetCurrentProcess(static_cast<int16_t>(p));
            first = material.GetProcess(p);
        }
    }
    // A run without passes still ends through Produce. There a pass count of 0 marks the run
    // finished, BeginNextPass then finds pass 2 beyond 0 and ends the passes, and the vectors
    // follow.
    if (m_document->GetEngraveMode() == kEngraveModeNoRaster || engraving == 0) {
        m_passCount = m_currentPass = 0;
        return;
    }
    switch (m_document->GetProcess()) {
    case CPlatteDoc::Standard: {
        const int32_t kind = m_document->GetDataKind();
        // A data kind below 1 gives no pass, 1 gives one pass, and anything higher gives one pass
        // per engraving process. For example, kind 2 with three engraving processes gives 3
        // passes.
        m_passCount = kind < 1 ? 0 : kind == 1 ? 1 : engraving;
        break;
    }
    case CPlatteDoc::Layer:
        // A layered plate runs as many passes as the settings have layers.
        m_passCount = m_settings.GetLayerCount();
        break;
    default:
        m_passCount = 1;
        break;
    }
    m_currentPass = 0;
    // The first engraving process's table is sent once for the run, every job builds its colour
    // tables, and all jobs select pass 1.
    SendRunTable(*first, stream);
    m_jobs.BuildColorTablesAll();
    m_jobs.SelectPassAll(1);
    m_finished = 0;
}

void KX_RasterOutput::SendRunTable(const ZD_Process& first, KX_LaserStream& stream) {
    switch (m_document->GetProcess()) {
    case CPlatteDoc::Stamp:
        SendStampLaserTable(stream, false);
        break;
    case CPlatteDoc::Relief:
        SendGrayLaserTable(stream, false);
        break;
    default:
        SendSingleLevelTable(static_cast<uint8_t>(KX_PowerByte(first.GetPower())), stream, false);
        break;
    }
}

void KX_RasterOutput::ApplyAirAssist(const ZD_Process& process, KX_LaserStream& stream) {
    const int16_t value = process.GetAirAssist();
    // A value above 0 switches that output on and remembers it, and 0 or below switches the
    // remembered output off. An output that protocol type 2 refuses leaves the earlier state as it
    // was.
    if (value > 0) {
        // Protocol type 2 has only the one air-assist output.
        if (!(GetProtocolType() == KX_ProtocolType::Type2 && value > 1)) {
            stream.SwitchOn(value);
            m_airAssist = value;
        }
    } else if (m_airAssist != 0) {
        stream.SwitchOff(m_airAssist);
        m_airAssist = 0;
    }
}

void KX_RasterOutput::PassSpeedAndPower(const ZD_Process& process) {
    KX_RasterPassState& pass = TheRasterPassState();
    // Speed is the maximum engrave velocity scaled by the process's percentage. Because 0.01f
    // widened to double is slightly below 0.01, 1000 × 40 comes to 399.99999… rather than 400
    // before KX_TruncateTo.
    pass.speed = KX_TruncateTo<int32_t>(double(m_settings.GetMaxGraveVelocity()) *
                                        double(process.GetVelocity()) * double(0.01f));
    pass.power = KX_PowerByte(process.GetPower());
    // A ramp computed for other values is no longer this pass's, whatever the line length.
    pass.lastRampLength = -1;
}

int32_t KX_RasterOutput::PulseSpacing(const ZD_Process& process, double stepSize) const {
    const int32_t value = process.GetFrequency();
    // A process without a frequency would divide by zero: pulse at every step.
    if (value <= 0 || !(stepSize > 0))
        return 1;
    // This gives the steps between pulses for a rate per inch. For example, 500 per inch at 6.35
    // µm a step gives 25400 / 3175 = 8, and rates too high for one step still give 1.
    return std::max(1, KX_TruncateTo<int32_t>(kUmPerInch / (value * stepSize)));
}

bool KX_RasterOutput::StepsTableDown(int32_t documentProcess, const KX_Settings& settings) {
    return documentProcess == CPlatteDoc::Layer && settings.GetZProgress() > 0;
}

int32_t KX_RasterOutput::TableDropUm(int32_t documentProcess, const KX_Settings& settings) {
    if (!StepsTableDown(documentProcess, settings) || settings.GetLayerCount() < 2)
        return 0;
    // This is the total drop over the layers: five layers at 200 µm each move the table down 800
    // µm.
    return (settings.GetLayerCount() - 1) * settings.GetZProgressUm();
}

// Returns 1 when a pass began and 0 when none is left. The pass number goes up on every call.
int KX_RasterOutput::BeginNextPass(KX_LaserStream& stream) {
    m_finished = 0;
    ++m_currentPass;
    if (m_document == nullptr) {
        m_finished = 1;
        return 0;
    }
    // Beyond the last pass the direction goes back to the document's and the passes are marked
    // finished, except on the first call.
    if (m_currentPass > m_passCount) {
        if (m_currentPass > 1) {
            m_direction = m_document->GetGraveDirection();
            m_finished = 1;
        }
        return 0;
    }
    KX_Platte& plate = m_document->GetPlatte();
    const ZD_Material& material = plate.GetMaterial();
    const int32_t docProcess = m_document->GetProcess();
    int passProcess = plate.GetCurrentProcess();
    // A standard plate gives each pass the next engraving process not yet used, bounded by
    // kProcessSlots, the size of the mark array. When none is left, the process number is 0 and
    // the spacing stays 1.
    if (docProcess == CPlatteDoc::Standard) {
        passProcess = 0;
        for (int p = 1; p <= material.GetProcessCount() && p <= kProcessSlots; ++p) {
            if (IsEngraving(*material.GetProcess(p)) && m_processUsed[p] == 0) {
                m_processUsed[p] = 1;
                passProcess = p;
                plate.SetCurrentProcess(static_cast<int16_t>(p));
                break;
            }
        }
    }
    // The first pass takes the document's direction. A layered plate set crosswise swaps between 1
    // and 0 on each later pass.
    if (m_currentPass == 1)
        m_direction = m_document->GetGraveDirection();
    else if (docProcess == CPlatteDoc::Layer && m_settings.GetCrosswise() == 1)
        m_direction = m_direction == 1 ? 0 : 1;
    // From the second layer on, the table goes down by one Z step, and m_tableMoved lets the
    // plate's end bring it back.
    if (m_currentPass >= 2 && StepsTableDown(docProcess, m_settings)) {
        stream.SetZVelocity(kLayerZVelocity);
        stream.MoveZ(m_settings.GetZProgressUm());
        stream.EndGroup();
        m_tableMoved = true;
    }
    m_passProcess = passProcess;
    const ZD_Process* process = material.GetProcess(passProcess);
    int32_t spacing = 1;
    if (process != nullptr)
        spacing = WriteProcessSettings(*process, stream);
    const KX_RasterPassState& pass = TheRasterPassState();
    // WriteProcessSettings has just stored this pass's speed and power in the pass state, so the
    // emitter must be configured after it.
    m_emitter.Configure(docProcess, m_document->GetDataKind(), m_document->GetResIndex(), spacing,
                        stream.GetStepSize(), m_direction, pass.speed, pass.power);
    stream.SendPulseTable(spacing);
    stream.SetVelocity(m_settings.GetMaxCutVelocity(), false);
    stream.EndGroup();
    // Each pass starts at the output area's top edge along x or its left edge along y, with the
    // head reset and the first line running forward.
    m_linePosition = m_direction == 1 ? m_outputRect.top : m_outputRect.left;
    m_headPosition = KX_COORD(0, 0);
    m_reverse = 0;
    // Standard plates select their jobs' pass by process number, and all others by pass number.
    m_jobs.SelectPassAll(docProcess == CPlatteDoc::Standard ? passProcess : m_currentPass);
    return 1;
}

int32_t KX_RasterOutput::WriteProcessSettings(const ZD_Process& process, KX_LaserStream& stream) {
    ApplyAirAssist(process, stream);
    PassSpeedAndPower(process);
    stream.SetCorrection(1);
    stream.SetCorrectionLimit(process.GetCorrLimit());
    stream.EndGroup();
    // Only a standard plate sends its single-level table here, at the power that PassSpeedAndPower
    // just stored.
    if (m_document->GetProcess() == CPlatteDoc::Standard)
        SendSingleLevelTable(static_cast<uint8_t>(TheRasterPassState().power), stream, false);
    if (process.GetKind() == ZD_Process::KindCO2Engrave)
        stream.SetFrequencyMode(0);
    else if (process.GetKind() == ZD_Process::KindYAGEngrave)
        stream.SetFrequencyMode(1);
    const int32_t spacing = PulseSpacing(process, stream.GetStepSize());
    // A rate per inch goes out as the pulse spacing and a frequency goes out as itself, with a YAG
    // frequency in hundredths divided by 100 (2000 becomes 20). Any other unit sends neither, but
    // the spacing is still returned for the pulse table.
    if (process.GetFrequencyUnit() == ZD_Process::UnitPPI) {
        stream.SetPulseSpacing(static_cast<uint16_t>(spacing));
    } else if (process.GetFrequencyUnit() == ZD_Process::UnitFrequency) {
        int32_t value = process.GetFrequency();
        if (process.GetKind() == ZD_Process::KindYAGEngrave)
            value /= kYagFrequencyDivisor;
        stream.SetFrequency(static_cast<uint16_t>(value));
    }
    return spacing;
}

// Called while a plate runs: writes the current process's settings and hands the emitter the new
// speed, power and spacing.
void KX_RasterOutput::SendPassSettings(KX_LaserStream& stream) {
    const ZD_Process* process = CurrentProcess();
    if (process == nullptr || m_document == nullptr)
        return;
    WritePassSettings(*process, stream);
    const KX_RasterPassState& pass = TheRasterPassState();
    const int32_t spacing = PulseSpacing(*process, stream.GetStepSize());
    m_emitter.Reconfigure(m_document->GetDataKind(), m_document->GetResIndex(), spacing,
                          stream.GetStepSize(), m_direction, pass.speed, pass.power);
}

void KX_RasterOutput::WritePassSettings(const ZD_Process& process, KX_LaserStream& stream) {
    ApplyAirAssist(process, stream);
    PassSpeedAndPower(process);
    const KX_RasterPassState& pass = TheRasterPassState();
    // Line speed or cut speed is sent as an immediate command only while the current process
    // number is at most 1.
    if (m_document->GetPlatte().GetCurrentProcess() <= 1) {
        const int16_t kind = process.GetKind();
        if (kind == ZD_Process::KindCO2Engrave || kind == ZD_Process::KindYAGEngrave)
            stream.SetLineVelocity(pass.speed, true);
        else if (kind == ZD_Process::KindCO2Cut || kind == ZD_Process::KindYAGCut)
            stream.SetVelocity(pass.speed, true);
    }
    stream.SetCorrection(1);
    stream.SetCorrectionLimit(process.GetCorrLimit());
    stream.EndGroup();
    // Only protocol type 4 sends the power table as an immediate command.
    const bool immediate = GetProtocolType() == KX_ProtocolType::Type4;
    switch (m_document->GetProcess()) {
    case CPlatteDoc::Stamp:
        SendStampLaserTable(stream, immediate);
        break;
    case CPlatteDoc::Relief:
        SendGrayLaserTable(stream, immediate);
        break;
    default:
        SendSingleLevelTable(static_cast<uint8_t>(pass.power), stream, immediate);
        break;
    }
}

void KX_RasterOutput::WritePlateEnd(KX_LaserStream& stream) {
    // Moves the head home at cut speed and switches the remembered air-assist output off.
    stream.SetVelocity(m_settings.GetMaxCutVelocity(), false);
    stream.MoveToXY(0, 0);
    stream.SwitchOff(m_airAssist);
    m_airAssist = 0;
    stream.EndGroup();
}

int KX_RasterOutput::Produce(KX_LaserStream& stream) {
    const size_t before = TotalLength(stream);
    if (m_document == nullptr) {
        // The document was closed: nothing of the plate may be read any more. An intermediate
        // plate ends where it is, as at its end, and the plate it interrupted goes on.
        m_finished = 1;
        // A run that interrupted nothing stops here without writing anything.
        if (GetPreviousEngine() == nullptr)
            return 0;
        WritePlateEnd(stream);
        RestoreTableHeight(stream);
        HandOver();
        return TotalLength(stream) != before ? 1 : 0;
    }
    int result;
    if (m_passCount > 0) {
        result = EmitLines(stream);
    } else {
        result = 1;
        m_finished = 1;
    }
    // In the middle of a pass, the band's result is returned as it is.
    if (m_finished == 0)
        return result;
    if (GetProtocolType() == KX_ProtocolType::Type4)
        stream.ImmediateCommit();
    stream.EndGroup();
    // When another pass begins, this call's result stands and the run goes on. Otherwise the
    // vectors follow.
    if (BeginNextPass(stream) != 0) {
        m_finished = 0;
        return result;
    }
    result = OutputVectors(stream);
    if (m_finished == 1) {
        KX_RasterOutputHost& host = KX_RasterOutputHost::Current();
        // Every job is queued for the log through the host, and the plate's process selection is
        // cleared.
        m_jobs.LogAll([&host](KX_Job* job) { host.AddPendingLogJob(job); });
        m_document->SetProcessSelection(0);
        WritePlateEnd(stream);
        host.WriteNetMessage("I_PLATTE_READY");
        // An intermediate plate hands over to the plate it interrupted, which goes on at the
        // height and pace it had; the poll timer returns once the last plate has ended.
        if (GetPreviousEngine() != nullptr) {
            RestoreTableHeight(stream);
            HandOver();
        } else {
            host.RestorePollTimer();
        }
    }
    // Anything written to the stream counts as progress, whatever the steps reported.
    return TotalLength(stream) != before ? 1 : result;
}

void KX_RasterOutput::EndJobsOfLastPass(const KX_JobArray& band, KX_LaserStream& stream) {
    // This runs only in the last pass or later, because earlier passes still come back to these
    // jobs.
    if (m_currentPass < m_passCount)
        return;
    // The band took these jobs past their last row: in the last pass nothing more of them is
    // written, unless their vectors follow after the passes.
    const KX_RasterOutputHost& host = KX_RasterOutputHost::Current();
    for (int i = 0; i < band.GetSize(); ++i) {
        KX_Job* job = band.GetAt(i);
        if (job != nullptr && job->IsRasterDone() && !host.MayWriteVectors(*job))
            m_emitter.EndJob(*job, stream);
    }
}

int KX_RasterOutput::OutputVectors(KX_LaserStream& stream) {
    stream.SwitchOff(m_airAssist);
    m_airAssist = 0;
    int result = 0;
    bool any = false;
    const int n = m_jobs.GetSize();
    KX_BurnTrace* trace = stream.GetBurnTrace();
    for (int i = 0; i < n; ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (job == nullptr)
            continue;
        // Every pass is written: a job ends with its vectors, or where its last line ended.
        const size_t before = trace ? trace->GetPointCount() : 0;
        // Jobs whose vectors already went out are only closed in the burn trace.
        if (job->IsVectorOutputDone()) {
            if (trace)
                trace->EndJob(job);
            continue;
        }
        any = true;
        KX_RasterOutputHost::Current().OutputVectors(*job, *m_document, stream);
        if (trace) {
            // A job is noted in the trace only when its vectors added points.
            if (trace->GetPointCount() != before)
                trace->NoteJob(job);
            trace->EndJob(job);
        }
        // Sending its vectors ends the job's output and frees its raster.
        job->SetVectorOutputDone(true);
        job->FreeRaster();
        job->SetRasterDone(true);
        result = 1;
        // Writing the array's last job also writes the plate end.
        if (i == n - 1) {
            m_finished = 1;
            WritePlateEnd(stream);
        }
    }
    // With no job left to write, the call reports nothing written and the run is finished.
    if (!any) {
        m_finished = 1;
        result = 0;
    }
    return result;
}

void KX_RasterOutput::RestoreTableHeight(KX_LaserStream& stream) {
    // A Z move only steps down: the focus move's form is the one way back up. Without a known
    // height the operator agreed to go on where the layers left the table.
    if (!m_tableMoved || !m_startHeight.IsKnown())
        return;
    stream.SetZVelocity(kLayerZVelocity);
    stream.MoveZTo(*m_startHeight.Units());
    stream.EndGroup();
    m_tableMoved = false;
}

void KX_RasterOutput::HandOver() {
    m_jobs.UpdateAll();
    KX_RasterOutputHost& host = KX_RasterOutputHost::Current();
    host.RepaintMainWindow();
    if (m_document != nullptr)
        host.UpdatePlateViews(*m_document, KX_PlateHint::Progress, m_outputRect);
    // Its jobs went in full: none of the plates it interrupted, the one it interrupted itself
    // an intermediate plate's too, sends or logs them again.
    for (KX_OutputEngine* engine = GetPreviousEngine(); engine != nullptr;
         engine = engine->GetPreviousEngine())
        if (KX_JobArray* interrupted = engine->GetJobArray())
            interrupted->RemoveJobsOf(m_jobs);
    // The interrupted engine becomes the controller's again. The controller keeps this one, with
    // its jobs, until the run ends, which clears their processed marks.
    if (m_owner != nullptr)
        m_owner->EndIntermediateRun(*this);
    else
        Unlink();
}

void KX_RasterOutput::CollectJobsInBand(const KX_JobRect& band, int direction,
                                        KX_JobArray& out) const {
    out.RemoveAll();
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        KX_Job* job = m_jobs.GetAt(i);
        if (job == nullptr || !job->IsActive() || job->IsRasterDone())
            continue;
        KX_JobRect r;
        job->GetRect(r);
        // Overlap uses open bounds, so along x a job whose bottom equals the band's top, or whose
        // top equals the band's bottom, is left out. Inactive jobs and jobs whose raster is done
        // were skipped above.
        const bool overlaps = direction == 1 ? r.top < band.bottom && r.bottom > band.top
                                             : r.left < band.right && r.right > band.left;
        if (overlaps)
            out.Add(job);
    }
}

// Finds the nearest leading edge (top along x, left along y) at or after the position among jobs
// still to rasterize. When there is none, the output area's far edge is returned.
int32_t KX_RasterOutput::FindNearestJobEdge(int32_t position, int direction) const {
    int32_t best = direction == 1 ? m_outputRect.bottom : m_outputRect.right;
    for (int i = 0; i < m_jobs.GetSize(); ++i) {
        const KX_Job* job = m_jobs.GetAt(i);
        if (job == nullptr || !job->IsActive() || job->IsRasterDone())
            continue;
        KX_JobRect r;
        job->GetRect(r);
        const int32_t edge = direction == 1 ? r.top : r.left;
        if (edge >= position && edge < best)
            best = edge;
    }
    return best;
}

int KX_RasterOutput::EmitLines(KX_LaserStream& stream) {
    const bool alongX = m_direction == 1;
    const int32_t at = RoundToInt(m_linePosition);
    const int32_t end = alongX ? m_outputRect.bottom : m_outputRect.right;
    if (at >= end) {
        // The last bands held no job still to send (an intermediate plate took them): the
        // line written last is still pending.
        m_emitter.Finish(stream, m_direction, m_reverse == 0);
        m_finished = 1;
        return 1;
    }
    // A band spans kBandLines line steps from the current position, cut off at the output area's
    // end.
    const int32_t bandEnd = std::min(RoundToInt(m_linePosition + kBandLines * m_lineStep), end);
    const KX_JobRect band = alongX ? KX_JobRect{m_outputRect.left, at, m_outputRect.right, bandEnd}
                                   : KX_JobRect{at, m_outputRect.top, bandEnd, m_outputRect.bottom};
    KX_JobArray inBand;
    CollectJobsInBand(band, m_direction, inBand);
    if (inBand.GetSize() == 0) {
        // An empty band is skipped in one step, to the next job's leading edge or to the area's
        // end. Nothing is written, so the call returns 0.
        m_linePosition = std::max<double>(FindNearestJobEdge(bandEnd, m_direction), bandEnd);
        return 0;
    }
    // The band's jobs are rasterized for the direction before Run reads their lines.
    inBand.RasterizeAll(m_direction);
    const int result = Run(band, m_direction, inBand, stream);
    EndJobsOfLastPass(inBand, stream);
    // Each job is given the position Run reached, which is where the next band starts.
    inBand.SetSplitAll(RoundToInt(m_linePosition), m_direction);
    if (m_document != nullptr)
        KX_RasterOutputHost::Current().UpdatePlateViews(*m_document, KX_PlateHint::Band, band);
    return result;
}

// Among the jobs that the line at position crosses and that this line has not yet taken, returns
// the one whose near edge lies closest ahead of reference. Along x with reference 0, jobs with
// left edges 500 and 100 give the 100 job first, and reference becomes its right edge. Along y the
// walk goes from the band's bottom toward smaller y. A job starting up to kJobSlackUm behind
// reference still counts, at distance 0. On a tie, the earlier index wins.
KX_Job* KX_RasterOutput::FindNextJob(KX_JobArray& jobs, int direction, int32_t& reference,
                                     int32_t position, std::vector<uint8_t>& taken) {
    taken.resize(size_t(jobs.GetSize()));
    KX_Job* best = nullptr;
    int bestIndex = -1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        KX_Job* job = jobs.GetAt(i);
        if (job == nullptr || taken[size_t(i)] != 0)
            continue;
        KX_JobRect r;
        job->GetRect(r);
        const bool crossed = direction == 1 ? r.top <= position && position < r.bottom
                                            : r.left <= position && position < r.right;
        if (!crossed)
            continue;
        int64_t d = direction == 1 ? int64_t{r.left} - reference : int64_t{reference} - r.bottom;
        if (d < -kJobSlackUm)
            continue;
        d = std::max<int64_t>(d, 0);
        if (d < bestDistance) {
            bestDistance = d;
            best = job;
            bestIndex = i;
        }
    }
    if (best != nullptr) {
        taken[size_t(bestIndex)] = 1;
        KX_JobRect r;
        best->GetRect(r);
        reference = direction == 1 ? r.right : r.top;
    }
    return best;
}

bool KX_RasterOutput::IsPhotoOptimized() const {
    return m_document != nullptr && m_document->GetProcess() == CPlatteDoc::Standard &&
           m_settings.GetAdvancedSetup().GetFotoOptimized() != 0;
}

// The row is copied aside and cleared, and each job's segment is copied back at its photo-mapped
// place. Only segments whose source and target lie inside the line are copied.
void KX_RasterOutput::MapPhotoSegments() {
    uint8_t* line = m_emitter.GetLineBuffer();
    uint8_t* scratch = m_emitter.GetScratchBuffer();
    const int32_t length = m_emitter.GetLineLength();
    std::memcpy(scratch, line, size_t(length));
    std::memset(line, 0, size_t(length));
    KX_SegmentList::Position pos;
    for (m_segments.GetHeadPosition(pos); m_segments.IsValid(pos); m_segments.GetNext(pos)) {
        const KX_Segment segment = m_segments.GetAt(pos);
        const int32_t s = segment.start, l = segment.end - segment.start;
        if (s < 0 || l <= 0 || s + l > length)
            continue;
        // The start is mapped, plus half of what mapping adds to the length. For example, start
        // 1000 and length 200 give 1015 + (203 − 200) / 2 = 1016.
        const int32_t target =
            m_emitter.MapPhotoPosition(s) + (m_emitter.MapPhotoPosition(l) - l) / 2;
        if (target >= 0 && target + l <= length)
            std::memcpy(line + target, scratch + s, size_t(l));
    }
}

int KX_RasterOutput::Run(const KX_JobRect& band, int direction, KX_JobArray& jobs,
                         KX_LaserStream& stream) {
    const bool photo = IsPhotoOptimized();
    m_segments.RemoveAll();
    for (int i = 0; i < jobs.GetSize(); ++i) {
        KX_Job* job = jobs.GetAt(i);
        if (photo) {
            KX_JobRect r;
            job->GetRect(r);
            // Photo segments are pixel indices: the job's edges inside its border, divided by its
            // pixel pitch in micrometres.
            const double pitch = double(job->GetResIndex()) * 25.4;
            const int32_t b = job->GetBorder();
            m_segments.AddTail(
                KX_Segment{RoundToInt((r.left + b) / pitch), RoundToInt((r.right - b) / pitch)});
        }
        // Every job in the band is marked processed before its lines are written.
        job->SetProcessed(true);
    }
    int result = 0;
    const bool alongX = direction == 1;
    std::vector<uint8_t> taken;
    int32_t position = RoundToInt(m_linePosition);
    const int32_t bandEnd = alongX ? band.bottom : band.right;
    while (position < bandEnd) {
        const bool forward = m_reverse == 0;
        m_emitter.BeginLine();
        bool used = false;
        int32_t reference = alongX ? band.left : band.bottom;
        // Each line starts afresh: every job may be taken once, starting from the band's near
        // side.
        taken.assign(size_t(jobs.GetSize()), 0);
        while (KX_Job* job = FindNextJob(jobs, direction, reference, position, taken)) {
            if (m_emitter.AddJobLine(*job, position, direction)) {
                used = true;
                result = 1;
            }
        }
        if (alongX && photo && m_segments.GetCount() > 0)
            MapPhotoSegments();
        // A line that no job added anything to is not written, and the forward and back
        // alternation turns only on written lines.
        if (used) {
            m_emitter.EmitLine(stream, position, direction, forward);
            m_reverse = m_reverse == 0 ? 1 : 0;
        }
        // Positions add up in doubles and are rounded on each line, so a pitch of 50.8 µm gives 0,
        // 51, 102, 152, 203 without drift.
        m_linePosition += m_lineStep;
        position = RoundToInt(m_linePosition);
    }
    // Reaching the output area's end finishes the pass, and the emitter writes the line it still
    // holds.
    if (position >= (alongX ? m_outputRect.bottom : m_outputRect.right)) {
        m_emitter.Finish(stream, direction, m_reverse == 0);
        result = 1;
        m_finished = 1;
    }
    return result;
}

void KX_RasterOutput::SetHeadPosition(int32_t x, int32_t y) {
    KX_JobRect point{x, y, x, y};
    m_jobs.SetCutRectAll(x, y, m_direction, point);
}

void KX_RasterOutput::ResetJobs() {
    m_jobs.ClearProcessedAll();
    m_jobs.FreeRasterAll();
    m_jobs.UpdateAll();
    KX_RasterOutputHost::Current().RepaintMainWindow();
}

// Also clears the run of the engine this one interrupted.
void KX_RasterOutput::Clear() {
    ResetJobs();
    m_jobs.RemoveAll();
    if (KX_OutputEngine* previous = GetPreviousEngine())
        previous->ClearRun();
    m_airAssist = 0;
}

void KX_RasterOutput::RemoveFlaggedJobs() {
    if (m_document != nullptr)
        KX_RasterOutputHost::Current().RemoveFlaggedJobs(*m_document);
}

int KX_RasterOutput::ReleaseDocument(CPlatteDoc* document) {
    // Only the engine's own document is released; for any other pointer the call returns 0.
    if (document == nullptr || document != m_document)
        return 0;
    // The jobs belong to the closing document: stop the run and forget them unread. An
    // intermediate plate ends the next time it is asked for more (Produce), where it hands the
    // run back.
    m_document = nullptr;
    m_jobs.RemoveAll();
    m_passCount = 0;
    // A top-level run ends now. An intermediate one stays unfinished, so that its next Produce
    // writes its end and hands the run back.
    if (GetPreviousEngine() == nullptr)
        m_finished = 1;
    return 1;
}
