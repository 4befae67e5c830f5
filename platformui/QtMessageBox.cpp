#include "platformui/QtMessageBox.h"

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platformui/TitleRoom.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace platformui {

using namespace platform;

namespace {

QMessageBox::StandardButton ToQt(int id) {
    switch (id) {
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDABORT:
        return QMessageBox::Abort;
    case IDRETRY:
        return QMessageBox::Retry;
    case IDIGNORE:
        return QMessageBox::Ignore;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon Icon(unsigned style) {
    switch (style & 0xF0) {
    case MB_ICONSTOP:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Whether the program shows a window of its own that its box can stand over.
bool ShowsAWindow() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* window) { return window->isVisible(); });
}

// The window a box speaks for: the modal dialog the operator works in (a box raised while it
// checks a field), else the window with the focus; while the program is not in front (a box
// raised by a timer), a modal window in sight, else its only window in sight. None when the
// program shows no window.
QWidget* WindowAsking() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (QWidget* focus = QApplication::focusWidget())
        return focus->window();
    QWidgetList shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowType() != Qt::ToolTip &&
            window->windowType() != Qt::Popup)
            shown.push_back(window);
    const auto modal = std::find_if(shown.begin(), shown.end(),
                                    [](const QWidget* window) { return window->isModal(); });
    if (modal != shown.end())
        return *modal;
    return shown.size() == 1 ? shown.front() : nullptr;
}

} // namespace

int ShowQtMessageBox(const std::string& text, const std::string& caption, unsigned style) {
    // The material library's exports also run in processes without Qt.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return MessageBoxToStandardError(text, caption, style);
    // A box the caller gives no caption is titled with the application's name, as every
    // window of the program is; the window system's own fallback would show the program file's.
    const QString title =
        caption.empty() ? QCoreApplication::applicationName() : ToQString(caption);
    // A library that installed its boxes before the program made its QApplication.
    KeepTitlesOfMessageBoxesWhole();
    // The box stands over the window it speaks for, as that window's own dialog: the window
    // manager keeps it above that window, in the window's layer (a dialog that keeps itself on
    // top), and the window takes no input until it is answered.
    QWidget* asking = WindowAsking();
    // Owned by the window asking, which may go while the box waits (a plate window closed by
    // a timer): the box goes with it then.
    QPointer<QMessageBox> box =
        new QMessageBox(Icon(style), title, ToQString(text), QMessageBox::NoButton, asking);
    std::vector<int> buttons = MessageBoxButtons(style);
    for (int id : buttons)
        box->addButton(ToQt(id));
    box->setDefaultButton(ToQt(DefaultAnswer(style)));
    // Whatever the window manager does with a window's dialogs, the box is in the layer of the
    // window it speaks for. A program with no window in sight (the print driver's bridge) holds
    // up its caller until its box is answered: the box stays above the windows the operator
    // works in, where the window manager would otherwise bury it under the next click.
    const bool onTop = asking == nullptr ? !ShowsAWindow()
                                         : asking->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (onTop)
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    // And it takes the keyboard: a key typed answers it.
    QTimer::singleShot(0, box.data(), [box] {
        if (box == nullptr)
            return;
        box->raise();
        box->activateWindow();
    });
    const int clicked = box->exec();
    delete box.data();
    for (int id : buttons)
        if (ToQt(id) == clicked)
            return id;
    // Closed without a button (Escape): the caller hears Cancel where the box has one, as
    // closing means backing out.
    for (int id : buttons)
        if (id == IDCANCEL)
            return IDCANCEL;
    return buttons.size() == 1 ? buttons.front() : DefaultAnswer(style);
}

void InstallQtMessageBoxes() {
    SetMessageBoxPresenter(ShowQtMessageBox);
    KeepTitlesOfMessageBoxesWhole();
}

} // namespace platformui
