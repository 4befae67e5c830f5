// The parameter bar in the main frame, offscreen: its fields, what typing in them does to the
// active plate's material, the keys, the two material commands, and a screenshot of the frame.
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobsui/CPlatteView.h"
#include "laser/KX_Trans.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "settings/KX_Catalogue.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_ParamBar.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_FrameCommands.h"

#include "EventOrder.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

using namespace kx_cmd;
using M = KX_ParamBarModel;

// Puts the frame's controller into a state without an engraver behind it.
class KX_TransTestAccess {
public:
    // Forwards to the controller's own SetState so a test can put it into Sending or Closed
    // without any engraver traffic; only the serial port test at the end uses it.
    static void SetState(KX_Trans& trans, KX_TransState state) { trans.SetState(state); }
};

namespace {

// The source tree, from the build definition; SetUp copies the language file and the settings
// template from its data folder.
const std::string kSource = KORVEX_SOURCE_DIR;

// Every call to this hook gets false back and leaves the string untouched, so InitInstance runs on
// the settings file SetUp wrote.
class App : public CManagerApp {
public:
    using CManagerApp::CManagerApp;
    bool ChooseSettingsFile(std::string&) override { return false; }
};

// Each test gets a fresh install in a temporary folder: language file, settings file, a started
// app whose main frame is shown, active and 1280 by 720, and two extra materials in the catalogue.
// The members below are built before SetUp, so the environment already points into that folder
// when InitInstance reads it.
class ParamBar : public ::testing::Test {
public:
    void SetUp() override {
        // KORVEX_WINDIR points at this "win" folder, so the settings file written below is the one
        // the app reads and the limits test changes.
        std::filesystem::create_directories(dir.file("win"));
        std::filesystem::copy_file(kSource + "/data/english.ini", dir.file("english.ini"));
        kxtest::WriteFile(dir.file("win/KORVEX5.INI"),
                          kxtest::ReadFile(kSource + "/data/KORVEX.INI"));
        // Each box is recorded by its text and answered with the default button for its style, so
        // no box waits for a click; tests read boxes afterwards, and TearDown puts the handler
        // back.
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back(text);
                return platform::DefaultAnswer(style);
            });
        // Static so that argc and argv stay valid after SetUp returns, for as long as the app
        // holds on to them.
        static int argc = 1;
        static char name[] = "manager";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<App>(argc, argv);
        // The frame and bar pointers below are only valid once this succeeds, so a failure stops
        // the test here.
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        bar = frame->GetParamBar();
        ASSERT_NE(bar, nullptr);
        // Two materials of known values: a CO2 one and a YAG one.
        app->GetCatalogue().AddMaterial(Material("Birch", false), true);
        app->GetCatalogue().AddMaterial(Material("Slate", true), true);
        frame->RefreshMaterialBars();
        // The window has to be active for focus and keys to behave as they do for the operator;
        // the focus checks in the Tab test depend on it. The fixed size also gives the screenshot
        // test a known width for all bars.
        frame->showNormal();
        frame->resize(1280, 720);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    void TearDown() override {
        if (app) {
            frame->close();
            app->ExitInstance();
        }
        app.reset();
        platform::SetMessageBoxHandler({});
    }

    // Builds a material with the same thickness, 6.35 mm, for both lasers. Only processes 1
    // (engraving) and 2 (cutting) get a kind, a limits section and values: power 50 and 90, speed
    // 80 and 12.5, frequency 20000 for YAG, otherwise 500 in PPI. 6.35 mm shows as 0.25 in inches.
    // The other processes are left default-built.
    static ZD_Material Material(const char* name, bool yag) {
        ZD_Material m;
        m.SetName(name);
        m.SetThickness(6.35f);
        for (int i = 1; i <= ZD_Material::kProcessCount; ++i) {
            ZD_Process p;
            if (i <= 2) {
                p.SetKind(yag ? (i == 1 ? ZD_Process::KindYAGEngrave : ZD_Process::KindYAGCut)
                              : (i == 1 ? ZD_Process::KindCO2Engrave : ZD_Process::KindCO2Cut));
                p.GetLimits().SetSection(yag ? "LaserLimits_YAG" : "LaserLimits_CO2");
                p.SetFrequencyUnit(yag ? ZD_Process::UnitFrequency : ZD_Process::UnitPPI);
                p.SetPower(i == 1 ? 50.0f : 90.0f);
                p.SetVelocity(i == 1 ? 80.0f : 12.5f);
                p.SetFrequency(yag ? 20000 : 500);
            }
            m.AddProcess(p);
        }
        return m;
    }

