/*
 * Exercises KX_Catalogue against a temporary settings environment and a material database written
 * through the KVMAT library, the way the material dialog writes it. Each test writes its settings
 * and records first, then constructs the catalogue from the program directory, since construction
 * reads them. The cases cover appending the missing "Standard" record, storing over a record of
 * the same name, restoring the settings file from its backup, reading engraver types and lenses
 * even under a decimal-comma locale, nearest-colour process lookup, and clamping of loaded values
 * by the [LaserLimits] settings of each load.
 */
#include "settings/KX_Catalogue.h"

#include "ScopedLocale.h"
#include "SettingsEnv.h"
#include "matlib/KVMatDlgExports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using kxtest::ReadFile;
using kxtest::SettingsEnv;
using kxtest::WriteFile;

// Sizes of KXMaterial.dat are checked as multiples of this record size: two records give 2160
// bytes.
constexpr std::size_t kRecordSize = 1080;

class CatalogueTest : public ::testing::Test {
protected:
    SettingsEnv env;
    std::string Database() { return ReadFile(env.ProgramFile("KXMaterial.dat")); }
    // Appends a record through the library, the way the material dialog does.
    void AddRecord(const std::string& name, double thickness) {
        // An ASSERT inside a void helper returns from the helper only; the calling test goes on
        // with the failure recorded.
        ASSERT_EQ(KVMAT_OPEN(), 1);
        KVMAT_ADDNEWMAT();
        // The first colour given here is read back as the material's m_textColour.
        KVMAT_SETMATDATA(name.c_str(), "comment", thickness, 0x112233, 0x445566);
        // Indices 0 to 15 with process numbers 1 to 16 and power 50; the catalogue reads them back
        // as processes 1 to 16.
        for (int16_t i = 0; i < 16; ++i)
            KVMAT_SETMATPROC(i, 1, uint32_t(i + 1), 50, 20, 500, 1, 1, 0, 0);
        KVMAT_SAVEMAT();
        KVMAT_CLOSE();
    }
    std::vector<std::string> Names(const KX_Catalogue& c) {
        std::vector<std::string> names;
        const KX_MaterialList& list = c.GetMaterialList();
        // The material list is indexed from 1 to GetCount().
        for (int i = 1; i <= list.GetCount(); ++i)
            names.push_back(list.GetAtIndex(i).GetName().str());
        return names;
    }
};

TEST_F(CatalogueTest, EmptyDatabaseGetsTheLibrarysStandard) {
    // These settings lack ApplicationPath, which the constructor then writes.
    env.WriteRawSettings("[Status]\nRunning=1\n");
    KX_Catalogue catalogue(env.ProgramDir());
    EXPECT_EQ(env.Setting("AdvancedSetup", "ApplicationPath"), env.ProgramDir());
    EXPECT_EQ(Names(catalogue), std::vector<std::string>{"Standard"});
    // The database started empty, so after construction it holds exactly one record, the Standard.
    EXPECT_EQ(Database().size(), kRecordSize);
    const ZD_Material& standard = catalogue.GetDefaultMaterial();
    EXPECT_EQ(standard.GetName().str(), "Standard");
    EXPECT_EQ(standard.GetProcessCount(), 16);
    // Process colours come from the template file.
    EXPECT_EQ(standard.GetProcess(2)->GetRed(), 255);
    EXPECT_EQ(standard.GetProcess(2)->GetGreen(), 0);
}

