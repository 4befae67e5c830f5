#pragma once

#include "sheets/KX_LangPropertyPage.h"

// Options page "Exhaust": run-on time of the exhaust and the suppression of its warnings.
class KX_PPExhaust : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 203;
    static constexpr int kVentDelay = 1041;
    static constexpr int kSuppressWarnings = 1043;

    explicit KX_PPExhaust(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    std::int32_t m_suppress = 0;
    float m_ventDelay = 0;
};
