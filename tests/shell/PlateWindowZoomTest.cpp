// Two plate windows in the main frame's window area, the plate of one run on the simulated
// engraver: the other window keeps the zoom, the scale and the rulers the operator last saw it
// with, however the windows are arranged around the run.
#include "OptionsSheet.h"
#include "PlatesOnEngraver.h"

#include "jobsui/CPlatteView.h"
#include "jobsui/KX_RulerFrame.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"

#include <QImage>
#include <QMdiArea>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace kx_cmd;
using namespace kxplates;

namespace {

// How the operator leaves the other window while the plate of the first runs.
enum class Arranged {
    Behind,    // behind the running window, which is maximised in front as every window opens
    Minimised, // minimised to its title bar
    Tiled,     // both windows side by side (Window > Tile)
};

struct ZoomCase {
    int running; // the window whose plate runs: 0 the one the manager opened, 1 the one of New
    Arranged other;
};

std::string CaseName(const ::testing::TestParamInfo<ZoomCase>& info) {
    const char* arranged = info.param.other == Arranged::Behind      ? "Behind"
                           : info.param.other == Arranged::Minimised ? "Minimised"
                                                                     : "Tiled";
    return std::string(info.param.running == 0 ? "FirstWindowRuns" : "NewWindowRuns") +
           "OtherWindow" + arranged;
}

// What a plate window shows its plate at: the zoom, the view's micrometres a pixel and the
// rulers' scale.
struct Shown {
    int32_t zoom = 0;
    int32_t divisor = 0;
    int32_t topRuler = 0;
    int32_t leftRuler = 0;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.zoom << " % (" << s.divisor << " um a pixel, rulers " << s.topRuler << " and "
               << s.leftRuler << ")";
}

class PlateWindowZoom : public PlatesOnEngraver, public ::testing::WithParamInterface<ZoomCase> {
protected:
    int Type() const override { return 2; }

    static Shown ShownBy(Plate& p) {
        CPlatteView& view = p.window->GetView();
        KX_RulerFrame& rulers = p.window->GetRulerFrame();
        return {p.doc->GetZoom(), view.GetScaledDC().GetScale(),
                rulers.GetTopRuler().GetModel().GetScale(),
                rulers.GetLeftRuler().GetModel().GetScale()};
    }
    // Until the window's view has done what its last change of size asked of it.
    static void UntilSettled(Plate& p) {
        CPlatteView& view = p.window->GetView();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.IsFitPending(); }, kDeadlineMs));
    }
    void Picture(const std::string& name) {
        frame->grab().save(QString(KORVEX_TEST_OUTPUT_DIR) + "/platezoom-" +
                           QString::fromStdString(CaseName({GetParam(), 0}) + "-" + name) + ".png");
    }
};

// The operator has placed a job in each of two windows and looks at one of them, then starts
// the other's plate from its window and comes back once it has been burnt. The window not
// running is behind the running one, minimised or tiled beside it; throughout, it shows its
// plate as the operator last saw it, at the zoom the operator had, not fitted anew to a size
// it had while nobody saw it.
TEST_P(PlateWindowZoom, AWindowKeepsItsZoomWhileAnotherWindowsPlateRuns) {
    const ZoomCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(false));
    AddPlate("Door sign", kRows, 10000, 10000);
    AddPlate("Name tag", kRows, 30000, 20000);
    ASSERT_FALSE(HasFailure());
    Plate& running = plates[c.running];
    Plate& other = plates[1 - c.running];

    ASSERT_NO_FATAL_FAILURE(Activate(other));
    ASSERT_NO_FATAL_FAILURE(UntilSettled(other));
    ASSERT_TRUE(other.window->isMaximized());
    const Shown seen = ShownBy(other);
    Picture("seen");
    switch (c.other) {
    case Arranged::Behind:
        break;
    case Arranged::Minimised:
        other.window->showMinimized();
        break;
    case Arranged::Tiled:
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_WINDOW_TILE_HORZ));
        break;
    }

    ASSERT_NO_FATAL_FAILURE(StartPlate(running));
    ASSERT_NO_FATAL_FAILURE(UntilBurning(running));
    ASSERT_NO_FATAL_FAILURE(UntilSettled(other));
    EXPECT_EQ(ShownBy(other), seen) << "while the other plate runs";
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
    ASSERT_NO_FATAL_FAILURE(UntilSettled(other));
    EXPECT_EQ(ShownBy(other), seen) << "after the other plate's run";
    Picture("run");

    // Back to the window: restored from its title bar, or brought to the front.
    if (c.other == Arranged::Minimised)
        other.window->showNormal();
    ASSERT_NO_FATAL_FAILURE(Activate(other));
    ASSERT_NO_FATAL_FAILURE(UntilSettled(other));
    EXPECT_EQ(ShownBy(other), seen) << "back in the window";
    Picture("back");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(
    , PlateWindowZoom,
    ::testing::Values(ZoomCase{0, Arranged::Behind}, ZoomCase{1, Arranged::Behind},
                      ZoomCase{0, Arranged::Minimised}, ZoomCase{1, Arranged::Minimised},
                      ZoomCase{0, Arranged::Tiled}, ZoomCase{1, Arranged::Tiled}),
    CaseName);