TEST_F(CatalogueTest, MissingStandardIsAppendedAndOthersKeepTheirData) {
    env.WriteRawSettings(
        "[Status]\nRunning=1\n[AdvancedSetup]\nApplicationPath=" + env.ProgramDir() + "\n");
    // A name of 32 letters must come back whole from the database.
    const std::string name32(32, 'N');
    AddRecord("Acryl", 3.0);
    AddRecord(name32, 2.0);
    const std::string before = Database();
    ASSERT_EQ(before.size(), 2 * kRecordSize);

    KX_Catalogue catalogue(env.ProgramDir());
    // The missing Standard goes after the existing records, whose order is kept.
    EXPECT_EQ(Names(catalogue), (std::vector<std::string>{"Acryl", name32, "Standard"}));
    // The existing records' bytes stay as they were: the Standard is only appended.
    EXPECT_EQ(Database().substr(0, before.size()), before);
    const ZD_Material* acryl = catalogue.FindMaterial("Acryl");
    ASSERT_NE(acryl, nullptr);
    EXPECT_FLOAT_EQ(acryl->GetThickness(), 3.0f);
    EXPECT_EQ(acryl->m_text.str(), "comment");
    EXPECT_EQ(acryl->m_textColour, 0x112233u);
    EXPECT_EQ(acryl->GetProcess(16)->GetProcessNumber(), 16);
    EXPECT_FLOAT_EQ(acryl->GetProcess(1)->GetPower(), 50);
    EXPECT_EQ(catalogue.FindMaterial("acryl"), nullptr); // names compare with letter case

    const ZD_Material& standard = catalogue.GetDefaultMaterial();
    EXPECT_EQ(standard.GetName().str(), "Standard");
    ASSERT_EQ(standard.GetProcessCount(), 16);
    // Unlike the records added above, which all use kind 1, the Standard's processes carry their
    // own kinds.
    EXPECT_EQ(standard.GetProcess(1)->GetKind(), 4);
    EXPECT_EQ(standard.GetProcess(2)->GetKind(), 5);
    EXPECT_EQ(standard.GetProcess(16)->GetKind(), 3);
    EXPECT_EQ(standard.GetProcess(2)->GetFrequencyUnit(), 2);

    // A second start finds it and adds nothing.
    KX_Catalogue again(env.ProgramDir());
    // Still three records: the first construction appended the Standard and this one finds it.
    EXPECT_EQ(Database().size(), 3 * kRecordSize);
}

TEST_F(CatalogueTest, StoresOnlyOverTheRecordOfTheSameName) {
    env.WriteRawSettings("[Status]\nRunning=1\n");
    KX_Catalogue catalogue(env.ProgramDir());
    AddRecord("Wood", 5.0);
    // The record was written behind the catalogue's back, so only a reload makes Wood findable.
    catalogue.LoadMaterials();
    // A copy: the edits reach the catalogue only through StoreMaterial and the reload after it.
    ZD_Material wood = *catalogue.FindMaterial("Wood");
    wood.SetThickness(7.5f);
    wood.m_text = "oak";
    EXPECT_TRUE(catalogue.StoreMaterial(wood));
    catalogue.LoadMaterials();
    EXPECT_FLOAT_EQ(catalogue.FindMaterial("Wood")->GetThickness(), 7.5f);
    EXPECT_EQ(catalogue.FindMaterial("Wood")->m_text.str(), "oak");

    const std::string before = Database();
    ZD_Material stranger = wood;
    stranger.SetName("Stranger");
    // No record named Stranger exists, so the store fails and the file stays byte for byte the
    // same.
    EXPECT_FALSE(catalogue.StoreMaterial(stranger));
    EXPECT_EQ(Database(), before);

    // Added without writing: in the list until the next load only.
    catalogue.AddMaterial(stranger, false);
    // Going by these expectations, FindMaterial finds the name only after the call that passes
    // true.
    EXPECT_EQ(catalogue.FindMaterial("Stranger"), nullptr);
    catalogue.AddMaterial(stranger, true);
    EXPECT_NE(catalogue.FindMaterial("Stranger"), nullptr);
}

TEST_F(CatalogueTest, RestoresTheSettingsFileFromTheBackupOnlyWhenItIsLost) {
    const std::string backup = "[Status]\r\nRunning=0\r\n[LENSTYPES]\r\nLensCount=1\r\n0=50.8\r\n";
    WriteFile(env.WindowsFile("korvex5.bak"), backup);
    // With the settings file gone, the constructor restores it from the backup in the Windows
    // folder.
    std::filesystem::remove(env.SettingsFile());
    {
        KX_Catalogue catalogue(env.ProgramDir());
        EXPECT_EQ(catalogue.GetLensList().GetCount(), 1);
        EXPECT_EQ(env.Setting("Status", "Running"), "0");
        // The backup itself is left unchanged by the restore.
        EXPECT_EQ(ReadFile(env.WindowsFile("korvex5.bak")), backup);
    }
    // A file with Running present is kept and the backup is ignored, so no lenses appear from it.
    env.WriteRawSettings("[Status]\nRunning=1\n");
    KX_Catalogue catalogue(env.ProgramDir());
    EXPECT_EQ(catalogue.GetLensList().GetCount(), 0);
    EXPECT_EQ(env.Setting("Status", "Running"), "1");
    // A file without Running is replaced by nothing while it exists.
    env.WriteRawSettings("[Other]\nKey=kept\n");
    KX_Catalogue third(env.ProgramDir());
    EXPECT_EQ(env.Setting("Other", "Key"), "kept");
    // The backup was not copied in, so Running stays absent from this file.
    EXPECT_EQ(env.Setting("Status", "Running"), "<missing>");
}

