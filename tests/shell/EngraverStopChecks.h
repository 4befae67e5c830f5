#pragma once

// What every test of a stopped run looks at through the whole manager and the simulated
// engraver: the information field, the engraver's answers, the frames of job data the host
// built, and the controller at rest after an abort.
#include "FrameTicks.h"

#include "foundation/QLLangIni.h"
#include "link/Comm.h"
#include "link/PktTable.h"
#include "link/TP_Transport.h"
#include "shell/CMainFrame.h"
#include "shell/KX_GraverControlBar.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimThread.h"

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace kxstop {

inline constexpr int kDeadlineMs = 60000; // a run on a loaded machine under sanitizers
inline constexpr long kRestTicks = 20;    // ticks a controller at rest is watched for
inline constexpr int kLateMs = 600;       // late answers come this much late

inline std::string Information(CMainFrame& frame) {
    auto* info = qobject_cast<QLabel*>(
        frame.GetGraverControlBar()->GetControl(KX_GraverControlBar::InfoText));
    return info ? info->text().toStdString() : "(no information field)";
}
inline std::string Text(const char* key) {
    return TheLangIni().GetText("INFOS", key, true);
}

// Every answer of the engraver from now on comes kLateMs late, or on time again.
inline void AnswersLate(kxsim::SimThread& sim, bool late = true) {
    sim.With([late](kxsim::SimEngraver& e) { e.faults().answerDelayMs = late ? kLateMs : 0; });
}
// The engraver has taken and answered all that was sent: its answers on time again, for the
// host polls on.
inline ::testing::AssertionResult AllAnswered(kxsim::SimThread& sim) {
    AnswersLate(sim, false);
    if (QTest::qWaitFor([&] { return !sim.Owes(); }, kDeadlineMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the engraver still owes answers";
}
// Frames of job data that came for the first time so far; frames the host writes again (an
// answer lost, or the engraver holding them) do not count.
inline uint64_t NewDataFrames(kxsim::SimThread& sim) {
    return sim.With([](kxsim::SimEngraver& e) { return e.newDataFrames(); });
}
// Frames of data the host has built and not seen answered: written, or not yet.
inline uint64_t DataFramesInWindow() {
    uint64_t frames = 0;
    for (int i = 0; i < PktTable_SlotCount(); ++i)
        frames += PktTable_Slot(i)->state != PKT_FREE && PktTable_Slot(i)->kind == PKT_KIND_DATA;
    return frames;
}
// The engraver's last answer reports it stopped.
inline bool ReportsStopped(int type) {
    const TP_ReceivedStatus* status = TP_GetReceivedStatus();
    if (!status)
        return false;
    return type == 4 ? status->statusValid && status->runState == 0
                     : (status->currentStatus & 0x0004) != 0;
}
// The engraver's Stop key while nothing runs: the controller sees the stop reported.
inline void StopKeyWhileIdle(kxsim::SimThread& sim, int type) {
    sim.With([](kxsim::SimEngraver& e) { e.PressStopKey(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReportsStopped(type); }, kDeadlineMs));
}
// The controller tells the abort, comes to rest idle and stays idle at every look during the
// next kRestTicks ticks of the frame's timer, while the host builds no new frame of job data
// (frames already on the line may come again). The information field is emptied before the
// stop.
inline void RestsIdleAfterTheAbort(CMainFrame& frame, kxsim::SimThread& sim) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return frame.GetTransState() == KX_TransState::Idle &&
                   Information(frame) == Text("I_TRANS_ABORTED");
        },
        kDeadlineMs))
        << "state " << int(frame.GetTransState()) << ", information \"" << Information(frame)
        << "\"";
    ASSERT_TRUE(AllAnswered(sim));
    // Answers the engraver gave before the stop may still wait at the host's end: the host reads
    // them only behind frames of its own (protocol type 2 writes one a second while idle), and
    // the busy flag they report holds Start back until the status timer's busy falls. The rest
    // is watched once the host has read them all.
    ASSERT_TRUE(QTest::qWaitFor([] { return Comm_PollReceive() <= 0; }, kDeadlineMs))
        << "answers left unread at the host's end";
    // Frames built before the abort still go, for they are numbered; a write of one may not
    // have reached the engraver yet. No frame is built after it.
    const uint64_t frames = NewDataFrames(sim);
    const uint64_t built = DataFramesInWindow();
    EXPECT_EQ(StatesDuringTicks(frame, kRestTicks, kDeadlineMs),
              std::set<int>{int(KX_TransState::Idle)});
    EXPECT_LE(NewDataFrames(sim), frames + built) << "job data sent after the abort";
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.GetCommandAction(kx_cmd::ID_START)->isEnabled());
}

} // namespace kxstop

// What the controller went through and the information field showed, looked at every
// millisecond: a state that lasts until the next tick is seen.
class EngraverStopWatch : public QObject {
public:
    EngraverStopWatch(CMainFrame& frame, std::function<std::string()> information) {
        connect(&m_timer, &QTimer::timeout, this, [this, &frame, information] {
            states.insert(int(frame.GetTransState()));
            texts.insert(information());
        });
        m_timer.start(1);
    }
    std::set<int> states;
    std::set<std::string> texts;

private:
    QTimer m_timer;
};
