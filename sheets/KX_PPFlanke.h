#pragma once

#include "sheets/KX_LangPropertyPage.h"

// Advanced page "Flanke": the two flank levels, the cutting allowance and the interruption of
// cut lines (gap, width, power reduction).
class KX_PPFlanke : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 195;
    static constexpr int kLevelT = 1052;
    static constexpr int kLevelW = 1037;
    static constexpr int kCuttingBorder = 1040;
    static constexpr int kDisruption = 1249;
    static constexpr int kGap = 1041;
    static constexpr int kWidth = 1042;
    static constexpr int kPowerReduction = 1043;
    static constexpr int kBorderUnit = 1124;
    static constexpr int kGapUnit = 1125;
    static constexpr int kWidthUnit = 1126;
    static constexpr int kPicture = 1105;

    explicit KX_PPFlanke(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    // Reads every field with validation and shows them again, all but the one being typed in.
    void ValidateAndRefresh(int typing);

    std::int32_t m_levelT = 0;
    std::int32_t m_levelW = 0;
    float m_cuttingBorder = 0;
    std::int32_t m_disruption = 0;
    float m_gap = 10.0f;
    float m_width = 0.5f;
    float m_powerReduction = 0;
};
