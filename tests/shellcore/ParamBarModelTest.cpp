// The parameter bar's field logic without a window: what a field shows of a material, what a
// typed text stores, the limits and the unit, the bar's states and the two material commands.
#include "jobs/CPlatteDoc.h"
#include "matlib/ZD_Material.h"
#include "settings/KX_Catalogue.h"
#include "shellcore/KX_ParamBarModel.h"

#include "SettingsEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using M = KX_ParamBarModel;

// General limits, tighter than the process sections for the cutting speed; the CO2 section
// lowers the engraving power.
const char* const kLimits = "[LaserLimits]\n"
                            "ThicknessMin=0.5\nThicknessMax=50\n"
                            "PowerGravMin=0\nPowerGravMax=100\n"
                            "PowerCutMin=0\nPowerCutMax=100\n"
                            "VelocityGravMin=1\nVelocityGravMax=100\n"
                            "VelocityCutMin=1\nVelocityCutMax=60\n"
                            "PPIMin=100\nPPIMax=1000\n"
                            "[LaserLimits_CO2]\n"
                            "PowerGravMax=80\nVelocityCutMax=100\n"
                            "FrequencyMin=100\nFrequencyMax=10000\n"
                            "[LaserLimits_YAG]\n"
                            "VelocityCutMax=100\n"
                            "FrequencyMin=10000\nFrequencyMax=100000\n";

// A material of 16 processes: 1 engraving and 2 cutting of the laser, with PPI for CO2 and a
// frequency for YAG.
ZD_Material MakeMaterial(const char* name, bool yag) {
    // Only processes 1 and 2 get a laser kind, a limits section and values; the rest of the
    // kProcessCount processes are added default-constructed.
    ZD_Material m;
    m.SetName(name);
    m.SetThickness(3.0f);
    for (int i = 1; i <= ZD_Material::kProcessCount; ++i) {
        ZD_Process p;
        if (i <= 2) {
            int16_t kind = yag ? (i == 1 ? ZD_Process::KindYAGEngrave : ZD_Process::KindYAGCut)
                               : (i == 1 ? ZD_Process::KindCO2Engrave : ZD_Process::KindCO2Cut);
            p.SetKind(kind);
            p.GetLimits().SetSection(yag ? "LaserLimits_YAG" : "LaserLimits_CO2");
            // CO2 stores its frequency as PPI and YAG as a frequency, which decides which limits
            // the frequency fields use.
            p.SetFrequencyUnit(yag ? ZD_Process::UnitFrequency : ZD_Process::UnitPPI);
            p.SetPower(i == 1 ? 50.0f : 40.0f);
            p.SetVelocity(i == 1 ? 30.0f : 20.0f);
            p.SetFrequency(yag ? 20000 : 500);
        }
        m.AddProcess(p);
    }
    return m;
}

// Returns the material value behind a field. Engrave fields read process 1 and cut fields process
// 2, as MakeMaterial sets them up; any other field gives NAN.
double Value(int32_t field, const ZD_Material& m) {
    switch (field) {
    case M::kThickness:
        return m.GetThickness();
    case M::kSpeedEngrave:
        return m.GetProcess(1)->GetVelocity();
    case M::kSpeedCut:
        return m.GetProcess(2)->GetVelocity();
    case M::kPowerEngrave:
        return m.GetProcess(1)->GetPower();
    case M::kPowerCut:
        return m.GetProcess(2)->GetPower();
    case M::kFrequencyEngrave:
        return m.GetProcess(1)->GetStoredFrequency();
    case M::kFrequencyCut:
        return m.GetProcess(2)->GetStoredFrequency();
    default:
        return NAN;
    }
}

class ParamBarModel : public ::testing::Test {
protected:
    // Appends kLimits to the environment's settings file before each test, so the model's limits
    // come from these sections.
    void SetUp() override { env.WriteRawSettings(kxtest::ReadFile(env.SettingsFile()) + kLimits); }
    kxtest::SettingsEnv env;
};

