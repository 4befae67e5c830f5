// The plate's marker commands: adding and editing a marker through the position dialog, the
// selection a click or double click leaves, deleting, markers at the laser and at a job, and the
// head's target.
#include "PlateEnvironment.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Marker.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Each test gets an empty plate document with a recording view attached. Its head-move hook
// records each target instead of moving anything. env supplies the position dialog's answer and
// collects what the dialog offered and the messages shown.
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
    // The destructor body runs before any member is destroyed, so view and env still exist while
    // the document is emptied.
    ~MarkerCommands() override { doc.DeleteContents(); }

    // The list takes ownership; the returned pointer stays valid only until the markers are
    // deleted, so each case takes fresh pointers after DeleteAll.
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
    // Selected flags in list order, to compare with each case's expectation.
    std::vector<bool> Selection() {
        std::vector<bool> selected;
        for (int i = 0; i < doc.GetMarkers().GetSize(); ++i)
            selected.push_back(doc.GetMarkers().GetAt(i)->IsSelected());
        return selected;
    }
    // Counts the marker hints the view received for this one marker, ignoring hints for any other
    // object.
    int MarkerHints(const KX_Marker* marker) const {
        int n = 0;
        for (const auto& [hint, object] : view.hints)
            n += hint == KX_PlateHint::Marker && object == marker;
        return n;
    }
};

TEST_F(MarkerCommands, AddMarkerPutsOneWhereTheDialogSays) {
    // An empty answer stands for Cancel in the dialog.
    env.position.reset();
    doc.OnAddMarker();
    // A new marker is first offered at 20,20 mm.
    EXPECT_EQ(env.offered, (std::vector<std::pair<double, double>>{{20, 20}}));
    EXPECT_EQ(doc.GetMarkers().GetSize(), 0) << "Cancel adds nothing";
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(view.hints.empty());

    env.position = {{12.5, 40.25}};
    doc.OnAddMarker();
    ASSERT_EQ(doc.GetMarkers().GetSize(), 1);
    KX_Marker* added = doc.GetMarkers().GetAt(0);
    // The dialog's millimetres become micrometres: 12.5 and 40.25 give 12500 and 40250.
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
    // The first marker sits at 10000,10000, which is drawing point 100,100: 105,95 and 100,110 hit
    // it, and 300,300 hits none. A hit leaves the hit marker selected alone even on Cancel, and a
    // miss deselects all three. Only an OK answer moves the marker and modifies the document.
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
        // Each case starts with three fresh markers (the second and third selected), an unmodified
        // document and no recorded hints or offers.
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
    // A click at 100,100 hits the first marker: it becomes selected and the selected second one is
    // cleared.
    EXPECT_TRUE(doc.ToggleMarkerAt({100, 100}, Drawing));
    EXPECT_EQ(Selection(), (std::vector<bool>{true, false}));
    EXPECT_GE(MarkerHints(first), 1);
    // A second click near it toggles it off, leaving nothing selected.
    EXPECT_TRUE(doc.ToggleMarkerAt({95, 105}, Drawing));
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false}));
    // The second marker is selected again to see whether a miss clears it.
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
    // 12.3456 mm becomes 12345 micrometres, cut off rather than rounded. With the rotary fixture
    // only y is divided, and the quotient 7034.6 is likewise cut to 7034. A diameter of 0 leaves y
    // unscaled, and Cancel moves nothing.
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
        // The dialog opens at 0,0 in every case.
        EXPECT_EQ(env.offered, (std::vector<std::pair<double, double>>{{0, 0}}));
        if (c.target) {
            EXPECT_EQ(moves, std::vector<KX_COORD>{*c.target});
        } else {
            EXPECT_TRUE(moves.empty());
        }
    }
    // Moving the head leaves the plate unmodified.
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(MarkerCommands, TheHeadGoesToTheFirstSelectedMarker) {
    Add(1000, 2000);
    doc.OnGraverMoveToMarker();
    EXPECT_TRUE(moves.empty()) << "no marker selected";
    // Two markers are now selected; the first of them in list order is the target.
    Add(3000, 4000, true);
    Add(5000, 6000, true);
    env.useRotary = 1;
    env.rotaryFactor = 0.022176;
    env.rotaryDiameter = 50;
    doc.OnGraverMoveToMarker();
    // The rotary settings are on, yet the marker's place is used unscaled.
    EXPECT_EQ(moves, std::vector<KX_COORD>{KX_COORD(3000, 4000)});
}

