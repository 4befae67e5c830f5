/*
 * Tests KX_OutlineOutput, which turns a job's outline into laser commands, by decoding each stream
 * with the fixture's simulator. The disruption tests call CutWithDisruption directly. They feed
 * the run and the unfinished bridge returned by one segment into the next, then compare the full
 * power and bridge strokes. The OutlineOutput tests go through OutputVectors, covering the
 * parameter block, which pens are cut, how far-off points are held, passes, point groups, arcs,
 * rotary circles and refusals. Each case builds its own VectorFixture, so no stream or decoder
 * state carries from one case to the next.
 */
#include "VectorFixture.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_OutlineElement.h"
#include "laser/KX_LaserOpcodes.h"
#include "platform/Directories.h"
#include "vectors/KX_JobVectors.h"
#include "vectors/KX_OutlineOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

using kxtest::CutProcess;
using kxtest::Stroke;
using kxtest::VectorFixture;

namespace {

// The power levels that the decoder reports for a cut.
constexpr int kFull = 2;
constexpr int kBridge = 1;

KX_OutlineElement Element(int16_t kind, int16_t pen, std::vector<KX_COORD> points) {
    KX_OutlineElement e;
    e.SetKind(kind);
    e.SetPen(pen);
    for (const KX_COORD& p : points)
        e.AddPoint(p);
    return e;
}

// run and unfinishedIn are the full power length already cut and the bridge length still owed from
// earlier segments; runOut and unfinishedOut are what the call should leave.
struct DisruptionCase {
    const char* what;
    KX_COORD from, to;
    double run, spacing, bridge, unfinishedIn;
    std::vector<Stroke> strokes;
    double runOut, unfinishedOut;
};

// Bridges worked out by hand: full power for the spacing, then a bridge, along the segment.
TEST(Disruption, OnAndOffPositionsAlongASegment) {
    // The first case: a 2000 line cuts full to 1500, bridges to 1700, full to 2200, bridges to
    // 2400 and full to 2900. Its last bridge needs 200 but only 100 is left, so 100 stays
    // unfinished. In the fourth case a carried run of 300 leaves 200 of spacing, so the bridge
    // only gets 100. In the fifth, 100 plus the 500 of this 3-4-5 segment is under 1000, so the
    // run becomes 600.
    const std::vector<DisruptionCase> cases = {
        {"2 mm line, spacing 0.5 mm, bridge 0.2 mm: the last bridge runs out at the end",
         {1000, 1000},
         {3000, 1000},
         0,
         500,
         200,
         0,
         {{{1000, 1000}, {1500, 1000}, kFull},
          {{1500, 1000}, {1700, 1000}, kBridge},
          {{1700, 1000}, {2200, 1000}, kFull},
          {{2200, 1000}, {2400, 1000}, kBridge},
          {{2400, 1000}, {2900, 1000}, kFull},
          {{2900, 1000}, {3000, 1000}, kBridge}},
         0,
         100},
        {"the unfinished bridge is made first on the next segment",
         {3000, 1000},
         {3000, 2000},
         0,
         500,
         200,
         100,
         {{{3000, 1000}, {3000, 1100}, kBridge},
          {{3000, 1100}, {3000, 1600}, kFull},
          {{3000, 1600}, {3000, 1800}, kBridge},
          {{3000, 1800}, {3000, 2000}, kFull}},
         200,
         0},
        {"a bridge ending exactly at the end leaves nothing unfinished",
         {0, 500},
         {1400, 500},
         0,
         500,
         200,
         0,
         {{{0, 500}, {500, 500}, kFull},
          {{500, 500}, {700, 500}, kBridge},
          {{700, 500}, {1200, 500}, kFull},
          {{1200, 500}, {1400, 500}, kBridge}},
         0,
         0},
        {"a run carried in shortens the first stretch; too short for a bridge",
         {2000, 0},
         {1700, 0},
         300,
         500,
         200,
         0,
         {{{2000, 0}, {1800, 0}, kFull}, {{1800, 0}, {1700, 0}, kBridge}},
         0,
         100},
        {"shorter than the rest of the spacing: cut whole, the run grows",
         {0, 0},
         {300, 400},
         100,
         1000,
         200,
         0,
         {{{0, 0}, {300, 400}, kFull}},
         600,
         0},
        {"a run carried in beyond the spacing (after a stall): the bridge comes at once",
         {1000, 1000},
         {3000, 1000},
         700,
         500,
         200,
         0,
         {{{1000, 1000}, {1200, 1000}, kBridge},
          {{1200, 1000}, {1700, 1000}, kFull},
          {{1700, 1000}, {1900, 1000}, kBridge},
          {{1900, 1000}, {2400, 1000}, kFull},
          {{2400, 1000}, {2600, 1000}, kBridge},
          {{2600, 1000}, {3000, 1000}, kFull}},
         400,
         0},
    };
    for (const DisruptionCase& c : cases) {
        SCOPED_TRACE(c.what);
        VectorFixture f;
        KX_OutlineOutput out(*f.stream, f.doc, f.settingsEnv.Settings());
        out.SendPowerTable(200);
        // The head starts at c.from, so the first burning stroke begins there.
        f.stream->RapidMove(c.from);
        // A copy of the case's value, passed by reference so the call can update it.
        double unfinished = c.unfinishedIn;
        const double run =
            out.CutWithDisruption(c.from, c.to, c.run, c.spacing, c.bridge, unfinished);
        // The laser goes off after the last move, as at a contour's end.
        f.stream->LaserOnOff(0);
        EXPECT_EQ(f.Strokes(), c.strokes);
        EXPECT_NEAR(run, c.runOut, 1e-6);
        EXPECT_NEAR(unfinished, c.unfinishedOut, 1e-6);
    }
}

// Settings under which the bridges would not advance: the rest of the segment is cut at full
// power, the output ends, and ZIVO.log gets one line for the plate.
TEST(Disruption, StallingSettingsEnd) {
    // Each pair keeps a bridge cycle from moving forward along the segment.
    struct Case {
        const char* what;
        double spacing, bridge;
    };
    const std::vector<Case> cases = {
        {"spacing and bridge of 0", 0, 0},
        {"negative spacing", -300, 100},
        {"negative bridge and no spacing", 0, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorFixture f;
        // The log is removed first, so the count below sees only this case's lines.
        const std::string log = platform::ProgramDirectory() + "ZIVO.log";
        std::remove(log.c_str());
        // A new plate is begun, so the log's one line is counted for this plate alone.
        KX_OutlineOutput::BeginPlate();
        KX_OutlineOutput out(*f.stream, f.doc, f.settingsEnv.Settings());
        out.SendPowerTable(200);
        f.stream->RapidMove({0, 0});
        double unfinished = 0;
        out.CutWithDisruption({0, 0}, {1000, 0}, 0, c.spacing, c.bridge, unfinished);
        // The second stalled segment on the same plate adds no second line.
        out.CutWithDisruption({1000, 0}, {1000, 1000}, 0, c.spacing, c.bridge, unfinished);
        const std::vector<Stroke> s = f.Strokes();
        ASSERT_FALSE(s.empty());
        // The rest of the segment is cut whole at full power up to its end.
        EXPECT_EQ(s.back().to, KX_COORD(1000, 1000));
        EXPECT_EQ(s.back().level, kFull);
        EXPECT_TRUE(f.boxes.empty());
        std::ifstream in(log);
        std::string line;
        int lines = 0;
        while (std::getline(in, line))
            ++lines;
        EXPECT_EQ(lines, 1);
    }
}

// A contour's disruption along the polyline of a circle: bridges keep their spacing around the
// bends, and the strokes join up into the whole circle.
TEST(Disruption, AlongAnArc) {
    VectorFixture f;
    KX_Settings& s = f.settingsEnv.Settings();
    s.SetCutlineDisruption(true);
    s.SetCutlineDisruptionGap(5.0f);
    s.SetCutlineDisruptionWidth(1.0f);
    KX_OutlineOutput out(*f.stream, f.doc, s);
    KX_OutlineElement circle;
    // A circle of radius 10000 at (50000, 50000) starts and ends at (60000, 50000).
    circle.MakeCircle(50000, 50000, 10000);
    out.SendPowerTable(200);
    out.OutputPolyline(circle, 1000);
    const std::vector<Stroke> strokes = f.Strokes();
    ASSERT_FALSE(strokes.empty());
    EXPECT_EQ(strokes.front().from, KX_COORD(60000, 50000));
    EXPECT_EQ(strokes.back().to, KX_COORD(60000, 50000));
    // fullRun and bridgeRun measure the current stretch, and full and bridge the totals; a stretch
    // is recorded only when the level changes, so the last stretch is never pushed.
    double fullRun = 0, bridgeRun = 0, full = 0, bridge = 0;
    std::vector<double> spacings, bridges;
    for (size_t i = 0; i < strokes.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(strokes[i].from, strokes[i - 1].to) << i;
        }
        const double d =
            PointDistance(strokes[i].from.x, strokes[i].from.y, strokes[i].to.x, strokes[i].to.y);
        if (strokes[i].level == kFull) {
            if (bridgeRun > 0)
                bridges.push_back(bridgeRun);
            bridgeRun = 0;
            fullRun += d;
            full += d;
        } else {
            if (fullRun > 0)
                spacings.push_back(fullRun);
            fullRun = 0;
            bridgeRun += d;
            bridge += d;
        }
    }
    // About 62.8 mm of circle: 10 bridges of 1 mm after 5 mm each, a few micrometres lost to
    // truncation per step.
    ASSERT_GE(spacings.size(), 10u);
    for (double sp : spacings)
        EXPECT_NEAR(sp, 5000, 15);
    // The last bridge is left out because it may be cut short where the circle closes.
    for (size_t i = 0; i + 1 < bridges.size(); ++i)
        EXPECT_NEAR(bridges[i], 1000, 15);
    // The strokes together span the circumference, 2π × 10000 ≈ 62832 micrometres.
    EXPECT_NEAR(full + bridge, 2 * std::acos(-1.0) * 10000, 60);
}

struct ParamCase {
    const char* what;
    int protocol;
    ZD_Process process;
    int16_t elementPen;
    bool sendsMoves;
    std::vector<int> outputsSwitched; // codes seen by the decoder
    // The expected values are compared only when a field is not -1.
    int32_t pulseUnit;                // -1: not looked at
    int64_t frequencyMode;            // -1: not sent
};

// A cutting process whose frequency is given in pulses per inch.
ZD_Process Ppi(int32_t ppi) {
    ZD_Process p = CutProcess();
    p.SetFrequencyUnit(ZD_Process::UnitPPI);
    p.SetFrequency(ppi);
    return p;
}
ZD_Process Yag(int32_t hz) {
    ZD_Process p = CutProcess(ZD_Process::KindYAGCut);
    p.SetFrequencyUnit(ZD_Process::UnitFrequency);
    p.SetFrequency(hz);
    return p;
}

// The parameter block of a pen and which contours are cut at all.
TEST(OutlineOutput, ParameterBlockAndPens) {
    // The material is always {engraving, the case's process}, so only pen 2 uses the case's
    // process. An output number from a case is turned into its code by GetOutputCode for the
    // fixture's protocol.
    const std::vector<ParamCase> cases = {
        {"type 2, air assist 3: no output switched", 2, CutProcess(2, 1, 3), 2, true, {}, -1, -1},
        {"type 2, air assist 1: switched", 2, CutProcess(2, 1, 1), 2, true, {1}, -1, -1},
        {"type 4, air assist 3: switched", 4, CutProcess(2, 1, 3), 2, true, {3}, -1, -1},
        {"PPI above the step: spacing 1", 4, Ppi(5000), 2, true, {}, 1, -1},
        {"PPI 250 at 25.4 micrometre steps: spacing 4", 4, Ppi(250), 2, true, {}, 4, -1},
        {"YAG cut 20000 Hz: mode 1", 4, Yag(20000), 2, true, {}, -1, 1},
        {"no passes: parameters only", 4, CutProcess(2, 0), 2, false, {}, -1, 0},
        {"white pen 17 is never cut", 4, CutProcess(), 17, false, {}, -1, -1},
        {"pen -1 is never cut", 4, CutProcess(), -1, false, {}, -1, -1},
        {"pen 3 beyond the material's processes", 4, CutProcess(), 3, false, {}, -1, -1},
        {"an engraving pen is not cut",
         4,
         CutProcess(ZD_Process::KindCO2Engrave),
         2,
         false,
         {},
         -1,
         -1},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.what);
        VectorFixture f(c.protocol);
        f.settingsEnv.Settings().SetEngraverType(1, false);
        // Pen 1 engraves, while pen 2 gets the process under test.
        f.SetMaterial({CutProcess(ZD_Process::KindCO2Engrave), c.process});
        KX_Job& job = f.AddJob(10000, 10000, {5000, 5000});
        job.GetOutline().SetElements(
            {Element(KX_OutlineElement::KindLine, c.elementPen, {{0, 0}, {4000, 3000}})});
        KX_OutlineOutput out(*f.stream, f.doc, f.settingsEnv.Settings());
        out.OutputVectors(job.GetOutline(), job);
        const bool wrote = f.Written() > 0;
        // Anything is written only when the element uses pen 2 and that pen's process cuts.
        const bool cutPen = c.elementPen == 2 && KX_OutlineOutput::IsCuttingProcess(c.process);
        EXPECT_EQ(wrote, cutPen);
        auto& d = f.Decode();
        EXPECT_EQ(!f.Strokes().empty(), c.sendsMoves);
        if (c.sendsMoves) {
            const Stroke s = f.Strokes().front();
            // The line (0, 0)–(4000, 3000) on a job at (5000, 5000) with no border becomes (5000,
            // 5000)–(9000, 8000).
            EXPECT_EQ(s.from, KX_COORD(5000, 5000));
            EXPECT_EQ(s.to, KX_COORD(9000, 8000));
        }
        std::vector<int> switched;
        // Every output that was switched on must end up switched off.
        for (const auto& [code, on] : d.Outputs()) {
            switched.push_back(code);
            EXPECT_FALSE(on) << "output " << code << " left on";
        }
        std::vector<int> expected;
        for (int o : c.outputsSwitched)
            expected.push_back(KX_LaserStreamBase::GetOutputCode(o));
        EXPECT_EQ(switched, expected);
        // At PPI 250 a pulse comes every 25.4 mm / 250 = 101.6 micrometres, which is 4 steps of
        // 25.4. At PPI 5000 a pulse comes every 5.08 micrometres, less than one step, so the
        // spacing is 1.
        if (c.pulseUnit >= 0) {
            f.stream->SetStepSize(25.4);
            EXPECT_EQ(d.PulseUnit(), c.pulseUnit);
        }
        // Checked only when something was written; the case's mode must then be found under key
        // 223.
        if (c.frequencyMode >= 0 && wrote) {
            ASSERT_TRUE(d.Parameters().count(223));
            EXPECT_EQ(int64_t(d.Parameters().at(223)), c.frequencyMode);
        }
    }
}