TEST_F(CatalogueTest, EngraverTypesAndLenses) {
    // Fields are separated by slashes; Gamma has a name only, and Beta's "0+100" pair is read back
    // as a rotary diameter of 100.
    env.WriteRawSettings("[Status]\nRunning=1\n[EngraverTypes]\nEngraverCount=3\n"
                         "0=Alpha/1/0/0/0/0+0/0+0/0+0/9/9/9/9/40/40/0+0/600/300/6.35\n"
                         "1=Beta/2/0/0/0/0+0/0+0/0+0/9/9/9/9/40/40/0+100/759/444/6.35\n"
                         "2=Gamma\n"
                         "[LENSTYPES]\nLensCount=3\n0=38.1\n1=50.8\n2=wide\n");
    KX_Catalogue catalogue(env.ProgramDir());
    ASSERT_EQ(catalogue.GetEngraverTypeList().GetCount(), 3);
    // Engraver types are fetched from 1 and numbered by position, although their settings keys
    // start at 0.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(catalogue.GetEngraverType(i).GetNumber(), i);
    EXPECT_EQ(catalogue.GetEngraverType(2).GetName().str(), "Beta");
    EXPECT_EQ(catalogue.GetEngraverType(2).GetMaxRotaryDiameter(), 100);
    // Indexes outside 1 to the count give an empty type, numbered 0 and nameless.
    EXPECT_EQ(catalogue.GetEngraverTypeOrEmpty(4).GetNumber(), 0);
    EXPECT_EQ(catalogue.GetEngraverTypeOrEmpty(0).GetName().str(), "");

    ASSERT_EQ(catalogue.GetLensList().GetCount(), 3);
    // Lenses, unlike engraver types, are fetched from 0; "wide" reads as focal length 0, and index
    // 9, past the count, gives an empty lens.
    EXPECT_EQ(catalogue.GetLens(0).GetNumber(), 0);
    EXPECT_DOUBLE_EQ(catalogue.GetLens(1).GetFocalLength(), 50.8);
    EXPECT_EQ(catalogue.GetLens(2).GetFocalLength(), 0.0);
    EXPECT_EQ(catalogue.GetLens(9).GetFocalLength(), 0.0);
    EXPECT_EQ(catalogue.GetLens(9).GetNumber(), 0);
}

TEST_F(CatalogueTest, LensesAndEngraverTypesReadTheSameUnderADecimalCommaLocale) {
    // Under a decimal-comma locale the dotted numbers in the settings must still read as written.
    KXTEST_GERMAN_NUMBERS(german);
    env.WriteRawSettings("[Status]\nRunning=1\n[EngraverTypes]\nEngraverCount=1\n"
                         "0=Beta/2.5/0/0/0/-4.5+4.5/0+0/0+0/9/9/9/9/40/40/0+100/759/444/6.35\n"
                         "[LENSTYPES]\nLensCount=2\n0=38.1\n1=50.8\n");
    KX_Catalogue catalogue(env.ProgramDir());
    EXPECT_DOUBLE_EQ(catalogue.GetLens(0).GetFocalLength(), 38.1);
    EXPECT_DOUBLE_EQ(catalogue.GetLens(1).GetFocalLength(), 50.8);
    const KX_EngraverType type = catalogue.GetEngraverType(1);
    EXPECT_FLOAT_EQ(type.GetAccel(), 2.5f);
    // A signed pair joined by "+" reads as a range, here from -4.5 to 4.5.
    EXPECT_EQ(type.GetOffsetXRange(), (KX_Range<float>{-4.5f, 4.5f}));
    EXPECT_DOUBLE_EQ(type.GetStepSize(), 6.35);
}

