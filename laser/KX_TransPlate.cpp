// Sending a plate: the checks of the plate and its jobs, the job header with the machine
// settings, and the Testpulse page's settings.
#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobArray.h"
#include "laser/KX_Trans.h"
#include "laser/KX_TransHost.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "link/TraceTime.h"
#include "platform/Directories.h"
#include "platform/Profile.h"
#include "settings/KX_Settings.h"

namespace {

constexpr int32_t kMarkerLaser = 1;
constexpr unsigned kHexTextLength = 256; // 255 characters and the NUL
constexpr const char* kTemplateFile = "KXTEMPLATE.INI";

} // namespace

int KX_Trans::AllSameSettings(const std::vector<JobSettings>& jobs) {
    if (jobs.empty())
        return 1;
    const JobSettings& first = jobs.front();
    int32_t firstRes = int32_t(first.resIndex);
    int same = 1;
    for (size_t i = 1; i < jobs.size(); ++i) {
        const JobSettings& job = jobs[i];
        // Standard jobs go together whatever their resolution; others only differ harmlessly
        // when their colour depth is the same.
        bool differs = int32_t(job.resIndex) != firstRes || job.process != first.process;
        if (differs && job.process != CPlatteDoc::Standard &&
            job.bitsPerPixel != first.bitsPerPixel)
            same = 0;
    }
    return same;
}

int KX_Trans::AllJobsSameSettings(const KX_JobArray& jobs) {
    std::vector<JobSettings> settings;
    for (int i = 0; i < jobs.GetSize(); ++i)
        if (const KX_Job* job = jobs.GetAt(i))
            settings.push_back({job->GetProcess(), job->GetResIndex(), job->GetBitsPerPixel()});
    return AllSameSettings(settings);
}

void KX_Trans::SendPlate(CPlatteDoc* document) {
    if (!document)
        throw KX_Exception(kx_code::kNoStreams, "E_NO_PLATTE_FOUND");
    KX_JobArray jobs; // borrows the document's jobs
    document->GetJobsToProcess(jobs);
    if (jobs.GetSize() == 0)
        throw KX_Exception(kx_code::kInformation, "I_TRANS_NO_JOBS");
    if (!AllJobsSameSettings(jobs))
        throw KX_Exception(kx_code::kInformation, "I_TRANS_DIFF_JOBS");
    // The plate's own fixture, as the plate stores it, taken once: what the settings or other
    // plates say, now or while this one runs, does not change this run.
    const KX_RotaryFixture fixture = document->GetFixtureToBurn();
    if (fixture.inUse && document->GetProcess() != CPlatteDoc::Standard)
        throw KX_Exception(kx_code::kInformation, "I_ONLY_GRAVE_ALLOWED");
    // Rotary steps divide by the diameter: a fixture without one cannot take the plate.
    if (fixture.inUse && !(m_settings.GetRotaryDivisor(fixture) > 0))
        throw KX_Exception(kx_code::kInformation, "I_ROTARY_DIAMETER_INVALID");
    if (!m_engine)
        throw KX_Exception(kx_code::kNoStreams, "E_INVALID_TRANSMISSION_STATE");
    PrepareStreams();
    // The run's path begins where the head was sent last (the plate start sends it home).
    const TP_ReceivedStatus* head = TP_GetReceivedStatus();
    m_trace.Begin(head ? int32_t(head->headX) : 0, head ? int32_t(head->headY) : 0);
    double step = m_settings.GetStepSize();
    m_sent->SetStepSize(step);
    m_current->SetStepSize(step);
    m_sent->SetRotaryFixture(fixture);
    m_current->SetRotaryFixture(fixture);
    m_current->CheckStatus(uint32_t(m_settings.GetFocalLengthZUnits()));
    SendJobHeader();
    m_engine->Init(jobs, document, this);
    m_engine->Start(*m_current);
    SetState(KX_TransState::Sending);
    m_engineDone = 0;
}

void KX_Trans::SendJobHeader() {
    if (!m_current)
        throw KX_Exception(kx_code::kNoStreams, "E_INVALID_TRANSMISSION_STATE");
    KX_TransStream& stream = *m_current;
    const KX_Settings& s = m_settings;
    stream.Begin();
    if (s.GetLaserType() == kMarkerLaser) {
        stream.SetDiodeCurrent(s.GetDiodeCurrentYAG());
    } else {
        stream.SetTickle(s.GetTickle(), s.GetTickleDelay());
        stream.SetTestPulsePower(s.GetPowerTestpuls());
    }
    if (stream.GetRotaryFixture().inUse)
        stream.RotaryOn();
    stream.SetAccelX(s.GetAccelSettingX());
    stream.SetAccelY(s.GetAccelSettingY());
    stream.SetAccelV(s.GetAccelSettingV());
    stream.SetAccelK(s.GetAccelSettingK());
    stream.SetMaxCutVelocity(s.GetMaxCutVelocity());
    if (GetProtocolType() == KX_ProtocolType::Type4) {
        stream.SetEngraveSpeedLimit(s.GetMaxGraveVelocity());
        stream.SetCutSpeedLimit(s.GetMaxCutVelocity());
        stream.SetThirdSpeedLimit(s.GetMaxCutVelocity());
    }
    stream.EndGroup();
    if (GetProtocolType() == KX_ProtocolType::Type2) {
        // Service commands an engineer may add for protocol-type-2 engravers.
        std::string file = platform::ProgramDirectory() + kTemplateFile;
        char text[kHexTextLength] = {};
        platform::GetPrivateProfileString("TESTING", "COMMAND", "", text, sizeof text,
                                          file.c_str());
        // Bytes the manager does not read: they may move the table.
        if (text[0] && stream.WriteHexText(text))
            m_tableHeight.Forget();
    }
    LinkTrace("\n%s\n%s\n%s\n\n", "==================================================",
              "== st ============================================",
              "==================================================");
}

void KX_Trans::SendLaserSettings(int32_t tickle, int32_t testPulsePercent, uint8_t accelX,
                                 uint8_t accelY, uint8_t accelV, uint8_t accelK,
                                 int32_t tickleDelay) {
    try {
        PrepareStreams();
        m_current->SetTickle(tickle, tickleDelay);
        m_current->SetTestPulsePower(uint8_t(testPulsePercent));
        m_current->SetAccelX(accelX);
        m_current->SetAccelY(accelY);
        m_current->SetAccelV(accelV);
        m_current->SetAccelK(accelK);
        m_current->EndGroup();
        FlushAndSend();
    } catch (const KX_Exception&) {
        ShowErrorBox("E_UPDATE_FAILED");
    }
}

void KX_Trans::SendSingleSetting(int32_t diodeCurrentPercent) {
    try {
        PrepareStreams();
        m_current->SetDiodeCurrent(diodeCurrentPercent);
        m_current->EndGroup();
        FlushAndSend();
    } catch (const KX_Exception&) {
        ShowErrorBox("E_UPDATE_FAILED");
    }
}