TEST(OutlineOutput, YagFrequencyInHundreds) {
    VectorFixture f(2);
    // Protocol 2 and a YAG process at 20000 Hz, which in hundreds is 200.
    f.SetMaterial({Yag(20000)});
    KX_OutlineOutput out(*f.stream, f.doc, f.settingsEnv.Settings());
    // GetProcess(1) is the only process, counted from 1.
    ASSERT_TRUE(out.SendFrequency(*f.doc.GetPlatte().GetMaterial().GetProcess(1)));
    // Protocol type 2: opcode 0x05 with the value in 16 bits.
    const kxtest::Bytes expected = kxtest::Hex("05 00 C8");
    size_t n = 0;
    const unsigned char* data = f.stream->GetJobData(n);
    EXPECT_EQ(kxtest::Bytes(data, data + n), expected);
}

// A PPI process of 0 cannot be cut: refused with a message that names the material; nothing
// of the contour goes out.
TEST(OutlineOutput, PpiOfZeroIsRefused) {
    VectorFixture f;
    f.SetMaterial({Ppi(0)});
    // The stored frequency is checked first, so the refusal must come from the zero.
    ASSERT_EQ(f.doc.GetPlatte().GetMaterial().GetProcess(1)->GetStoredFrequency(), 0);
    KX_Job& job = f.AddJob(10000, 10000, {0, 0});
    job.GetOutline().SetElements({Element(KX_OutlineElement::KindLine, 1, {{0, 0}, {1000, 0}})});
    KX_OutlineOutput out(*f.stream, f.doc, f.settingsEnv.Settings());
    out.OutputVectors(job.GetOutline(), job);
    EXPECT_EQ(f.Written(), 0u);
    ASSERT_EQ(f.boxes.size(), 1u);
    // The message names the material set by SetMaterial.
    EXPECT_NE(f.boxes[0].find("Plywood"), std::string::npos);
}

