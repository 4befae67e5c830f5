#pragma once

#include "sheets/KX_LangPropertyPage.h"

// Options page "Engraver": engraver type, lens, maximum velocities and autofocus. Its OK always
// rewrites [AdvancedSetup] Lasertype_Prim from the current engraver type and reloads the
// materials; a type chosen on this visit is applied with its defaults, which replace the
// velocities stored a step earlier.
class KX_PPEngraver : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 198;
    static constexpr int kEngraverType = 1111;
    static constexpr int kLens = 1112;
    static constexpr int kEngraveVelocity = 1099;
    static constexpr int kCutVelocity = 1045;
    static constexpr int kAutoFocus = 1141;
    static constexpr int kEngraveUnit = 1117;
    static constexpr int kCutUnit = 1118;
    // The velocity limit while no engraver type is selected, cm/s.
    static constexpr double kDefaultVelocityLimit = 73.0;

    explicit KX_PPEngraver(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    bool OnApply() override;
    void OnCommand(int id, KX_Notify code) override;

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    void ExchangeVelocities(KX_DataExchange& dx);

    std::int32_t m_chosenType = -1;
    float m_cutVelocity = 0;
    float m_engraveVelocity = 0;
    std::int32_t m_lensIndex = -1;
    std::int32_t m_autoFocus = 0;
};
