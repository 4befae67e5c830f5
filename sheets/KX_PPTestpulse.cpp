/*
 * Edits the test-pulse power, tickle power, tickle delay and marker-laser diode current held in
 * the settings object, and two advanced-setup output modes. OnInitDialog copies the four values
 * into members and pushes them to the edit fields through DoDataExchange. OnOK reads them back
 * with their bounds and writes them to the settings. The two mode check boxes write to the
 * advanced setup at each click instead. OnSetActive disables the fields that do not apply to the
 * current laser type. Update sends the stored values, with the power from the page, to an idle
 * engraver.
 */
#include "sheets/KX_PPTestpulse.h"

#include "foundation/KX_Exception.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_SheetServices.h"

KX_PPTestpulse::KX_PPTestpulse(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Testpuls") {}

std::vector<KX_ControlTemplate> KX_PPTestpulse::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Label, ":S_PowerTest", 12, 18, 200, 20},
        {kPowerTest, K::Edit, "", 220, 14, 90, 26},
        {KX_IDC_STATIC, K::Label, "%", 318, 18, 30, 20},
        {KX_IDC_STATIC, K::Label, ":S_TickleDelay", 12, 54, 200, 20},
        {kTickleDelay, K::Edit, "", 220, 50, 90, 26},
        {KX_IDC_STATIC, K::Label, ":S_TicklePower", 12, 90, 200, 20},
        {kTicklePower, K::Edit, "", 220, 86, 90, 26},
        {KX_IDC_STATIC, K::Label, ":S_DiodeCurrentYAG", 12, 126, 200, 20},
        {kDiodeCurrent, K::Edit, "", 220, 122, 90, 26},
        {KX_IDC_STATIC, K::Label, "%", 318, 126, 30, 20},
        {KX_IDC_STATIC, K::Label, ":S_PowerCorrection", 12, 162, 200, 20, true},
        {kPowerCorrection, K::Edit, "", 220, 158, 90, 26, true},
        {KX_IDC_STATIC, K::Label, "%", 318, 162, 30, 20, true},
        {kPowerCorrectionInfo, K::Button, "POWCORR_INFO", 352, 158, 80, 26, true},
        {kFotoOptimized, K::Check, ":S_Optimized", 12, 198, 300, 22},
        {kHQMode, K::Check, ":S_HQmode", 12, 226, 300, 22},
        {kUpdate, K::Button, ":B_Update", 320, 222, 120, 28},
    };
}

// True with no controller or no connection, and otherwise false only in the Sending state.
bool KX_PPTestpulse::CanChangeModes() {
    KX_SheetGraver* graver = Graver();
    return !(graver && graver->IsConnected() &&
             graver->GetTransmissionState() == KX_TransState::Sending);
}

bool KX_PPTestpulse::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    m_power = Settings().GetPowerTestpuls();
    m_tickle = Settings().GetTickle();
    m_tickleDelay = Settings().GetTickleDelay();
    m_diodeCurrent = Settings().GetDiodeCurrentYAG();
    // This is the only place the mode boxes are enabled or disabled, so they keep the state of the
    // moment the page was first initialised.
    const bool canChange = CanChangeModes();
    Controls().SetCheck(kFotoOptimized, Settings().GetAdvancedSetup().GetFotoOptimized() != 0);
    Controls().Enable(kFotoOptimized, canChange);
    Controls().SetCheck(kHQMode, Settings().GetAdvancedSetup().GetHQMode() != 0);
    Controls().Enable(kHQMode, canChange);
    UpdateData(false);
    return true;
}

// Each field has its bounds here. OnOK and OnUpdate both stop as soon as UpdateData(true) reports
// a failure.
void KX_PPTestpulse::DoDataExchange(KX_DataExchange& dx) {
    dx.Int(kPowerTest, m_power, 0, 100);
    dx.Int(kTickleDelay, m_tickleDelay, 0, 10000);
    dx.Int(kTicklePower, m_tickle, 0, 1000);
    dx.Int(kDiodeCurrent, m_diodeCurrent, 0, 100);
    dx.Int(kPowerCorrection, m_powerCorrection, 0, 100);
}

// Runs at every activation, so the texts are translated again and the laser type is checked each
// time the tab is shown.
bool KX_PPTestpulse::OnSetActive() {
    Translate("PP_Testpulse");
    if (Settings().GetLaserType() == kMarkerLaser) {
        for (int id : {kPowerTest, kTicklePower, kTickleDelay})
            Controls().Enable(id, false);
    } else {
        Controls().Enable(kDiodeCurrent, false);
    }
    return true;
}

// The modes go straight into the advanced setup, so Cancel does not undo them. SetModified only
// enables Apply. An edit only marks the page modified; its value is read at OK.
void KX_PPTestpulse::OnCommand(int id, KX_Notify code) {
    if (code == KX_Notify::Clicked && id == kFotoOptimized) {
        Settings().GetAdvancedSetup().SetFotoOptimized(Controls().GetCheck(kFotoOptimized));
        SetModified();
    } else if (code == KX_Notify::Clicked && id == kHQMode) {
        Settings().GetAdvancedSetup().SetHQMode(Controls().GetCheck(kHQMode));
        SetModified();
    } else if (code == KX_Notify::Clicked && id == kUpdate) {
        OnUpdate();
    } else if (code == KX_Notify::Changed &&
               (id == kPowerTest || id == kTicklePower || id == kTickleDelay ||
                id == kPowerCorrection || id == kDiodeCurrent)) {
        SetModified();
    }
}

// A failed exchange keeps the sheet open on this page.
bool KX_PPTestpulse::OnOK() {
    if (!UpdateData(true))
        return false;
    Settings().SetPowerTestpuls(m_power);
    Settings().SetTickleDelay(m_tickleDelay);
    Settings().SetTickle(m_tickle);
    Settings().SetDiodeCurrentYAG(m_diodeCurrent);
    return true;
}

// The exchange runs first, so m_power holds the field's current, checked value. The send needs the
// Idle state, which is stricter than CanChangeModes: a connected controller in any other state is
// refused with a message.
void KX_PPTestpulse::OnUpdate() {
    if (!UpdateData(true))
        return;
    KX_SheetGraver* graver = Graver();
    if (!graver || graver->GetTransmissionState() != KX_TransState::Idle) {
        platform::MessageBox(Text("ERRORS", "E_UPDATE_FAILED"), kx_ddx::Caption(), platform::MB_OK);
        return;
    }
    // The sends throw KX_Exception on a wrong state or a link failure. The error is reported here
    // instead of leaving the page.
    try {
        // The values of the settings holder: the page's own reach it with Apply or OK; only the
        // test-pulse power is taken from the page.
        KX_Settings& s = Settings();
        // A marker laser gets only its diode current. Otherwise the power, bounded to 0..100, fits
        // the byte: 100 is sent as 100.
        if (s.GetLaserType() == kMarkerLaser)
            graver->SendSingleSetting(s.GetDiodeCurrentYAG());
        else
            graver->SendLaserSettings(s.GetTickle(), std::uint8_t(m_power), s.GetAccelSettingX(),
                                      s.GetAccelSettingY(), s.GetAccelSettingV(),
                                      s.GetAccelSettingK(), s.GetTickleDelay());
    } catch (const KX_Exception& error) {
        error.ReportError();
    }
}
