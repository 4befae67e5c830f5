/*
 * Builds and runs the manager's three settings sheets from a shared context. KX_BuildSheet picks a
 * translated title and a fixed page list for the kind, each page made on that context. KX_RunSheet
 * shows the sheet modally and saves the settings to "KORVEX5.INI" only when it ends with OK. The
 * password entry point checks the access code first, then hands over to the Service sheet run.
 */
#include "sheets/KX_Sheets.h"

#include "foundation/QLLangIni.h"
#include "foundationui/KX_DdxMessages.h"
#include "platform/MessageBox.h"
#include "settings/KX_ServiceAccessCode.h"
#include "settings/KX_Settings.h"
#include "settings/KX_SettingsSaveReport.h"
#include "sheets/KX_PPAcceleration.h"
#include "sheets/KX_PPCorrection.h"
#include "sheets/KX_PPDirectories.h"
#include "sheets/KX_PPEngraver.h"
#include "sheets/KX_PPExhaust.h"
#include "sheets/KX_PPFlanke.h"
#include "sheets/KX_PPGeneral.h"
#include "sheets/KX_PPHoneycomb.h"
#include "sheets/KX_PPLayers.h"
#include "sheets/KX_PPOffset.h"
#include "sheets/KX_PPOvertook.h"
#include "sheets/KX_PPRotary.h"
#include "sheets/KX_PPTestpulse.h"
#include "sheets/KX_PasswordDlg.h"
#include "sheets/KX_PropertySheet.h"

namespace {

// Every page is built on the same context, so all pages of a sheet edit one settings holder; the
// page gets its key as header before the sheet takes ownership of it.
template <class Page>
void Add(KX_PropertySheet& sheet, KX_SheetContext& context, const char* section) {
    auto page = std::make_unique<Page>(context);
    page->SetHeader(section);
    sheet.AddPage(std::move(page));
}

const char* TitleKey(KX_SheetKind kind) {
    switch (kind) {
    case KX_SheetKind::Options:
        return "S_OPTIONS_TITLE";
    case KX_SheetKind::Service:
        return "S_SERVICE_TITLE";
    case KX_SheetKind::Advanced:
        return "S_ADVANCED_TITLE";
    }
    // Reached only for a value outside the three named kinds.
    return "";
}

} // namespace

std::unique_ptr<KX_PropertySheet> KX_BuildSheet(KX_SheetKind kind, KX_SheetContext& context,
                                                QWidget* parent) {
    auto sheet = std::make_unique<KX_PropertySheet>(
        TheLangIni().GetText("STRINGS", TitleKey(kind), true), parent);
    // A kind not matched here yields a titled sheet with no pages.
    switch (kind) {
    case KX_SheetKind::Options:
        Add<KX_PPGeneral>(*sheet, context, "PP_General");
        Add<KX_PPExhaust>(*sheet, context, "PP_Exhaust");
        Add<KX_PPDirectories>(*sheet, context, "PP_Directories");
        Add<KX_PPEngraver>(*sheet, context, "PP_Engraver");
        Add<KX_PPRotary>(*sheet, context, "PP_Rotary");
        Add<KX_PPHoneycomb>(*sheet, context, "PP_Honeycomb");
        Add<KX_PPLayers>(*sheet, context, "PP_Layers");
        break;
    case KX_SheetKind::Service:
        Add<KX_PPCorrection>(*sheet, context, "PP_Correction");
        Add<KX_PPOffset>(*sheet, context, "PP_Offset");
        Add<KX_PPOvertook>(*sheet, context, "PP_Overtook");
        Add<KX_PPAcceleration>(*sheet, context, "PP_Accel");
        break;
    case KX_SheetKind::Advanced:
        Add<KX_PPFlanke>(*sheet, context, "PP_Flanke");
        Add<KX_PPTestpulse>(*sheet, context, "PP_Testpulse");
        break;
    }
    return sheet;
}

bool KX_RunSheet(KX_SheetKind kind, KX_SheetContext& context, QWidget* parent) {
    std::unique_ptr<KX_PropertySheet> sheet = KX_BuildSheet(kind, context, parent);
    // Cancel or any other end returns without saving; the sheet is destroyed in either case when
    // the pointer leaves scope.
    if (sheet->DoModal() != QDialog::Accepted)
        return false;
    KX_SaveSettingsReporting(context.settings, "KORVEX5.INI");
    return true;
}

bool KX_RunServiceSheetWithPassword(KX_SheetContext& context, QWidget* parent) {
    KX_PasswordDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const bool granted = KX_ServiceAccessCode::Check(dialog.GetEntry());
    // Cleared right after the check, whatever its result, so the typed code is not kept in the
    // dialog.
    dialog.ClearEntry();
    if (!granted) {
        // Said plainly, so that a mistyped code is not taken for a command that does nothing.
        platform::MessageBox(TheLangIni().GetText("WARNINGS", "W_WRONG_ACCESS_CODE", true),
                             kx_ddx::Caption(), platform::MB_OK | platform::MB_ICONSTOP);
        return false;
    }
    // Only a correct code gets here; the result then tells whether the Service sheet ended with OK
    // and was saved.
    return KX_RunServiceSheet(context, parent);
}