TEST_F(MarkerCommands, DeletingAMarkerSelectsTheOneBeforeItOrTheLast) {
    struct Case {
        int count;
        int selected; // -1: none
        int remaining;
        int selectedAfter; // -1: none
    };
    // Deleting removes the selected marker and selects the one before it. When the first is
    // deleted, the last remaining one is selected instead. With none selected nothing is deleted
    // and the document stays unmodified.
    const Case cases[] = {
        {1, 0, 0, -1}, // the only marker: nothing left to select
        {3, 0, 2, 1},  // the first of three: the last of the two remaining
        {3, 1, 2, 0},  {3, 2, 2, 1}, {3, -1, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " markers, selected " + std::to_string(c.selected));
        doc.GetMarkers().DeleteAll();
        doc.SetModifiedFlag(false);
        for (int i = 0; i < c.count; ++i)
            Add(1000 * i, 0, i == c.selected);
        doc.OnDeleteMarker();
        ASSERT_EQ(doc.GetMarkers().GetSize(), c.remaining);
        int selectedAfter = -1;
        for (int i = 0; i < c.remaining; ++i)
            if (doc.GetMarkers().GetAt(i)->IsSelected())
                selectedAfter = selectedAfter < 0 ? i : 99;
        EXPECT_EQ(selectedAfter, c.selectedAfter);
        EXPECT_EQ(doc.IsModified(), c.selected >= 0);
    }
}

TEST_F(MarkerCommands, AMarkerAtTheLaserMustLieOnThePlate) {
    *doc.GetPlatte().GetWidthPtr() = 100;
    *doc.GetPlatte().GetHeightPtr() = 50;
    *doc.GetPlatte().GetOrientationPtr() = 0;
    *doc.GetPlatte().GetUse2PlatesPtr() = 0;
    struct Case {
        KX_COORD head;
        bool set;
    };
    // With the plate set to 100 by 50, the head may be anywhere from 0,0 to 100000,50000
    // micrometres, edges included. One micrometre beyond any edge is refused with the
    // outside-of-plate message and no marker.
    const Case cases[] = {
        {{0, 0}, true},      {{100000, 50000}, true}, {{100001, 0}, false},
        {{0, 50001}, false}, {{-1, 0}, false},        {{0, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.head.x) + "," + std::to_string(c.head.y));
        doc.GetMarkers().DeleteAll();
        env.messages.clear();
        EXPECT_EQ(doc.MarkerToLaser(c.head), c.set);
        EXPECT_EQ(doc.GetMarkers().GetSize(), c.set ? 1 : 0);
        if (c.set)
            EXPECT_EQ(doc.GetMarkers().GetAt(0)->GetPosition(), c.head);
        else
            EXPECT_EQ(env.messages, std::vector<std::string>{"ERRORS:E_LASER_OUTSIDE_OF_PLATE"});
    }
    // The cross hair lies 20 mm below the laser, never above the plate.
    doc.GetMarkers().DeleteAll();
    doc.MarkerToHaircross({5000, 1000});
    // 1000 plus 20000 gives 21000, while -30000 plus 20000 is -10000, above the plate, so that
    // marker is held at y 0.
    doc.MarkerToHaircross({5000, -30000});
    ASSERT_EQ(doc.GetMarkers().GetSize(), 2);
    EXPECT_EQ(doc.GetMarkers().GetAt(0)->GetPosition(), KX_COORD(5000, 21000));
    EXPECT_EQ(doc.GetMarkers().GetAt(1)->GetPosition(), KX_COORD(5000, 0));
}

TEST_F(MarkerCommands, MarkersAndJobsMoveToEachOther) {
    *doc.GetPlatte().GetWidthPtr() = 600;
    *doc.GetPlatte().GetHeightPtr() = 300;
    *doc.GetPlatte().GetOrientationPtr() = 0;
    *doc.GetPlatte().GetUse2PlatesPtr() = 0;
    // Job a spans 10000,20000 to 60000,40000; job b spans 200000,100000 to 250000,150000.
    KX_Job* job = PlateJob(doc, "a.tsf", "1", {10000, 20000, 60000, 40000}, true);
    PlateJob(doc, "b.tsf", "2", {200000, 100000, 250000, 150000});
    // Without a selected marker a new one is made at the job's corner.
    doc.OnMarkerToJob();
    ASSERT_EQ(doc.GetMarkers().GetSize(), 1);
    KX_Marker* marker = doc.GetMarkers().GetAt(0);
    // The new marker takes the job's left and top: 10000,20000.
    EXPECT_EQ(marker->GetPosition(), KX_COORD(10000, 20000));
    // A selected marker moves there instead.
    marker->SetPosition({1, 1});
    marker->SetSelected(true);
    doc.OnMarkerToJob();
    EXPECT_EQ(doc.GetMarkers().GetSize(), 1);
    EXPECT_EQ(marker->GetPosition(), KX_COORD(10000, 20000));
    // The job goes to the marker unless it would overlap another job.
    marker->SetPosition({100000, 100000});
    // The job's top left moves onto the marker at 100000,100000, clear of job b.
    doc.OnJobToMarker();
    KX_JobRect r;
    job->GetRect(r);
    EXPECT_EQ(KX_COORD(r.left, r.top), KX_COORD(100000, 100000));
    marker->SetPosition({180000, 110000});
    env.messages.clear();
    // From 180000,110000 the 50000 by 20000 job would reach 230000,130000 and overlap job b, so it
    // stays where it was and a collision warning is shown.
    doc.OnJobToMarker();
    job->GetRect(r);
    EXPECT_EQ(KX_COORD(r.left, r.top), KX_COORD(100000, 100000)) << "stays in place";
    EXPECT_EQ(env.messages, std::vector<std::string>{"WARNINGS:W_COLLISSION"});
}

} // namespace
