// The plate window's head moves and marker commands in the command route: when they are offered,
// and the head's target as it reaches the engraver, with the application's settings behind the
// plate and the position dialog answered as scripted.
#include "StatusFixture.h"

#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_Marker.h"
#include "shell/KX_AppJobEnvironment.h"
#include "shell/KX_PlatteDocCommands.h"
#include "shellcore/KX_CmdUI.h"
#include "shellcore/KX_CommandIds.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace statustest;
using namespace kx_cmd;

namespace {

// The application's settings, with the position dialog answered by `position` (none: Cancel).
class ScriptedDialogEnvironment : public KX_AppJobEnvironment {
public:
    using KX_AppJobEnvironment::KX_AppJobEnvironment;
    // Answering false leaves xMm and yMm as they were; the move command then sends no head move,
    // which is the "cancelled" case below.
    bool AskPosition(double& xMm, double& yMm) const override {
        if (!position)
            return false;
        xMm = position->first;
        yMm = position->second;
        return true;
    }
    std::optional<std::pair<double, double>> position;
};

class PlateHeadMove : public StatusTest {
public:
    PlateHeadMove() : environment(*settings, *catalogue) {
        // Installed before any command runs and reset to nullptr in the destructor, so no later
        // test finds the global pointing at this fixture's destroyed member.
        KX_JobEnvironment::Install(&environment);
        // As the main frame hands the plate its head move.
        CPlatteDoc::StartHooks hooks;
        // The plate's head move goes to the status object, and Moves() reads the resulting calls
        // back from port.calls.
        hooks.moveGraverTo = [this](const KX_COORD& target) { status->MoveGraverTo(target); };
        plate.SetStartHooks(hooks);
        // Both queries read port.connected and head when they are asked, so a test can change
        // either between commands without setting the queries again.
        commands.SetConnectedQuery([this] { return port.IsConnected(); });
        commands.SetHeadQuery([this] { return head; });
    }
    ~PlateHeadMove() override {
        KX_JobEnvironment::Install(nullptr);
        plate.DeleteContents();
    }

    KX_Marker* AddMarker(int32_t x, int32_t y, bool selected) {
        auto marker = std::make_unique<KX_Marker>();
        marker->SetPosition(KX_COORD(x, y));
        marker->SetSelected(selected);
        KX_Marker* added = marker.get();
        plate.GetMarkers().Add(std::move(marker));
        return added;
    }
    // Where OnUpdateCommand does not handle the id, whether a handler exists decides; where it
    // handles it but leaves Enabled unset, the command counts as disabled.
    bool Enabled(int id) {
        KX_CmdUI ui(id);
        if (!commands.OnUpdateCommand(ui))
            return commands.HasHandler(id);
        return ui.Enabled().value_or(false);
    }
    // rfind(…, 0) matches only at position 0, a prefix test, so other port calls are ignored.
    std::vector<std::string> Moves() const {
        std::vector<std::string> moves;
        for (const std::string& call : port.calls)
            if (call.rfind("MoveHead", 0) == 0)
                moves.push_back(call);
        return moves;
    }

    ScriptedDialogEnvironment environment;
    CPlatteDoc plate;
    // Declared after plate, and members are built in declaration order, so the plate exists before
    // the commands are given it.
    KX_PlatteDocCommands commands{plate, {}};
    KX_COORD head{2000, 2000};
};

TEST_F(PlateHeadMove, CommandsAreOfferedByConnectionAndMarkerSelection) {
    struct Case {
        bool connected;
        bool markerSelected;
        bool moveTo, moveToMarker, markerToLaser;
    };
    // Without a connection only Add marker is offered. Once connected, Move to and both
    // marker-to-head commands are offered; Move to marker also needs a selected marker.
    const Case cases[] = {
        {false, false, false, false, false},
        {false, true, false, false, false},
        {true, false, true, false, true},
        {true, true, true, true, true},
    };
    // A single marker is reused, and only its selection changes from case to case.
    KX_Marker* marker = AddMarker(1000, 1000, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.connected ? "connected" : "not connected") +
                     (c.markerSelected ? ", marker selected" : ""));
        port.connected = c.connected;
        marker->SetSelected(c.markerSelected);
        EXPECT_TRUE(Enabled(ID_ADD_MARKER));
        EXPECT_EQ(Enabled(ID_GRAVER_MOVE_TO), c.moveTo);
        EXPECT_EQ(Enabled(ID_GRAVER_MOVE_TO_MARKER), c.moveToMarker);
        EXPECT_EQ(Enabled(ID_MARKER_TO_LASER), c.markerToLaser);
        EXPECT_EQ(Enabled(ID_MARKER_TO_HAIRCROSS), c.markerToLaser);
    }
}