    // Null when the control with this id is not a line edit.
    QLineEdit* Edit(int32_t id) { return qobject_cast<QLineEdit*>(bar->GetControl(id)); }
    QComboBox* Combo() { return qobject_cast<QComboBox*>(bar->GetControl(M::kMaterialName)); }
    CPlatteDoc& Doc() { return *frame->GetActivePlatteDoc(); }
    const ZD_Material& PlateMaterial() { return Doc().GetPlatte().GetMaterial(); }
    // setCurrentIndex alone does not emit activated, which Qt sends only for the user's choice, so
    // it is emitted here to run the bar's path for a chosen material.
    void Choose(const char* name) {
        int index = Combo()->findText(name);
        ASSERT_GE(index, 0) << name;
        Combo()->setCurrentIndex(index);
        emit Combo()->activated(index);
    }
    // Types the text over the field's text, then the key.
    void Type(int32_t id, const QString& text, Qt::Key key = Qt::Key_Return,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Focus first, then select everything, so the typed text replaces the old value rather
        // than being inserted into it; the final key is what commits (Return) or moves on (Tab).
        QLineEdit* edit = Edit(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, key, modifiers);
    }

    // Members are built in order: the temporary folder comes first because the three environment
    // overrides below take its path.
    kxtest::TempDir dir;
    kxtest::ScopedEnv progdir{"KORVEX_PROGDIR", dir.path().string()};
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str() + "win"};
    // On Linux the application's data folder derives from XDG_DATA_HOME, so anything written there
    // stays inside the temporary folder.
    kxtest::ScopedEnv data{"XDG_DATA_HOME", dir.str() + "data"};
    std::vector<std::string> boxes;
    std::unique_ptr<App> app;
    CMainFrame* frame = nullptr;
    KX_ParamBar* bar = nullptr;
};

TEST_F(ParamBar, FieldsTakeTheSeparatorPlacesInOrder) {
    // Places 0 to 17: the fields and pictures, with separators at 3, 10 and 17; then the two
    // commands.
    const QList<QAction*> actions = frame->GetToolBar(BAR_PARAMETER)->actions();
    // Eighteen places for fields, pictures and separators, plus the two command buttons.
    ASSERT_EQ(actions.size(), 20);
    // Zero marks a place that must be a separator (3, 10 and 17); every other entry is the object
    // name, as a number, of the widget at that place.
    const int ids[] = {168,   209, 50002, 0,     210, 50005, 211, 50003, 212,
                       50007, 0,   214,   50006, 215, 50004, 213, 50008, 0};
    for (int place = 0; place < 18; ++place) {
        QWidget* w = frame->GetToolBar(BAR_PARAMETER)->widgetForAction(actions[place]);
        if (ids[place] == 0) {
            EXPECT_TRUE(actions[place]->isSeparator()) << place;
            continue;
        }
        ASSERT_NE(w, nullptr) << place;
        // Each control carries its id as its object name, which is why toInt gives the id back.
        EXPECT_EQ(w->objectName().toInt(), ids[place]) << place;
    }
    EXPECT_EQ(actions[18]->objectName().toInt(), ID_PARAM_RELOAD);
    EXPECT_EQ(actions[19]->objectName().toInt(), ID_PARAM_SAVE_MATERIAL);
    // The list holds the catalogue's names, sorted.
    QStringList names;
    for (int i = 0; i < Combo()->count(); ++i)
        names << Combo()->itemText(i);
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    // "Standard" is not added by SetUp, so it has to come from the catalogue the app loads itself.
    EXPECT_TRUE(names.contains("Birch") && names.contains("Slate") && names.contains("Standard"));
}