TEST_F(CatalogueTest, DefaultMaterialAndColourLookup) {
    env.WriteRawSettings("[Status]\nRunning=1\n");
    KX_Catalogue catalogue(env.ProgramDir());
    KX_MaterialList& list = catalogue.GetMaterialList();
    ZD_Material first = list.GetAtIndex(1);

    KX_RGB white{255, 255, 255};
    // FindProcessByColor returns a process number and overwrites the colour passed with that
    // process's colour; white comes back as white.
    EXPECT_EQ(catalogue.FindProcessByColor(white), 17);
    EXPECT_EQ(white.red, 255);

    // Processes 2 and 5 at the same distance from the colour: the first wins.
    ZD_Material& colours = list.GetAtIndex(1);
    // Both colours lie 50, 50 and 0 away from (50, 50, 200), a tie that the lower process number
    // wins, passing its colour back.
    colours.GetProcess(2)->SetColor(100, 0, 200);
    colours.GetProcess(5)->SetColor(0, 100, 200);
    KX_RGB between{50, 50, 200};
    EXPECT_EQ(catalogue.FindProcessByColor(between), 2);
    EXPECT_EQ(between.red, 100);
    EXPECT_EQ(between.green, 0);
    EXPECT_EQ(between.blue, 200);
    // (10, 90, 200) is 10, 10, 0 from process 5 but 90, 90, 0 from process 2.
    KX_RGB nearFive{10, 90, 200};
    EXPECT_EQ(catalogue.FindProcessByColor(nearFive), 5);

    ZD_Material other = first;
    other.SetName("Other");
    // With no materials at all the lookup finds nothing and returns -1.
    list.RemoveAll();
    KX_RGB any{1, 2, 3};
    EXPECT_EQ(catalogue.FindProcessByColor(any), -1);
    list.AddTail(other);
    // With one material in the list the built-in Standard is returned; with two, the first one is.
    EXPECT_EQ(catalogue.GetDefaultMaterial().GetName().str(), "Standard"); // the built-in one
    ZD_Material second = first;
    second.SetName("Second");
    list.AddTail(second);
    EXPECT_EQ(catalogue.GetDefaultMaterial().GetName().str(), "Other");
}

} // namespace

namespace {

// A record of 16 engraving processes (kind 1) with the given power, written while the limits
// allow it.
void AddEngravingRecord(const std::string& name, double power) {
    ASSERT_EQ(KVMAT_OPEN(), 1);
    KVMAT_ADDNEWMAT();
    KVMAT_SETMATDATA(name.c_str(), "", 3.0, 0, 0xffffff);
    for (int16_t i = 0; i < 16; ++i)
        KVMAT_SETMATPROC(i, 1, uint32_t(i + 1), power, 20, 500, 1, 1, 0, 0);
    KVMAT_SAVEMAT();
    KVMAT_CLOSE();
}

} // namespace

// A load reads each limit once for all its processes; the next load reads the settings again.
TEST_F(CatalogueTest, LimitsOfALoadFollowTheSettingsOfThatLoad) {
    // Every variant shares ThicknessMin=0 and ApplicationPath and adds its own upper limits.
    const std::string head =
        "[Status]\nRunning=1\n[AdvancedSetup]\nApplicationPath=" + env.ProgramDir() +
        "\n[LaserLimits]\nThicknessMin=0\n";
    // Limits wide enough that thickness 3 and power 150 are written as given.
    env.WriteRawSettings(head + "ThicknessMax=10\nPowerGravMin=0\nPowerGravMax=200\n");
    AddEngravingRecord("Acryl", 150);
    AddEngravingRecord("Wood", 150);

    // Tighter limits at load time clamp thickness 3 to 2 and power 150 to 40 for every process.
    env.WriteRawSettings(head + "ThicknessMax=2\nPowerGravMin=0\nPowerGravMax=40\n");
    KX_Catalogue catalogue(env.ProgramDir());
    for (const char* name : {"Acryl", "Wood"}) {
        const ZD_Material* m = catalogue.FindMaterial(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_FLOAT_EQ(m->GetThickness(), 2.0f) << name;
        for (int i = 1; i <= 16; ++i)
            EXPECT_FLOAT_EQ(m->GetProcess(i)->GetPower(), 40.0f) << name << " " << i;
    }

    env.WriteRawSettings(head + "ThicknessMax=2.5\nPowerGravMin=0\nPowerGravMax=45\n");
    // The reload reads the settings again, so the same records now clamp to 2.5 and 45.
    catalogue.LoadMaterials();
    for (const char* name : {"Acryl", "Wood"}) {
        const ZD_Material* m = catalogue.FindMaterial(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_FLOAT_EQ(m->GetThickness(), 2.5f) << name;
        for (int i = 1; i <= 16; ++i)
            EXPECT_FLOAT_EQ(m->GetProcess(i)->GetPower(), 45.0f) << name << " " << i;
    }

    // Limits missing: the first process writes the defaults 0 to 100, and every later process
    // of the same load is clamped by them, not left as the database holds it.
    env.WriteRawSettings(head + "ThicknessMax=10\n");
    // Without power limits the defaults are written, and power 150 in every process is clamped to
    // 100.
    catalogue.LoadMaterials();
    EXPECT_EQ(env.Setting("LaserLimits", "PowerGravMax"), "100");
    for (const char* name : {"Acryl", "Wood"})
        for (int i = 1; i <= 16; ++i)
            EXPECT_FLOAT_EQ(catalogue.FindMaterial(name)->GetProcess(i)->GetPower(), 100.0f)
                << name << " " << i;
}
