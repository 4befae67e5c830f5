#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QAction;
class QMdiArea;
class QMenu;
class QWidget;

// The open windows of the frame's MDI area as a multiple-document program offers them: listed
// at the end of the Window menu, numbered in the order they were opened and the active one
// checked, and stepped through with Ctrl+F6 and Ctrl+Tab (with Shift backwards), also while
// they are maximised or the focus is in a bar.
class KX_WindowList : public QObject {
public:
    // The keys work wherever the focus is in `frame`.
    KX_WindowList(QMdiArea& area, QWidget& frame);

    // Lists the windows after the menu's own items each time the menu opens.
    void Attach(QMenu& menu);

    // The text of a listed window: "&1 title" for the first nine, "1&0 title" for the tenth,
    // then the plain number.
    static QString ItemText(int number, const QString& title);

    QAction* GetNextAction() const { return m_next; }
    QAction* GetPreviousAction() const { return m_previous; }

private:
    void Refill(QMenu& menu);

    QMdiArea& m_area;
    QAction* m_next;
    QAction* m_previous;
    // The list's actions in each attached menu, removed again before the next fill.
    std::vector<std::pair<QPointer<QMenu>, std::vector<QPointer<QAction>>>> m_listed;
};