// Corners of rectangles, repeated points of polygons, passes and the 150-point groups.
TEST(OutlineOutput, ContoursOnThePlate) {
    VectorFixture f;
    // Two passes, and pen 1 is the only process.
    f.SetMaterial({CutProcess(ZD_Process::KindCO2Cut, 2)});
    // The job's rectangle is its size plus the border on each side, 20000..31000 by 30000..39000.
    // A design point (1000, 1000) lands on 20000 + 500 + 1000 = 21500.
    KX_Job& job = f.AddJob(10000, 8000, {20000, 30000}, 500);
    job.GetOutline().SetElements({
        Element(KX_OutlineElement::KindRectangle, 1, {{1000, 1000}, {4000, 3000}, {255, 0}}),
        Element(KX_OutlineElement::KindPolygon, 1, {{0, 0}, {2000, 0}, {2000, 20000}}),
        Element(KX_OutlineElement::KindOval, 1, {{0, 0}, {2000, 2000}}),
    });
    KX_OutlineOutput out(*f.stream, f.doc, f.settingsEnv.Settings());
    out.OutputVectors(job.GetOutline(), job);
    // Design points move by the border and the job's place; the polygon's far point is held
    // inside the job's rectangle (20000 .. 31000, 30000 .. 39000).
    const std::vector<Stroke> rect = {
        {{21500, 31500}, {24500, 31500}, kFull},
        {{24500, 31500}, {24500, 33500}, kFull},
        {{24500, 33500}, {21500, 33500}, kFull},
        {{21500, 33500}, {21500, 31500}, kFull},
    };
    // The polygon's (2000, 20000) would land at y 50500 and is held at 39000; the polygon is not
    // closed, so it makes only two strokes, and the oval makes none.
    const std::vector<Stroke> polygon = {
        {{20500, 30500}, {22500, 30500}, kFull},
        {{22500, 30500}, {22500, 39000}, kFull},
    };
    // All passes of one element come before the next element's.
    std::vector<Stroke> expected;
    for (int pass = 0; pass < 2; ++pass)
        expected.insert(expected.end(), rect.begin(), rect.end());
    for (int pass = 0; pass < 2; ++pass)
        expected.insert(expected.end(), polygon.begin(), polygon.end());
    EXPECT_EQ(f.Strokes(), expected);

    // End of group after the 150th and 300th point, the repeated first point counted.
    auto endGroups = [](size_t points) {
        // Each polygon runs along x in steps of 10 with y switching between 0 and 1, so no two
        // points in a row are the same.
        VectorFixture g;
        g.SetMaterial({CutProcess()});
        KX_Job& j = g.AddJob(100000, 100000, {0, 0});
        std::vector<KX_COORD> pts;
        for (size_t i = 0; i < points; ++i)
            pts.push_back({int32_t(i * 10), int32_t(i % 2)});
        j.GetOutline().SetElements({Element(KX_OutlineElement::KindPolygon, 1, pts)});
        KX_OutlineOutput o(*g.stream, g.doc, g.settingsEnv.Settings());
        o.OutputVectors(j.GetOutline(), j);
        return g.Decode().Count(kx_op4::EndGroup);
    };
    // Taking the 149-point count away cancels the group ends that every output has.
    const int base = endGroups(149);
    EXPECT_EQ(endGroups(150) - base, 1);
    EXPECT_EQ(endGroups(299) - base, 1);
    EXPECT_EQ(endGroups(300) - base, 2);
}

