#pragma once

#include "sheets/KX_LangPropertyPage.h"

// Advanced page "Testpulse": test-pulse and tickle values of a CO2 laser, the diode current of
// a marker laser, two output modes stored at each click (even when the sheet is cancelled), and
// Update, which sends the stored values to an idle engraver at once.
class KX_PPTestpulse : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 205;
    static constexpr int kPowerTest = 1047;
    static constexpr int kTickleDelay = 1055;
    static constexpr int kTicklePower = 1054;
    static constexpr int kDiodeCurrent = 1056;
    static constexpr int kPowerCorrection = 1048;
    static constexpr int kPowerCorrectionInfo = 1139;
    static constexpr int kFotoOptimized = 1233;
    static constexpr int kHQMode = 1234;
    static constexpr int kUpdate = 1028;
    // The laser-type word of a marker laser.
    static constexpr std::int32_t kMarkerLaser = 1;

    explicit KX_PPTestpulse(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;
    // False only while a plate is being sent.
    bool CanChangeModes();

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    void OnUpdate();

    std::int32_t m_power = 0;
    std::int32_t m_tickleDelay = 0;
    std::int32_t m_tickle = 0;
    std::int32_t m_powerCorrection = 0;
    std::int32_t m_diodeCurrent = 0;
};
