/*
 * Tests the plate model, its markers and the plate document. Each test runs with a
 * PlateEnvironment whose fields it sets: usable size, top engraving velocity and material list,
 * plus a list of collected messages. Plate tests write raw fields through pointer accessors and
 * check the micrometre sizes and areas derived from them. Material tests point KORVEX_WINDIR at a
 * temporary directory, so KORVEX5.INI is written and read back there. Marker tests cover
 * millimetre conversion and hit testing in drawing units; document tests cover selection queries,
 * overlap checks and new-document defaults.
 */
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_MarkerArray.h"
#include "jobs/KX_Platte.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <memory>

using kxtest::ScopedEnv;
using kxtest::TempDir;

namespace {

// Inputs in millimetres plus the orientation and two-plate flags, followed by the expected
// micrometre size and the first, second and whole area rectangles.
struct SizeCase {
    float width, height;
    int16_t orientation;
    int32_t use2Plates;
    int32_t widthUm, heightUm;
    KX_JobRect area1, area2, area3;
};

// Orientation 1 swaps the sides, so 600 x 300 mm becomes 300000 x 600000 um. The two-plate flag
// doubles the width, and the second area starts at half of it. With one plate the second area is
// an empty default rectangle and the whole area equals the first.
TEST(Platte, DerivedSizesAndAreas) {
    const SizeCase cases[] = {
        {600, 300, 0, 0, 600000, 300000, {0, 0, 600000, 300000}, {}, {0, 0, 600000, 300000}},
        {600,
         300,
         0,
         1,
         1200000,
         300000,
         {0, 0, 600000, 300000},
         {600000, 0, 1200000, 300000},
         {0, 0, 1200000, 300000}},
        {600, 300, 1, 0, 300000, 600000, {0, 0, 300000, 600000}, {}, {0, 0, 300000, 600000}},
        {600,
         300,
         1,
         1,
         600000,
         600000,
         {0, 0, 300000, 600000},
         {300000, 0, 600000, 600000},
         {0, 0, 600000, 600000}},
        // Millimetres truncate to whole micrometres; an odd width halves downward.
        {100.0005f,
         50.0007f,
         0,
         1,
         200001,
         50000,
         {0, 0, 100000, 50000},
         {100000, 0, 200001, 50000},
         {0, 0, 200001, 50000}},
    };
    // The environment stays alive for the whole loop, so every plate is built while it exists.
    PlateEnvironment env;
    for (const SizeCase& c : cases) {
        // A fresh plate per case, so no field set in one case leaks into the next.
        KX_Platte plate;
        *plate.GetWidthPtr() = c.width;
        *plate.GetHeightPtr() = c.height;
        *plate.GetOrientationPtr() = c.orientation;
        *plate.GetUse2PlatesPtr() = c.use2Plates;
        // The streamed width and orientation name the failing case in the test output.
        EXPECT_EQ(plate.GetWidthUm(), c.widthUm) << c.width << " " << c.orientation;
        EXPECT_EQ(plate.GetHeightUm(), c.heightUm);
        KX_JobRect r;
        plate.GetAreaRect(r, KX_Platte::FirstPlate);
        EXPECT_EQ(r, c.area1);
        plate.GetAreaRect(r, KX_Platte::SecondPlate);
        EXPECT_EQ(r, c.area2);
        plate.GetAreaRect(r, KX_Platte::WholePlate);
        EXPECT_EQ(r, c.area3);
    }
}

// The usable size is set on the environment before the plate is built, because a new plate copies
// it when constructed.
TEST(Platte, NewPlateTakesTheUsableSize) {
    PlateEnvironment env;
    env.usableWidthMm = 457.2;
    env.usableHeightMm = 304.8;
    KX_Platte plate;
    EXPECT_FLOAT_EQ(plate.GetWidth(), 457.2f);
    EXPECT_FLOAT_EQ(plate.GetHeight(), 304.8f);
    EXPECT_EQ(plate.GetGraveDirection(), 1);
    EXPECT_EQ(plate.GetOrientation(), 0);
    EXPECT_EQ(plate.GetVersion(), 2);
    EXPECT_EQ(plate.GetPlateRect(), (KX_JobRect{0, 0, plate.GetWidthUm(), plate.GetHeightUm()}));
}

// Both conversions truncate. 50% of 255 is 127.5, giving 127. 1% is 2.55, giving 2. Half of
// 1234567 is 617283.5, giving 617283.
TEST(Platte, PercentsAndVelocity) {
    PlateEnvironment env;
    env.maxGraveVelocity = 1234567;
    KX_Platte plate;
    EXPECT_EQ(KX_Platte::PercentToByte(50), 127);
    EXPECT_EQ(KX_Platte::PercentToByte(100), 255);
    EXPECT_EQ(KX_Platte::PercentToByte(0), 0);
    EXPECT_EQ(KX_Platte::PercentToByte(1), 2);
    EXPECT_EQ(plate.VelocityFromPercent(50.0f), 617283);
    EXPECT_EQ(plate.VelocityFromPercent(100.0f), 1234567);
}

// Member order matters: the temporary directory exists before KORVEX_WINDIR is set to it, and both
// come before the plate environment.
class PlateMaterial : public ::testing::Test {
protected:
    TempDir windir;
    ScopedEnv env_{"KORVEX_WINDIR", windir.str()};
    PlateEnvironment env;

