/*
 * Edits the rubber levels T and W, the cutting allowance and the cut-line disruption settings
 * (switch, gap, width and power reduction); the three length fields show the current length unit.
 * ValidateAndRefresh reads the power reduction on every keystroke, and reads the gap, width and
 * power reduction again when they lose focus. The other fields only mark the page modified until
 * OK reads and stores all the values.
 */
#include "sheets/KX_PPFlanke.h"

#include "settings/KX_Settings.h"

KX_PPFlanke::KX_PPFlanke(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Flanke") {}

std::vector<KX_ControlTemplate> KX_PPFlanke::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Label, "T:", 12, 18, 40, 20},
        {kLevelT, K::Edit, "", 56, 14, 60, 26},
        {KX_IDC_STATIC, K::Label, "%", 122, 18, 20, 20},
        {KX_IDC_STATIC, K::Label, "W:", 12, 54, 40, 20},
        {kLevelW, K::Edit, "", 56, 50, 60, 26},
        {KX_IDC_STATIC, K::Label, "%", 122, 54, 20, 20},
        {kPicture, K::Picture, "FLANKE_INFO", 160, 8, 280, 76, false, true},
        {KX_IDC_STATIC, K::Label, ":S_Schneidzugabe", 12, 102, 200, 20},
        {kCuttingBorder, K::Edit, "", 220, 98, 90, 26},
        {kBorderUnit, K::Label, "", 318, 102, 110, 20},
        {kDisruption, K::Check, ":S_CUTLINEDISRUPTION", 12, 138, 420, 22},
        {KX_IDC_STATIC, K::Label, ":S_CUTLINEDISRUPTION_GAP", 12, 174, 200, 20},
        {kGap, K::Edit, "", 220, 170, 90, 26},
        {kGapUnit, K::Label, "", 318, 174, 110, 20},
        {KX_IDC_STATIC, K::Label, ":S_CUTLINEDISRUPTION_WIDTH", 12, 210, 200, 20},
        {kWidth, K::Edit, "", 220, 206, 90, 26},
        {kWidthUnit, K::Label, "", 318, 210, 110, 20},
        {KX_IDC_STATIC, K::Label, ":S_CUTLINEDISRUPTION_POWERREDUCTION", 12, 246, 200, 20},
        {kPowerReduction, K::Edit, "", 220, 242, 90, 26},
        {1127, K::Label, "%", 318, 246, 110, 20},
    };
}

bool KX_PPFlanke::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    Settings().GetRubberLevels(m_levelT, m_levelW);
    m_cuttingBorder = Settings().GetCuttingBorder();
    // The three length fields share the one unit text for the display unit.
    for (int id : {kBorderUnit, kWidthUnit, kGapUnit})
        Controls().SetText(id, LengthUnitText());
    m_disruption = Settings().GetCutlineDisruption();
    m_gap = Settings().GetCutlineDisruptionGap();
    m_width = Settings().GetCutlineDisruptionWidth();
    m_powerReduction = Settings().GetCutlineDisruptionPowerReduction();
    UpdateData(false);
    return true;
}

void KX_PPFlanke::DoDataExchange(KX_DataExchange& dx) {
    // T and W are whole percentages from 0 to 100.
    dx.Int(kLevelT, m_levelT, 0, 100);
    dx.Int(kLevelW, m_levelW, 0, 100);
    dx.Float(kCuttingBorder, m_cuttingBorder,
             {KX_FieldUnit::Length, "%6.1f", "%6.3f", 0, 10, true, 0, 0.4});
    dx.Check(kDisruption, m_disruption);
    // Gap 10 to 100 and width 0.5 to 3 are passed as bounds for length fields; the power reduction
    // takes 0 to 100 with no unit.
    dx.Float(kGap, m_gap, {KX_FieldUnit::Length, "%6.1f", "%6.3f", 10, 100});
    dx.Float(kWidth, m_width, {KX_FieldUnit::Length, "%6.1f", "%6.3f", 0.5, 3});
    dx.Float(kPowerReduction, m_powerReduction, {KX_FieldUnit::None, nullptr, nullptr, 0, 100});
}

bool KX_PPFlanke::OnSetActive() {
    Translate("PP_Flanke");
    return true;
}

void KX_PPFlanke::ValidateAndRefresh(int typing) {
    // Nothing is redisplayed when the read fails, so the fields keep what was typed.
    if (!UpdateData(true))
        return;
    // Rewriting the field under the cursor would undo a decimal point just typed ("2." -> "2").
    const std::string kept = typing ? Controls().GetText(typing) : std::string();
    UpdateData(false);
    // typing is a control id or 0; with 0, used on focus loss, every field is redisplayed in its
    // format.
    if (typing)
        Controls().SetText(typing, kept);
}

void KX_PPFlanke::OnCommand(int id, KX_Notify code) {
    const bool edited = code == KX_Notify::Changed;
    // The power reduction is read and redisplayed on each keystroke, not only at OK.
    if (id == kPowerReduction && edited) {
        SetModified();
        ValidateAndRefresh(kPowerReduction);
    } else if ((id == kGap || id == kWidth || id == kPowerReduction) &&
               code == KX_Notify::KillFocus) {
        ValidateAndRefresh(0);
    } else if ((edited && (id == kLevelT || id == kLevelW || id == kCuttingBorder || id == kGap ||
                           id == kWidth)) ||
               (id == kDisruption && code == KX_Notify::Clicked)) {
        SetModified();
    }
}

bool KX_PPFlanke::OnOK() {
    if (!UpdateData(true))
        return false;
    Settings().SetRubberLevels(m_levelT, m_levelW);
    Settings().SetCuttingBorder(m_cuttingBorder);
    // The check box value is stored as a bool: any non-zero state counts as on.
    Settings().SetCutlineDisruption(m_disruption != 0);
    Settings().SetCutlineDisruptionGap(m_gap);
    Settings().SetCutlineDisruptionWidth(m_width);
    Settings().SetCutlineDisruptionPowerReduction(m_powerReduction);
    return true;
}
