#include "sheets/KX_PPRotary.h"

#include "settings/KX_Settings.h"
#include "sheets/KX_SheetServices.h"

#include <algorithm>

KX_PPRotary::KX_PPRotary(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Rotary") {}

std::vector<KX_ControlTemplate> KX_PPRotary::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {kUse, K::Check, ":C_RotaryFixture", 12, 16, 420, 22},
        {KX_IDC_STATIC, K::Label, ":S_Durchmesser", 12, 58, 200, 20},
        {kDiameter, K::Edit, "", 220, 54, 90, 26},
        {kUnitLabel, K::Label, "", 318, 58, 110, 20},
    };
}

bool KX_PPRotary::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    const KX_EngraverType& type = Settings().GetEngraverType();
    m_smallest = type.GetMinRotaryDiameter();
    m_largest = type.GetMaxRotaryDiameter();
    m_diameter = Settings().GetRotaryDiameter();
    if (m_diameter < m_smallest)
        m_diameter = m_smallest;
    if (m_diameter > m_largest)
        m_diameter = m_largest;
    m_use = Settings().GetUseRotaryFixture();
    UpdateData(false);
    return true;
}

void KX_PPRotary::DoDataExchange(KX_DataExchange& dx) {
    dx.Check(kUse, m_use);
    dx.Float(kDiameter, m_diameter,
             {KX_FieldUnit::Length, "%6.1f", "%6.3f", double(m_smallest), double(m_largest)});
}

bool KX_PPRotary::OnSetActive() {
    Controls().SetText(kUnitLabel, LengthUnitText());
    Translate("PP_Rotary");
    // Without a main window only the engraver type decides.
    const bool allowed = Frame() ? Frame()->CanUseRotaryFixture()
                                 : Settings().GetEngraverType().GetMaxRotaryDiameter() >= 1;
    Controls().Enable(kUse, allowed);
    Controls().Enable(kDiameter, allowed);
    return true;
}

bool KX_PPRotary::OnApply() {
    return ApplyRefresh();
}

void KX_PPRotary::OnCommand(int id, KX_Notify code) {
    if ((id == kDiameter && code == KX_Notify::Changed) ||
        (id == kUse && code == KX_Notify::Clicked))
        SetModified();
}

bool KX_PPRotary::OnOK() {
    if (!UpdateData(true))
        return false;
    // Kept as finely as a plate turned for it tells it again by its height.
    m_diameter = KX_RotaryFixture::RoundedDiameterMm(m_diameter);
    Settings().SetRotaryDiameter(m_diameter);
    Settings().SetUseRotaryFixture(m_use);
    if (Frame()) {
        if (m_use)
            Frame()->ApplyRotaryToActivePlate(KX_RotaryFixture::CircumferenceMm(m_diameter));
        else
            Frame()->LayEmptyActivePlateFlat();
    }
    return true;
}