TEST_F(ParamBarModel, FieldsShowAndStoreByProcessLaserAndUnit) {
    struct Row {
        const char* what;
        bool yag;
        int32_t unit;
        int32_t field;
        const char* shown; // before the edit
        const char* typed;
        double stored;     // in the material (mm, %, %, PPI or Hz)
        const char* after; // shown after the edit
    };
    // Thickness is stored in millimetres and shown in the chosen unit. Under the inch unit, 3 mm
    // shows as 0.12, and a typed 3 inch is 76.2 mm, capped to 50 mm and shown as 1.97. Power,
    // speed and frequency rows expect the same numbers in either unit. A CO2 engrave power of 120
    // stops at its section's 80, while YAG has no such key and stops at the general 100.
    const Row rows[] = {
        {"thickness mm", false, M::kMillimetre, M::kThickness, "3.00", "4.5", 4.5, "4.50"},
        {"thickness inch", false, M::kInch, M::kThickness, "0.12", "0.5", 12.7, "0.50"},
        // The limits hold millimetres: 0.1 inch is 2.54 mm, inside 0.5 to 50 mm.
        {"small inch thickness", true, M::kInch, M::kThickness, "0.12", "0.1", 2.54, "0.10"},
        {"inch thickness above the limit", true, M::kInch, M::kThickness, "0.12", "3", 50, "1.97"},
        {"mm thickness below the limit", false, M::kMillimetre, M::kThickness, "3.00", "0.2", 0.5,
         "0.50"},
        {"CO2 engrave power", false, M::kMillimetre, M::kPowerEngrave, "50.00", "75.5", 75.5,
         "75.50"},
        {"CO2 engrave power over its section", false, M::kMillimetre, M::kPowerEngrave, "50.00",
         "120", 80, "80.00"},
        {"YAG engrave power over the general limit", true, M::kMillimetre, M::kPowerEngrave,
         "50.00", "120", 100, "100.00"},
        {"CO2 cut power", false, M::kInch, M::kPowerCut, "40.00", "12.25", 12.25, "12.25"},
        {"CO2 engrave speed", false, M::kMillimetre, M::kSpeedEngrave, "30.00", "45", 45, "45.00"},
        {"CO2 engrave speed below the minimum", false, M::kMillimetre, M::kSpeedEngrave, "30.00",
         "0", 1, "1.00"},
        // The general section caps what the process section would allow.
        {"CO2 cut speed over the general limit", false, M::kMillimetre, M::kSpeedCut, "20.00", "90",
         60, "60.00"},
        {"YAG cut speed", true, M::kInch, M::kSpeedCut, "20.00", "55.5", 55.5, "55.50"},
        {"CO2 PPI", false, M::kMillimetre, M::kFrequencyEngrave, "500", "750", 750, "750"},
        {"CO2 PPI over its limit", false, M::kMillimetre, M::kFrequencyCut, "500", "5000", 1000,
         "1000"},
        {"YAG frequency taken whole", true, M::kMillimetre, M::kFrequencyEngrave, "20000",
         "30000.9", 30000, "30000"},
        {"YAG frequency under its limit", true, M::kInch, M::kFrequencyCut, "20000", "500", 10000,
         "10000"},
    };
    // Each row gets a fresh material and model, so no edit carries over to the next row.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ZD_Material material = MakeMaterial("Acryl", r.yag);
        M model;
        EXPECT_EQ(model.Update(r.field, material, r.unit), r.shown);
        EXPECT_TRUE(model.Change(r.field, r.typed, material, r.unit));
        // The tolerance allows for the float the material stores, as with 2.54 mm.
        EXPECT_NEAR(Value(r.field, material), r.stored, 1e-4);
        // A Change that stores a value marks the model modified.
        EXPECT_TRUE(model.IsModified());
        EXPECT_EQ(model.Update(r.field, material, r.unit), r.after);
    }
}

