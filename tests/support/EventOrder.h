#pragma once

#include <QObject>
#include <QTest>
#include <QTimer>

// Waits that let a test show that something did NOT happen: each waits for a marker that must
// come after the event in question, so that an event that was due comes before the marker
// however loaded the machine is, and the check after the wait catches it.
namespace kxtest {

// The longest such a wait runs before the test fails; the marker normally comes at once.
constexpr int kMarkerDeadlineMs = 30000;

// Runs the events of this thread until a precise single-shot timer of `ms`, started now, has
// fired. Every timer of the thread that falls due before it has fired by then, because due
// timers fire in the order of their times (a coarse timer may fall due up to 5 % late).
inline bool PassTimersDueWithin(int ms) {
    QObject marker;
    bool fired = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, &marker, [&fired] { fired = true; });
    return QTest::qWaitFor([&fired] { return fired; }, kMarkerDeadlineMs);
}

// Runs the events of this thread until a call queued now has run: everything posted before it
// (queued calls, deferred deletes, layout requests) has been delivered by then.
inline bool PassPostedEvents() {
    QObject marker;
    bool ran = false;
    QMetaObject::invokeMethod(
        &marker, [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; }, kMarkerDeadlineMs);
}

} // namespace kxtest