class PlateWindowsLaidOut : public PlateWindowZoom {};

// What the view's window fits its plate at, at the size it has now.
int32_t FitNow(Plate& p) {
    CPlatteView& view = p.window->GetView();
    return std::clamp(view.FitZoom(view.GetScaledDC().GetPlateSize().x), int32_t{1},
                      KX_ScaledDC::kMaxZoom);
}

// Options ended with OK and nothing changed lays every plate out anew. The window in front fits
// its plate again; the windows behind it keep their zoom, not fitted to the smaller size they
// keep behind the maximised window, and fit the window they show in once brought forward.
TEST_P(PlateWindowsLaidOut, AnUntouchedOptionsOkKeepsTheZoomOfEveryWindow) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    AddPlate("Door sign", kRows, 10000, 10000);
    AddPlate("Name tag", kRows, 30000, 20000);
    AddPlate("Key ring", kRows, 20000, 30000);
    ASSERT_FALSE(HasFailure());
    std::vector<Shown> seen;
    for (Plate& p : plates) {
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        ASSERT_NO_FATAL_FAILURE(UntilSettled(p));
        seen.push_back(ShownBy(p));
    }
    Plate& front = plates[size_t(GetParam().running)];
    ASSERT_NO_FATAL_FAILURE(Activate(front));
    ASSERT_NO_FATAL_FAILURE(UntilSettled(front));
    ASSERT_TRUE(front.window->isMaximized());
    ASSERT_TRUE(kxtest::OptionsOk(*frame, [](KX_PropertySheet&) {}));
    for (size_t i = 0; i < plates.size(); ++i) {
        SCOPED_TRACE(plates[i].name);
        ASSERT_NO_FATAL_FAILURE(UntilSettled(plates[i]));
        if (&plates[i] == &front)
            EXPECT_EQ(front.doc->GetZoom(), FitNow(front)) << "in front, after OK";
        else
            EXPECT_EQ(ShownBy(plates[i]), seen[i]) << "behind, after OK";
    }
    Picture("options-ok");
    for (size_t i = 0; i < plates.size(); ++i) {
        SCOPED_TRACE(plates[i].name);
        ASSERT_NO_FATAL_FAILURE(Activate(plates[i]));
        ASSERT_NO_FATAL_FAILURE(UntilSettled(plates[i]));
        ASSERT_TRUE(plates[i].window->isMaximized());
        EXPECT_EQ(plates[i].doc->GetZoom(), FitNow(plates[i])) << "brought forward";
        EXPECT_GT(plates[i].doc->GetZoom(), 20) << "drawn small in the window's corner";
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// A plate made with New while the other windows are tiled fits the window it shows in, and so
// does every tiled window after an untouched Options OK.
TEST_P(PlateWindowsLaidOut, APlateMadeWhileTheOthersAreTiledFitsItsWindow) {
    ASSERT_NO_FATAL_FAILURE(Start(false));
    AddPlate("Door sign", kRows, 10000, 10000);
    AddPlate("Name tag", kRows, 30000, 20000);
    ASSERT_FALSE(HasFailure());
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_WINDOW_TILE_HORZ));
    if (GetParam().running == 1)
        ASSERT_TRUE(kxtest::OptionsOk(*frame, [](KX_PropertySheet&) {}));
    AddPlate("Key ring", kRows, 20000, 30000);
    ASSERT_FALSE(HasFailure());
    Plate& made = plates.back();
    ASSERT_NO_FATAL_FAILURE(UntilSettled(made));
    ASSERT_TRUE(made.window->GetView().IsSeen());
    EXPECT_EQ(made.doc->GetZoom(), FitNow(made)) << "as made";
    Picture("tiled-new");
    ASSERT_TRUE(kxtest::OptionsOk(*frame, [](KX_PropertySheet&) {}));
    for (Plate& p : plates) {
        SCOPED_TRACE(p.name);
        ASSERT_NO_FATAL_FAILURE(UntilSettled(p));
        if (p.window->GetView().IsSeen())
            EXPECT_EQ(p.doc->GetZoom(), FitNow(p)) << "after OK";
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(, PlateWindowsLaidOut,
                         ::testing::Values(ZoomCase{0, Arranged::Behind},
                                           ZoomCase{1, Arranged::Behind}),
                         CaseName);

} // namespace
