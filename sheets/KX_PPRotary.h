#pragma once

#include "jobs/KX_RotaryFixture.h"
#include "sheets/KX_LangPropertyPage.h"

#include <string>

// Options page "Rotary": the rotary fixture and the workpiece diameter, kept within the
// current engraver type's diameter range.
class KX_PPRotary : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 202;
    static constexpr int kUse = 1047;
    static constexpr int kDiameter = 1050;
    static constexpr int kUnitLabel = 1123;
    // The plate height of a rotary workpiece is its circumference.
    static constexpr float kPi = KX_RotaryFixture::kCircumferenceFactor;

    explicit KX_PPRotary(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    bool OnApply() override;
    void OnCommand(int id, KX_Notify code) override;

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    // What the page shows now, to tell an untouched page at OK.
    void RememberShown();

    std::int32_t m_use = 0;
    float m_diameter = 0;
    float m_smallest = 0;
    float m_largest = 0;
    std::int32_t m_shownUse = 0;
    float m_shownDiameter = 0;
    std::string m_shownText;
};