TEST_F(ParamBarModel, AnEmptyEntryOrALonePointKeepsTheOldValue) {
    for (int32_t field : {M::kThickness, M::kSpeedEngrave, M::kSpeedCut, M::kPowerEngrave,
                          M::kPowerCut, M::kFrequencyEngrave, M::kFrequencyCut}) {
        for (const char* typed : {"", "."}) {
            SCOPED_TRACE(std::to_string(field) + " '" + typed + "'");
            ZD_Material material = MakeMaterial("Acryl", false);
            double before = Value(field, material);
            M model;
            // For "" and "." Change returns false, stores nothing and leaves the model unmodified.
            EXPECT_FALSE(model.Change(field, typed, material, M::kMillimetre));
            EXPECT_EQ(Value(field, material), before);
            EXPECT_FALSE(model.IsModified());
        }
    }
    // An empty name keeps the material's name, too.
    ZD_Material material = MakeMaterial("Acryl", false);
    M model;
    EXPECT_FALSE(model.Change(M::kMaterialName, "", material, M::kMillimetre));
    EXPECT_EQ(material.GetName().str(), "Acryl");
}

TEST_F(ParamBarModel, ShownValuesRoundHalfToEven) {
    struct Row {
        double value;
        const char* shown;
    };
    // 0.125, 0.375 and 2.5 are exact: the tie goes to the even digit; 1.005 lies below the tie.
    const Row rows[] = {{0.125, "0.12"}, {0.375, "0.38"},    {0.625, "0.62"}, {2.5, "2.50"},
                        {1.005, "1.00"}, {99.995, "100.00"}, {0, "0.00"}};
    // 0.125 and 0.625 tie and go to the even digit, so both round down; 0.375 goes up to 0.38. The
    // double nearest 1.005 lies below the tie and gives 1.00.
    for (const Row& r : rows)
        EXPECT_EQ(M::Fixed(r.value, 2), r.shown) << r.value;
    EXPECT_EQ(M::Fixed(2.5, 0), "2");
    EXPECT_EQ(M::Fixed(3.5, 0), "4");
    // A power of 0.125 % shows as the engraver will round it.
    ZD_Material material = MakeMaterial("Acryl", false);
    // 0.125 is exact as a float, so the shown power meets the same tie rule.
    material.GetProcess(1)->SetPower(0.125f);
    M model;
    EXPECT_EQ(model.Update(M::kPowerEngrave, material, M::kMillimetre), "0.12");
}

TEST_F(ParamBarModel, TheNameFollowsThePlateUntilTheValuesChange) {
    ZD_Material material = MakeMaterial("Acryl", false);
    M model;
    // While the model is unmodified, Update on the name field also takes that name as the stored
    // material's name.
    EXPECT_EQ(model.Update(M::kMaterialName, material, M::kMillimetre), "Acryl");
    EXPECT_EQ(model.GetMaterialName(), "Acryl");
    EXPECT_TRUE(model.Change(M::kMaterialName, "Acryl 2", material, M::kMillimetre));
    EXPECT_EQ(material.GetName().str(), "Acryl 2");
    // Changed: the bar keeps the name of the stored material its values came from.
    EXPECT_EQ(model.Update(M::kMaterialName, material, M::kMillimetre), "Acryl 2");
    // Once the values are modified, Update shows the plate's new name but keeps "Acryl" as the
    // name of the material the values came from.
    EXPECT_EQ(model.GetMaterialName(), "Acryl");
    // Clearing the modified flag lets the next Update take the plate's current name again.
    model.SetModified(false);
    model.Update(M::kMaterialName, material, M::kMillimetre);
    EXPECT_EQ(model.GetMaterialName(), "Acryl 2");
}

