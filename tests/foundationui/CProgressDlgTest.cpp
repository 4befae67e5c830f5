/*
 * Tests CProgressDlg, a modal progress dialog. SetProgress stores a fraction clamped to 0..1, and
 * the filled part of the bar only ever grows. SetProgress returns false once Cancel has been
 * clicked. While the dialog is shown, other windows get no input but timers keep running. Child
 * finds a control by its numeric id, which serves as the object name.
 */
#include "foundationui/CProgressDlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

template <class T> T* Child(QWidget& dlg, int id) {
    return dlg.findChild<T*>(QString::number(id));
}

} // namespace

// Negative and NaN fractions are stored as 0 and values above 1 as 1. The filled width follows the
// largest fraction so far, times the bar width, truncated to int, so 0.3 after 0.5 leaves half the
// bar filled.
TEST(CProgressDlg, BarOnlyGrowsAndKeepsItsFractionInRange) {
    CProgressDlg dlg(nullptr, "Connecting", "Engraver");
    EXPECT_EQ(dlg.windowTitle(), "Engraver");
    EXPECT_EQ(Child<QLabel>(dlg, CProgressDlg::kTextId)->text(), "Connecting");
    const QRect bar = dlg.GetBarRect();
    ASSERT_GT(bar.width(), 10);
    EXPECT_EQ(dlg.GetFilledRect().width(), 0);

    struct Step {
        double fraction;
        double stored;
        int filled;
    } steps[] = {
        {0.5, 0.5, bar.width() / 2}, {0.3, 0.3, bar.width() / 2}, // never shrinks
        {-1, 0.0, bar.width() / 2},  {std::nan(""), 0.0, bar.width() / 2}, {1.7, 1.0, bar.width()},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(dlg.SetProgress(s.fraction));
        EXPECT_EQ(dlg.GetFraction(), s.stored) << s.fraction;
        EXPECT_EQ(dlg.GetFilledRect().width(), s.filled) << s.fraction;
        EXPECT_EQ(dlg.GetFilledRect().left(), bar.left());
    }
    dlg.SetProgress(0.2, "Sending");
    EXPECT_EQ(Child<QLabel>(dlg, CProgressDlg::kTextId)->text(), "Sending");

    // Reset clears both the stored fraction and the filled width, so the bar grows from zero
    // again.
    dlg.Reset();
    EXPECT_EQ(dlg.GetFilledRect().width(), 0);
    EXPECT_EQ(dlg.GetFraction(), 0.0);
    dlg.SetProgress(0.25);
    EXPECT_EQ(dlg.GetFilledRect().width(), int(bar.width() * 0.25));

    // The filled part is painted in the bar's colour.
    QImage shot = dlg.grab().toImage();
    QPoint inside = dlg.GetFilledRect().center();
    EXPECT_EQ(shot.pixelColor(inside), QColor(0, 0, 128));
    QPoint empty(bar.right() - 2, bar.center().y());
    EXPECT_NE(shot.pixelColor(empty), QColor(0, 0, 128));
}

TEST(CProgressDlg, CancelEndsTheWork) {
    // Without a caption argument, the window title is the application name.
    QCoreApplication::setApplicationName("manager");
    CProgressDlg dlg(nullptr, "Download");
    EXPECT_EQ(dlg.windowTitle(), "manager");
    EXPECT_FALSE(dlg.IsCancelled());

    auto* cancel = Child<QPushButton>(dlg, CProgressDlg::kCancelId);
    ASSERT_NE(cancel, nullptr);
    dlg.EnableCancel(false);
    EXPECT_FALSE(cancel->isEnabled());
    dlg.EnableCancel(true);

    EXPECT_TRUE(dlg.SetProgress(0.1));
    // After a Cancel click, SetProgress returns false, so a work loop can stop.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(dlg.IsCancelled());
    EXPECT_FALSE(dlg.SetProgress(0.2));
}

// The click is sent through the window system while the dialog is modal and must not reach the
// button. Each wait in the loop needs a timer tick, showing events still run during the work. Once
// the dialog is hidden, the same click reaches the button.
TEST(CProgressDlg, OtherWindowsTakeNoInputWhileTimersRun) {
    QWidget main;
    main.resize(300, 200);
    auto* command = new QPushButton("Start", &main);
    command->setGeometry(10, 10, 100, 30);
    int commands = 0;
    QObject::connect(command, &QPushButton::clicked, [&] { ++commands; });
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);

    CProgressDlg dlg(&main, "Working");
    EXPECT_EQ(QApplication::activeModalWidget(), &dlg);

    // Through the window system, as a real click arrives.
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
    // The timer ticks between the steps of the work.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(dlg.SetProgress(i / 20.0));
        const int before = ticks;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > before; }, 10000)) << i;
    }
    EXPECT_EQ(commands, 0);

    dlg.hide();
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, QPoint(50, 25));
    EXPECT_EQ(commands, 1);
}
