// The program's boxes offscreen: a box stands over the window it speaks for, as that window's own
// dialog (the window manager keeps a window's dialogs above it), in the layer of that window when
// the window keeps itself on top, and takes the keyboard. (Where openbox puts them is tested on a
// real X server, in system_desktop_tests.)
#include "platformui/QtMessageBox.h"
#include "platform/MessageBox.h"

#include "ModalAnswer.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// What the box was, as it waited for its answer.
struct Seen {
    QWidget* parent = nullptr;
    bool onTop = false;
    bool active = false;
    std::string text;
};

kxtest::ModalAnswers::Step Record(Seen& seen) {
    return kxtest::Take<QMessageBox>([&seen](QMessageBox& box) {
        seen.parent = box.parentWidget();
        seen.onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen.active = QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, 5000);
        seen.text = box.text().toStdString();
        // A key typed answers it.
        QTest::keyClick(&box, Qt::Key_Return);
    });
}

class QtMessageBoxes : public ::testing::Test {
protected:
    void SetUp() override { platform::SetMessageBoxPresenter(platformui::ShowQtMessageBox); }
    void TearDown() override { platform::SetMessageBoxPresenter({}); }
};

// A box raised while a dialog checks its field, and one raised over the main window: each is a
// dialog of the window it speaks for, on top where that window keeps itself on top, active.
TEST_F(QtMessageBoxes, ABoxStandsOverTheWindowItSpeaksForAndTakesTheKeyboard) {
    QMainWindow main;
    main.resize(400, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    const struct {
        const char* what;
        bool dialog;
        bool dialogOnTop;
    } cases[] = {
        {"over a dialog that keeps itself on top", true, true},
        {"over an ordinary dialog", true, false},
        {"over the main window", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        int answer = 0;
        if (c.dialog) {
            QDialog dialog(&main);
            dialog.setWindowFlag(Qt::WindowStaysOnTopHint, c.dialogOnTop);
            auto* field = new QLineEdit(&dialog);
            kxtest::ModalAnswers answers({
                kxtest::TakeAny(
                    [&](QWidget&) {
                        field->setFocus();
                        answer = platform::MessageBox("Please enter a number.", "",
                                                      platform::MB_OK | platform::MB_ICONWARNING);
                        dialog.reject();
                    },
                    "the dialog"),
                Record(seen),
            });
            dialog.exec();
            EXPECT_TRUE(answers.Done());
            EXPECT_EQ(seen.parent, &dialog);
            EXPECT_EQ(seen.onTop, c.dialogOnTop);
        } else {
            main.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
            kxtest::ModalAnswers answers({Record(seen)});
            answer = platform::MessageBox("Save changes?", "", platform::MB_YESNO);
            EXPECT_TRUE(answers.Done());
            EXPECT_EQ(seen.parent, &main);
            EXPECT_FALSE(seen.onTop);
        }
        EXPECT_TRUE(seen.active) << "the box did not take the keyboard";
        EXPECT_EQ(answer, c.dialog ? platform::IDOK : platform::IDYES) << "Return answered";
    }
}

// The window a box speaks for goes while the box waits (a timer closes it): the box goes with
// it, and the caller hears the box's default answer.
TEST_F(QtMessageBoxes, ABoxWhoseWindowGoesGoesWithIt) {
    // A box left behind fails the test instead of waiting without end.
    kxtest::ModalWatchdog watchdog;
    auto window = std::make_unique<QDialog>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTimer::singleShot(0, [&] {
        QTest::qWaitFor(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 5000);
        window.reset();
    });
    const int answer = platform::MessageBox("The engraver is not ready.", "",
                                            platform::MB_OKCANCEL | platform::MB_ICONSTOP);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(answer, platform::IDCANCEL);
}

} // namespace