TEST_F(ParamBarModel, PassSettingsGoAtOnceWhenConnectedAndNotAnIdleType2) {
    struct Row {
        bool connected;
        int16_t type;
        int32_t state;
        bool sends;
    };
    // The rows expect a send only when connected and either the type is not 2 or the state is 3.
    // Type 2 in state 1 or 2 does not send, and a disconnected bar never does.
    const Row rows[] = {{true, 4, 1, true},   {true, 4, 3, true},  {true, 2, 3, true},
                        {true, 2, 1, false},  {true, 2, 2, false}, {false, 4, 3, false},
                        {false, 2, 3, false}, {true, 0, 1, true}};
    for (const Row& r : rows)
        EXPECT_EQ(M::SendsPassSettingsAtOnce(r.connected, KX_ProtocolType(r.type),
                                             KX_TransState(r.state)),
                  r.sends)
            << r.connected << " " << r.type << " " << r.state;
}

TEST_F(ParamBarModel, RestoreTakesTheStoredMaterialAndStoreWritesOrAddsIt) {
    KX_Catalogue catalogue(env.ProgramDir());
    catalogue.AddMaterial(MakeMaterial("Acryl", false), true);
    ASSERT_NE(catalogue.FindMaterial("Acryl"), nullptr);
    CPlatteDoc doc;
    doc.GetPlatte().SetMaterial(*catalogue.FindMaterial("Acryl"));
    ZD_Material& plate = doc.GetPlatte().GetMaterial();
    M model;
    // This Update records "Acryl" as the name that Restore and Store then look up in the
    // catalogue.
    model.Update(M::kMaterialName, plate, M::kMillimetre);

    // A change, then 21056: the stored values again, unchanged.
    ASSERT_TRUE(model.Change(M::kPowerEngrave, "70", plate, M::kMillimetre));
    // Restore puts the catalogue's stored values back on the document's plate. The engraving power
    // goes from 70 back to 50, and the modified flag is cleared.
    EXPECT_TRUE(model.Restore(catalogue, &doc));
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetMaterial().GetProcess(1)->GetPower(), 50.0f);
    EXPECT_FALSE(model.IsModified());

    // A change, then 21057: written over the stored material and read back from the database.
    ASSERT_TRUE(model.Change(M::kSpeedEngrave, "44", plate, M::kMillimetre));
    EXPECT_TRUE(model.Store(catalogue, plate));
    EXPECT_FALSE(model.IsModified());
    // Reloading the materials makes the check read what Store wrote to the database rather than
    // the catalogue's memory.
    catalogue.LoadMaterials();
    ASSERT_NE(catalogue.FindMaterial("Acryl"), nullptr);
    EXPECT_FLOAT_EQ(catalogue.FindMaterial("Acryl")->GetProcess(1)->GetVelocity(), 44.0f);

    // Renamed, then 21057: a new material; the old one stays as it was.
    int before = catalogue.GetMaterialList().GetCount();
    ASSERT_TRUE(model.Change(M::kMaterialName, "Acryl thin", plate, M::kMillimetre));
    ASSERT_TRUE(model.Change(M::kThickness, "1.5", plate, M::kMillimetre));
    EXPECT_TRUE(model.Store(catalogue, plate));
    catalogue.LoadMaterials();
    EXPECT_EQ(catalogue.GetMaterialList().GetCount(), before + 1);
    ASSERT_NE(catalogue.FindMaterial("Acryl thin"), nullptr);
    EXPECT_FLOAT_EQ(catalogue.FindMaterial("Acryl thin")->GetThickness(), 1.5f);
    EXPECT_FLOAT_EQ(catalogue.FindMaterial("Acryl")->GetThickness(), 3.0f);

    // A name the catalogue does not hold restores nothing.
    model.SetMaterialName("Unknown");
    model.SetModified(true);
    // With a name the catalogue lacks, Restore returns false and the plate keeps "Acryl thin".
    EXPECT_FALSE(model.Restore(catalogue, &doc));
    EXPECT_EQ(doc.GetPlatte().GetMaterial().GetName().str(), "Acryl thin");
}

} // namespace