// Each row chooses a material and unit, checks what the field shows, types a value and checks what
// the plate's material stores. Thickness is stored in millimetres whatever the unit: 0.5 in
// becomes 12.7 and 0.1 in becomes 2.54. Out-of-range values are held at the limit: power 120
// becomes 100, speed 101 becomes 100, PPI 1500 becomes 1000 and frequency 5000 is raised to 10000.
TEST_F(ParamBar, TypedValuesReachThePlateByLaserAndUnit) {
    struct Row {
        const char* material;
        int32_t unit;
        int32_t field;
        const char* shown;
        const char* typed;
        double stored;
        const char* after;
    };
    const Row rows[] = {
        {"Birch", M::kMillimetre, M::kThickness, "6.35", "4", 4.0, "4.00"},
        {"Birch", M::kInch, M::kThickness, "0.25", "0.5", 12.7, "0.50"},
        {"Birch", M::kMillimetre, M::kPowerEngrave, "50.00", "120", 100.0, "100.00"},
        {"Birch", M::kInch, M::kSpeedCut, "12.50", "33.3", 33.3, "33.30"},
        {"Birch", M::kMillimetre, M::kFrequencyEngrave, "500", "1500", 1000, "1000"},
        {"Slate", M::kInch, M::kThickness, "0.25", "0.1", 2.54, "0.10"},
        {"Slate", M::kMillimetre, M::kPowerCut, "90.00", "45.5", 45.5, "45.50"},
        {"Slate", M::kInch, M::kSpeedEngrave, "80.00", "101", 100.0, "100.00"},
        {"Slate", M::kMillimetre, M::kFrequencyCut, "20000", "5000", 10000, "10000"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.material) + " " + std::to_string(r.field) + " unit " +
                     std::to_string(r.unit));
        app->GetSettings().SetCurrentUnit(r.unit);
        Choose(r.material);
        // Cleared so the IsModified check below proves the typing set it, not an earlier row.
        bar->SetModified(false);
        // Refreshes the fields from the newly chosen material before its shown text is checked.
        frame->UpdateCommandUI();
        EXPECT_EQ(Combo()->currentText().toStdString(), r.material);
        EXPECT_EQ(Edit(r.field)->text().toStdString(), r.shown);
        Type(r.field, r.typed);
        const ZD_Material& m = PlateMaterial();
        // Picks the getter that belongs to the field; the last branch covers the engraving
        // frequency.
        double stored = r.field == M::kThickness      ? m.GetThickness()
                        : r.field == M::kPowerEngrave ? m.GetProcess(1)->GetPower()
                        : r.field == M::kPowerCut     ? m.GetProcess(2)->GetPower()
                        : r.field == M::kSpeedEngrave ? m.GetProcess(1)->GetVelocity()
                        : r.field == M::kSpeedCut     ? m.GetProcess(2)->GetVelocity()
                        : r.field == M::kFrequencyCut ? m.GetProcess(2)->GetStoredFrequency()
                                                      : m.GetProcess(1)->GetStoredFrequency();
        EXPECT_NEAR(stored, r.stored, 1e-4);
        EXPECT_EQ(Edit(r.field)->text().toStdString(), r.after);
        EXPECT_TRUE(bar->IsModified());
        // The stored material in the catalogue is untouched.
        EXPECT_FLOAT_EQ(app->GetCatalogue().FindMaterial(r.material)->GetThickness(), 6.35f);
    }
}

