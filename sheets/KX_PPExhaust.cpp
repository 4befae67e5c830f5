/*
 * Loads the exhaust run-on time and the warning-suppression flag, exchanges them with the edit and
 * the check box, and stores both on OK when the exchange succeeds.
 */
#include "sheets/KX_PPExhaust.h"

#include "settings/KX_Settings.h"

KX_PPExhaust::KX_PPExhaust(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Exhaust") {}

std::vector<KX_ControlTemplate> KX_PPExhaust::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Label, ":S_Nachlauf", 12, 18, 200, 20},
        {kVentDelay, K::Edit, "", 220, 14, 90, 26},
        {KX_IDC_STATIC, K::Label, "min", 318, 18, 60, 20},
        {kSuppressWarnings, K::Check, ":C_SuppressWarnings", 12, 60, 420, 22},
    };
}

bool KX_PPExhaust::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    m_ventDelay = Settings().GetVentDelay();
    m_suppress = Settings().GetIgnoreAbsWarn();
    UpdateData(false);
    return true;
}

void KX_PPExhaust::DoDataExchange(KX_DataExchange& dx) {
    // Minutes, in every display unit.
    dx.Float(kVentDelay, m_ventDelay, {KX_FieldUnit::None, "%6.1f", "%6.1f", 0, 10});
    dx.Check(kSuppressWarnings, m_suppress);
}

bool KX_PPExhaust::OnSetActive() {
    Translate("PP_Exhaust");
    return true;
}

void KX_PPExhaust::OnCommand(int id, KX_Notify code) {
    // Typing in the delay or clicking the check box marks the page modified; nothing is validated
    // here.
    if ((id == kVentDelay && code == KX_Notify::Changed) ||
        (id == kSuppressWarnings && code == KX_Notify::Clicked))
        SetModified();
}

bool KX_PPExhaust::OnOK() {
    if (!UpdateData(true))
        return false;
    // Both are written only after the exchange has accepted the delay.
    Settings().SetVentDelay(m_ventDelay);
    Settings().SetIgnoreAbsWarn(m_suppress);
    return true;
}
