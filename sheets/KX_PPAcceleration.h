/*
 * Declares the acceleration service page: its template and control ids and the four list indexes
 * it exchanges with the settings.
 */
#pragma once

#include "sheets/KX_LangPropertyPage.h"

// Service page "Acceleration": the acceleration settings X, Y, V and K, 1 to 9 each.
class KX_PPAcceleration : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 194;
    static constexpr int kX = 1095;
    static constexpr int kY = 1097;
    static constexpr int kV = 1096;
    static constexpr int kK = 1098;

    explicit KX_PPAcceleration(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    // Zero-based list indexes, not steps; -1 until OnInitDialog loads them.
    std::int32_t m_x = -1;
    std::int32_t m_y = -1;
    std::int32_t m_v = -1;
    std::int32_t m_k = -1;
};
