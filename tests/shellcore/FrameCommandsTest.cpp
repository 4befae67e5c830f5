/*
 * Tests that KX_FrameCommands, reached through a KX_CommandRouter, enables, checks and runs frame
 * commands according to what a fake host reports. Each test builds a Frame whose router visits
 * three empty slots, then the frame commands, then a downstream target that claims a fixed set of
 * ids. An id therefore counts as handled only if one of those two targets answers it. The fake
 * host is plain fields that tests set before querying, and it records what commands do (bar
 * visibility, zoom values shown) for later checks. Zoom stepping is also tested directly through
 * the static ZoomIn and ZoomOut.
 */
#include "jobs/CPlatteDoc.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_CommandRouter.h"
#include "shellcore/KX_FrameCommands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kx_cmd;

namespace {

// Stands in for the frame window. Every query returns a public field, so a test sets fields first
// and then asks the router.
class FakeHost : public KX_FrameHost {
public:
    // A frame without a plate window is modelled by returning no document even though doc stays
    // set.
    CPlatteDoc* GetActivePlatteDoc() const override { return plate ? doc : nullptr; }
    bool IsConnected() const override { return connected; }
    KX_TransState GetTransState() const override { return KX_TransState(state); }
    bool IsRotaryFixtureInUse() const override { return rotary; }
    bool HasBar(int id) const override { return bars.count(id) > 0; }
    // A bar absent from the map reads as hidden without being inserted, and HasBar reports it
    // missing.
    bool IsBarVisible(int id) const override { return bars.count(id) && bars.at(id); }
    void ShowBar(int id, bool show) override { bars[id] = show; }
    bool QueueHasSelection() const override { return queueSelection; }
    bool HasZoomCombo() const override { return zoomCombo; }
    // Keeps every value in call order so tests can check the sequence handed to the combo.
    void UpdateZoomCombo(int percent) override { zoomShown.push_back(percent); }
    void ArrangeWindows(int command) override { arranged = command; }

