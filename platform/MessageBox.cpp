#include "platform/MessageBox.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <vector>

namespace platform {

namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

std::vector<int> Buttons(unsigned style) {
    switch (style & 0xF) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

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

} // namespace

int DefaultAnswer(unsigned style) {
    std::vector<int> buttons = Buttons(style);
    size_t index = (style >> 8) & 0xF;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

int MessageBox(const std::string& text, const std::string& caption, unsigned style) {
    if (Handler())
        return Handler()(text, caption, style);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ",
                     text.c_str());
        return DefaultAnswer(style);
    }
    QMessageBox box(Icon(style), ToQString(caption), ToQString(text));
    std::vector<int> buttons = Buttons(style);
    for (int id : buttons)
        box.addButton(ToQt(id));
    box.setDefaultButton(ToQt(DefaultAnswer(style)));
    int clicked = box.exec();
    for (int id : buttons)
        if (ToQt(id) == clicked)
            return id;
    // Closed without a button (Escape): Windows answers IDCANCEL where there is one.
    for (int id : buttons)
        if (id == IDCANCEL)
            return IDCANCEL;
    return buttons.size() == 1 ? buttons.front() : DefaultAnswer(style);
}

} // namespace platform
