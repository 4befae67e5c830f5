/*
 * Edits the acceleration value and the three correction constants. OnInitDialog loads all four
 * from the settings in one call, DoDataExchange passes each its bounds, and OnOK stores them
 * together only when the exchange succeeds.
 */
#include "sheets/KX_PPCorrection.h"

#include "settings/KX_Settings.h"

KX_PPCorrection::KX_PPCorrection(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Offset") {}

std::vector<KX_ControlTemplate> KX_PPCorrection::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Label, ":S_ACCEL", 12, 18, 200, 20},
        {kAccel, K::Edit, "", 220, 14, 90, 26},
        {KX_IDC_STATIC, K::Label, ":S_K1", 12, 54, 200, 20},
        {kK1, K::Edit, "", 220, 50, 90, 26},
        {KX_IDC_STATIC, K::Label, ":S_K2", 12, 90, 200, 20},
        {kK2, K::Edit, "", 220, 86, 90, 26},
        {KX_IDC_STATIC, K::Label, ":S_K3", 12, 126, 200, 20},
        {kK3, K::Edit, "", 220, 122, 90, 26},
    };
}

bool KX_PPCorrection::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    Settings().GetCorrection(m_accel, m_k1, m_k2, m_k3);
    UpdateData(false);
    return true;
}

void KX_PPCorrection::DoDataExchange(KX_DataExchange& dx) {
    // Acceleration is a unitless float between 0 and 10; K1 and K2 are integers in -50..50, K3 in
    // -100..100.
    dx.Float(kAccel, m_accel, {KX_FieldUnit::None, nullptr, nullptr, 0, 10});
    dx.Int(kK1, m_k1, -50, 50);
    dx.Int(kK2, m_k2, -50, 50);
    dx.Int(kK3, m_k3, -100, 100);
}

bool KX_PPCorrection::OnSetActive() {
    Translate("PP_Correction");
    return true;
}

void KX_PPCorrection::OnCommand(int id, KX_Notify code) {
    // Any text change in the four edits marks the page modified; nothing is validated here.
    if (code == KX_Notify::Changed && (id == kAccel || id == kK1 || id == kK2 || id == kK3))
        SetModified();
}

bool KX_PPCorrection::OnOK() {
    if (!UpdateData(true))
        return false;
    Settings().SetCorrection(m_accel, m_k1, m_k2, m_k3);
    return true;
}
