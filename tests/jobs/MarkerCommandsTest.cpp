// The plate's markers and head moves that go through the position dialog: adding and editing a
// marker, the selection a click or double click leaves, and the head's target.
#include "PlateEnvironment.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Marker.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

class MarkerCommands : public ::testing::Test {
protected:
    PlateEnvironment env;
    CPlatteDoc doc;
    RecordingView view;
    std::vector<KX_COORD> moves;

    MarkerCommands() {
        doc.AddView(&view);
        CPlatteDoc::StartHooks hooks;
        hooks.moveGraverTo = [this](const KX_COORD& target) { moves.push_back(target); };
        doc.SetStartHooks(hooks);
    }
    ~MarkerCommands() override { doc.DeleteContents(); }

    KX_Marker* Add(int32_t x, int32_t y, bool selected = false) {
        auto marker = std::make_unique<KX_Marker>();
        marker->SetPosition(KX_COORD(x, y));
        marker->SetSelected(selected);
        KX_Marker* added = marker.get();
        doc.GetMarkers().Add(std::move(marker));
        return added;
    }
    // The view's drawing: one unit per 100 micrometres.
    static KX_COORD Drawing(const KX_COORD& p) { return KX_COORD(p.x / 100, p.y / 100); }
    std::vector<bool> Selection() {
        std::vector<bool> selected;
        for (int i = 0; i < doc.GetMarkers().GetSize(); ++i)
            selected.push_back(doc.GetMarkers().GetAt(i)->IsSelected());
        return selected;
    }
    int MarkerHints(const KX_Marker* marker) const {
        int n = 0;
        for (const auto& [hint, object] : view.hints)
            n += hint == CPlatteDoc::HintMarker && object == marker;
        return n;
    }
};

TEST_F(MarkerCommands, AddMarkerPutsOneWhereTheDialogSays) {
    env.position.reset();
    doc.OnAddMarker();
    EXPECT_EQ(env.offered, (std::vector<std::pair<double, double>>{{20, 20}}));
    EXPECT_EQ(doc.GetMarkers().GetSize(), 0) << "Cancel adds nothing";
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(view.hints.empty());

    env.position = {{12.5, 40.25}};
    doc.OnAddMarker();
    ASSERT_EQ(doc.GetMarkers().GetSize(), 1);
    KX_Marker* added = doc.GetMarkers().GetAt(0);
    EXPECT_EQ(added->GetPosition(), KX_COORD(12500, 40250));
    EXPECT_FALSE(added->IsSelected());
    EXPECT_EQ(MarkerHints(added), 1);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(MarkerCommands, DoubleClickEditsTheMarkerHitAndLeavesItSelectedAlone) {
    struct Case {
        const char* what;
        KX_COORD point; // drawing units
        std::optional<std::pair<double, double>> answer;
        bool hit;
        KX_COORD firstAfter;
        std::vector<bool> selection;
        bool modified;
    };
    const Case cases[] = {
        {"hit, OK", {105, 95}, {{30, 40.5}}, true, {30000, 40500}, {true, false, false}, true},
        {"hit, Cancel",
         {100, 110},
         std::nullopt,
         true,
         {10000, 10000},
         {true, false, false},
         false},
        {"miss", {300, 300}, {{30, 40}}, false, {10000, 10000}, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.GetMarkers().DeleteAll();
        doc.SetModifiedFlag(false);
        view.hints.clear();
        env.offered.clear();
        KX_Marker* first = Add(10000, 10000);
        KX_Marker* second = Add(50000, 50000, true);
        KX_Marker* third = Add(100000, 100000, true);
        env.position = c.answer;
        EXPECT_EQ(doc.EditMarkerAt(c.point, Drawing), c.hit);
        EXPECT_EQ(first->GetPosition(), c.firstAfter);
        EXPECT_EQ(Selection(), c.selection);
        EXPECT_EQ(doc.IsModified(), c.modified);
        if (c.hit) {
            // The dialog opened with the marker's place in millimetres.
            EXPECT_EQ(env.offered, (std::vector<std::pair<double, double>>{{10, 10}}));
        } else {
            EXPECT_TRUE(env.offered.empty());
        }
        // Every marker whose look may have changed is repainted.
        for (const KX_Marker* marker : {first, second, third})
            EXPECT_GE(MarkerHints(marker), 1);
    }
}

TEST_F(MarkerCommands, AClickTogglesTheMarkerHitAndDeselectsTheOthers) {
    KX_Marker* first = Add(10000, 10000);
    Add(50000, 50000, true);
    EXPECT_TRUE(doc.ToggleMarkerAt({100, 100}, Drawing));
    EXPECT_EQ(Selection(), (std::vector<bool>{true, false}));
    EXPECT_GE(MarkerHints(first), 1);
    EXPECT_TRUE(doc.ToggleMarkerAt({95, 105}, Drawing));
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false}));
    doc.GetMarkers().GetAt(1)->SetSelected(true);
    EXPECT_FALSE(doc.ToggleMarkerAt({200, 200}, Drawing));
    EXPECT_EQ(Selection(), (std::vector<bool>{false, true})) << "a miss changes nothing";
}

TEST_F(MarkerCommands, TheHeadGoesToTheTypedPlaceWithOnlyYScaledByTheRotaryFixture) {
    struct Case {
        const char* what;
        int32_t rotary;
        double factor;
        float diameter;
        std::optional<std::pair<double, double>> answer;
        std::optional<KX_COORD> target;
    };
    const Case cases[] = {
        {"flat plate", 0, 0.022176, 50, {{12.3456, 7.8}}, KX_COORD(12345, 7800)},
        // 7800 / (0.022176 x 50) = 7034.6
        {"rotary fixture", 1, 0.022176, 50, {{12.3456, 7.8}}, KX_COORD(12345, 7034)},
        {"rotary fixture without diameter", 1, 0.022176, 0, {{1, 2}}, KX_COORD(1000, 2000)},
        {"cancelled", 0, 0, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moves.clear();
        env.offered.clear();
        env.useRotary = c.rotary;
        env.rotaryFactor = c.factor;
        env.rotaryDiameter = c.diameter;
        env.position = c.answer;
        doc.OnGraverMoveTo();
        EXPECT_EQ(env.offered, (std::vector<std::pair<double, double>>{{0, 0}}));
        if (c.target) {
            EXPECT_EQ(moves, std::vector<KX_COORD>{*c.target});
        } else {
            EXPECT_TRUE(moves.empty());
        }
    }
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(MarkerCommands, TheHeadGoesToTheFirstSelectedMarker) {
    Add(1000, 2000);
    doc.OnGraverMoveToMarker();
    EXPECT_TRUE(moves.empty()) << "no marker selected";
    Add(3000, 4000, true);
    Add(5000, 6000, true);
    env.useRotary = 1;
    env.rotaryFactor = 0.022176;
    env.rotaryDiameter = 50;
    doc.OnGraverMoveToMarker();
    EXPECT_EQ(moves, std::vector<KX_COORD>{KX_COORD(3000, 4000)});
}

} // namespace
