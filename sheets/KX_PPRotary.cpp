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
    // The page shows the active plate's own fixture; without a plate, the settings'. A flat
    // plate offers the settings' workpiece for turning it.
    const std::optional<KX_RotaryFixture> plate =
        Frame() ? Frame()->GetActivePlateFixture() : std::nullopt;
    m_use = plate ? (plate->inUse ? 1 : 0) : Settings().GetUseRotaryFixture();
    m_diameter = plate && plate->inUse ? plate->diameterMm : Settings().GetRotaryDiameter();
    if (m_diameter < m_smallest)
        m_diameter = m_smallest;
    if (m_diameter > m_largest)
        m_diameter = m_largest;
    UpdateData(false);
    RememberShown();
    return true;
}

void KX_PPRotary::RememberShown() {
    m_shownUse = m_use;
    m_shownDiameter = m_diameter;
    m_shownText = Controls().GetText(kDiameter);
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
    if (!ApplyRefresh())
        return false;
    RememberShown();
    return true;
}

void KX_PPRotary::OnCommand(int id, KX_Notify code) {
    if ((id == kDiameter && code == KX_Notify::Changed) ||
        (id == kUse && code == KX_Notify::Clicked))
        SetModified();
}

bool KX_PPRotary::OnOK() {
    if (!UpdateData(true))
        return false;
    // What the page showed and the operator left as it was changes nothing: the edit shows the
    // diameter rounded, the plate and the settings keep theirs.
    const bool diameterUntouched = Controls().GetText(kDiameter) == m_shownText;
    if (diameterUntouched)
        m_diameter = m_shownDiameter;
    if (m_use == m_shownUse && diameterUntouched)
        return true;
    // Kept as finely as a plate turned for it tells it again by its height.
    m_diameter = KX_RotaryFixture::RoundedDiameterMm(m_diameter);
    const KX_RotaryFixture fixture{m_use != 0, m_diameter};
    // The change is the active plate's; the settings' fixture is confirmed at a plate's Start.
    // Without a plate there is nothing else for it to apply to.
    if (Frame() && Frame()->ApplyRotaryToActivePlate(fixture))
        return true;
    Settings().SetRotaryDiameter(m_diameter);
    Settings().SetUseRotaryFixture(m_use);
    return true;
}