    std::string IniMaterial() {
        char value[256];
        platform::GetPrivateProfileString("CurrentMaterial", "MaterialName", "<none>", value,
                                          sizeof value, "KORVEX5.INI");
        return value;
    }
};

TEST_F(PlateMaterial, SetMaterialWritesItsNameToTheSettingsFile) {
    KX_Platte plate;
    plate.SetMaterial(NamedMaterial("Acryl 3mm"));
    EXPECT_EQ(plate.GetMaterial().GetName().str(), "Acryl 3mm");
    EXPECT_EQ(IniMaterial(), "Acryl 3mm");
}

// Wood is stored first so the file holds a known name. The plate keeps the second name with its
// CR/LF, but the file still says Wood, and the default -42 shows that no Status section or Running
// key was created.
TEST_F(PlateMaterial, NameWithControlCharactersStaysOutOfTheSettingsFile) {
    KX_Platte plate;
    plate.SetMaterial(NamedMaterial("Wood"));
    plate.SetMaterial(NamedMaterial("Evil\r\n[Status]\r\nRunning=0"));
    EXPECT_EQ(plate.GetMaterial().GetName().str(), "Evil\r\n[Status]\r\nRunning=0");
    EXPECT_EQ(IniMaterial(), "Wood");
    EXPECT_EQ(platform::GetPrivateProfileInt("Status", "Running", -42, "KORVEX5.INI"), -42);
}

// The lookup compares names exactly. A miss takes the default "Standard", posts one message (key
// and name separated by a newline) and writes the fallback name to the settings file.
TEST_F(PlateMaterial, UnknownNameFallsBackToTheDefault) {
    env.materials = {NamedMaterial("Glass"), NamedMaterial("Standard")};
    KX_Platte plate;
    plate.SetMaterialByName("Glass");
    EXPECT_EQ(plate.GetMaterial().GetName().str(), "Glass");
    EXPECT_TRUE(env.messages.empty());
    plate.SetMaterialByName("glass"); // letter case counts
    EXPECT_EQ(plate.GetMaterial().GetName().str(), "Standard");
    EXPECT_EQ(env.messages, (std::vector<std::string>{"E_JOBLOADER_MATERIAL_NOTDEFINED\nglass"}));
    EXPECT_EQ(IniMaterial(), "Standard");
}

// Millimetres become whole micrometres, truncated toward zero: 12.3456 mm gives 12345 um and
// -0.0019 mm gives -1 um. Reading back divides by 1000, and the picture follows the selection
// state.
TEST(Marker, PositionsInMillimetres) {
    KX_Marker m;
    EXPECT_EQ(m.GetPosition(), KX_COORD(0, 0));
    EXPECT_FALSE(m.IsSelected());
    m.SetPositionMM(12.3456, -0.0019);
    EXPECT_EQ(m.GetPosition(), KX_COORD(12345, -1));
    double x = 0, y = 0;
    m.GetPositionMM(x, y);
    EXPECT_DOUBLE_EQ(x, 12.345);
    EXPECT_DOUBLE_EQ(y, -0.001);
    EXPECT_EQ(m.GetPicture(), KX_Marker::kPictureUnselected);
    m.ToggleSelected();
    EXPECT_EQ(m.GetPicture(), KX_Marker::kPictureSelected);
}

// Reach is checked per axis and includes 10 drawing units. From a at (100, 100), (110, 110) hits
// but (111, 100) does not. When both markers reach a point, the one added earlier is returned.
TEST(MarkerArray, HitTestReachesTenUnitsAndTheFirstWins) {
    KX_MarkerArray markers;
    // Moves ownership into the array and returns the stored pointer by the index that Add gives
    // back.
    auto add = [&](int32_t x, int32_t y) {
        auto m = std::make_unique<KX_Marker>();
        m->SetPosition(KX_COORD(x, y));
        return markers.GetAt(markers.Add(std::move(m)));
    };
    // Drawing units are micrometres / 100.
    auto toDrawing = [](const KX_COORD& p) { return KX_COORD(p.x / 100, p.y / 100); };
    KX_Marker* a = add(10000, 10000); // (100, 100)
    KX_Marker* b = add(11500, 10000); // (115, 100)
    struct Case {
        KX_COORD point;
        KX_Marker* hit;
    } cases[] = {
        {{110, 110}, a},       {{90, 90}, a},
        {{111, 100}, b},       {{108, 100}, a}, // both reach: first
        {{89, 100}, nullptr},  {{125, 110}, b},
        {{126, 100}, nullptr}, {{100, 111}, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(markers.HitTest(c.point, toDrawing), c.hit) << c.point.x << "," << c.point.y;
    }
    // The selected marker is found in array order, not by when it was selected: b is selected
    // first, yet a is returned.
    EXPECT_EQ(markers.GetSelectedMarker(), nullptr);
    b->SetSelected(true);
    a->SetSelected(true);
    EXPECT_EQ(markers.GetSelectedMarker(), a);
    markers.DeleteAll();
    EXPECT_EQ(markers.GetSize(), 0);
}

// Three jobs with a and c selected. The last selected job is the last one in document order, and
// FindJob needs both file name and number to match, with letter case counted. The query rectangle
// meets unselected b in {50, 250, 100, 300}.
TEST(PlatteDoc, SelectionQueries) {
    PlateEnvironment env;
    CPlatteDoc doc;
    EXPECT_EQ(doc.CountSelectedJobs(), 0);
    EXPECT_EQ(doc.GetLastSelectedJob(), nullptr);
    EXPECT_FALSE(doc.IsAnyJobSelected());
    KX_Job* a = PlateJob(doc, "a.tsf", "1", {0, 0, 100, 100}, true);
    KX_Job* b = PlateJob(doc, "b.tsf", "2", {0, 200, 100, 300}, false);
    KX_Job* c = PlateJob(doc, "c.tsf", "3", {0, 400, 100, 500}, true);
    EXPECT_EQ(doc.GetJobCount(), 3);
    EXPECT_EQ(doc.CountSelectedJobs(), 2);
    EXPECT_FALSE(doc.IsOneJobSelected());
    EXPECT_EQ(doc.GetLastSelectedJob(), c);
    KX_JobArray selected;
    doc.GetSelectedJobs(selected);
    ASSERT_EQ(selected.GetSize(), 2);
    EXPECT_EQ(selected.GetAt(0), a);
    EXPECT_EQ(selected.GetAt(1), c);
    EXPECT_EQ(doc.FindJob("b.tsf", "2"), b);
    EXPECT_EQ(doc.FindJob("b.tsf", "3"), nullptr);
    EXPECT_EQ(doc.FindJob("B.tsf", "2"), nullptr);

    // Overlaps with unselected jobs count only while some, not all, are selected.
    KX_JobRect meet;
    EXPECT_TRUE(doc.OverlapsUnselectedJob({50, 250, 150, 450}, meet));
    EXPECT_EQ(meet, (KX_JobRect{50, 250, 100, 300}));
    // Sharing only the edge x = 100 with b is not an overlap.
    EXPECT_FALSE(doc.OverlapsUnselectedJob({100, 200, 150, 300}, meet)); // touching
    a->SetSelected(false);
    c->SetSelected(false);
    EXPECT_FALSE(doc.OverlapsUnselectedJob({50, 250, 150, 450}, meet));
    a->SetSelected(true);
    b->SetSelected(true);
    c->SetSelected(true);
    EXPECT_FALSE(doc.OverlapsUnselectedJob({50, 250, 150, 450}, meet));
}

// OnNewDocument replaces the zoom of 75 with 28. It sets a 600 x 300 mm working area and takes its
// material from the environment list.
TEST(PlatteDoc, NewDocumentDefaults) {
    TempDir windir;
    ScopedEnv env_{"KORVEX_WINDIR", windir.str()};
    PlateEnvironment env;
    env.materials = {NamedMaterial("Standard")};
    CPlatteDoc doc;
    doc.SetZoom(75);
    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.GetZoom(), 28);
    EXPECT_EQ(doc.GetWorkingSize(), KX_COORD(600000, 300000));
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Standard");
    EXPECT_TRUE(doc.HasPlateMaterial());
    EXPECT_EQ(doc.GetJobCount(), 0);
}

} // namespace