// Settings holding only one limit of a pair: a typed value is limited by the one that is there,
// never stored as -1, and the missing limit gets its default.
TEST_F(ParamBar, ALoneLimitLimitsTheValueAndGetsItsPartner) {
    // This name is given bare, and SetUp's copy is the same file that InitInstance read.
    const char* const file = "KORVEX5.INI";
    // Each limit is removed from both the plain and the CO2 section, so neither of them can supply
    // it.
    for (const char* section : {"LaserLimits", "LaserLimits_CO2"}) {
        platform::WritePrivateProfileString(section, "PowerGravMax", nullptr, file);
        platform::WritePrivateProfileString(section, "VelocityCutMin", nullptr, file);
        platform::WritePrivateProfileString(section, "VelocityCutMax", nullptr, file);
    }
    // Only VelocityCutMin comes back, in the plain section, and it is the lone limit of its pair.
    // PowerGravMin was never removed, so PowerGravMax is the missing partner of the power pair.
    platform::WritePrivateProfileString("LaserLimits", "VelocityCutMin", "10", file);
    struct Row {
        int32_t field;
        const char* typed;
        double stored;
    };
    // Rows in order: 70 lies inside; 130 is held at the default maximum 100; 5 is raised to the
    // lone minimum 10; 55 passes under the default maximum.
    const Row rows[] = {
        {M::kPowerEngrave, "70", 70.0},
        {M::kPowerEngrave, "130", 100.0},
        {M::kSpeedCut, "5", 10.0},
        {M::kSpeedCut, "55", 55.0},
    };
    Choose("Birch");
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.field) + " " + r.typed);
        Type(r.field, r.typed);
        const ZD_Process& process = *PlateMaterial().GetProcess(r.field == M::kSpeedCut ? 2 : 1);
        EXPECT_NEAR(r.field == M::kSpeedCut ? process.GetVelocity() : process.GetPower(), r.stored,
                    1e-4);
    }
    // Reading the values back shows the missing partners were written into the plain section with
    // their defaults.
    EXPECT_EQ(platform::GetProfileString("LaserLimits", "PowerGravMin", "", file), "0");
    EXPECT_EQ(platform::GetProfileString("LaserLimits", "PowerGravMax", "", file), "100");
    EXPECT_EQ(platform::GetProfileString("LaserLimits", "VelocityCutMin", "", file), "10");
    EXPECT_EQ(platform::GetProfileString("LaserLimits", "VelocityCutMax", "", file), "100");
}

TEST_F(ParamBar, EmptyOrPointEntriesKeepTheValue) {
    Choose("Birch");
    bar->SetModified(false);
    // Empty and a lone point are not numbers. Leaving the field with Tab must restore the old text
    // and must not mark the bar as changed.
    for (const char* typed : {"", "."}) {
        for (int32_t field : {M::kPowerEngrave, M::kSpeedCut, M::kThickness, M::kFrequencyCut}) {
            SCOPED_TRACE(std::to_string(field) + " '" + typed + "'");
            QString before = Edit(field)->text();
            Type(field, typed, Qt::Key_Tab);
            EXPECT_EQ(Edit(field)->text(), before);
            EXPECT_FALSE(bar->IsModified());
        }
    }
    // The values from Material() are still there after all eight attempts.
    EXPECT_FLOAT_EQ(PlateMaterial().GetProcess(1)->GetPower(), 50.0f);
    EXPECT_EQ(PlateMaterial().GetProcess(2)->GetStoredFrequency(), 500);
}

