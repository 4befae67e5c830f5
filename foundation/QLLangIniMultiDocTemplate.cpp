/*
 * Keeps a template's resource id and menu, and registers the menu for translation when one is
 * given.
 */
#include "foundation/QLLangIniMultiDocTemplate.h"

#include "foundation/QLLangIni.h"

QLLangIniMultiDocTemplate::QLLangIniMultiDocTemplate(int resourceId, QWidget* sharedMenu)
    : m_resourceId(resourceId), m_sharedMenu(sharedMenu) {
    if (sharedMenu)
        TheLangIni().RegisterMenu(resourceId, sharedMenu);
}
