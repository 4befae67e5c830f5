#include "VectorFixture.h"

#include "jobs/KX_OutlineElement.h"
#include "jobs/KX_Werkstueck.h"
#include "laser/KX_LaserOpcodes.h"
#include "vectors/KX_JobVectors.h"
#include "vectors/KX_OutlineOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using kxtest::CutProcess;
using kxtest::Stroke;
using kxtest::VectorFixture;

namespace {

constexpr int kFull = 2;

// A job of 12 x 8 mm with a border of 1 mm at (30 mm, 20 mm): its rectangle is 14 x 10 mm.
struct AutocutJob {
    explicit AutocutJob(VectorFixture& f, int16_t kind, bool circle = false)
        : job(f.AddJob(12000, 8000, {30000, 20000}, 1000)) {
        job.GetWerkstueck().SetAutoCut(true);
        job.GetWerkstueck().SetCutLineKind(kind);
        job.GetWerkstueck().SetCircle(circle);
    }
    KX_Job& job;
};

// Without disruption the circle is an arc from the top border: radius h / 2 - b; with it a
// polyline of radius min(w, h) / 2 around the same centre.
TEST(Autocut, CircleRadiusWithAndWithoutDisruption) {
    for (bool disruption : {false, true}) {
        SCOPED_TRACE(disruption ? "disrupted" : "arc");
        VectorFixture f;
        KX_Settings& s = f.settingsEnv.Settings();
        s.SetCutlineDisruption(disruption);
        s.SetCutlineDisruptionGap(3.0f);
        s.SetCutlineDisruptionWidth(0.5f);
        f.SetMaterial({CutProcess(ZD_Process::KindCO2Engrave), CutProcess()});
        AutocutJob a(f, KX_Werkstueck::CutCircle);
        KX_JobVectors(*f.stream, f.doc, s).OutputAutocut(a.job);
        const KX_COORD centre(30000 + 7000, 20000 + 5000);
        if (!disruption) {
            const auto& arcs = f.Decode().Arcs();
            ASSERT_EQ(arcs.size(), 1u);
            EXPECT_EQ(arcs[0].angle, 36000);
            EXPECT_EQ(arcs[0].level, kFull);
            EXPECT_EQ(KX_COORD(arcs[0].centreX, arcs[0].centreY), centre);
            EXPECT_EQ(KX_COORD(arcs[0].startX, arcs[0].startY), KX_COORD(37000, 21000));
            EXPECT_EQ(centre.y - arcs[0].startY, 10000 / 2 - 1000);
        } else {
            EXPECT_TRUE(f.Decode().Arcs().empty());
            const std::vector<Stroke> strokes = f.Strokes();
            ASSERT_GT(strokes.size(), 20u);
            for (const Stroke& st : strokes) {
                EXPECT_NEAR(PointDistance(st.to.x, st.to.y, centre.x, centre.y), 5000, 2.5);
            }
            EXPECT_TRUE(std::any_of(strokes.begin(), strokes.end(),
                                    [](const Stroke& st) { return st.level == 1; }));
        }
    }
}

TEST(Autocut, RectangleAndCircleWorkpiece) {
    VectorFixture f;
    ZD_Process p = CutProcess(ZD_Process::KindCO2Cut, 2, 1);
    f.SetMaterial({p});
    AutocutJob a(f, KX_Werkstueck::CutRectangle, true);
    KX_JobVectors(*f.stream, f.doc, f.settingsEnv.Settings()).OutputAutocut(a.job);
    const std::vector<Stroke> rect = {
        {{30000, 20000}, {44000, 20000}, kFull},
        {{44000, 20000}, {44000, 30000}, kFull},
        {{44000, 30000}, {30000, 30000}, kFull},
        {{30000, 30000}, {30000, 20000}, kFull},
    };
    std::vector<Stroke> expected;
    for (int pass = 0; pass < 2; ++pass)
        expected.insert(expected.end(), rect.begin(), rect.end());
    EXPECT_EQ(f.Strokes(), expected);
    // A circle workpiece gets the circle before the rectangle in every pass.
    EXPECT_EQ(f.Decode().Arcs().size(), 2u);
    // Air assist on during the cut and off after it.
    ASSERT_EQ(f.Decode().Outputs().size(), 1u);
    EXPECT_FALSE(f.Decode().Outputs().begin()->second);
}

TEST(Autocut, OptimizedPolygonFollowsTheJob) {
    VectorFixture f;
    f.SetMaterial({CutProcess()});
    AutocutJob a(f, KX_Werkstueck::CutOptimized);
    a.job.SetCutPolygon({{11000, 0}, {11000, 8000}, {1000, 8000}, {1000, 0}});
    KX_JobVectors(*f.stream, f.doc, f.settingsEnv.Settings()).OutputAutocut(a.job);
    // Image points move by the border onto the job's place and close the loop.
    const std::vector<Stroke> expected = {
        {{42000, 21000}, {42000, 29000}, kFull},
        {{42000, 29000}, {32000, 29000}, kFull},
        {{32000, 29000}, {32000, 21000}, kFull},
        {{32000, 21000}, {42000, 21000}, kFull},
    };
    EXPECT_EQ(f.Strokes(), expected);
}

TEST(Autocut, NoCuttingProcessShowsTheMessage) {
    VectorFixture f;
    f.SetMaterial({CutProcess(ZD_Process::KindCO2Engrave)});
    AutocutJob a(f, KX_Werkstueck::CutRectangle);
    KX_JobVectors(*f.stream, f.doc, f.settingsEnv.Settings()).OutputAutocut(a.job);
    EXPECT_EQ(f.Written(), 0u);
    ASSERT_EQ(f.env.messages.size(), 1u);
    EXPECT_EQ(f.env.messages[0], "ERRORS:E_NO_DEFINED_COLOR_FOR_AUTOCUT");
}

// A job with contours and an autocut, sent at the engraver's own steps of 25.4 micrometres:
// what the decoder burns follows the contours within one step, and the job is done.
TEST(Autocut, JobVectorsThroughTheEngraver) {
    VectorFixture f(2);
    f.stream->SetStepSize(25.4);
    f.SetMaterial({CutProcess(), CutProcess(ZD_Process::KindCO2Engrave)});
    AutocutJob a(f, KX_Werkstueck::CutRectangle);
    a.job.GetWerkstueck().SetQuickPrint(true);
    KX_OutlineElement line;
    line.SetKind(KX_OutlineElement::KindLine);
    line.SetPen(1);
    line.AddPoint({2000, 3000});
    line.AddPoint({9000, 6000});
    KX_OutlineElement skipped = line;
    skipped.SetPen(2); // engraving pen: not cut
    a.job.GetOutline().SetElements({line, skipped});
    KX_JobVectors(*f.stream, f.doc, f.settingsEnv.Settings()).OutputVectors(a.job);
    const std::vector<std::pair<KX_COORD, KX_COORD>> contour = {
        {{33000, 24000}, {40000, 27000}}, // the line, border and place added
        {{30000, 20000}, {44000, 20000}}, {{44000, 20000}, {44000, 30000}},
        {{44000, 30000}, {30000, 30000}}, {{30000, 30000}, {30000, 20000}},
    };
    const std::vector<Stroke> strokes = f.Strokes();
    ASSERT_EQ(strokes.size(), contour.size());
    for (size_t i = 0; i < contour.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(strokes[i].from.x, contour[i].first.x / 25.4, 1.0);
        EXPECT_NEAR(strokes[i].from.y, contour[i].first.y / 25.4, 1.0);
        EXPECT_NEAR(strokes[i].to.x, contour[i].second.x / 25.4, 1.0);
        EXPECT_NEAR(strokes[i].to.y, contour[i].second.y / 25.4, 1.0);
    }
    EXPECT_TRUE(a.job.IsVectorOutputDone());
    EXPECT_EQ(a.job.IsRemoveFromPlate(), 1);
}

} // namespace
