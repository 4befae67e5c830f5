#pragma once

#include "sheets/KX_LangPropertyPage.h"

// Service page "Offset": the plate offsets X, Y and Z within the current engraver type's limits,
// and the take-over of the laser head's position. The fields are loaded anew at every
// activation. Engraver type 2 uses no plate offsets: the fields show 0 and are disabled, and OK
// neither checks them nor stores anything, so the offsets kept for other types stay.
class KX_PPOffset : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 199;
    static constexpr int kOffsetX = 1129;
    static constexpr int kOffsetY = 1130;
    static constexpr int kOffsetZ = 1131;
    static constexpr int kUnitX = 1123;
    static constexpr int kUnitY = 1124;
    static constexpr int kUnitZ = 1125;
    static constexpr int kTakeOver = 1097;
    static constexpr int kTypeWithoutOffsets = 2;

    explicit KX_PPOffset(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    bool WithoutOffsets();
    void OnTakeOverOffsets();

    float m_offsetX = 0;
    float m_offsetY = 0;
    float m_offsetZ = 0;
};
