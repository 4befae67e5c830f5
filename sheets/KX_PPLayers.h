#pragma once

#include "sheets/KX_LangPropertyPage.h"

// Options page "Layers": layer count and Z progress of layer engraving. The crosswise switch and
// the grey mode are hidden controls whose values still travel.
class KX_PPLayers : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 204;
    static constexpr int kLayerCount = 1131;
    static constexpr int kZProgress = 1133;
    static constexpr int kUnitLabel = 1136;
    static constexpr int kCrosswise = 1132;
    static constexpr int kGreyMode = 1056;

    explicit KX_PPLayers(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    std::int32_t m_layerCount = 0;
    std::int32_t m_crosswise = 0;
    std::int32_t m_greyMode = 1;
    float m_zProgress = 0;
};
