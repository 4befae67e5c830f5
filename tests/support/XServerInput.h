#pragma once

#include "ModalAnswer.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <unistd.h>

// Input as the user gives it, on whichever platform the test runs. On a real X server (platform
// "xcb") keys and clicks go through the server (xdotool), which hands them to the window that has
// the focus or lies under the pointer, whoever drew it: a desktop's own dialog (GTK's, through the
// platform theme) takes them as Qt's windows do. On the offscreen platform, which has no server,
// the steps are those of ModalAnswer.h, Qt's test events sent to the widgets.
namespace kxtest {

inline bool OnXServer() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Runs xdotool; its standard output, trimmed, or nothing when it failed.
inline std::optional<QString> RunXdotool(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    if (!process.waitForFinished(kModalDeadlineMs) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Sends keys or text through the server (xdotool "key ctrl+a", "type myplate"); a failure fails
// the test.
inline void Xdotool(const QStringList& args) {
    if (!RunXdotool(args))
        ADD_FAILURE() << "xdotool " << args.join(' ').toStdString() << " failed";
}

// Waits until the server has given the keyboard focus to `window`. A file dialog that the desktop
// draws in Qt's stead stands hidden in this program: for it, a window of this program that Qt did
// not make takes the focus.
inline bool XFocusOn(QWidget& window) {
    const bool drawnByDesktop = window.testAttribute(Qt::WA_DontShowOnScreen);
    return QTest::qWaitFor(
        [&] {
            const std::optional<QString> focus = RunXdotool({QStringLiteral("getwindowfocus")});
            if (!focus)
                return false;
            if (!drawnByDesktop)
                return focus->toULongLong() == window.winId();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->testAttribute(Qt::WA_WState_Created) && focus->toULongLong() == w->winId())
                    return false;
            const std::optional<QString> pid = RunXdotool({QStringLiteral("getwindowpid"), *focus});
            return pid && pid->toLongLong() == ::getpid();
        },
        kModalDeadlineMs);
}

// `act` on a window once the server has given it the keyboard focus, as the user acts on the
// window he sees in front; a window that never gets it fails the test and is closed.
inline std::function<void(QWidget&)> WhenFocused(std::function<void(QWidget&)> act,
                                                 std::string what) {
    return [act = std::move(act), what = std::move(what)](QWidget& window) {
        if (!XFocusOn(window)) {
            ADD_FAILURE() << what << ": " << DescribeWindow(window)
                          << " never had the keyboard focus; it is closed";
            CloseWindow(window);
            return;
        }
        act(window);
    };
}

// A step for a window of type W that acts once the window has the keyboard focus.
template <class W> ModalAnswers::Step TakeFocused(std::function<void(W&)> act, std::string what) {
    ModalAnswers::Step step = Take<W>(std::move(act), std::move(what));
    step.act = WhenFocused(std::move(step.act), step.what);
    return step;
}

// Waits until `window` has left the screen, as the input just sent through the server makes it:
// what shows next is then the next step's, not this window again.
inline void WaitGone(QWidget& window) {
    const QPointer<QWidget> watched(&window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull() || !watched->isVisible(); },
                                kModalDeadlineMs))
        << DescribeWindow(window) << " stayed";
}

// The size the server gives `window`, or none when xdotool cannot tell.
inline std::optional<QSize> XWindowSize(QWidget& window) {
    const std::optional<QString> shell =
        RunXdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                    QString::number(window.winId())});
    if (!shell)
        return std::nullopt;
    QSize size;
    for (const QString& line : shell->split('\n')) {
        if (line.startsWith(QStringLiteral("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith(QStringLiteral("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

// Clicks `widget` with the pointer, through the server. The place is taken within its window, as
// the server has it: where the window manager put the window may reach Qt later. A window can have
// the focus before Qt has laid it out at the size the server shows (a message box grows to its
// text): the click waits until both agree, so that it lands where the widget is drawn.
inline void XClick(QWidget& widget) {
    QWidget& window = *widget.window();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return XWindowSize(window) == window.size(); }, kModalDeadlineMs))
        << DescribeWindow(window) << " is " << window.width() << "x" << window.height()
        << " in Qt, another size on the server";
    const QPoint at = widget.mapTo(widget.window(), widget.rect().center());
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
             QString::number(widget.window()->winId()), QString::number(at.x()),
             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// A file dialog, Qt's or the desktop's: `name` typed into its name field over what it shows
// (absolute, or relative to the folder the dialog shows), then Return.
inline ModalAnswers::Step TypeFileNameAsUser(const std::string& name) {
    if (!OnXServer())
        return TypeFileName(name);
    return TakeFocused<QFileDialog>(
        [name](QFileDialog& dialog) {
            const QString typed = QString::fromStdString(name);
            Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
            Xdotool({QStringLiteral("type"), typed});
            auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (field != nullptr && !dialog.testAttribute(Qt::WA_DontShowOnScreen)) {
                // Qt's dialog offers the names that begin with what was typed in a list that takes
                // the first Return; it shows once the keys are in and the dialog has read its
                // folder, and goes as Escape does.
                EXPECT_TRUE(
                    QTest::qWaitFor([&] { return field->text() == typed; }, kModalDeadlineMs))
                    << "the name field shows " << field->text().toStdString();
                const QFileInfo typedFile(dialog.directory(), typed);
                const QStringList beginning = typedFile.dir().entryList(
                    {typedFile.fileName() + '*'}, QDir::AllEntries | QDir::NoDotAndDotDot);
                if (!beginning.isEmpty() &&
                    QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; },
                                    kModalDeadlineMs)) {
                    Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                    EXPECT_TRUE(
                        QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; },
                                        kModalDeadlineMs));
                }
            }
            Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        },
        "a file dialog to type " + name + " into");
}

// A message box saying `text` (a part of it): its `button` clicked.
inline ModalAnswers::Step PressButtonAsUser(const std::string& text,
                                            QMessageBox::StandardButton button) {
    if (!OnXServer())
        return PressButton(text, button);
    ModalAnswers::Step step = PressButton(text, button);
    step.act = WhenFocused(
        [button](QWidget& box) {
            QAbstractButton* b = qobject_cast<QMessageBox*>(&box)->button(button);
            ASSERT_NE(b, nullptr) << DescribeWindow(box) << " has no such button";
            XClick(*b);
            WaitGone(box);
        },
        step.what);
    return step;
}

// The window W left with Escape.
template <class W> ModalAnswers::Step EscapeAsUser() {
    if (!OnXServer())
        return Escape<W>();
    return TakeFocused<W>(
        [](W& window) {
            Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            WaitGone(window);
        },
        std::string(W::staticMetaObject.className()) + " to leave with Escape");
}

// The window W: its child button of that object name clicked.
template <class W> ModalAnswers::Step ClickButtonAsUser(const QString& objectName) {
    const std::string what = std::string(W::staticMetaObject.className()) + " to click " +
                             objectName.toStdString() + " in";
    auto click = [objectName, what](W& window) {
        auto* button = window.template findChild<QAbstractButton*>(objectName);
        ASSERT_NE(button, nullptr) << what << ": no such button";
        if (OnXServer())
            XClick(*button);
        else
            QTest::mouseClick(button, Qt::LeftButton);
    };
    return OnXServer() ? TakeFocused<W>(click, what) : Take<W>(click, what);
}

} // namespace kxtest
