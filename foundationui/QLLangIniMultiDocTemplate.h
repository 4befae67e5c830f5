#pragma once

#include "platform/DocTemplate.h"

class QWidget;

// A document template whose shared menu translates itself: it is registered with the language
// texts, so it is translated now and again after every change of language.
class QLLangIniMultiDocTemplate : public platform::CDocTemplate {
public:
    // `sharedMenu` may be null (a template without a menu of its own); it must outlive the
    // template's registration, which ends when the menu is destroyed.
    explicit QLLangIniMultiDocTemplate(int resourceId, QWidget* sharedMenu = nullptr);

    int GetResourceId() const { return m_resourceId; }
    QWidget* GetSharedMenu() const { return m_sharedMenu; }

private:
    int m_resourceId;
    QWidget* m_sharedMenu;
};