// A damaged drawing record may hold any 32-bit value: its points are held inside the job's
// rectangle (20000 .. 31000, 30000 .. 39000) and a circle far off still makes one arc, without
// overflow on the way.
TEST(OutlineOutput, FarOffPointsStayInsideTheJob) {
    const int32_t lo = std::numeric_limits<int32_t>::min();
    const int32_t hi = std::numeric_limits<int32_t>::max();
    VectorFixture f;
    f.SetMaterial({CutProcess()});
    KX_Job& job = f.AddJob(10000, 8000, {20000, 30000}, 500);
    job.GetOutline().SetElements({
        Element(KX_OutlineElement::KindLine, 1, {{hi, lo}, {lo, hi}}),
        Element(KX_OutlineElement::KindPolygon, 1, {{lo, lo}, {hi, hi}}),
    });
    KX_OutlineOutput out(*f.stream, f.doc, f.settingsEnv.Settings());
    out.OutputVectors(job.GetOutline(), job);
    // The line (hi, lo)–(lo, hi) is held to the corners (31000, 30000) and (20000, 39000); the
    // polygon's (lo, lo) and (hi, hi) are held to the other two corners.
    const std::vector<Stroke> expected = {
        {{31000, 30000}, {20000, 39000}, kFull},
        {{20000, 30000}, {31000, 39000}, kFull},
    };
    EXPECT_EQ(f.Strokes(), expected);

    // A second fixture is used, so the arc count comes only from the far circle.
    VectorFixture g;
    g.SetMaterial({CutProcess()});
    KX_Job& far = g.AddJob(10000, 8000, {20000, 30000}, 500);
    KX_OutlineElement circle = Element(KX_OutlineElement::KindCircle, 1, {{hi, lo}});
    circle.SetRadius(3e38f);
    far.GetOutline().SetElements({circle});
    KX_OutlineOutput(*g.stream, g.doc, g.settingsEnv.Settings())
        .OutputVectors(far.GetOutline(), far);
    EXPECT_EQ(g.Decode().Arcs().size(), 1u);
}

