/*
 * Registers the template's shared menu for translation when the template is built, installing the
 * menus object first so the registration reaches it. A null menu registers nothing.
 */
#include "foundationui/QLLangIniMultiDocTemplate.h"

#include "foundation/QLLangIni.h"
#include "foundationui/QLLangIniMenus.h"

QLLangIniMultiDocTemplate::QLLangIniMultiDocTemplate(int resourceId, QWidget* sharedMenu)
    : m_resourceId(resourceId), m_sharedMenu(sharedMenu) {
    if (sharedMenu) {
        QLLangIniInstallWindows();
        TheLangIni().RegisterMenu(resourceId, sharedMenu);
    }
}
