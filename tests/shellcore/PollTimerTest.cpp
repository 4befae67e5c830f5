#include "shellcore/KX_PollTimer.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(PollTimer, IntervalsBelowTenMillisecondsBecomeTen) {
    KX_PollTimer timer([] {});
    const int cases[][2] = {{0, 10}, {-5, 10}, {9, 10}, {10, 10}, {45, 45}, {200, 200}};
    for (const auto& c : cases) {
        EXPECT_EQ(timer.Set(c[0]), c[1]) << c[0];
        EXPECT_EQ(timer.Interval(), c[1]);
        EXPECT_TRUE(timer.IsSet());
    }
    timer.Kill();
    EXPECT_FALSE(timer.IsSet());
    QTest::qWait(40);
    EXPECT_EQ(timer.Ticks(), 0) << "a killed timer does not tick";
}

TEST(PollTimer, TicksGoOnWhileAHandlerRunsAModalLoop) {
    // The first tick opens a modal dialog, as an error report does; the status must still be
    // polled meanwhile, so the later ticks arrive inside that loop.
    int depth = 0, maxDepth = 0, ticksInsideModal = 0;
    KX_PollTimer* self = nullptr;
    KX_PollTimer timer([&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (depth == 1 && self->Ticks() == 1) {
            QDialog box;
            QTimer::singleShot(150, &box, &QDialog::accept);
            box.exec();
        } else if (depth > 1) {
            ++ticksInsideModal;
        }
        --depth;
    });
    self = &timer;
    timer.Set(10);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 250)
        QTest::qWait(10);
    EXPECT_GE(ticksInsideModal, 3);
    EXPECT_EQ(maxDepth, 2);
    long before = timer.Ticks();
    QTest::qWait(60);
    EXPECT_GT(timer.Ticks(), before) << "still ticking after the modal loop";
}

} // namespace
