// The plate setup's size rules and what the plate takes from a setup closed with OK.
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_PlateSizeCheck.h"

#include <gtest/gtest.h>

using kxtest::ScopedEnv;
using kxtest::TempDir;
using Notice = KX_PlateSizeCheck::Notice;

namespace {

struct CheckCase {
    const char* what;
    bool inch;
    float width, height;
    int32_t orientation, use2Plates;
    float wantWidth, wantHeight;
    std::vector<std::string> notices; // key + limit + unit key
};

// The case's sizes after an edit: what the check says and what it keeps.
void ExpectChecked(const KX_PlateSizeCheck& check, const CheckCase& c) {
    KX_PlateSetupValues v;
    v.width = c.width;
    v.height = c.height;
    v.orientation = c.orientation;
    v.use2Plates = c.use2Plates;
    std::vector<std::string> said;
    for (const Notice& n : check.Check(v))
        said.push_back(n.key + "|" + n.limit + "|" + n.unitKey);
    EXPECT_EQ(said, c.notices);
    EXPECT_FLOAT_EQ(v.width, c.wantWidth);
    EXPECT_FLOAT_EQ(v.height, c.wantHeight);
}

// Each side is held to what it may have in its orientation (landscape turns the plate, and the
// width then lies along y), and the notice names the field it cut with that field's limit.
TEST(PlateSizeCheck, LimitsWidthThenHeight) {
    const float inchW = static_cast<float>(600 * KX_PlateSizeCheck::kInchPerMm + 0.01);
    const float inchH = static_cast<float>(300 * KX_PlateSizeCheck::kInchPerMm + 0.01);
    const std::string width = "I_MAX_GRAVER_WIDTH|", height = "I_MAX_GRAVER_HEIGHT|";
    const CheckCase cases[] = {
        {"fits", false, 600, 300, 0, 0, 600, 300, {}},
        {"too wide", false, 700, 200, 0, 0, 600, 200, {width + "600.00 |S_UNIT_MM"}},
        {"too high", false, 200, 301, 0, 0, 200, 300, {height + "300.00 |S_UNIT_MM"}},
        {"two plates halve the width",
         false,
         350,
         200,
         0,
         1,
         300,
         200,
         {width + "300.00 |S_UNIT_MM"}},
        {"two plates that fit", false, 300, 200, 0, 1, 300, 200, {}},
        {"landscape: the width along y",
         false,
         400,
         200,
         1,
         0,
         300,
         200,
         {width + "300.00 |S_UNIT_MM"}},
        {"landscape: the height along x, within the usable height too",
         false,
         200,
         400,
         1,
         0,
         200,
         300,
         {height + "300.00 |S_UNIT_MM"}},
        {"landscape: both sides",
         false,
         400,
         700,
         1,
         0,
         300,
         300,
         {width + "300.00 |S_UNIT_MM", height + "300.00 |S_UNIT_MM"}},
        {"landscape two plates halve the height",
         false,
         200,
         350,
         1,
         1,
         200,
         300,
         {height + "300.00 |S_UNIT_MM"}},
        {"inch limit is a little generous", true, 23.63f, 11.8f, 0, 0, 23.63f, 11.8f, {}},
        {"inch too wide", true, 24, 5, 0, 0, inchW, 5, {width + "23.63 |S_UNIT_INCH"}},
        {"inch landscape: the width along y",
         true,
         12,
         5,
         1,
         0,
         inchH,
         5,
         {width + "11.82 |S_UNIT_INCH"}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectChecked(KX_PlateSizeCheck(600, 300, c.inch), c);
    }
}

// On the rotary fixture a plate of 600 x 300 mm usable size is 471.2 mm high: the circumference
// limits its height alone; its width keeps the engraver's limits, in landscape the usable height.
TEST(PlateSizeCheck, OnTheFixtureTheCircumferenceLimitsTheHeightAlone) {
    const CheckCase cases[] = {
        {"fits", false, 600, 471.2f, 0, 0, 600, 471.2f, {}},
        {"higher than the circumference",
         false,
         600,
         500,
         0,
         0,
         600,
         471.2f,
         {"I_MAX_GRAVER_HEIGHT|471.20 |S_UNIT_MM"}},
        {"landscape fits", false, 300, 471.2f, 1, 0, 300, 471.2f, {}},
        {"landscape: the width against the usable height",
         false,
         400,
         471.2f,
         1,
         0,
         300,
         471.2f,
         {"I_MAX_GRAVER_WIDTH|300.00 |S_UNIT_MM"}},
        {"landscape: the height against the circumference",
         false,
         300,
         500,
         1,
         0,
         300,
         471.2f,
         {"I_MAX_GRAVER_HEIGHT|471.20 |S_UNIT_MM"}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectChecked(KX_PlateSizeCheck(600, 300, c.inch, 471.2), c);
    }
    // What OK takes.
    KX_PlateSizeCheck check(600, 300, false, 471.2);
    EXPECT_NEAR(check.HeightRange(0).max, 471.2, 1e-3);
    EXPECT_NEAR(check.WidthRange(0).max, 600, 1e-3);
    EXPECT_NEAR(check.HeightRange(1).max, 471.2, 1e-3);
    EXPECT_NEAR(check.WidthRange(1).max, 300, 1e-3) << "the usable height, not the circumference";
}

// An emptied plate is cut to the largest plate that OK takes in its orientation.
TEST(PlateSizeCheck, KeepWithinCutsAPlateToWhatTheEngraverTakes) {
    struct Case {
        const char* what;
        double usableHeight;
        float width, height;
        int32_t orientation;
        bool use2Plates;
        float wantWidth, wantHeight;
    };
    const Case cases[] = {
        {"fits", 300, 600, 300, 0, false, 600, 300},
        {"the circumference", 300, 600, 471.2f, 0, false, 600, 300},
        {"too wide", 300, 700, 200, 0, false, 600, 200},
        {"landscape: both sides within both limits", 300, 400, 471.2f, 1, false, 300, 300},
        {"two plates", 300, 350, 200, 0, true, 300, 200},
        {"landscape two plates", 500, 400, 450, 1, true, 400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float width = c.width;
        float height = c.height;
        KX_PlateSizeCheck(600, c.usableHeight, false)
            .KeepWithin(width, height, c.orientation, c.use2Plates);
        EXPECT_FLOAT_EQ(width, c.wantWidth);
        EXPECT_FLOAT_EQ(height, c.wantHeight);
    }
}

TEST(PlateSizeCheck, OpenLimitsSilentlyAndConvertsToTheDisplayUnit) {
    KX_PlateSetupValues v;
    v.width = 700;
    v.height = 210;
    KX_PlateSizeCheck mm(600, 300, false);
    mm.Open(v);
    EXPECT_FLOAT_EQ(v.width, 600);
    EXPECT_EQ(mm.Format(v.height), "210.00");
    EXPECT_EQ(mm.Format(5), "  5.00");

    KX_PlateSetupValues w;
    w.width = 210;
    w.height = 400;
    KX_PlateSizeCheck inch(600, 300, true);
    inch.Open(w);
    EXPECT_EQ(inch.Format(w.width), " 8.268");
    EXPECT_NEAR(inch.ToMm(w.height), 300, 1e-3);
    inch.Close(w);
    EXPECT_NEAR(w.width, 210, 1e-3);

    EXPECT_EQ(KX_PlateSizeCheck::Read(" 12.5 "), 12.5f);
    for (const char* none : {" 12.5mm", "2e5", "2a5", "abc", ""})
        EXPECT_EQ(KX_PlateSizeCheck::Read(none), std::nullopt) << none;
}

ZD_Material Named(const char* name) {
    ZD_Material m;
    m.SetName(name);
    return m;
}

TEST(PlateSetup, ApplyTakesTheValuesAndKeepsTheMaterialWhenNoneWasChosen) {
    TempDir windir;
    ScopedEnv env("KORVEX_WINDIR", windir.str());
    PlateEnvironment plateEnv;
    CPlatteDoc doc;
    RecordingView view;
    doc.AddView(&view);
    doc.GetPlatte().SetMaterial(Named("Wood"));

    KX_PlateSetupValues v = doc.GetPlateSetup();
    EXPECT_EQ(v.material, "Wood");
    EXPECT_FLOAT_EQ(v.width, 600);
    v.width = 250;
    v.height = 100;
    v.orientation = 5;
    v.graveDirection = 0;
    v.stampOrientation = -1;
    v.use2Plates = 1;
    v.material.clear();
    doc.ApplyPlateSetup(v);
    const KX_Platte& p = doc.GetPlatte();
    EXPECT_EQ(p.GetMaterial().GetName().str(), "Wood");
    EXPECT_EQ(p.GetOrientation(), 1);
    EXPECT_EQ(p.GetGraveDirection(), 0);
    EXPECT_EQ(p.GetStampOrientation(), 1);
    EXPECT_TRUE(p.IsUse2Plates());
    // Landscape: the height lies along x, doubled by the second plate.
    EXPECT_TRUE((p.GetPlateRect() == KX_JobRect{0, 0, 200000, 250000}));
    EXPECT_TRUE(doc.IsModified());

    // The chosen name is looked up in the catalogue as it is now; a name it no longer holds
    // leaves the plate's material and says so.
    ZD_Material acryl = Named("Acryl");
    acryl.SetThickness(4);
    plateEnv.materials = {Named("Wood"), acryl};
    v.material = "Acryl";
    doc.ApplyPlateSetup(v);
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Acryl");
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetMaterial().GetThickness(), 4);
    EXPECT_TRUE(plateEnv.messages.empty());
    v.material = "Glass";
    doc.ApplyPlateSetup(v);
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Acryl");
    EXPECT_EQ(plateEnv.messages,
              std::vector<std::string>{"E_JOBLOADER_MATERIAL_NOTDEFINED\nGlass"});

    view.hints.clear();
    doc.PlateSetupClosed();
    ASSERT_EQ(view.hints.size(), 1u);
    EXPECT_EQ(view.hints[0].first, 0);
    doc.RemoveView(&view);
}

} // namespace

// The material dialog's choice: the plate's own material comes again from the catalogue (with
// what was edited in the dialog), another known one replaces it, anything else changes nothing.
TEST(PlateMaterialChoice, TheDialogsChoiceRefreshesOrReplacesThePlatesMaterial) {
    TempDir windir;
    ScopedEnv env("KORVEX_WINDIR", windir.str());
    PlateEnvironment plateEnv;
    ZD_Material acryl = Named("Acryl");
    acryl.SetThickness(5);
    plateEnv.materials = {Named("Wood"), acryl};
    CPlatteDoc doc;
    RecordingView view;
    doc.AddView(&view);
    ZD_Material before = Named("Acryl");
    before.SetThickness(3);
    doc.GetPlatte().SetMaterial(before);
    const auto hintsOf = [&view] {
        std::vector<long> hints;
        for (const auto& [hint, object] : view.hints)
            hints.push_back(object == nullptr ? hint : -hint);
        view.hints.clear();
        return hints;
    };

    for (const char* ignored : {"", "Glass"}) {
        SCOPED_TRACE(ignored);
        doc.OnMaterialChosen(ignored);
        EXPECT_FLOAT_EQ(doc.GetPlatte().GetMaterial().GetThickness(), 3);
        EXPECT_EQ(hintsOf(), std::vector<long>{});
    }
    doc.OnMaterialChosen("Acryl");
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetMaterial().GetThickness(), 5);
    EXPECT_EQ(hintsOf(), std::vector<long>{KX_PlateHint::Jobs});
    doc.OnMaterialChosen("Wood");
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Wood");
    EXPECT_EQ(hintsOf(), std::vector<long>{KX_PlateHint::Jobs});

    // A plate material the catalogue no longer holds stays; the views repaint all the same.
    plateEnv.materials = {acryl};
    EXPECT_FALSE(doc.RefreshPlateMaterial());
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Wood");
    EXPECT_EQ(hintsOf(), std::vector<long>{KX_PlateHint::Jobs});
    doc.GetPlatte().SetMaterial(ZD_Material());
    EXPECT_FALSE(doc.RefreshPlateMaterial());
    EXPECT_EQ(hintsOf(), std::vector<long>{KX_PlateHint::Jobs});
}