// Disruption over a rectangle's corners: run length and unfinished bridge carry over.
TEST(OutlineOutput, RectangleCarriesBridgesOverCorners) {
    VectorFixture f;
    KX_Settings& s = f.settingsEnv.Settings();
    s.SetCutlineDisruption(true);
    // Lengths that floats hold exactly.
    s.SetCutlineDisruptionGap(0.25f);
    s.SetCutlineDisruptionWidth(0.125f);
    f.SetMaterial({CutProcess()});
    KX_Job& job = f.AddJob(10000, 10000, {0, 0});
    job.GetOutline().SetElements(
        {Element(KX_OutlineElement::KindRectangle, 1, {{0, 0}, {1000, 500}})});
    KX_OutlineOutput out(*f.stream, f.doc, s);
    out.OutputVectors(job.GetOutline(), job);
    // Side 1 ends with a run of 250, equal to the spacing, so side 2 opens with that bridge. Side
    // 2's length of 500 is used up exactly as 125 + 250 + 125.
    const std::vector<Stroke> expected = {
        // side 1, 1 mm: a stretch ends at the corner, its bridge is left over
        {{0, 0}, {250, 0}, kFull},
        {{250, 0}, {375, 0}, kBridge},
        {{375, 0}, {625, 0}, kFull},
        {{625, 0}, {750, 0}, kBridge},
        {{750, 0}, {1000, 0}, kFull},
        // side 2 starts with that bridge; its own last bridge ends exactly at the corner
        {{1000, 0}, {1000, 125}, kBridge},
        {{1000, 125}, {1000, 375}, kFull},
        {{1000, 375}, {1000, 500}, kBridge},
        // side 3 starts at full power and again ends with a stretch
        {{1000, 500}, {750, 500}, kFull},
        {{750, 500}, {625, 500}, kBridge},
        {{625, 500}, {375, 500}, kFull},
        {{375, 500}, {250, 500}, kBridge},
        {{250, 500}, {0, 500}, kFull},
        // side 4: the bridge over the corner, then the spacing
        {{0, 500}, {0, 375}, kBridge},
        {{0, 375}, {0, 125}, kFull},
        {{0, 125}, {0, 0}, kBridge},
    };
    EXPECT_EQ(f.Strokes(), expected);
}

