#pragma once

#include "platform/Object.h"
#include "sheets/KX_Controls.h"
#include "sheets/KX_DataExchange.h"
#include "sheets/KX_SheetContext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KX_Catalogue;
class KX_Settings;
class KX_SheetFrame;
class KX_SheetGraver;

// Base of every settings page, free of widgets: the page's values, its exchange with the
// controls and its answers to the sheet and to its controls. The sheet builds the page's window
// from GetTemplate() when the page is first shown and attaches it; a page that was never shown
// is never initialised, and OK stores nothing of it.
//
// The sheet calls, in an order the pages rely on (values are set up before they are shown,
// checked before they are left, stored only on OK or Apply): OnInitDialog once, OnSetActive at
// each activation, OnKillActive before another page or the sheet's buttons take over (false
// keeps the page), OnApply for every initialised page on OK and Apply (false keeps the sheet
// open on that page), OnCancel on Cancel.
class KX_LangPropertyPage : public platform::CObject {
public:
    KX_LangPropertyPage(KX_SheetContext& context, int templateId, std::string caption);
    ~KX_LangPropertyPage() override = default;
    KX_LangPropertyPage(const KX_LangPropertyPage&) = delete;
    KX_LangPropertyPage& operator=(const KX_LangPropertyPage&) = delete;

    int GetTemplateId() const { return m_templateId; }
    // The page's controls in creation order.
    virtual std::vector<KX_ControlTemplate> GetTemplate() const = 0;

    // The tab caption: the language text of "DialogHeader" in `section` (the key when missing).
    void SetHeader(const std::string& section);
    const std::string& GetTitle() const { return m_title; }

    void Attach(KX_Controls* controls) { m_controls = controls; }
    bool IsInitialised() const { return m_initialised; }

    // The framework's calls.
    bool InitDialog();
    virtual bool OnSetActive();
    virtual bool OnKillActive();
    virtual bool OnApply();
    virtual void OnCancel() {}
    virtual void OnCommand(int id, KX_Notify code);

    bool IsModified() const { return m_modified; }
    void SetModified(bool modified = true);
    // The sheet follows the modified marks (its Apply button).
    void SetModifiedListener(std::function<void()> listener) { m_listener = std::move(listener); }

    std::int32_t GetUnit() const { return m_unit; }

    // Whether the page's last apply asked for the plates to be laid out anew; the asking is
    // forgotten then. The sheet lays them out once, after every page has stored its values.
    bool TakePlateLayoutRequest();
    // Every open plate document lays its plate out anew, told by this page.
    void SendPlateLayoutHint();

protected:
    // Copies the values out of the settings holder and shows them.
    virtual bool OnInitDialog();
    // Reads the fields back with validation and, when they pass, writes the settings holder.
    virtual bool OnOK() = 0;
    virtual void DoDataExchange(KX_DataExchange& dx) = 0;

    // Shows the values (false) or reads them back with validation (true).
    bool UpdateData(bool save);
    // The apply of the pages that show lengths: after storing, the unit is taken anew from the
    // settings and the fields shown again, so a unit changed on another page shows at once.
    bool ApplyRefresh();
    void Translate(const std::string& section);

    KX_Controls& Controls() { return *m_controls; }
    KX_Settings& Settings() { return m_context.settings; }
    KX_Catalogue& Catalogue() { return m_context.catalogue; }
    KX_SheetContext& Context() { return m_context; }
    KX_SheetFrame* Frame() { return m_context.frame; }
    KX_SheetGraver* Graver();
    // The page's values change the plate layout: once the sheet has stored every page, every
    // open plate document lays its plate out anew.
    void RequestPlateLayout() { m_plateLayoutRequested = true; }
    // A text of the language file, the key when missing.
    static std::string Text(const char* section, const char* key);
    // "S_UNIT_MM" or "S_UNIT_INCH", and "S_UNIT_CMPS" or "S_UNIT_INCHPS", for the page's unit.
    std::string LengthUnitText() const;
    std::string VelocityUnitText() const;

    std::int32_t m_unit = KX_UNIT_MM;

private:
    KX_SheetContext& m_context;
    int m_templateId;
    std::string m_caption;
    std::string m_title;
    KX_Controls* m_controls = nullptr;
    bool m_initialised = false;
    bool m_modified = false;
    bool m_plateLayoutRequested = false;
    std::function<void()> m_listener;
};
