#include "shellcore/KX_PollTimer.h"

#include "EventOrder.h"

#include <QDialog>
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
    timer.Set(KX_PollTimer::kMinimumMs);
    timer.Kill();
    EXPECT_FALSE(timer.IsSet());
    // A timer still running would tick before a marker that falls due after its interval.
    ASSERT_TRUE(kxtest::PassTimersDueWithin(3 * KX_PollTimer::kMinimumMs));
    EXPECT_EQ(timer.Ticks(), 0) << "a killed timer does not tick";
}

TEST(PollTimer, TicksGoOnWhileAHandlerRunsAModalLoop) {
    // The first tick opens a modal dialog, as an error report does; the status must still be
    // polled meanwhile, so the later ticks arrive inside that loop. The third of them closes the
    // dialog; a backstop closes it when they do not come.
    constexpr int kTicksInside = 3;
    int depth = 0, maxDepth = 0, ticksInsideModal = 0;
    bool modalOver = false;
    QDialog* box = nullptr;
    KX_PollTimer* self = nullptr;
    KX_PollTimer timer([&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        if (depth == 1 && self->Ticks() == 1) {
            QDialog dialog;
            box = &dialog;
            QTimer::singleShot(kxtest::kMarkerDeadlineMs, &dialog, &QDialog::reject);
            dialog.exec();
            box = nullptr;
            modalOver = true;
        } else if (depth > 1) {
            if (++ticksInsideModal == kTicksInside)
                box->accept();
        }
        --depth;
    });
    self = &timer;
    timer.Set(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return modalOver; }, 2 * kxtest::kMarkerDeadlineMs));
    EXPECT_GE(ticksInsideModal, kTicksInside);
    EXPECT_EQ(maxDepth, 2);
    const long before = timer.Ticks();
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer.Ticks() > before; }, kxtest::kMarkerDeadlineMs))
        << "still ticking after the modal loop";
}

} // namespace