TEST_F(PlateHeadMove, TheTypedPlaceReachesTheEngraverWithOnlyYScaledByTheRotaryFixture) {
    ShowIdleEngraver();
    struct Case {
        const char* what;
        int32_t rotary;
        float diameter;
        std::optional<std::pair<double, double>> answer;
        const char* move; // nullptr: none
    };
    // The fixture turns 0.022176 x diameter micrometres of y per micrometre of the plate.
    const Case cases[] = {
        {"flat plate", 0, 50, {{12.3456, 7.8}}, "MoveHead 12345,7800 0"},
        {"rotary fixture", 1, 50, {{12.3456, 7.8}}, "MoveHead 12345,7034 0"},
        {"cancelled", 1, 50, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port.calls.clear();
        // For 12.3456, 7.8 mm on the 50 mm fixture, y is divided by 0.022176 × 50 = 1.1088: 7800 /
        // 1.1088 = 7034.6, sent as 7034, while x 12345.6 is sent as 12345.
        settings->SetUseRotaryFixture(c.rotary);
        settings->SetRotaryDiameter(c.diameter);
        environment.position = c.answer;
        // The command reports itself handled even when the dialog is cancelled.
        EXPECT_TRUE(commands.OnCommand(ID_GRAVER_MOVE_TO));
        if (c.move)
            EXPECT_EQ(Moves(), std::vector<std::string>{c.move});
        else
            EXPECT_TRUE(Moves().empty());
    }
    // No case, the cancelled one included, shows a message box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlateHeadMove, TheHeadGoesToTheSelectedMarkerOnlyWhenTheEngraverCanMove) {
    ShowIdleEngraver();
    AddMarker(1000, 2000, false);
    AddMarker(3000, 4000, true);
    EXPECT_TRUE(commands.OnCommand(ID_GRAVER_MOVE_TO_MARKER));
    EXPECT_EQ(Moves(), std::vector<std::string>{"MoveHead 3000,4000 0"});
    port.calls.clear();
    // While sending, the command shows I_GRAVER_BUSY instead of moving the head.
    port.state = 3; // sending
    commands.OnCommand(ID_GRAVER_MOVE_TO_MARKER);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "I_GRAVER_BUSY");
    // With the dialog answered but no connection, the refusal is I_NO_CONNECTION; the calls were
    // cleared after the first move, so neither refusal may add a move.
    port.connected = false;
    environment.position = {{1, 1}};
    commands.OnCommand(ID_GRAVER_MOVE_TO);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "I_NO_CONNECTION");
    EXPECT_TRUE(Moves().empty());
}

TEST_F(PlateHeadMove, MarkersAtTheLaserAndTheCrossHairTakeTheViewsHeadPosition) {
    *plate.GetPlatte().GetWidthPtr() = 100;
    *plate.GetPlatte().GetHeightPtr() = 50;
    *plate.GetPlatte().GetOrientationPtr() = 0;
    *plate.GetPlatte().GetUse2PlatesPtr() = 0;
    // The laser marker lands on the head itself (40000, 10000), while the hair cross marker lands
    // 20000 further in y (40000, 30000).
    head = KX_COORD(40000, 10000);
    EXPECT_TRUE(commands.OnCommand(ID_MARKER_TO_LASER));
    EXPECT_TRUE(commands.OnCommand(ID_MARKER_TO_HAIRCROSS));
    ASSERT_EQ(plate.GetMarkers().GetSize(), 2);
    EXPECT_EQ(plate.GetMarkers().GetAt(0)->GetPosition(), KX_COORD(40000, 10000));
    EXPECT_EQ(plate.GetMarkers().GetAt(1)->GetPosition(), KX_COORD(40000, 30000));
    // This x is one micrometre past the plate's 100 mm width, so no marker is added and the count
    // stays 2.
    head = KX_COORD(100001, 0);
    commands.OnCommand(ID_MARKER_TO_LASER);
    EXPECT_EQ(plate.GetMarkers().GetSize(), 2) << "off the plate";
}

} // namespace