TEST_F(ParamBar, TabAndEnterCommitAndMoveWithoutWrapping) {
    Choose("Birch");
    // Enter in the engraving power moves to the engraving speed; Shift+Tab back.
    Type(M::kPowerEngrave, "60");
    EXPECT_EQ(QApplication::focusWidget(), Edit(M::kSpeedEngrave));
    EXPECT_TRUE(Edit(M::kSpeedEngrave)->hasSelectedText());
    QTest::keyClick(Edit(M::kSpeedEngrave), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Edit(M::kPowerEngrave));
    // The last field keeps the focus on Tab, the name on Shift+Tab.
    Type(M::kFrequencyCut, "700", Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Edit(M::kFrequencyCut));
    EXPECT_EQ(PlateMaterial().GetProcess(2)->GetStoredFrequency(), 700);
    Combo()->lineEdit()->setFocus();
    // Shift+Tab in the name field, which is first, leaves the focus where it is.
    QTest::keyClick(Combo()->lineEdit(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(Combo()->lineEdit()->hasFocus());
    // From the name forward to the thickness, over the picture.
    QTest::keyClick(Combo()->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Edit(M::kThickness));
    // Losing the focus commits as well.
    Edit(M::kPowerCut)->setFocus();
    Edit(M::kPowerCut)->selectAll();
    QTest::keyClicks(Edit(M::kPowerCut), "33");
    // Moving the focus away with no key at all must still store 33.
    Combo()->lineEdit()->setFocus();
    EXPECT_FLOAT_EQ(PlateMaterial().GetProcess(2)->GetPower(), 33.0f);
}

TEST_F(ParamBar, DeleteAndBackspaceReachTheFieldDespiteFrameShortcuts) {
    int triggered = 0;
    // A frame action bound to Delete and Backspace stands in for the frame's own editing
    // shortcuts; the keys must reach the field instead of firing it.
    auto* del = new QAction(frame);
    del->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    QObject::connect(del, &QAction::triggered, [&] { ++triggered; });
    frame->addAction(del);
    Choose("Birch");
    QLineEdit* edit = Edit(M::kPowerEngrave);
    edit->setFocus();
    edit->setText("123");
    // Cursor after "1": Delete removes "2", giving "13", then Backspace removes "1", giving "3".
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "13");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "3");
    Combo()->lineEdit()->setFocus();
    // Cursor at the end of "Birch", so Backspace leaves "Birc".
    Combo()->lineEdit()->end(false);
    QTest::keyClick(Combo()->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(Combo()->currentText(), "Birc");
    EXPECT_EQ(triggered, 0);
    // Elsewhere the shortcut still works.
    frame->GetActiveGraverFrame()->GetView().setFocus();
    // With the view focused nothing claims the key, so the action fires exactly once.
    QTest::keyClick(&frame->GetActiveGraverFrame()->GetView(), Qt::Key_Delete);
    EXPECT_EQ(triggered, 1);
}

// The fields take only what is a number; a negative one is raised to the value's minimum (the
// engraving power's 0, the PPI's 100) instead of falling back to the old value. Every key typed
// stays in sight, and Enter refuses a text with a letter, an exponent, a minus inside the
// number or a second point: the value before stays, never the digits closed up.
TEST_F(ParamBar, FieldsTakeOnlyNumbersAndRaiseANegativeToTheMinimum) {
    Choose("Birch");
    struct Case {
        int32_t field;
        const char* typed;
        const char* shown; // in the field, before Enter
        float stored;
    };
    // The cases run in order on the same plate, so a refused text keeps the value of the case
    // before it: "7a0e" and "4-2" keep 70, while "1e3" and "2.5.1" keep 13. A negative value is
    // raised: -5 to the power minimum 0 and -300 to the PPI minimum 100.
    const Case cases[] = {
        {M::kPowerEngrave, "-5", "-5", 0.0f},        {M::kPowerEngrave, "70", "70", 70.0f},
        {M::kPowerEngrave, "7a0e", "7a0e", 70.0f},   {M::kPowerEngrave, "4-2", "4-2", 70.0f},
        {M::kSpeedEngrave, "13", "13", 13.0f},       {M::kSpeedEngrave, "1e3", "1e3", 13.0f},
        {M::kSpeedEngrave, "2.5.1", "2.5.1", 13.0f}, {M::kFrequencyEngrave, "-300", "-300", 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* edit = Edit(c.field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        // The field shows exactly what was typed, refused characters included, until Return is
        // pressed.
        EXPECT_EQ(edit->text().toStdString(), c.shown);
        QTest::keyClick(edit, Qt::Key_Return);
        const ZD_Process& engraving = *PlateMaterial().GetProcess(1);
        const float stored = c.field == M::kPowerEngrave   ? engraving.GetPower()
                             : c.field == M::kSpeedEngrave ? engraving.GetVelocity()
                                                           : float(engraving.GetFrequency());
        EXPECT_FLOAT_EQ(stored, c.stored);
    }
    // Google Test streams the message only when the check fails, so front() is reached only when
    // the list is not empty.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(ParamBar, RestoreAndStoreCommands) {
    // Each button says what it does: the first throws the change away, the second stores it.
    QAction* reload = frame->GetCommandAction(ID_PARAM_RELOAD);
    QAction* store = frame->GetCommandAction(ID_PARAM_SAVE_MATERIAL);
    // The tooltips are compared in full, the status tips only by how they begin.
    EXPECT_EQ(reload->toolTip(), "Discard parameter changes");
    EXPECT_TRUE(reload->statusTip().startsWith("Discards the changed parameters"))
        << reload->statusTip().toStdString();
    EXPECT_EQ(store->toolTip(), "Store parameters in the material");
    EXPECT_TRUE(store->statusTip().startsWith("Stores the parameters in the material"))
        << store->statusTip().toStdString();
    // The buttons are clicked with the pointer, through the frame's window.
    const auto click = [this](QAction* action) {
        QWidget* button = frame->GetToolBar(BAR_PARAMETER)->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(frame, button->rect().center()));
    };

    Choose("Birch");
    bar->SetModified(false);
    frame->UpdateCommandUI();
    // An unchanged bar has nothing to discard or store, so both buttons are off.
    EXPECT_FALSE(reload->isEnabled());
    EXPECT_FALSE(store->isEnabled());
    Type(M::kPowerEngrave, "70");
    frame->UpdateCommandUI();
    EXPECT_TRUE(reload->isEnabled());
    // 21056: the stored values again.
    click(reload);
    EXPECT_FLOAT_EQ(PlateMaterial().GetProcess(1)->GetPower(), 50.0f);
    EXPECT_EQ(Edit(M::kPowerEngrave)->text(), "50.00");
    EXPECT_FALSE(bar->IsModified());
    // Renamed and changed, 21057: a new material; Birch stays as it was.
    Combo()->lineEdit()->setFocus();
    Combo()->lineEdit()->selectAll();
    // Tab commits the new name, then the thickness change makes the plate differ from every stored
    // material.
    QTest::keyClicks(Combo()->lineEdit(), "Birch 3mm");
    QTest::keyClick(Combo()->lineEdit(), Qt::Key_Tab);
    Type(M::kThickness, "3");
    EXPECT_EQ(PlateMaterial().GetName().str(), "Birch 3mm");
    frame->UpdateCommandUI();
    // Storing under a new name adds a catalogue entry with 3 mm, puts it into the list and selects
    // it, while Birch keeps 6.35.
    click(store);
    EXPECT_FALSE(bar->IsModified());
    KX_Catalogue& catalogue = app->GetCatalogue();
    ASSERT_NE(catalogue.FindMaterial("Birch 3mm"), nullptr);
    EXPECT_FLOAT_EQ(catalogue.FindMaterial("Birch 3mm")->GetThickness(), 3.0f);
    EXPECT_FLOAT_EQ(catalogue.FindMaterial("Birch")->GetThickness(), 6.35f);
    EXPECT_GE(Combo()->findText("Birch 3mm"), 0);
    EXPECT_EQ(Combo()->currentText(), "Birch 3mm");
}

TEST_F(ParamBar, FieldsFollowTheActivePlate) {
    frame->UpdateCommandUI();
    // These are the name list and the seven value fields.
    for (int32_t id : {168, 50002, 50003, 50004, 50005, 50006, 50007, 50008})
        EXPECT_TRUE(bar->GetControl(id)->isEnabled()) << id;
    frame->GetMdiArea()->closeAllSubWindows();
    // Closing a subwindow can finish later, so the test waits up to ten seconds for the frame to
    // report no active plate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->GetActivePlatteDoc() == nullptr; }, 10000));
    frame->UpdateCommandUI();
    for (int32_t id : {168, 50002, 50003, 50004, 50005, 50006, 50007, 50008})
        EXPECT_FALSE(bar->GetControl(id)->isEnabled()) << id;
    // With no plate there is nothing to discard, so the reload command is off as well.
    EXPECT_FALSE(frame->GetCommandAction(ID_PARAM_RELOAD)->isEnabled());
}

TEST_F(ParamBar, ScreenshotOfTheFrameWithAllToolbars) {
    Choose("Birch");
    for (int id : {BAR_MAIN, BAR_PARAMETER, BAR_JOB_POSITION, BAR_ZOOM, BAR_ENGRAVER_CONTROL,
                   BAR_LASER_POSITION})
        frame->ShowBar(id, true);
    frame->UpdateCommandUI();
    // The frame and its bars laid out now, as their posted layout requests would do.
    frame->layout()->activate();
    for (QToolBar* toolbar : frame->findChildren<QToolBar*>())
        toolbar->layout()->activate();
    ASSERT_TRUE(kxtest::PassPostedEvents());
    // No bar hides anything behind its extension button.
    for (QToolBar* toolbar : frame->findChildren<QToolBar*>()) {
        // Qt gives a toolbar's overflow button this object name; a visible one means that bar has
        // hidden some of its widgets.
        for (QWidget* child : toolbar->findChildren<QWidget*>("qt_toolbar_ext_button"))
            EXPECT_FALSE(child->isVisible()) << toolbar->objectName().toStdString();
    }
    // Every field is at least as wide as its place and shows the longest values whole.
    for (int32_t id : {50002, 50003, 50004, 50005, 50006, 50007, 50008}) {
        QLineEdit* edit = Edit(id);
        // At least 47 pixels wide, and the wider of the two longest values, "100.00" and "100000",
        // must fit with 4 pixels to spare inside the contents.
        EXPECT_GE(edit->width(), 47) << id;
        for (const char* value : {"100.00", "100000"})
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(value),
                      edit->contentsRect().width() - 4)
                << id << " " << value;
    }
    // Next to the build folder; the folder is created when missing, and the two pictures are
    // written there.
    const std::string shots = std::string(KORVEX_BIN_DIR) + "/../screenshots/";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(frame->grab().save(QString::fromStdString(shots + "main-frame-parambar.png")));
    const QPixmap barPicture = frame->GetToolBar(BAR_PARAMETER)->grab();
    EXPECT_TRUE(barPicture.save(QString::fromStdString(shots + "parameter-bar.png")));
    // The pictures beside the fields show in the bar as it is drawn: the engraving power's P
    // in blue, the cutting power's in red.
    const QImage drawn = barPicture.toImage();
    for (const auto& [id, colour] :
         {std::pair{210, QColor(0, 80, 160)}, std::pair{214, QColor(170, 0, 0)}}) {
        auto* label = qobject_cast<QLabel*>(bar->GetControl(id));
        ASSERT_NE(label, nullptr) << id;
        // Each picture label must carry a 30 by 19 pixmap.
        EXPECT_EQ(label->pixmap().size(), QSize(30, 19)) << id;
        // Clipped to the image so the scan never reads a pixel outside the bar's picture.
        const QRect place = label->geometry().intersected(drawn.rect());
        bool shown = false;
        for (int y = place.top(); y <= place.bottom() && !shown; ++y)
            for (int x = place.left(); x <= place.right() && !shown; ++x) {
                const QColor c = drawn.pixelColor(x, y);
                // A pixel counts as the wanted colour when its three channel differences add up to
                // less than 30; for example (5, 85, 150) against (0, 80, 160) gives 5 + 5 + 10 =
                // 20. The loops stop at the first such pixel.
                shown = std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                            std::abs(c.blue() - colour.blue()) <
                        30;
            }
        EXPECT_TRUE(shown) << id;
    }
}

} // namespace

