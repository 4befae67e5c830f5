/*
 * Loads the language, serial port, display unit and two switches from the settings into the
 * General page and writes them back on OK. OnInitDialog fills the unit and port drop lists before
 * the first UpdateData, because DoDataExchange finds the port by item text. The language is
 * exchanged by list index and the switches as check states, while the unit selection is handled
 * outside DoDataExchange through m_unit. Each change in OnCommand marks the page modified and
 * pulls the controls into the members. OnOK stores the port only after the main window agrees,
 * then applies the language, the other values and a new plate layout.
 */
#include "sheets/KX_PPGeneral.h"

#include "foundation/QLLangIni.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_SheetServices.h"

namespace {
const char* const kSection = "PP_General";
} // namespace

KX_PPGeneral::KX_PPGeneral(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "General") {}

std::vector<KX_ControlTemplate> KX_PPGeneral::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Label, ":S_Language", 12, 18, 200, 20},
        {kLanguage, K::DropList, "Deutsch\nEnglish\nFrench\nSpanish\nItalian\nJapanese\nHungarian",
         220, 14, 200, 26},
        {KX_IDC_STATIC, K::Label, ":S_Units", 12, 56, 200, 20},
        {kUnit, K::DropList, "", 220, 52, 200, 26},
        {KX_IDC_STATIC, K::Label, ":S_ComPort", 12, 94, 200, 20},
        {kPort, K::DropList, "", 220, 90, 200, 26},
        {kForwardToNet, K::Check, ":S_NetMessage", 12, 136, 420, 22},
        {kPrintJobInfo, K::Check, ":S_PrintJobInfo", 12, 166, 420, 22},
    };
}

bool KX_PPGeneral::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    Controls().ResetContent(kUnit);
    Controls().AddString(kUnit, Text("STRINGS", "S_UNIT_MM"));
    Controls().AddString(kUnit, Text("STRINGS", "S_UNIT_INCH"));
    Controls().ResetContent(kPort);
    // n runs from 1 to kPortCount, so with 5 the list reads COM1 to COM5.
    for (int n = 1; n <= kPortCount; ++n)
        Controls().AddString(kPort, "COM" + std::to_string(n));
    Settings().GetSerialPort(m_port);
    // A port set outside this page (another device name) is offered as it is, so that OK keeps
    // it instead of storing no port.
    bool listed = false;
    // The search checks every item, so a stored port such as COM7 ends up as a sixth item after
    // COM5.
    for (int i = 0; i < Controls().GetCount(kPort); ++i)
        listed = listed || Controls().GetItemText(kPort, i) == m_port;
    // An empty stored port adds no blank item; DoDataExchange then finds no match and leaves the
    // list without a selection.
    if (!listed && !m_port.empty())
        Controls().AddString(kPort, m_port);
    m_language = Settings().GetLanguage();
    m_forwardToNet = Settings().GetForwardToNet();
    m_printJobInfo = Settings().GetPrintJobInfo();
    // DoDataExchange does not exchange kUnit, so its selection comes straight from m_unit, which
    // is not read from the settings here.
    Controls().SetCurSel(kUnit, m_unit);
    UpdateData(false);
    return true;
}

void KX_PPGeneral::DoDataExchange(KX_DataExchange& dx) {
    dx.Index(kLanguage, m_language);
    // With no item selected, GetCurSel gives -1 and the port becomes an empty string.
    if (dx.IsSaving()) {
        const int selected = Controls().GetCurSel(kPort);
        m_port = selected >= 0 ? Controls().GetItemText(kPort, selected) : std::string();
    } else {
        // The last item whose text matches wins; with no match, index stays -1 and the selection
        // is cleared.
        int index = -1;
        for (int i = 0; i < Controls().GetCount(kPort); ++i)
            if (Controls().GetItemText(kPort, i) == m_port)
                index = i;
        Controls().SetCurSel(kPort, index);
    }
    dx.Check(kForwardToNet, m_forwardToNet);
    dx.Check(kPrintJobInfo, m_printJobInfo);
}

bool KX_PPGeneral::OnSetActive() {
    // Runs on every activation, so the texts follow a language applied by OK.
    Translate(kSection);
    return true;
}

void KX_PPGeneral::OnCommand(int id, KX_Notify code) {
    if (id == kUnit && code == KX_Notify::SelChanged) {
        const int unit = Controls().GetCurSel(kUnit);
        // A negative selection is ignored, but the page is still marked modified.
        if (unit != m_unit && unit >= 0) {
            m_unit = unit;
            UpdateData(false);
        }
        SetModified();
    } else if ((id == kLanguage || id == kPort) && code == KX_Notify::SelChanged) {
        SetModified();
        UpdateData(true);
    } else if ((id == kForwardToNet || id == kPrintJobInfo) && code == KX_Notify::Clicked) {
        SetModified();
        UpdateData(true);
    }
}

bool KX_PPGeneral::OnOK() {
    // A failed validation returns false, so the page stays open and nothing is stored.
    if (!UpdateData(true))
        return false;
    std::string stored;
    Settings().GetSerialPort(stored);
    // When the port is unchanged, nothing is asked. If the main window declines the switch, the
    // old port stays stored, while the remaining settings below are still written.
    if (m_port != stored) {
        // Without a main window there is no connection to close.
        if (!Frame() || Frame()->ConfirmComPortSwitch(m_port))
            Settings().SetSerialPort(m_port);
    }
    // ApplyLanguage keeps the stored language when the index is unchanged or out of range.
    ApplyLanguage();
    Settings().SetForwardToNet(m_forwardToNet);
    Settings().SetPrintJobInfo(m_printJobInfo);
    // The unit is stored before RequestPlateLayout, so the new layout can use it.
    Settings().SetCurrentUnit(m_unit);
    RequestPlateLayout();
    return true;
}

void KX_PPGeneral::ApplyLanguage() {
    // The range check rejects the default -1 as well as any index at or above kLanguageCount.
    if (m_language == Settings().GetLanguage() || m_language < 0 ||
        m_language >= QLLangIni::kLanguageCount)
        return;
    // The language file is switched first, so UpdateTitle and the Translate below already get the
    // new texts.
    TheLangIni().SetLanguage(m_language);
    if (Frame())
        Frame()->UpdateTitle();
    Settings().SetLanguage(m_language);
    Translate(kSection);
}
