#pragma once

#include "foundation/KX_OvertookTable.h"
#include "sheets/KX_LangPropertyPage.h"

// Service page "Overtook": edits a working copy of the Overtook table, which OK hands to the
// settings. Field values reach the copy only through Save (the selected row) or New.
class KX_PPOvertook : public KX_LangPropertyPage {
public:
    static constexpr int kTemplateId = 196;
    static constexpr int kList = 1053;
    static constexpr int kVelocity = 1038;
    static constexpr int kOvershoot = 1039;
    static constexpr int kUksX = 1042;
    static constexpr int kUksY = 1044;
    static constexpr int kVelocityUnit = 1119;
    static constexpr int kUksXUnit = 1120;
    static constexpr int kUksYUnit = 1121;
    static constexpr int kOvershootUnit = 1122;
    static constexpr int kSave = 1051;
    static constexpr int kNew = 1027;
    static constexpr int kClear = 1050;

    explicit KX_PPOvertook(KX_SheetContext& context);

    std::vector<KX_ControlTemplate> GetTemplate() const override;
    bool OnSetActive() override;
    void OnCommand(int id, KX_Notify code) override;

    const KX_OvertookArray& GetWorkingTable() const { return m_table; }

protected:
    bool OnInitDialog() override;
    bool OnOK() override;
    void DoDataExchange(KX_DataExchange& dx) override;

private:
    void FillList();
    void ShowRow(int index);
    void ShowZeros();
    void OnSelectRow();
    void OnSave();
    void OnNew();
    void OnClear();

    KX_OvertookArray m_table;
    float m_velocity = 0;
    float m_overshoot = 0;
    float m_uksX = 0;
    float m_uksY = 0;
};
