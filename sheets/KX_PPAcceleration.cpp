/*
 * Shows the four acceleration settings as drop lists of the steps 1 to 9 and writes them back on
 * OK. The settings hold steps 1 to 9 while the lists hold indexes 0 to 8. OnInitDialog therefore
 * subtracts one and OnOK adds it back: a stored 5 selects the fifth entry, index 4.
 */
#include "sheets/KX_PPAcceleration.h"

#include "settings/KX_Settings.h"

namespace {
// One entry per line; the list position is the step minus one.
const char* const kSteps = "1\n2\n3\n4\n5\n6\n7\n8\n9";
} // namespace

KX_PPAcceleration::KX_PPAcceleration(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Beschleunigung") {}

std::vector<KX_ControlTemplate> KX_PPAcceleration::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Label, "X:", 12, 18, 200, 20},
        {kX, K::DropList, kSteps, 220, 14, 90, 26},
        {KX_IDC_STATIC, K::Label, "Y:", 12, 54, 200, 20},
        {kY, K::DropList, kSteps, 220, 50, 90, 26},
        {KX_IDC_STATIC, K::Label, ":S_Vektor", 12, 90, 200, 20},
        {kV, K::DropList, kSteps, 220, 86, 90, 26},
        {KX_IDC_STATIC, K::Label, ":S_Kreis", 12, 126, 200, 20},
        {kK, K::DropList, kSteps, 220, 122, 90, 26},
    };
}

bool KX_PPAcceleration::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    m_x = Settings().GetAccelSettingX() - 1;
    m_y = Settings().GetAccelSettingY() - 1;
    m_v = Settings().GetAccelSettingV() - 1;
    m_k = Settings().GetAccelSettingK() - 1;
    UpdateData(false);
    return true;
}

void KX_PPAcceleration::DoDataExchange(KX_DataExchange& dx) {
    dx.Index(kX, m_x);
    dx.Index(kY, m_y);
    dx.Index(kV, m_v);
    dx.Index(kK, m_k);
}

bool KX_PPAcceleration::OnSetActive() {
    Translate("PP_Accel");
    return true;
}

void KX_PPAcceleration::OnCommand(int id, KX_Notify code) {
    if (code == KX_Notify::SelChanged && (id == kX || id == kY || id == kV || id == kK))
        SetModified();
}

bool KX_PPAcceleration::OnOK() {
    // Returns before any setting is written when the exchange fails.
    if (!UpdateData(true))
        return false;
    Settings().SetAccelSettingK(m_k + 1);
    Settings().SetAccelSettingV(m_v + 1);
    Settings().SetAccelSettingX(m_x + 1);
    Settings().SetAccelSettingY(m_y + 1);
    return true;
}
