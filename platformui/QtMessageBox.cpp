#include "platformui/QtMessageBox.h"

#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platformui/TitleRoom.h"

#include <QApplication>
#include <QMessageBox>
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
    QMessageBox box(Icon(style), title, ToQString(text));
    std::vector<int> buttons = MessageBoxButtons(style);
    for (int id : buttons)
        box.addButton(ToQt(id));
    box.setDefaultButton(ToQt(DefaultAnswer(style)));
    // A program with no window in sight (the print driver's bridge) holds up its caller until its
    // box is answered: the box stays above the windows the operator works in, where the window
    // manager would otherwise bury it under the next click, and asks for the focus.
    if (!ShowsAWindow()) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        QTimer::singleShot(0, &box, [&box] { box.activateWindow(); });
    }
    int clicked = box.exec();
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
