#include "shellcore/KX_EngraverStatus.h"

#include "foundation/KX_Exception.h"
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobArray.h"
#include "laser/KX_RasterOutput.h"
#include "link/KX_ProtocolType.h"
#include "matlib/ZD_LaserLimits.h"
#include "platform/MessageBox.h"
#include "platform/NumericLocale.h"
#include "settings/KX_Settings.h"
#include "shellcore/KX_EngraverPort.h"
#include "shellcore/KX_FrameCommands.h"

#include <cstdio>
#include <string>

// The plate start with its checks (lid, material, exhaust, focus) and the intermediate plate.

namespace {

// Process kinds that engrave or cut (CO2 and YAG), and those of them that cut.
bool IsLaserProcess(int16_t kind) {
    return kind == 1 || kind == 4 || kind == 2 || kind == 5;
}
bool IsCutProcess(int16_t kind) {
    return kind == 2 || kind == 5;
}
constexpr int16_t kUnitPpi = 1;

// The jobs by their names, as the operator knows them.
std::string JobNames(const KX_JobArray& jobs) {
    std::string names;
    for (int i = 0; i < jobs.GetSize(); ++i)
        names += (i > 0 ? ", " : "") + jobs.GetAt(i)->GetName();
    return names;
}

} // namespace

bool KX_EngraverStatus::CheckPpiMode(const CPlatteDoc& document) {
    if (m_port.GetProtocolType() != KX_ProtocolType::Type2 || !document.HasPlateMaterial())
        return true;
    const ZD_Material& material = document.GetPlatte().GetMaterial();
    for (int i = 1; i <= material.GetProcessCount(); ++i) {
        const ZD_Process& process = *material.GetProcess(i);
        if (IsCutProcess(process.GetKind()) && process.GetFrequencyUnit() == kUnitPpi) {
            Box("ERRORS", "E_PPI_MODUS_NOT_SUPPORTED_BY_ENGRAVER",
                platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return false;
        }
    }
    return true;
}

bool KX_EngraverStatus::ConfirmRotaryFixture(const CPlatteDoc& document,
                                             std::optional<KX_RotaryFixture>& confirmed) {
    const KX_RotaryFixture settings = m_settings.GetRotaryFixture();
    const KX_RotaryFixture plate = document.GetFixtureToBurn();
    confirmed.reset();
    if (m_settings.HoldsFixture(plate))
        return true;
    // The workpiece in the fixture, or the fixture itself, is the operator's to change: nothing
    // goes out before. A diameter is named only where there is one.
    const QLLangIni& lang = TheLangIni();
    const std::string own = platform::FormatDecimal("%g", plate.diameterMm);
    std::string text;
    KX_RotaryFixture answer = plate;
    if (!plate.inUse) {
        text = lang.GetText("WARNINGS", "W_ROTARY_FIXTURE_ON");
        // The fixture keeps its workpiece for the plates on it.
        answer.diameterMm = settings.diameterMm;
    } else if (!settings.inUse) {
        text = QLLangIniFill(lang.GetText("WARNINGS", "W_ROTARY_FIXTURE_OFF"), {own});
    } else if (!(settings.diameterMm > 0)) {
        text = QLLangIniFill(lang.GetText("WARNINGS", "W_ROTARY_NO_DIAMETER"), {own, own});
    } else {
        text = QLLangIniFill(lang.GetText("WARNINGS", "W_ROTARY_OTHER_DIAMETER"),
                             {own, platform::FormatDecimal("%g", settings.diameterMm), own});
    }
    if (BoxText(text, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
        return false;
    confirmed = answer;
    return true;
}

void KX_EngraverStatus::TellJobsMissingFromRun(const CPlatteDoc& document) {
    KX_JobArray missing;
    document.GetJobsMissingFromRun(missing);
    if (missing.GetSize() > 0)
        BoxText(QLLangIniFill(TheLangIni().GetText("INFOS", "I_JOBS_FILE_MISSING"),
                              {JobNames(missing)}),
                platform::MB_OK | platform::MB_ICONINFORMATION);
}

void KX_EngraverStatus::StartAllJobs(CPlatteDoc& document) {
    KX_JobArray& jobs = document.GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i)
        jobs.GetAt(i)->ClearState();
    StartPlate(&document, 1);
}

void KX_EngraverStatus::StartPlate(CPlatteDoc* document, int byStartKey) {
    if (!document || !m_port.IsConnected() || m_port.GetState() != KX_TransState::Idle)
        return;
    if (!CheckPpiMode(*document))
        return;
    // What decides whether the start begins is known before anything goes out: the lid, the
    // material, the exhaust (asked now), and that something is left to send. Only a start that
    // can begin asks about the fixture, before anything is sent; the settings take the
    // confirmed fixture once the run has begun.
    const bool lidOpen = m_last.lidClosed == 0;
    const ZD_Material& material = document->GetPlatte().GetMaterial();
    int laserProcesses = 0;
    if (document->HasPlateMaterial())
        for (int i = 1; i <= material.GetProcessCount(); ++i)
            if (IsLaserProcess(material.GetProcess(i)->GetKind()))
                ++laserProcesses;
    bool allowed = m_last.exhaustReady == 1 || m_settings.GetIgnoreAbsWarn();
    bool exhaustAccepted = false;
    if (!lidOpen && laserProcesses > 0 && !allowed &&
        Box("WARNINGS", "W_EXHAUST_NOT_READY",
            platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION) == platform::IDOK) {
        allowed = true;
        exhaustAccepted = true;
    }
    KX_JobArray toSend; // borrows the document's jobs
    document->GetJobsToProcess(toSend);
    std::optional<KX_RotaryFixture> confirmed;
    if (!lidOpen && laserProcesses > 0 && allowed && toSend.GetSize() > 0 &&
        !ConfirmRotaryFixture(*document, confirmed))
        return;
    TellJobsMissingFromRun(*document);
    const bool type4 = m_port.GetProtocolType() == KX_ProtocolType::Type4;
    try {
        if (type4)
            m_port.SwitchOnInStream(kExhaustOutput);
    } catch (const KX_Exception& error) {
        Report(error);
        return;
    }
    MoveGraverTo(KX_COORD(0, 0));
    m_port.DelayMs(kHeadSettleMs);
    m_commands.SetWysiwyg(false);
    m_frame.SetPollInterval(kPlatePollMs);
    m_startFlag = byStartKey;
    m_exhaustWarning = false;

    if (lidOpen) {
        Box("INFOS", "I_GRAVER_IS_OPEN", platform::MB_OK);
        return;
    }
    if (laserProcesses == 0) {
        Box("ERRORS", "E_NO_MATERIAL_DEFINED", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return;
    }
    if (exhaustAccepted)
        m_startFlag = 0;
    if (m_settings.GetAutoFocus() && !m_startLatch) {
        const auto thickness = int32_t(material.GetThickness() * 1000.0f);
        if (thickness > 0) {
            MoveGraverToFocus(thickness);
        } else if (Box("WARNINGS", "W_NO_MATERIAL_THICKNESS",
                       platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION) != platform::IDOK) {
            m_startFlag = 1;
            return;
        }
    }
    if (!allowed)
        return;

    try {
        m_port.SetExhaustFlag(1);
        if (type4)
            m_port.SwitchOnNow(kExhaustOutput);
        m_port.BeginSendPlate(document);
        // The run has begun: the fixture the operator confirmed for it is the settings' now.
        if (confirmed)
            m_frame.SetRotaryFixture(*confirmed);
        // A new run: the abort of an earlier one is no news any more.
        m_frame.EndStatusMessage("INFOS", "I_TRANS_ABORTED");
        // A pause the engraver took outside a run (its key pressed while the run was stopping)
        // still holds it, and the new run would go into it unseen: the pause as the engraver
        // reports it from now on counts as news, so a standing one shows the run paused, with
        // the key that goes on.
        m_last.paused = 0;
        m_runLog.Begin();
        m_commands.SetBusy(true);
        m_port.SetExhaustFlag(1);
        m_commands.SetLogPending(true);
        m_runOn = -1;
    } catch (const KX_Exception& error) {
        m_commands.SetLogPending(false);
        Report(error);
    }
}

void KX_EngraverStatus::PreparePlate(CPlatteDoc& document) {
    // A job the running plate has begun stays with it: the intermediate plate would burn it from
    // its first line again. What is left of the selection is known before anything is asked.
    KX_IntermediateLeftOut leftOut;
    KX_IntermediateOutcome outcome = m_port.CheckIntermediatePlate(document, leftOut);
    // The layers of an intermediate Layer plate lower the table. Only a table whose height a
    // focus move set can be brought back up for the plate it interrupts: otherwise the operator
    // decides before anything is prepared.
    const int32_t dropUm = KX_RasterOutput::TableDropUm(document.GetProcess(), m_settings);
    if (outcome == KX_IntermediateOutcome::Prepared && dropUm > 0 && !m_port.IsTableHeightKnown()) {
        const QLLangIni& lang = TheLangIni();
        char mm[32];
        std::snprintf(mm, sizeof mm, "%.2f", dropUm / 1000.0);
        // The commands that set the table's height: Move laser takes one on some engravers.
        const std::string moves = m_port.GetProtocolType() == kProtocolWithZ
                                      ? lang.GetText("STRINGS", "S_FOCUS_MOVES_WITH_Z")
                                      : lang.GetText("STRINGS", "S_FOCUS_MOVES");
        const std::string text =
            QLLangIniFill(lang.GetText("WARNINGS", "W_INTERMEDIATE_LOWERS_TABLE"), {mm, moves});
        if (BoxText(text, platform::MB_YESNO | platform::MB_ICONEXCLAMATION |
                              platform::MB_DEFBUTTON2) != platform::IDYES)
            return;
    }
    if (outcome != KX_IntermediateOutcome::Prepared) {
        TellIntermediatePlate(outcome, leftOut);
        return;
    }
    // Prepared on what the plate has done by now: it goes on under a question, and may have
    // begun more of the jobs, or ended.
    KX_IntermediateLeftOut leftOutNow;
    try {
        outcome = m_port.PreparePlate(&document, leftOutNow);
    } catch (const KX_Exception& error) {
        Report(error);
        return;
    }
    TellIntermediatePlate(outcome, leftOutNow);
}

void KX_EngraverStatus::TellIntermediatePlate(KX_IntermediateOutcome outcome,
                                              const KX_IntermediateLeftOut& leftOut) {
    const QLLangIni& lang = TheLangIni();
    // Each selected job left out, by why, then what became of the rest.
    std::string text;
    const auto tell = [&](const KX_JobArray& jobs, const char* key) {
        if (jobs.GetSize() > 0)
            text += QLLangIniFill(lang.GetText("INFOS", key), {JobNames(jobs)}) + "\n\n";
    };
    tell(leftOut.begun, "I_INTERMEDIATE_JOBS_BEGUN");
    tell(leftOut.burnt, "I_INTERMEDIATE_JOBS_BURNT");
    tell(leftOut.missing, "I_JOBS_FILE_MISSING");
    switch (outcome) {
    case KX_IntermediateOutcome::Prepared:
        if (text.empty())
            return;
        text += lang.GetText("INFOS", "I_INTERMEDIATE_OTHER_JOBS");
        break;
    case KX_IntermediateOutcome::PlateEnded:
        text = lang.GetText("INFOS", "I_INTERMEDIATE_PLATE_ENDED") + " " +
               lang.GetText("INFOS", "I_INTERMEDIATE_NOT_PREPARED");
        break;
    case KX_IntermediateOutcome::OtherFixture:
        text = lang.GetText("INFOS", "I_INTERMEDIATE_OTHER_FIXTURE") + " " +
               lang.GetText("INFOS", "I_INTERMEDIATE_NOT_PREPARED");
        break;
    case KX_IntermediateOutcome::AllSent:
        text = lang.GetText("INFOS", "I_INTERMEDIATE_ALL_SENT") + " " +
               lang.GetText("INFOS", "I_INTERMEDIATE_NOT_PREPARED");
        break;
    case KX_IntermediateOutcome::AllLeftOut:
        text += lang.GetText("INFOS", "I_INTERMEDIATE_NOT_PREPARED");
        break;
    case KX_IntermediateOutcome::NoSelection:
        return;
    }
    BoxText(text, platform::MB_OK | platform::MB_ICONINFORMATION);
}