TEST(OutlineOutput, Circles) {
    VectorFixture f;
    f.SetMaterial({CutProcess()});
    KX_Job& job = f.AddJob(20000, 20000, {10000, 10000});
    // The centre (5000, 6000) plus the job's place (10000, 10000) gives (15000, 16000). Angle 0
    // starts the arc one radius to the right, at (17000, 16000).
    KX_OutlineElement circle = Element(KX_OutlineElement::KindCircle, 1, {{5000, 6000}});
    circle.SetRadius(2000);
    circle.SetStartAngle(0);
    circle.SetEndAngle(360);
    job.GetOutline().SetElements({circle});
    KX_OutlineOutput out(*f.stream, f.doc, f.settingsEnv.Settings());
    out.OutputVectors(job.GetOutline(), job);
    const auto& arcs = f.Decode().Arcs();
    ASSERT_EQ(arcs.size(), 1u);
    // A full 360 degrees comes out as 36000 in size; compare the autocut circle's +36000.
    EXPECT_EQ(arcs[0].angle, -36000);
    EXPECT_EQ(arcs[0].level, kFull);
    EXPECT_EQ(arcs[0].centreX, 15000);
    EXPECT_EQ(arcs[0].centreY, 16000);
    EXPECT_EQ(arcs[0].startX, 17000);
    EXPECT_EQ(arcs[0].startY, 16000);
}

