/*
 * Edits the honeycomb table switch and its thickness. OnInitDialog clamps the stored thickness
 * into the shown range and then sets the wider range that entries are validated against.
 * OnSetActive enables both controls only when the table is allowed, and OnOK writes both values
 * once validation succeeds.
 */
#include "sheets/KX_PPHoneycomb.h"

#include "settings/KX_Settings.h"
#include "sheets/KX_SheetServices.h"

KX_PPHoneycomb::KX_PPHoneycomb(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Honeycomb") {}

std::vector<KX_ControlTemplate> KX_PPHoneycomb::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {kUse, K::Check, ":C_HoneycombTable", 12, 16, 420, 22},
        {KX_IDC_STATIC, K::Label, ":S_HoneycombThickness", 12, 58, 200, 20},
        {kThickness, K::Edit, "", 220, 54, 90, 26},
        {kUnitLabel, K::Label, "", 318, 58, 110, 20},
    };
}

void KX_PPHoneycomb::SetThicknessRange(float low, float high) {
    m_low = low;
    m_high = high;
}

bool KX_PPHoneycomb::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    m_thickness = Settings().GetHoneycombThickness();
    // For example, a stored 50 is shown as 38 and a stored 20 as 32.
    if (m_thickness < kShownLow)
        m_thickness = kShownLow;
    if (m_thickness > kShownHigh)
        m_thickness = kShownHigh;
    m_use = Settings().GetUseHoneycombTable();
    // Until this call m_low and m_high are 0, so DoDataExchange would check against a range of 0
    // to 0.
    SetThicknessRange(kAcceptedLow, kAcceptedHigh);
    UpdateData(false);
    return true;
}

void KX_PPHoneycomb::DoDataExchange(KX_DataExchange& dx) {
    dx.Check(kUse, m_use);
    dx.Float(kThickness, m_thickness,
             {KX_FieldUnit::Length, "%6.1f", "%6.3f", double(m_low), double(m_high)});
}

bool KX_PPHoneycomb::OnSetActive() {
    Controls().SetText(kUnitLabel, LengthUnitText());
    Translate("PP_Honeycomb");
    // Without a main window, the engraver type's rotary diameter limit decides.
    const bool allowed = Frame() ? Frame()->CanUseHoneycombTable()
                                 : Settings().GetEngraverType().GetMaxRotaryDiameter() >= 1;
    Controls().Enable(kUse, allowed);
    Controls().Enable(kThickness, allowed);
    return true;
}

bool KX_PPHoneycomb::OnApply() {
    // Apply goes through ApplyRefresh instead of handling the values itself.
    return ApplyRefresh();
}

void KX_PPHoneycomb::OnCommand(int id, KX_Notify code) {
    if ((id == kThickness && code == KX_Notify::Changed) ||
        (id == kUse && code == KX_Notify::Clicked))
        SetModified();
}

bool KX_PPHoneycomb::OnOK() {
    if (!UpdateData(true))
        return false;
    Settings().SetHoneycombThickness(m_thickness);
    Settings().SetUseHoneycombTable(m_use);
    return true;
}
