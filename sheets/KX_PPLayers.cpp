/*
 * Edits the layer count and Z progress of layer engraving, together with the crosswise flag and
 * grey mode. OnInitDialog reads them from the settings, DoDataExchange validates them, and OnOK
 * writes them back. The grey mode is stored one-based and shown zero-based.
 */
#include "sheets/KX_PPLayers.h"

#include "settings/KX_Settings.h"

KX_PPLayers::KX_PPLayers(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Rotary") {}

std::vector<KX_ControlTemplate> KX_PPLayers::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Label, ":S_NumOfLayers", 12, 18, 200, 20},
        {kLayerCount, K::Edit, "", 220, 14, 90, 26},
        {KX_IDC_STATIC, K::Label, ":S_ZProgress", 12, 54, 200, 20},
        {kZProgress, K::Edit, "", 220, 50, 90, 26},
        {kUnitLabel, K::Label, "", 318, 54, 110, 20},
        {kCrosswise, K::Check, ":C_EngraveCrosswise", 12, 90, 300, 22, true},
        {KX_IDC_STATIC, K::Label, "Testeinstellung Graustufengravur", 12, 126, 240, 20, true},
        {kGreyMode, K::DropList, "Relief Modus\nSchichten gravieren\nFarbgravur", 260, 122, 170, 26,
         true},
    };
}

bool KX_PPLayers::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    m_layerCount = Settings().GetLayerCount();
    m_crosswise = Settings().GetCrosswise();
    // A stored GMode of 2, for example, selects index 1, the second item in the list.
    m_greyMode = Settings().GetGMode() - 1;
    m_zProgress = Settings().GetZProgress();
    Controls().SetText(kUnitLabel, LengthUnitText());
    UpdateData(false);
    return true;
}

void KX_PPLayers::DoDataExchange(KX_DataExchange& dx) {
    // The layer count is accepted only from 2 to 255.
    dx.Int(kLayerCount, m_layerCount, 2, 255);
    dx.Float(kZProgress, m_zProgress, {KX_FieldUnit::Length, "%6.2f", "%6.3f", 0, 5, true, 0, 0.2});
    dx.Check(kCrosswise, m_crosswise);
    dx.Index(kGreyMode, m_greyMode);
}

bool KX_PPLayers::OnSetActive() {
    Translate("PP_Layers");
    // The box is checked each time the page is shown, so the next read takes 1 for crosswise,
    // whatever the settings held.
    Controls().SetCheck(kCrosswise, true);
    return true;
}

void KX_PPLayers::OnCommand(int id, KX_Notify code) {
    if (((id == kLayerCount || id == kZProgress) && code == KX_Notify::Changed) ||
        (id == kCrosswise && code == KX_Notify::Clicked))
        SetModified();
}

bool KX_PPLayers::OnOK() {
    if (!UpdateData(true))
        return false;
    Settings().SetLayerCount(m_layerCount);
    Settings().SetCrosswise(m_crosswise);
    // The index is shifted back to the stored numbering, so index 1 is saved as 2.
    Settings().SetGMode(m_greyMode + 1);
    Settings().SetZProgress(m_zProgress);
    return true;
}
