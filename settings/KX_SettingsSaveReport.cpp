/*
 * Saves the settings to a file and, when that fails, shows an error box with the language text
 * followed by the reason Save reported.
 */
#include "settings/KX_SettingsSaveReport.h"

#include "foundation/QLLangIni.h"
#include "platform/MessageBox.h"
#include "settings/KX_Settings.h"

#include <string>

bool KX_SaveSettingsReporting(KX_Settings& settings, const char* file) {
    std::string why;
    if (settings.Save(file, &why))
        return true;
    platform::MessageBox(TheLangIni().GetText("ERRORS", "E_SETTINGS_NOT_SAVED", true) + "\n" + why,
                         "", platform::MB_OK | platform::MB_ICONERROR);
    return false;
}
