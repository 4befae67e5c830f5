/*
 * Implements the shared behaviour of the page base. Initialising marks the page and takes the
 * display unit from the settings, leaving a page checks its fields, and applying runs the page's
 * OnOK and then clears the modified mark. UpdateData builds a fresh exchange each time with the
 * page's current unit, so a unit read anew appears on the next load. The modified listener fires
 * on every SetModified call, whether it sets or clears the mark.
 */
#include "sheets/KX_LangPropertyPage.h"

#include "foundation/QLLangIni.h"
#include "foundationui/KX_PlateLayoutHint.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_SheetServices.h"

KX_LangPropertyPage::KX_LangPropertyPage(KX_SheetContext& context, int templateId,
                                         std::string caption)
    : m_context(context), m_templateId(templateId), m_caption(std::move(caption)),
      m_title(m_caption) {}

void KX_LangPropertyPage::SetHeader(const std::string& section) {
    m_title = TheLangIni().GetText(section, "DialogHeader", true);
}

bool KX_LangPropertyPage::InitDialog() {
    m_initialised = true;
    return OnInitDialog();
}

bool KX_LangPropertyPage::OnInitDialog() {
    m_unit = Settings().GetCurrentUnit();
    return true;
}

bool KX_LangPropertyPage::OnSetActive() {
    return true;
}

bool KX_LangPropertyPage::OnKillActive() {
    return UpdateData(true);
}

bool KX_LangPropertyPage::OnApply() {
    // A failing OnOK keeps the modified mark, so the sheet still sees the page as changed.
    if (!OnOK())
        return false;
    SetModified(false);
    return true;
}

bool KX_LangPropertyPage::ApplyRefresh() {
    // Calls the base apply explicitly, so a page whose OnApply uses ApplyRefresh does not recurse
    // into itself.
    if (!KX_LangPropertyPage::OnApply())
        return false;
    m_unit = Settings().GetCurrentUnit();
    // The result is ignored: this is a load pass, which never reads or checks text and so cannot
    // fail.
    UpdateData(false);
    return true;
}

void KX_LangPropertyPage::OnCommand(int, KX_Notify) {}

void KX_LangPropertyPage::SetModified(bool modified) {
    m_modified = modified;
    if (m_listener)
        m_listener();
}

bool KX_LangPropertyPage::UpdateData(bool save) {
    KX_DataExchange dx(Controls(), save, m_unit);
    DoDataExchange(dx);
    return !dx.Failed();
}

void KX_LangPropertyPage::Translate(const std::string& section) {
    Controls().Translate(section);
}

KX_SheetGraver* KX_LangPropertyPage::Graver() {
    return m_context.frame ? m_context.frame->GetGraver() : nullptr;
}

bool KX_LangPropertyPage::TakePlateLayoutRequest() {
    // Read-and-clear: a second call returns false until the page requests a layout again.
    const bool requested = m_plateLayoutRequested;
    m_plateLayoutRequested = false;
    return requested;
}

void KX_LangPropertyPage::SendPlateLayoutHint() {
    if (m_context.plateTemplate)
        KX_SendPlateLayoutHint(*m_context.plateTemplate, this);
}

std::string KX_LangPropertyPage::Text(const char* section, const char* key) {
    return TheLangIni().GetText(section, key, true);
}

std::string KX_LangPropertyPage::LengthUnitText() const {
    return Text("STRINGS", m_unit == KX_UNIT_INCH ? "S_UNIT_INCH" : "S_UNIT_MM");
}

std::string KX_LangPropertyPage::VelocityUnitText() const {
    return Text("STRINGS", m_unit == KX_UNIT_INCH ? "S_UNIT_INCHPS" : "S_UNIT_CMPS");
}
