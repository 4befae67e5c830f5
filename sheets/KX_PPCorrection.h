/*
 * Declares the correction service page with its template and edit ids and the four values it holds
 * between loading and storing.
 */
#pragma once

#include "sheets/KX_LangPropertyPage.h"

// Service page "Correction": acceleration and the three correction constants.
class KX_PPCorrection : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 197;
    static constexpr int kAccel = 1134;
    static constexpr int kK1 = 1131;
    static constexpr int kK2 = 1132;
    static constexpr int kK3 = 1133;

    explicit KX_PPCorrection(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    // Held as read from the settings; bounds are applied only by the data exchange.
    float m_accel = 0;
    std::int32_t m_k1 = 0;
    std::int32_t m_k2 = 0;
    std::int32_t m_k3 = 0;
};
