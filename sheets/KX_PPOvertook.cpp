/*
 * Edits a working copy of the Overtook table through a list box and four fields. Selecting a row
 * shows its values. Save replaces the selected row, New inserts the field values as a row, and
 * Clear deletes the selected row. After each change the list is refilled and the selection moved
 * to where the row now sits. OnOK copies the working table into the settings' table.
 */
#include "sheets/KX_PPOvertook.h"

#include "settings/KX_Settings.h"

#include <memory>

KX_PPOvertook::KX_PPOvertook(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Overtook") {}

std::vector<KX_ControlTemplate> KX_PPOvertook::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Label, ":S_OvrsHeader", 12, 8, 428, 20},
        {kList, K::ListBox, "", 12, 30, 428, 110},
        {KX_IDC_STATIC, K::Label, ":S_Velocity", 12, 156, 120, 20},
        {kVelocity, K::Edit, "", 136, 152, 80, 26},
        {kVelocityUnit, K::Label, "", 222, 156, 60, 20},
        {KX_IDC_STATIC, K::Label, ":S_Overshoot", 12, 190, 120, 20},
        {kOvershoot, K::Edit, "", 136, 186, 80, 26},
        {kOvershootUnit, K::Label, "", 222, 190, 60, 20},
        {KX_IDC_STATIC, K::Label, ":S_UKSX", 12, 224, 120, 20},
        {kUksX, K::Edit, "", 136, 220, 80, 26},
        {kUksXUnit, K::Label, "", 222, 224, 60, 20},
        {KX_IDC_STATIC, K::Label, ":S_UKSY", 12, 258, 120, 20},
        {kUksY, K::Edit, "", 136, 254, 80, 26},
        {kUksYUnit, K::Label, "", 222, 258, 60, 20},
        {kSave, K::Button, ":B_Save", 320, 152, 120, 28},
        {kNew, K::Button, ":B_New", 320, 186, 120, 28},
        {kClear, K::Button, ":B_Clear", 320, 220, 120, 28},
    };
}

bool KX_PPOvertook::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    // Changes stay in this copy until OK, so leaving the sheet without OK keeps the settings'
    // table unchanged.
    m_table.CopyFrom(Settings().GetOvertookTable());
    FillList();
    // The zeros are shown first because OnNew reads the fields, so the table starts with one
    // all-zero row.
    if (m_table.GetSize() == 0) {
        // The table starts with one row of zeros.
        ShowZeros();
        OnNew();
    } else {
        Controls().SetCurSel(kList, 0);
        ShowRow(0);
    }
    return false;
}

void KX_PPOvertook::DoDataExchange(KX_DataExchange& dx) {
    dx.Float(kVelocity, m_velocity,
             {KX_FieldUnit::Velocity, "%6.1f", "%6.1f", 0, 200, true, 0, 78});
    dx.Float(kOvershoot, m_overshoot,
             {KX_FieldUnit::Length, "%6.2f", "%6.3f", 0, 12, true, 0, 0.4724});
    // UKS X and Y share one field description, so both are held to -2 to 2.
    const KX_FloatField uks{KX_FieldUnit::Length, "%6.2f", "%6.3f", -2, 2, true, -0.0787, 0.0787};
    dx.Float(kUksX, m_uksX, uks);
    dx.Float(kUksY, m_uksY, uks);
}

bool KX_PPOvertook::OnSetActive() {
    Translate("PP_Overtook");
    Controls().SetText(kVelocityUnit, VelocityUnitText());
    for (int id : {kUksXUnit, kUksYUnit, kOvershootUnit})
        Controls().SetText(id, LengthUnitText());
    return true;
}

void KX_PPOvertook::OnCommand(int id, KX_Notify code) {
    // Apart from a selection change, only button clicks are handled.
    if (id == kList && code == KX_Notify::SelChanged)
        OnSelectRow();
    else if (code != KX_Notify::Clicked)
        return;
    else if (id == kSave)
        OnSave();
    else if (id == kNew)
        OnNew();
    else if (id == kClear)
        OnClear();
}

bool KX_PPOvertook::OnOK() {
    // No fields are read here, so values typed but not saved are not handed over.
    Settings().GetOvertookTable().CopyFrom(m_table);
    return true;
}

void KX_PPOvertook::FillList() {
    Controls().ResetContent(kList);
    for (int i = 0; i < m_table.GetSize(); ++i)
        Controls().AddString(kList, m_table.GetAt(i).Format(false, m_unit == KX_UNIT_INCH));
}

void KX_PPOvertook::ShowRow(int index) {
    m_table.GetAt(index).Get(m_velocity, m_overshoot, m_uksX, m_uksY, false);
    UpdateData(false);
}

void KX_PPOvertook::ShowZeros() {
    m_velocity = m_overshoot = m_uksX = m_uksY = 0;
    UpdateData(false);
}

void KX_PPOvertook::OnSelectRow() {
    // The fields are read first without looking at the result; the selected row then replaces the
    // field values.
    UpdateData(true);
    const int selected = Controls().GetCurSel(kList);
    if (selected >= 0 && selected < m_table.GetSize())
        ShowRow(selected);
}

void KX_PPOvertook::OnSave() {
    if (!UpdateData(true))
        return;
    const int selected = Controls().GetCurSel(kList);
    if (selected >= 0 && selected < m_table.GetSize()) {
        // The row is taken out and inserted again, so the sort order holds; an edited row may
        // move, and the selection follows it to index at.
        KX_OvertookArray::Row row = m_table.RemoveAt(selected);
        row->Set(m_velocity, m_overshoot, m_uksX, m_uksY, false);
        const int at = m_table.InsertSorted(std::move(row));
        FillList();
        Controls().SetCurSel(kList, at);
    }
    // The page is marked modified even when no row was selected.
    SetModified();
}

void KX_PPOvertook::OnNew() {
    if (!UpdateData(true))
        return;
    const int at = m_table.InsertSorted(
        std::make_unique<KX_OvertookEntry>(m_velocity, m_overshoot, m_uksX, m_uksY));
    FillList();
    Controls().SetCurSel(kList, at);
    // Focus moves to the velocity field, ready for the next row.
    Controls().SetFocus(kVelocity, true);
    SetModified();
}

void KX_PPOvertook::OnClear() {
    const int selected = Controls().GetCurSel(kList);
    if (selected < 0 || selected >= m_table.GetSize())
        return;
    m_table.DeleteAt(selected);
    FillList();
    if (m_table.GetSize() > 0) {
        // The same index is selected again, or the last row when the deleted row was last:
        // deleting index 2 of three rows selects index 1.
        const int next = selected < m_table.GetSize() ? selected : m_table.GetSize() - 1;
        Controls().SetCurSel(kList, next);
        ShowRow(next);
    } else {
        // An emptied table shows zeros but, unlike the start, gets no new row.
        ShowZeros();
    }
    SetModified();
}
