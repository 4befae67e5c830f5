// Message boxes offscreen: every box that shows, the program's own and those Qt's dialogs make,
// is as wide as its title needs in a window manager's title bar, and no wider than the screen; a
// box whose text is wider keeps its width, and no box grows taller for its title. (What openbox
// shows of such a box's title is tested on a real X server, in system_desktop_tests.)
#include "platformui/TitleRoom.h"
#include "platform/MessageBox.h"

#include "ModalAnswer.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kName = "KORVEX Quorvane 6.4.5";

struct Measured {
    QSize size;
    int needed = 0; // TitleBarWidth
};

// A box of that title and text as Qt's dialogs make one, shown and measured.
Measured Show(QMessageBox& box) {
    box.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    return {box.size(), platformui::TitleBarWidth(box)};
}
Measured Show(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    return Show(box);
}

TEST(TitleRoom, EveryBoxIsAsWideAsItsTitleNeeds) {
    const struct {
        const char* what;
        QString title;
        QString text;
        bool textIsWider;
    } cases[] = {
        {"the application's name over a short text", kName, "Please enter a number.", false},
        {"a longer title", kName + " - Plate setup", "Please enter a number.", false},
        {"a short title over a long text", "Snap line",
         "Please enter a number between 0 and 600.000, the usable width of the engraver.", true},
        {"no title", "", "Please enter a number.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Measured titled = Show(c.title, c.text);
        const Measured untitled = Show("", c.text);
        EXPECT_GE(titled.size.width(), titled.needed);
        EXPECT_EQ(titled.size.height(), untitled.size.height()) << "taller for the title";
        if (c.textIsWider)
            EXPECT_EQ(titled.size.width(), untitled.size.width());
        else
            EXPECT_GT(titled.size.width(), untitled.size.width());
    }
}

// A box shown again under a longer title makes room for that one; a title longer than the
// screen is wide makes the box no wider than the screen.
TEST(TitleRoom, ABoxShownAgainMakesRoomForItsTitleUpToTheScreensWidth) {
    QMessageBox box(QMessageBox::Warning, kName, "Please enter a number.", QMessageBox::Ok);
    const Measured first = Show(box);
    box.hide();
    box.setWindowTitle(kName + " - " + kName);
    const Measured longer = Show(box);
    EXPECT_GE(longer.size.width(), longer.needed);
    EXPECT_GT(longer.size.width(), first.size.width());
    box.hide();
    box.setWindowTitle(QString(400, QChar('W')));
    const Measured endless = Show(box);
    EXPECT_LE(endless.size.width(), box.screen()->availableGeometry().width());
    EXPECT_EQ(endless.size.height(), first.size.height());
}

// The program's own box without a caption, titled with the application's name.
TEST(TitleRoom, TheProgramsOwnBoxToo) {
    QCoreApplication::setApplicationName(kName);
    Measured measured;
    QString title;
    kxtest::ModalAnswers answers({kxtest::Take<QMessageBox>([&](QMessageBox& box) {
        title = box.windowTitle();
        measured = {box.size(), platformui::TitleBarWidth(box)};
        box.button(QMessageBox::Ok)->click();
    })});
    platform::MessageBox("Please enter a number.", "", platform::MB_OK | platform::MB_ICONWARNING);
    ASSERT_TRUE(answers.Done());
    EXPECT_EQ(title, kName);
    EXPECT_GE(measured.size.width(), measured.needed);
}

} // namespace
