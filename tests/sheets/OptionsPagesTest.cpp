// The pages of the Options sheet: what they do beyond showing and storing their fields.
#include "SheetsEnv.h"

#include "foundation/QLLangIni.h"
#include "jobs/KX_RotaryFixture.h"
#include "platform/Profile.h"
#include "sheets/KX_PPDirectories.h"
#include "sheets/KX_PPEngraver.h"
#include "sheets/KX_PPGeneral.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kxtest::SheetsEnv;
using Kind = KX_SheetKind;

constexpr int kGeneral = 0;
constexpr int kDirectories = 2;
constexpr int kEngraver = 3;
constexpr int kRotary = 4;
constexpr int kHoneycomb = 5;
constexpr int kLayers = 6;

// Each case stores a port, opens the General page, optionally picks a list entry and presses OK.
// Index 2 gives COM3. A stored name that matches no entry, including the lowercase com1, stays as
// the combo's text and is written back unchanged. The frame is asked to confirm only in the case
// where the port really changes.
TEST(GeneralPage, PortNamesAreStoredExactlyAndAStoredOtherPortIsKept) {
    struct Case {
        const char* stored;
        int choose; // index to choose, -1 none
        const char* expected;
        bool switchAsked;
    };
    const Case cases[] = {
        {"COM1", 2, "COM3", true},
        {"COM2", -1, "COM2", false},
        // A device name that is none of the five stays selected and stored as it was.
        {"/dev/ttyUSB0", -1, "/dev/ttyUSB0", false},
        {"com1", -1, "com1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SheetsEnv env;
        env.settings->SetSerialPort(c.stored);
        env.Open(Kind::Options, kGeneral);
        // GetText is compared rather than the selection, so a name missing from the list must
        // still appear as the combo's text.
        EXPECT_EQ(env.Page().GetText(KX_PPGeneral::kPort), c.stored);
        if (c.choose >= 0)
            env.Select(KX_PPGeneral::kPort, c.choose);
        ASSERT_TRUE(env.Sheet().PressOk());
        std::string port;
        env.settings->GetSerialPort(port);
        EXPECT_EQ(port, c.expected);
        // The confirm call names the target port, so the check would also catch a confirm issued
        // for the wrong port.
        EXPECT_EQ(env.frame.Called(std::string("ConfirmComPortSwitch ") + c.expected),
                  c.switchAsked);
    }
}

// With agreeToPortSwitch false the frame declines the confirm. OK still succeeds, but the stored
// port stays at COM1 instead of the entry at index 4.
TEST(GeneralPage, APortSwitchRefusedByTheFrameKeepsThePort) {
    SheetsEnv env;
    env.frame.agreeToPortSwitch = false;
    env.Open(Kind::Options, kGeneral);
    env.Select(KX_PPGeneral::kPort, 4);
    ASSERT_TRUE(env.Sheet().PressOk());
    std::string port;
    env.settings->GetSerialPort(port);
    EXPECT_EQ(port, "COM1");
}

TEST(GeneralPage, LanguageSwitchesOnlyToAnotherKnownLanguage) {
    {
        // Language 7 is outside the list, so nothing is selected (-1). OK must leave 7 stored
        // rather than overwrite it, and with no switch the title is not refreshed.
        SheetsEnv env("EngraverType=1\nLanguage=7\n");
        env.Open(Kind::Options, kGeneral);
        EXPECT_EQ(env.Page().GetCurSel(KX_PPGeneral::kLanguage), -1);
        ASSERT_TRUE(env.Sheet().PressOk());
        EXPECT_EQ(env.settings->GetLanguage(), 7);
        EXPECT_FALSE(env.frame.Called("UpdateTitle"));
    }
    {
        // Reselecting the current language at index 1 is no switch and leaves the title alone.
        // Only moving to index 0 changes the stored value, the global TheLangIni and the frame
        // title, all in the same OK.
        SheetsEnv env("EngraverType=1\nLanguage=1\n");
        env.Open(Kind::Options, kGeneral);
        env.Select(KX_PPGeneral::kLanguage, 1);
        ASSERT_TRUE(env.Sheet().PressOk());
        EXPECT_FALSE(env.frame.Called("UpdateTitle"));
        env.Open(Kind::Options, kGeneral);
        env.Select(KX_PPGeneral::kLanguage, 0);
        ASSERT_TRUE(env.Sheet().PressOk());
        EXPECT_EQ(env.settings->GetLanguage(), 0);
        EXPECT_EQ(TheLangIni().GetLanguage(), 0);
        EXPECT_TRUE(env.frame.Called("UpdateTitle"));
    }
}

// The stored 400000 shows as 40.0 cm/s, so the page divides by 10000. After the unit is applied,
// 40 / 2.54 = 15.748 shows as 15.75 inch/s. Apply keeps the sheet open, so the already built
// Engraver page must redraw when it is reactivated, without being reopened.
TEST(GeneralPage, ApplyingAnotherUnitRedisplaysTheEngraverPageAtOnce) {
    SheetsEnv env;
    env.settings->SetMaxGraveVelocity(400000);
    env.Open(Kind::Options, kEngraver);
    EXPECT_EQ(env.Text(KX_PPEngraver::kEngraveVelocity), "  40.0");
    EXPECT_EQ(env.Text(KX_PPEngraver::kEngraveUnit), "cm/s");
    env.Sheet().SetActivePage(kGeneral);
    env.Select(KX_PPGeneral::kUnit, KX_UNIT_INCH);
    ASSERT_TRUE(env.Sheet().PressApply());
    EXPECT_EQ(env.settings->GetCurrentUnit(), KX_UNIT_INCH);
    env.Sheet().SetActivePage(kEngraver);
    EXPECT_EQ(env.Text(KX_PPEngraver::kEngraveVelocity), " 15.75");
    EXPECT_EQ(env.Text(KX_PPEngraver::kEngraveUnit), "inch/s");
}

// Builds four real folders under the program directory plus a symlink to spool. It stores the
// three paths with a trailing slash and replaces the page's folder chooser, so clicks never open a
// dialog.
class DirectoriesPage : public ::testing::Test {
protected:
    SheetsEnv env;
    std::filesystem::path root = env.files.ProgramFile("dirs");
    std::string chosen;
    bool cancel = false;

    void SetUp() override {
        for (const char* name : {"spool", "archive", "work", "other"})
            std::filesystem::create_directories(root / name);
        std::filesystem::create_directory_symlink(root / "spool", root / "link");
        env.settings->SetSpoolPath((root / "spool").string() + "/");
        env.settings->SetArchivePath((root / "archive").string() + "/");
        env.settings->SetWorkPath((root / "work").string() + "/");
        env.Open(Kind::Options, kDirectories);
        auto& page = static_cast<KX_PPDirectories&>(env.Sheet().GetPage(kDirectories));
        // The chooser hands back chosen and returns false when cancel is set, so each test scripts
        // exactly one answer per click.
        page.SetChooser([this](const std::string&, std::string& folder) {
            folder = chosen;
            return !cancel;
        });
    }
    // Absolute path with a trailing slash, spelled the same way the fixture stored the settings.
    std::string Folder(const std::string& relative) { return (root / relative).string() + "/"; }
};

TEST_F(DirectoriesPage, TheSpoolFolderUnderAnotherSpellingIsRefused) {
    struct Case {
        int button;
        std::string folder;
        const char* message;
    };
    // The first five spellings all name the spool folder: the plain path, a trailing ./, a detour
    // through other/.., the symlink, and for the work button the path without its slash. The last
    // two refuse a spool that equals work or archive. Messages are matched by substring.
    const Case cases[] = {
        {KX_PPDirectories::kArchiveButton, Folder("spool"), "archive folder cannot be the spool"},
        {KX_PPDirectories::kArchiveButton, Folder("spool") + "./", "archive folder cannot"},
        {KX_PPDirectories::kArchiveButton, Folder("other/../spool"), "archive folder cannot"},
        {KX_PPDirectories::kArchiveButton, Folder("link"), "archive folder cannot"},
        {KX_PPDirectories::kWorkButton, (root / "spool").string(), "work folder cannot be"},
        {KX_PPDirectories::kSpoolButton, Folder("work"), "spool folder cannot be the work"},
        {KX_PPDirectories::kSpoolButton, Folder("archive"), "spool folder cannot be the archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        env.messages.clear();
        chosen = c.folder;
        env.Click(c.button);
        EXPECT_NE(env.LastMessage().find(c.message), std::string::npos) << env.LastMessage();
    }
    // Refused choices leave the page unmodified, and OK keeps the archive path the fixture stored.
    EXPECT_FALSE(env.Sheet().GetPage(kDirectories).IsModified());
    ASSERT_TRUE(env.Sheet().PressOk());
    std::string archive;
    env.settings->GetArchivePath(archive);
    EXPECT_EQ(archive, Folder("archive"));
}

TEST_F(DirectoriesPage, AcceptedFoldersAreStoredAsChosen) {
    // Letter case makes another folder; archive and work may share one.
    chosen = Folder("SPOOL");
    // The SPOOL choice is accepted here and then overwritten by the second archive click, so both
    // archive and work end as other.
    env.Click(KX_PPDirectories::kArchiveButton);
    chosen = Folder("other");
    env.Click(KX_PPDirectories::kWorkButton);
    chosen = Folder("other");
    env.Click(KX_PPDirectories::kArchiveButton);
    EXPECT_TRUE(env.messages.empty()) << env.LastMessage();
    EXPECT_EQ(env.Text(KX_PPDirectories::kArchiveText), Folder("other"));
    EXPECT_TRUE(env.Sheet().GetPage(kDirectories).IsModified());
    ASSERT_TRUE(env.Sheet().PressOk());
    std::string archive, work;
    env.settings->GetArchivePath(archive);
    env.settings->GetWorkPath(work);
    EXPECT_EQ(archive, Folder("other"));
    EXPECT_EQ(work, Folder("other"));
}

// A folder that cannot take the jobs' files is refused at OK, by name, before anything is stored:
// placing a job would fail on it much later.
TEST_F(DirectoriesPage, AFolderThatCannotTakeFilesIsRefusedAtOk) {
    // plain is a regular file placed where a folder is expected.
    kxtest::WriteFile(root / "plain", "not a folder");
    struct Case {
        int button;
        std::string folder;
    };
    // gone never exists, plain is a file, and other/removed exists at click time but is deleted
    // before OK. The click accepts all three, so the existence and write check runs only at OK.
    const Case cases[] = {
        {KX_PPDirectories::kSpoolButton, Folder("gone")},
        {KX_PPDirectories::kWorkButton, Folder("plain")},
        {KX_PPDirectories::kArchiveButton, Folder("other/removed")},
    };
    std::filesystem::create_directories(root / "other/removed");
    int good = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        env.messages.clear();
        chosen = c.folder;
        env.Click(c.button);
        ASSERT_TRUE(env.messages.empty()) << env.LastMessage();
        // Runs on every pass; after the first deletion there is nothing left, and remove just
        // returns false.
        std::filesystem::remove(root / "other/removed");
        // A refused OK keeps the sheet visible on the Directories page, so another folder can be
        // chosen there at once.
        EXPECT_FALSE(env.Sheet().PressOk());
        EXPECT_EQ(env.LastMessage(), "The folder " + c.folder +
                                         " does not exist or may not be written to. Please "
                                         "choose another folder.");
        EXPECT_TRUE(env.Sheet().isVisible());
        EXPECT_EQ(env.Sheet().GetActiveIndex(), kDirectories);
        // Each case then gets a fresh valid folder: good0 for spool, good1 for work, good2 for
        // archive. This lets the final OK pass.
        const std::string name = "good" + std::to_string(good++);
        std::filesystem::create_directories(root / name);
        chosen = Folder(name);
        env.Click(c.button);
    }
    ASSERT_TRUE(env.Sheet().PressOk()) << env.LastMessage();
    std::string spool;
    env.settings->GetSpoolPath(spool);
    EXPECT_EQ(spool, Folder("good0"));
    // is_empty holds only if OK's write test left no file behind in the spool folder.
    EXPECT_TRUE(std::filesystem::is_empty(root / "good0")) << "the probe file is removed again";
}

// The chooser still fills in a folder, so the false return value alone must decide. The text and
// the modified flag stay as they were.
TEST_F(DirectoriesPage, CancellingTheChoiceChangesNothing) {
    cancel = true;
    chosen = Folder("other");
    env.Click(KX_PPDirectories::kSpoolButton);
    EXPECT_EQ(env.Text(KX_PPDirectories::kSpoolText), Folder("spool"));
    EXPECT_FALSE(env.Sheet().GetPage(kDirectories).IsModified());
}

TEST(EngraverPage, OkRewritesTheLaserTypeAndAppliesOnlyAChosenType) {
    SheetsEnv env;
    // XXX is written first so that OK's rewrite to CO2 can be told apart from a value already
    // present. The emptied material list likewise makes its refill visible.
    platform::WritePrivateProfileString("AdvancedSetup", "Lasertype_Prim", "XXX", "KORVEX5.INI");
    env.settings->SetMaxGraveVelocity(123000);
    env.catalogue->GetMaterialList().RemoveAll();
    env.Open(Kind::Options, kEngraver);
    ASSERT_TRUE(env.Sheet().PressOk());
    // The materials were read again from the database.
    EXPECT_GE(env.catalogue->GetMaterialList().GetCount(), 1);
    EXPECT_EQ(env.File("AdvancedSetup", "Lasertype_Prim"), "CO2");
    EXPECT_EQ(env.settings->GetLaserType(), 0);
    EXPECT_EQ(env.settings->GetEngraverTypeNumber(), 1);
    // 123000 survives because no type was chosen; type number 1 keeps laser type 0, and the zoom
    // bar is not refreshed.
    EXPECT_EQ(env.settings->GetMaxGraveVelocity(), 123000);
    EXPECT_TRUE(env.frame.Called("RefreshMaterialBars"));
    EXPECT_FALSE(env.frame.Called("RefreshZoomBar"));

    // Choosing the marker engraver: its velocities appear, a typed one is stored and then
    // replaced by the type's defaults.
    env.Open(Kind::Options, kEngraver);
    // Index 2 in the type list becomes type number 3. Its velocities, 60.0 engrave and 20.0 cut,
    // are loaded into the page immediately.
    env.Select(KX_PPEngraver::kEngraverType, 2);
    EXPECT_EQ(env.Text(KX_PPEngraver::kEngraveVelocity), "  60.0");
    EXPECT_EQ(env.Text(KX_PPEngraver::kCutVelocity), "  20.0");
    env.Put(KX_PPEngraver::kEngraveVelocity, "61");
    // 61 is above this type's limit of 60, so OK fails and the sheet stays open with the limit in
    // the message.
    EXPECT_FALSE(env.Sheet().PressOk());
    EXPECT_EQ(env.LastMessage(), "Please enter a number between 0 and 60.");
    env.Put(KX_PPEngraver::kEngraveVelocity, "50");
    env.Select(KX_PPEngraver::kLens, 1);
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_EQ(env.settings->GetEngraverTypeNumber(), 3);
    // The typed 50 passes the check but is replaced by the type's default 60.0, stored as 600000
    // at 10000 per shown unit.
    EXPECT_EQ(env.settings->GetMaxGraveVelocity(), 600000);
    EXPECT_EQ(env.settings->GetLensIndex(), 1);
    EXPECT_EQ(env.File("AdvancedSetup", "Lasertype_Prim"), "YAG");
    EXPECT_EQ(env.settings->GetLaserType(), 1);
    EXPECT_TRUE(env.frame.Called("RefreshZoomBar"));
    EXPECT_TRUE(env.frame.Called("SelectCurrentLens"));
}

// A connected engraver in the Sending state rejects the focus step with -250. OK still closes and
// reports the code in parentheses. The earlier steps stay stored (33 becomes 330000, and autofocus
// is 1). The type and laser-type steps are skipped, so the file still holds XXX.
TEST(EngraverPage, ABusyEngraverRefusingTheFocusIsReportedAndTheRestSkipped) {
    SheetsEnv env;
    env.frame.graver.connected = true;
    env.frame.graver.state = KX_TransState::Sending;
    env.frame.graver.failWith = -250;
    platform::WritePrivateProfileString("AdvancedSetup", "Lasertype_Prim", "XXX", "KORVEX5.INI");
    env.Open(Kind::Options, kEngraver);
    env.Select(KX_PPEngraver::kEngraverType, 1);
    env.Put(KX_PPEngraver::kCutVelocity, "33");
    env.Click(KX_PPEngraver::kAutoFocus);
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_NE(env.LastMessage().find("(-250)"), std::string::npos) << env.LastMessage();
    // Steps before the focus kept, the type and the laser type not applied.
    EXPECT_EQ(env.settings->GetMaxCutVelocity(), 330000);
    EXPECT_EQ(env.settings->GetAutoFocus(), 1);
    EXPECT_EQ(env.settings->GetEngraverTypeNumber(), 1);
    EXPECT_EQ(env.File("AdvancedSetup", "Lasertype_Prim"), "XXX");
}

// Idle makes the engraver connected and ready, so OK sends the chosen lens's focal length as its
// single command.
TEST(EngraverPage, AConnectedEngraverGetsTheFocalLength) {
    SheetsEnv env;
    env.frame.graver.Idle();
    env.Open(Kind::Options, kEngraver);
    env.Select(KX_PPEngraver::kLens, 1);
    ASSERT_TRUE(env.Sheet().PressOk());
    // 50.8 mm in Z units of 0.75 micrometres.
    ASSERT_EQ(env.frame.graver.sent.size(), 1u);
    // 50800 micrometres / 0.75 = 67733.3, sent as the integer 67733.
    EXPECT_EQ(env.frame.graver.sent[0], "CheckStatus 67733");
}

// Without a plate window the page is the settings' fixture.
TEST(RotaryPage, WithoutAPlateTheDiameterIsKeptInTheTypesRangeInTheSettings) {
    // The stored 400 lies outside the type's range and is shown as its maximum, 150.0. OK writes
    // 150 back and passes in-use 1 with 150 to the frame; std::to_string formats that as
    // 150.000000.
    SheetsEnv env;
    env.settings->SetRotaryDiameter(400);
    env.Open(Kind::Options, kRotary);
    EXPECT_EQ(env.Text(1050), " 150.0");
    env.Click(1047);
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_FLOAT_EQ(env.settings->GetRotaryDiameter(), 150);
    EXPECT_EQ(env.settings->GetUseRotaryFixture(), 1);
    EXPECT_TRUE(env.frame.Called("ApplyRotaryToActivePlate 1 " + std::to_string(150.0f)));
}

// A typed diameter is kept in thousandths of a millimetre, in either unit, so that the plate the
// page turns tells its workpiece again by its height; the change is the active plate's alone.
TEST(RotaryPage, ATypedDiameterTurnsTheActivePlateAndLeavesTheSettings) {
    // The cases trace the conversion. 1.969 inch is 50.0126 mm, kept as 50.013. 2.125 inch is
    // exactly 53.975 mm. Millimetre entries are kept as typed, to three decimals.
    struct Case {
        int32_t unit;
        const char* typed;
        float kept;
    };
    for (const Case& c :
         {Case{KX_UNIT_MM, "50.257", 50.257f}, Case{KX_UNIT_INCH, "1.969", 50.013f},
          Case{KX_UNIT_INCH, "2.125", 53.975f}, Case{KX_UNIT_MM, "63.25", 63.25f}}) {
        SCOPED_TRACE(c.typed);
        SheetsEnv env;
        env.settings->SetCurrentUnit(c.unit);
        env.frame.activePlate = KX_RotaryFixture{};
        env.Open(Kind::Options, kRotary);
        env.Click(1047);
        env.Type(1050, c.typed);
        ASSERT_TRUE(env.Sheet().PressOk()) << env.LastMessage();
        EXPECT_TRUE(env.frame.activePlate->SameAs(KX_RotaryFixture{true, c.kept}))
            << env.frame.activePlate->diameterMm;
        // The settings keep their own values (not in use, diameter 10), since only the plate is
        // changed.
        EXPECT_EQ(env.settings->GetUseRotaryFixture(), 0);
        EXPECT_FLOAT_EQ(env.settings->GetRotaryDiameter(), 10);
    }
    // Switched off: the plate is flat again, the settings as they were.
    SheetsEnv env;
    env.settings->SetUseRotaryFixture(1);
    env.frame.activePlate = KX_RotaryFixture{true, 80};
    env.Open(Kind::Options, kRotary);
    EXPECT_EQ(env.Text(1050), "  80.0");
    env.Click(1047);
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_EQ(env.settings->GetUseRotaryFixture(), 1);
    EXPECT_FALSE(env.frame.activePlate->inUse);
}

// The page shows the active plate's own fixture, whatever the settings hold; OK with nothing
// touched changes neither the plate nor the settings, also where the edit shows the diameter
// rounded.
TEST(RotaryPage, ShowsThePlatesOwnFixtureAndAnUntouchedOkChangesNothing) {
    struct Case {
        std::optional<KX_RotaryFixture> plate;
        int32_t unit;
        const char* shown;
        bool checked;
    };
    // 53.975 shows rounded as 54.0 in mm and exactly as 2.125 in inch. Reapplying 54.0 would alter
    // the plate, so no ApplyRotaryToActivePlate call may appear. Without a plate, the settings'
    // checked state and 50 are shown.
    for (const Case& c : {Case{KX_RotaryFixture{}, KX_UNIT_MM, "  50.0", false},
                          Case{KX_RotaryFixture{true, 80}, KX_UNIT_MM, "  80.0", true},
                          Case{KX_RotaryFixture{true, 53.975f}, KX_UNIT_MM, "  54.0", true},
                          Case{KX_RotaryFixture{true, 53.975f}, KX_UNIT_INCH, " 2.125", true},
                          Case{std::nullopt, KX_UNIT_MM, "  50.0", true}}) {
        SCOPED_TRACE(c.shown);
        SheetsEnv env;
        env.settings->SetCurrentUnit(c.unit);
        env.settings->SetUseRotaryFixture(1);
        env.settings->SetRotaryDiameter(50);
        env.frame.activePlate = c.plate;
        env.Open(Kind::Options, kRotary);
        EXPECT_EQ(env.Text(1050), c.shown);
        EXPECT_EQ(env.Page().GetCheck(1047), c.checked);
        ASSERT_TRUE(env.Sheet().PressOk());
        for (const std::string& call : env.frame.calls)
            EXPECT_EQ(call.find("ApplyRotaryToActivePlate"), std::string::npos) << call;
        // An absent plate stays absent; a present one must still match its starting fixture by
        // SameAs.
        EXPECT_EQ(env.frame.activePlate.has_value(), c.plate.has_value());
        if (c.plate)
            EXPECT_TRUE(env.frame.activePlate->SameAs(*c.plate));
        EXPECT_EQ(env.settings->GetUseRotaryFixture(), 1);
        EXPECT_EQ(env.settings->GetRotaryDiameter(), 50.0f);
    }
}

// 150 mm / 25.4 = 5.9055 shows as 5.906, which converts back to about 150.012 mm, just above the
// 150 maximum. OK must still pass and store 150.
TEST(RotaryPage, InInchTheLargestDiameterShownIsAccepted) {
    SheetsEnv env;
    env.settings->SetCurrentUnit(KX_UNIT_INCH);
    env.settings->SetRotaryDiameter(150);
    env.Open(Kind::Options, kRotary);
    EXPECT_EQ(env.Text(1050), " 5.906");
    ASSERT_TRUE(env.Sheet().PressOk()) << env.LastMessage();
    EXPECT_FLOAT_EQ(env.settings->GetRotaryDiameter(), 150);
}

TEST(RotaryAndHoneycombPages, TheFrameDecidesWhetherTheyCanBeChanged) {
    SheetsEnv env;
    // With both flags false, each control checked on the two pages is disabled.
    env.frame.rotaryAllowed = false;
    env.frame.honeycombAllowed = false;
    env.Open(Kind::Options, kRotary);
    EXPECT_FALSE(env.Page().IsEnabled(1047));
    EXPECT_FALSE(env.Page().IsEnabled(1050));
    env.Sheet().SetActivePage(kHoneycomb);
    EXPECT_FALSE(env.Page().IsEnabled(1244));
    EXPECT_FALSE(env.Page().IsEnabled(1245));
}

// 50 is outside 32 to 38, so it shows as 38.0, and an untouched OK stores 38. A typed 50 is then
// accepted and stored, since entries may reach 68.
TEST(HoneycombPage, AStoredThicknessShowsWithin32To38ButEntriesMayReach68) {
    SheetsEnv env;
    env.settings->SetHoneycombThickness(50);
    env.Open(Kind::Options, kHoneycomb);
    EXPECT_EQ(env.Text(1245), "  38.0");
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_FLOAT_EQ(env.settings->GetHoneycombThickness(), 38);
    env.Open(Kind::Options, kHoneycomb);
    env.Put(1245, "50");
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_FLOAT_EQ(env.settings->GetHoneycombThickness(), 50);
}

// Control 1132 is hidden and takes no input. GMode 3 shows as selection 2 in 1056 and comes back
// from OK as 3. Crosswise is written as 1 even though it held 0.
TEST(LayersPage, HiddenValuesTravelAndCrosswiseIsAlwaysStored) {
    SheetsEnv env;
    env.settings->SetCrosswise(0);
    env.settings->SetGMode(3);
    env.Open(Kind::Options, kLayers);
    EXPECT_FALSE(env.Page().Control(1132)->isVisible());
    EXPECT_EQ(env.Page().GetCurSel(1056), 2);
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_EQ(env.settings->GetCrosswise(), 1);
    EXPECT_EQ(env.settings->GetGMode(), 3);
}

} // namespace