// The settings page asks the frame before it changes the serial port: refused while a plate is
// being sent, otherwise the operator is told and the connection on the old port is closed.
TEST_F(ParamBar, SerialPortSwitchIsRefusedWhileSendingAndClosesTheConnectionOtherwise) {
    KX_Trans* trans = frame->GetTrans();
    ASSERT_NE(trans, nullptr);
    // Forced to Sending so the frame believes a plate is going out, with no engraver involved.
    KX_TransTestAccess::SetState(*trans, KX_TransState::Sending);
    EXPECT_FALSE(frame->ConfirmComPortSwitch("COM3"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], TheLangIni().GetText("INFOS", "I_TRANMISSION_IN_PROGRESS", true));
    // Refusing leaves the controller state as it was.
    EXPECT_EQ(trans->GetState(), KX_TransState::Sending);

    KX_TransTestAccess::SetState(*trans, KX_TransState::Closed);
    boxes.clear();
    // Allowed once closed: one box names the new port and carries the switch text, and the frame
    // is no longer connected.
    EXPECT_TRUE(frame->ConfirmComPortSwitch("COM3"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("COM3"), std::string::npos);
    EXPECT_NE(boxes[0].find(TheLangIni().GetText("INFOS", "I_SWITCH_COM_1", true)),
              std::string::npos);
    EXPECT_FALSE(frame->IsConnected());

    // Without a connection a lens change sends nothing and shows nothing.
    boxes.clear();
    // The boxes list was just cleared, so any box shown for a lens change with no connection would
    // be caught here.
    frame->OnLensChanged();
    EXPECT_TRUE(boxes.empty());
}