    CPlatteDoc* doc = nullptr;
    bool plate = true;
    bool connected = false;
    int state = 0;
    bool rotary = false;
    std::map<int, bool> bars;
    bool queueSelection = false;
    bool zoomCombo = true;
    std::vector<int> zoomShown;
    int arranged = 0;
};

// A command handled further down the route (document or application).
class Handler : public KX_CommandTarget {
public:
    // Passes each id to OnCmd with an empty action, so those commands count as handled below the
    // frame.
    explicit Handler(std::initializer_list<int> ids) {
        for (int id : ids)
            OnCmd(id, [] {});
    }
};

// Members are built in declaration order, so host exists before commands takes it, and both
// targets exist before the router's list points at them.
struct Frame {
    CPlatteDoc doc;
    FakeHost host;
    KX_FrameCommands commands{host};
    Handler downstream{ID_START,         ID_BUTTON_START, ID_ADD_JOB,          ID_SHOW_HISTORY,
                       ID_FILE_PRINT,    ID_GRAVER_FOCUS, ID_SERVICE_SNAPSHOT, ID_FILE_NEW,
                       ID_SERVICE_DIRECT};
    // The three null entries are route slots left empty in these tests, and the frame commands
    // come before the downstream handler.
    KX_CommandRouter router{[this] {
        return std::vector<KX_CommandTarget*>{nullptr, nullptr, nullptr, &commands, &downstream};
    }};
    // The plate document is reachable through the host only while host.plate is true.
    Frame() { host.doc = &doc; }
    // An update that no target answers yields no enabled value, which counts as disabled here.
    bool Enabled(int id) { return router.Update(id).Enabled().value_or(false); }
    // Kept as optional: nullopt means no target gave the command a check mark.
    std::optional<bool> Checked(int id) { return router.Update(id).Checked(); }
};

TEST(FrameCommands, UpdateHandlersFollowConnectionStateAndPlate) {
    struct Case {
        const char* what;
        bool plate, connected;
        int state;
        bool busy, logPending, queueSelection;
        std::set<int> enabled;
        bool rotary = false;
    };
    const std::set<int> ids = {
        ID_START,   ID_BUTTON_START, ID_PAUSE,         ID_RESUME,           ID_GRAVER_FOCUS,
        ID_ADD_JOB, ID_SHOW_HISTORY, ID_FILE_PRINT,    ID_SERVICE_SNAPSHOT, ID_WYSIWYG,
        ID_ZOOM_IN, ID_FILE_NEW,     ID_SERVICE_DIRECT};
    // Each case lists the complete enabled set. Every other id in ids must be disabled, so a
    // command enabled by mistake fails as well.
    const Case cases[] = {
        {"no engraver, a plate",
         true,
         false,
         0,
         false,
         false,
         false,
         {ID_SHOW_HISTORY, ID_FILE_PRINT, ID_SERVICE_SNAPSHOT, ID_WYSIWYG, ID_ZOOM_IN, ID_FILE_NEW,
          ID_SERVICE_DIRECT}},
        {"no plate window",
         false,
         false,
         0,
         false,
         false,
         true,
         {ID_ADD_JOB, ID_SHOW_HISTORY, ID_FILE_PRINT, ID_FILE_NEW}},
        {"idle engraver",
         true,
         true,
         1,
         false,
         false,
         true,
         {ID_START, ID_BUTTON_START, ID_GRAVER_FOCUS, ID_ADD_JOB, ID_SHOW_HISTORY, ID_FILE_PRINT,
          ID_SERVICE_SNAPSHOT, ID_WYSIWYG, ID_ZOOM_IN, ID_FILE_NEW, ID_SERVICE_DIRECT}},
        {"sending, log pending",
         true,
         true,
         3,
         true,
         true,
         false,
         {ID_PAUSE, ID_FILE_NEW, ID_SERVICE_DIRECT}},
        {"paused",
         true,
         true,
         2,
         true,
         true,
         false,
         {ID_RESUME, ID_SERVICE_SNAPSHOT, ID_WYSIWYG, ID_ZOOM_IN, ID_FILE_NEW, ID_SERVICE_DIRECT}},
        {"idle but busy",
         true,
         true,
         1,
         true,
         false,
         false,
         {ID_PAUSE, ID_GRAVER_FOCUS, ID_SHOW_HISTORY, ID_FILE_PRINT, ID_SERVICE_SNAPSHOT,
          ID_WYSIWYG, ID_ZOOM_IN, ID_FILE_NEW, ID_SERVICE_DIRECT}},
        // The workpiece turns on the rotary fixture: there is no table height to focus on.
        {"idle engraver, rotary fixture",
         true,
         true,
         1,
         false,
         false,
         true,
         {ID_START, ID_BUTTON_START, ID_ADD_JOB, ID_SHOW_HISTORY, ID_FILE_PRINT,
          ID_SERVICE_SNAPSHOT, ID_WYSIWYG, ID_ZOOM_IN, ID_FILE_NEW, ID_SERVICE_DIRECT},
         true},
    };
    // A fresh Frame per case keeps the busy, log-pending and host flags from leaking between
    // cases.
    for (const Case& c : cases) {
        Frame f;
        f.host.plate = c.plate;
        f.host.connected = c.connected;
        f.host.state = c.state;
        f.host.rotary = c.rotary;
        f.host.queueSelection = c.queueSelection;
        f.commands.SetBusy(c.busy);
        f.commands.SetLogPending(c.logPending);
        for (int id : ids)
            EXPECT_EQ(f.Enabled(id), c.enabled.count(id) > 0) << c.what << ": command " << id;
    }
}

TEST(FrameCommands, PauseWithoutConnectionClearsBusyAndCommandsWithoutHandlerStayOff) {
    Frame f;
    f.commands.SetBusy(true);
    // Asking for the update while disconnected turns pause off and, as the next line checks, also
    // resets the busy flag.
    EXPECT_FALSE(f.Enabled(ID_PAUSE));
    EXPECT_FALSE(f.commands.IsBusy());
    // Neither the frame nor anyone below handles these yet.
    for (int id : {ID_CONNECT, ID_STOP, ID_INFO, ID_UPDATE_FIRMWARE, ID_PROPERTIES, ID_LASER_MOVE})
        EXPECT_FALSE(f.Enabled(id)) << id;
    // Pause has no handler: running it does nothing.
    f.host.connected = true;
    f.host.state = 3;
    EXPECT_TRUE(f.Enabled(ID_PAUSE));
    // Execute returns false because no target on the route handles pause, even though the frame
    // enables it.
    EXPECT_FALSE(f.router.Execute(ID_PAUSE));
}

TEST(FrameCommands, TogglesShowTheirStateAsCheckMarks) {
    Frame f;
    struct Case {
        int id;
        // Pointer to the accessor that reports the toggle's state, so one loop can compare each
        // toggle with its check mark.
        bool (KX_FrameCommands::*flag)() const;
        bool initially;
    };
    const Case cases[] = {{ID_WYSIWYG, &KX_FrameCommands::IsWysiwyg, false},
                          {ID_ZOOM_TOOL, &KX_FrameCommands::IsZoomTool, false},
                          {ID_JOB_TOP_LEFT, &KX_FrameCommands::IsJobReferenceTopLeft, true},
                          {ID_JOB_CENTER, &KX_FrameCommands::IsJobReferenceCentre, false}};
    for (const Case& c : cases) {
        // Before anything runs, the check mark must mirror the accessor for every toggle.
        EXPECT_EQ(f.Checked(c.id), std::optional<bool>((f.commands.*c.flag)())) << c.id;
        EXPECT_EQ((f.commands.*c.flag)(), c.initially) << c.id;
    }
    f.router.Execute(ID_WYSIWYG);
    f.router.Execute(ID_ZOOM_TOOL);
    EXPECT_TRUE(f.commands.IsWysiwyg());
    EXPECT_EQ(f.Checked(ID_WYSIWYG), std::optional<bool>(true));
    EXPECT_TRUE(f.commands.IsZoomTool());
    // The two job reference points exclude each other: choosing centre clears top-left, and
    // choosing top-left again clears centre.
    f.router.Execute(ID_JOB_CENTER);
    EXPECT_TRUE(f.commands.IsJobReferenceCentre());
    EXPECT_FALSE(f.commands.IsJobReferenceTopLeft());
    EXPECT_EQ(f.Checked(ID_JOB_TOP_LEFT), std::optional<bool>(false));
    f.router.Execute(ID_JOB_TOP_LEFT);
    EXPECT_TRUE(f.commands.IsJobReferenceTopLeft());
    EXPECT_FALSE(f.commands.IsJobReferenceCentre());
}

TEST(FrameCommands, BarsShowAndHideByIdAndMissingBarsPassTheUpdateOn) {
    Frame f;
    // All three bars start visible, so each Execute below must hide its bar.
    f.host.bars = {{BAR_MAIN, true}, {BAR_JOB_QUEUE, true}, {BAR_ENGRAVER_CONTROL, true}};
    EXPECT_EQ(f.Checked(BAR_MAIN), std::optional<bool>(true));
    // A bar id works directly as a command and toggles that bar's visibility.
    f.router.Execute(BAR_MAIN);
    EXPECT_FALSE(f.host.bars[BAR_MAIN]);
    EXPECT_EQ(f.Checked(BAR_MAIN), std::optional<bool>(false));
    // The queue bar by its command.
    f.router.Execute(ID_JOB_QUEUE);
    EXPECT_FALSE(f.host.bars[BAR_JOB_QUEUE]);
    EXPECT_EQ(f.Checked(ID_JOB_QUEUE), std::optional<bool>(false));
    // The engraver control view item works on the engraver control bar.
    f.router.Execute(ID_GRAVER_CONTROL);
    EXPECT_FALSE(f.host.bars[BAR_ENGRAVER_CONTROL]);
    // A bar the frame lacks: no check mark, and choosing it changes nothing.
    EXPECT_EQ(f.Checked(BAR_ZOOM), std::nullopt);
    // The router reports the missing bar's command as handled, yet ShowBar is never called, since
    // that would have added BAR_ZOOM to the map.
    EXPECT_TRUE(f.router.Execute(BAR_ZOOM));
    EXPECT_EQ(f.host.bars.count(BAR_ZOOM), 0u);
}

TEST(FrameCommands, ZoomStepsStopAtCeilingAndAtTheStartUpFloor) {
    struct Case {
        int zoom, floor;
        bool in;
        int expected;
    };
    // The cases fit a fixed step of 20 percentage points clamped to the bounds. For example, 390
    // in gives 410, held at the ceiling of 400; 30 out gives 10, raised to the floor of 20; and 80
    // out with a floor of 73 gives 60, raised to 73.
    const Case cases[] = {
        {100, 20, true, 120}, {380, 20, true, 400}, {390, 20, true, 400}, {400, 20, true, 400},
        {100, 20, false, 80}, {40, 20, false, 20},  {30, 20, false, 20},  {100, 73, false, 80},
        {80, 73, false, 73},  {73, 73, false, 73},
    };
    for (const Case& c : cases) {
        // ZoomIn always gets a ceiling of 400 here, and the floor only reaches ZoomOut.
        int got = c.in ? KX_FrameCommands::ZoomIn(c.zoom, 400, 20.0f)
                       : KX_FrameCommands::ZoomOut(c.zoom, c.floor, 20.0f);
        EXPECT_EQ(got, c.expected) << c.zoom << (c.in ? " in" : " out") << " floor " << c.floor;
    }
    // The commands work on the active plate's zoom and hand the result to the combo.
    Frame f;
    f.doc.SetZoom(100);
    f.commands.SetZoomFloor(73);
    // Both results start from the plate's 100: out gives 80, which is above the floor of 73, and
    // in gives 120. The expected pair therefore holds only if zooming out does not leave 80 in the
    // document.
    f.router.Execute(ID_ZOOM_OUT);
    f.router.Execute(ID_ZOOM_IN);
    EXPECT_EQ(f.host.zoomShown, (std::vector<int>{80, 120}));
    // Without the zoom bar's combo there is nothing to zoom with.
    f.host.zoomCombo = false;
    // With no zoom combo the host has nowhere to show a result, so zoom in is disabled.
    EXPECT_FALSE(f.Enabled(ID_ZOOM_IN));
}

} // namespace