TEST(OutlineOutput, RotaryCircles) {
    struct Case {
        float a0, a1;
        int lines; // burning moves
        bool valid;
    };
    // Per the cases, 0..90 makes 90 burning moves and an empty span makes none. A start after the
    // end, a negative start or an end past 360 is invalid.
    const std::vector<Case> cases = {{0, 90, 90, true},
                                     {30, 30, 0, true},
                                     {90, 10, 0, false},
                                     {-10, 90, 0, false},
                                     {0, 400, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a0) + " to " + std::to_string(c.a1));
        VectorFixture f;
        KX_Settings& s = f.settingsEnv.Settings();
        // The run's fixture, which the stream carries (the settings' stays off).
        f.stream->SetRotaryFixture(KX_RotaryFixture{true, 50});
        f.SetMaterial({CutProcess()});
        KX_Job& job = f.AddJob(20000, 20000, {0, 0});
        KX_OutlineElement circle = Element(KX_OutlineElement::KindCircle, 1, {{10000, 10000}});
        circle.SetRadius(5000);
        circle.SetStartAngle(c.a0);
        circle.SetEndAngle(c.a1);
        KX_OutlineOutput out(*f.stream, f.doc, s);
        out.OutputRotaryCircle(circle, job, 1000);
        int burning = 0;
        for (const auto& cut : f.Decode().Cuts())
            burning += cut.level > 0 ? 1 : 0;
        EXPECT_EQ(burning, c.lines);
        EXPECT_TRUE(f.Decode().Arcs().empty());
        if (!c.valid) {
            // laser off and two ends of group only
            EXPECT_EQ(f.Decode().Count(kx_op4::EndGroup), 2);
            EXPECT_EQ(f.Decode().Cuts().size(), 0u);
        } else if (c.lines > 0) {
            // The arc ends at 90 degrees, at (10000, 15000) in design space; y there is divided by
            // 50 times the rotary factor.
            const double divisor = 50 * s.GetRotaryFactor();
            const auto& last = f.Decode().Cuts().back();
            EXPECT_EQ(last.x1, 10000);
            EXPECT_EQ(last.y1, int32_t((10000 + 5000) / divisor));
        }
    }
}

// A rotary fixture without a diameter would divide by zero: refused before anything is sent.
TEST(OutlineOutput, RotaryWithoutDiameterIsRefused) {
    // A diameter of zero and a negative diameter are both refused.
    for (float diameter : {0.0f, -5.0f}) {
        VectorFixture f;
        KX_Settings& s = f.settingsEnv.Settings();
        f.stream->SetRotaryFixture(KX_RotaryFixture{true, diameter});
        f.SetMaterial({CutProcess()});
        KX_Job& job = f.AddJob(20000, 20000, {0, 0});
        job.GetOutline().SetElements(
            {Element(KX_OutlineElement::KindLine, 1, {{0, 0}, {1000, 1000}})});
        KX_OutlineOutput out(*f.stream, f.doc, s);
        try {
            out.OutputVectors(job.GetOutline(), job);
            ADD_FAILURE() << "no refusal for diameter " << diameter;
        } catch (const KX_Exception& e) {
            // The refusal comes as an information code with its message key, and nothing is
            // written to the stream.
            EXPECT_EQ(e.GetCode(), kx_code::kInformation);
            EXPECT_EQ(e.GetKey(), "I_ROTARY_DIAMETER_INVALID");
        }
        EXPECT_EQ(f.Written(), 0u);
    }
}

} // namespace
