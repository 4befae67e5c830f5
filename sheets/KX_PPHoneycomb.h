#pragma once

#include "sheets/KX_LangPropertyPage.h"

// Options page "Honeycomb": the honeycomb table and its thickness.
class KX_PPHoneycomb : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 285;
    static constexpr int kUse = 1244;
    static constexpr int kThickness = 1245;
    static constexpr int kUnitLabel = 1246;
    // A stored thickness is shown within 32 to 38 mm; an entry may be 32 to 68 mm.
    static constexpr float kShownLow = 32;
    static constexpr float kShownHigh = 38;
    static constexpr float kAcceptedLow = 32;
    static constexpr float kAcceptedHigh = 68;

    explicit KX_PPHoneycomb(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    bool OnApply() override;
    void OnCommand(int id, KX_Notify code) override;
    void SetThicknessRange(float low, float high);

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    std::int32_t m_use = 0;
    float m_thickness = 0;
    float m_low = 0;
    float m_high = 0;
};
