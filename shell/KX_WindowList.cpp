/*
 * Lists the MDI area's sub-windows at the end of each attached menu and adds two frame-wide
 * actions that step through them. Attach records the menu with an empty action list in m_listed
 * and hooks its aboutToShow, so every opening runs Refill. Refill deletes the actions it added
 * last time, then adds a separator and one checkable item per window. The step actions are owned
 * by the frame and wired straight to the area's next and previous activation.
 */
#include "shell/KX_WindowList.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWidget>

namespace {

QAction* StepAction(QWidget& frame, const QList<QKeySequence>& keys) {
    auto* action = new QAction(&frame);
    action->setShortcuts(keys);
    // The keys act anywhere in the frame: in a plate, in the queue, in a bar's field.
    action->setShortcutContext(Qt::WindowShortcut);
    frame.addAction(action);
    return action;
}

// A window's title without the modified placeholder.
QString TitleOf(const QMdiSubWindow& window) {
    QString title = window.windowTitle();
    // A modified window shows "*" where its title holds "[*]"; an unmodified one just loses the
    // placeholder.
    title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : "");
    return title;
}

} // namespace

KX_WindowList::KX_WindowList(QMdiArea& area, QWidget& frame)
    : QObject(&frame), m_area(area),
      m_next(StepAction(
          frame, {QKeySequence(Qt::CTRL | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_Tab)})),
      m_previous(StepAction(frame, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6),
                                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                    QKeySequence(Qt::CTRL | Qt::Key_Backtab)})) {
    connect(m_next, &QAction::triggered, &m_area, &QMdiArea::activateNextSubWindow);
    connect(m_previous, &QAction::triggered, &m_area, &QMdiArea::activatePreviousSubWindow);
}

void KX_WindowList::Attach(QMenu& menu) {
    m_listed.push_back({&menu, {}});
    connect(&menu, &QMenu::aboutToShow, this, [this, menu = QPointer<QMenu>(&menu)] {
        if (menu)
            Refill(*menu);
    });
}

QString KX_WindowList::ItemText(int number, const QString& title) {
    QString digits = QString::number(number);
    // Example: 3 gives "&3", 10 gives "1&0" (Alt+0), and 12 stays "12" with no mnemonic;
    // ampersands in the title are doubled so they show literally.
    if (number <= 9)
        digits.prepend('&');
    else if (number == 10)
        digits = QStringLiteral("1&0");
    return digits + ' ' + QString(title).replace('&', QStringLiteral("&&"));
}

void KX_WindowList::Refill(QMenu& menu) {
    for (auto& [listedMenu, actions] : m_listed) {
        if (listedMenu != &menu)
            continue;
        // Entries whose action was already destroyed are null, and deleting null does nothing.
        for (QPointer<QAction>& action : actions)
            delete action.data();
        actions.clear();
        const QList<QMdiSubWindow*> windows = m_area.subWindowList(QMdiArea::CreationOrder);
        // With no windows the old items are gone and nothing, not even the separator, is added.
        if (windows.isEmpty())
            return;
        // The separator is kept with the items so the next fill removes it too.
        actions.push_back(menu.addSeparator());
        QMdiSubWindow* active = m_area.activeSubWindow();
        int number = 0;
        for (QMdiSubWindow* window : windows) {
            QAction* item = menu.addAction(ItemText(++number, TitleOf(*window)));
            item->setCheckable(true);
            item->setChecked(window == active);
            connect(item, &QAction::triggered, &m_area,
                    [this, target = QPointer<QMdiSubWindow>(window)] {
                        if (target)
                            m_area.setActiveSubWindow(target);
                    });
            actions.push_back(item);
        }
        return;
    }
}
