/*
 * Fills the engraver-type and lens lists from the catalogue and exchanges the two maximum
 * velocities, the lens index and autofocus. On OK it pushes them into the settings, the frame and
 * a connected engraver. The velocity limits follow the type selected in the list at the moment of
 * each exchange, falling back to kDefaultVelocityLimit. m_chosenType is set only when the user
 * picks a type, and only then does OK apply the type and request a new plate layout.
 */
#include "sheets/KX_PPEngraver.h"

#include "foundation/KX_Exception.h"
#include "platform/Profile.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_SheetServices.h"

#include <cstdio>

namespace {

// The engraver type whose name selects the marker laser.
const char* const kYagEngraver = "Vantor Etchline";
// Values stored by Settings().SetLaserType for the two laser kinds.
constexpr std::int32_t kLaserCO2 = 0;
constexpr std::int32_t kLaserYAG = 1;

// Formats one number into a 64-byte buffer; snprintf cuts longer output short.
std::string Format1(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

} // namespace

KX_PPEngraver::KX_PPEngraver(KX_SheetContext& context)
    : KX_LangPropertyPage(context, kTemplateId, "Engraver") {}

std::vector<KX_ControlTemplate> KX_PPEngraver::GetTemplate() const {
    using K = KX_ControlKind;
    return {
        {KX_IDC_STATIC, K::Group, ":G_Engraver", 8, 6, 432, 62},
        {kEngraverType, K::DropList, "", 20, 30, 408, 26},
        {KX_IDC_STATIC, K::Group, ":G_Lens", 8, 76, 432, 62},
        {kLens, K::DropList, "", 20, 100, 408, 26},
        {KX_IDC_STATIC, K::Label, ":S_Engrave", 12, 156, 200, 20},
        {kEngraveVelocity, K::Edit, "", 220, 152, 90, 26},
        {kEngraveUnit, K::Label, "", 318, 156, 110, 20},
        {KX_IDC_STATIC, K::Label, ":S_Cut", 12, 192, 200, 20},
        {kCutVelocity, K::Edit, "", 220, 188, 90, 26},
        {kCutUnit, K::Label, "", 318, 192, 110, 20},
        {kAutoFocus, K::Check, "Autofocus", 12, 228, 300, 22},
    };
}

bool KX_PPEngraver::OnInitDialog() {
    KX_LangPropertyPage::OnInitDialog();
    const std::string mm = Text("STRINGS", "S_UNIT_MM");
    const std::string inch = Text("STRINGS", "S_UNIT_INCH");
    Controls().ResetContent(kLens);
    const KX_LensList& lenses = Catalogue().GetLensList();
    // The catalogue counts from 1 while list rows count from 0, so row i-1 shows lens i.
    for (int i = 1; i <= lenses.GetCount(); ++i) {
        const KX_LensType& lens = lenses.GetAtIndex(i);
        Controls().AddString(kLens, "  " + Format1("%.1f", lens.GetFocalLengthInch()) + " " + inch +
                                        " = " + Format1("%.1f", lens.GetFocalLength()) + " " + mm);
    }
    m_lensIndex = Settings().GetLensIndex();
    m_autoFocus = Settings().GetAutoFocus();
    // Settings keep velocities as integers in ten-thousandths: 730000 becomes 73.0 here, and OnOK
    // multiplies by 10000 to store it back.
    m_engraveVelocity = float(Settings().GetMaxGraveVelocity() * 0.0001);
    m_cutVelocity = float(Settings().GetMaxCutVelocity() * 0.0001);
    const KX_EngraverTypeList& types = Catalogue().GetEngraverTypeList();
    // With no types the list is left as it is; when no type number matches the stored one,
    // selected stays -1 and the list shows no selection.
    if (types.GetCount() >= 1) {
        Controls().ResetContent(kEngraverType);
        int selected = -1;
        for (int i = 1; i <= types.GetCount(); ++i) {
            Controls().AddString(kEngraverType, types.GetAtIndex(i).GetName().str());
            if (types.GetAtIndex(i).GetNumber() == Settings().GetEngraverTypeNumber())
                selected = i - 1;
        }
        Controls().SetCurSel(kEngraverType, selected);
    }
    UpdateData(false);
    return true;
}

void KX_PPEngraver::ExchangeVelocities(KX_DataExchange& dx) {
    double engraveLimit = kDefaultVelocityLimit;
    double cutLimit = kDefaultVelocityLimit;
    const int selected = Controls().GetCurSel(kEngraverType);
    // The list row is zero-based and the catalogue one-based, hence selected + 1.
    if (selected >= 0) {
        const KX_EngraverType type = Catalogue().GetEngraverTypeOrEmpty(selected + 1);
        engraveLimit = type.GetMaxGraveVelocity();
        cutLimit = type.GetMaxCutVelocity();
    }
    dx.Float(kEngraveVelocity, m_engraveVelocity,
             {KX_FieldUnit::Velocity, "%6.1f", "%6.2f", 0, engraveLimit});
    dx.Float(kCutVelocity, m_cutVelocity, {KX_FieldUnit::Velocity, "%6.1f", "%6.2f", 0, cutLimit});
}

void KX_PPEngraver::DoDataExchange(KX_DataExchange& dx) {
    dx.Index(kLens, m_lensIndex);
    ExchangeVelocities(dx);
    dx.Check(kAutoFocus, m_autoFocus);
}

bool KX_PPEngraver::OnSetActive() {
    Controls().SetText(kEngraveUnit, VelocityUnitText());
    Controls().SetText(kCutUnit, VelocityUnitText());
    Translate("PP_Engraver");
    return true;
}

bool KX_PPEngraver::OnApply() {
    return ApplyRefresh();
}

void KX_PPEngraver::OnCommand(int id, KX_Notify code) {
    if (id == kEngraverType && code == KX_Notify::SelChanged) {
        m_chosenType = Controls().GetCurSel(kEngraverType) + 1;
        const KX_EngraverType type = Catalogue().GetEngraverTypeOrEmpty(m_chosenType);
        // The new type's maximum velocities replace whatever was typed.
        m_cutVelocity = float(type.GetMaxCutVelocity());
        m_engraveVelocity = float(type.GetMaxGraveVelocity());
        // Only the two velocities are shown anew: a lens chosen a moment ago stays chosen.
        KX_DataExchange dx(Controls(), false, m_unit);
        ExchangeVelocities(dx);
        SetModified();
    } else if (((id == kEngraveVelocity || id == kCutVelocity) && code == KX_Notify::Changed) ||
               (id == kLens && code == KX_Notify::SelChanged) ||
               (id == kAutoFocus && code == KX_Notify::Clicked)) {
        SetModified();
    }
}

bool KX_PPEngraver::OnOK() {
    if (!UpdateData(true))
        return false;
    // The cast truncates toward zero after scaling to ten-thousandths.
    Settings().SetMaxCutVelocity(std::int32_t(double(m_cutVelocity) * 10000.0));
    Settings().SetMaxGraveVelocity(std::int32_t(double(m_engraveVelocity) * 10000.0));
    Settings().GetUserSetup().SetLens(Catalogue().GetLens(m_lensIndex));
    if (Frame())
        Frame()->SelectCurrentLens();
    Settings().SetAutoFocus(m_autoFocus != 0);
    try {
        KX_SheetGraver* graver = Graver();
        // Without an engraver, or with one not connected, nothing is sent and OK goes on.
        if (graver && graver->IsConnected())
            graver->SendCheckStatus(Settings().GetFocalLengthZUnits());
    } catch (const KX_Exception& error) {
        // A busy engraver refuses the focus: the values taken so far stay, the rest of this OK
        // is skipped, and the sheet closes as usual.
        error.ReportError();
        return true;
    }
    // m_chosenType stays -1 unless the type list changed on this visit; a change to no selection
    // gives 0 and is skipped too.
    if (m_chosenType >= 1) {
        Settings().SetEngraverType(m_chosenType, false);
        RequestPlateLayout();
        if (Frame())
            Frame()->RefreshZoomBar();
    }
    std::string name;
    Settings().GetEngraverName(name);
    // The laser type follows the engraver name now stored, whether or not the type changed on this
    // visit: kYagEngraver gives YAG, every other name gives CO2.
    const bool yag = name == kYagEngraver;
    platform::WritePrivateProfileString("AdvancedSetup", "Lasertype_Prim", yag ? "YAG" : "CO2",
                                        "KORVEX5.INI");
    Settings().SetLaserType(yag ? kLaserYAG : kLaserCO2);
    // Materials are reloaded after the laser type is set; then the frame's material bars are
    // refreshed when a frame exists.
    Catalogue().LoadMaterials();
    if (Frame())
        Frame()->RefreshMaterialBars();
    return true;
}
