#pragma once

#include "shell/CMainFrame.h"

#include <QTest>

#include <set>

// The transmission states the frame's controller shows at every look during the next `ticks`
// ticks of the frame's timer; none when those ticks do not come within `deadlineMs`.
inline std::set<int> StatesDuringTicks(CMainFrame& frame, long ticks, int deadlineMs) {
    std::set<int> states;
    const long until = frame.GetPollTimer().Ticks() + ticks;
    const bool ticked = QTest::qWaitFor(
        [&] {
            states.insert(int(frame.GetTransState()));
            return frame.GetPollTimer().Ticks() >= until;
        },
        deadlineMs);
    return ticked ? states : std::set<int>{};
}
