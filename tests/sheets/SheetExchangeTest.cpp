// Every field that carries a value: held value -> text shown -> value written back, in
// millimetres and in inches; and entries that the fields refuse.
#include "ModalAnswer.h"
#include "ScopedLocale.h"
#include "SheetsEnv.h"

#include "platform/DocTemplate.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using kxtest::SheetsEnv;
using Kind = KX_SheetKind;

// One row of the table below: the sheet, page and control id of a field; how to put a value into
// the settings and how to read it back; the exact text expected in each unit; and the value the
// read must give after OK.
struct Field {
    const char* name;
    Kind kind;
    int page;
    int id;
    // Sets the value in the settings before the sheet opens.
    std::function<void(KX_Settings&)> hold;
    // Reads the value back on the scale of held: velocities are stored times 10000, so 400000
    // reads as 40.
    std::function<double(KX_Settings&)> read;
    const char* mmText;
    const char* inchText;
    double held; // what OK without a change writes back, in either unit
};

// Returns the first of the two values that GetOffsets fills; it is the read used by the offset X
// row.
float OffsetX(KX_Settings& s) {
    float x, y;
    s.GetOffsets(x, y);
    return x;
}

// Built once on the first call and shared by both checks. The inch texts of length fields are the
// millimetre values divided by 25.4, for example rotary 20 gives 0.787 and z progress 0.25 gives
// 0.010. Counts, percentages, corrections and the vent delay show the same text in both units.
const std::vector<Field>& Fields() {
    static const std::vector<Field> fields = {
        {"vent delay", Kind::Options, 1, 1041, [](auto& s) { s.SetVentDelay(2.5f); },
         [](auto& s) { return s.GetVentDelay(); }, "   2.5", "   2.5", 2.5},
        {"engrave velocity", Kind::Options, 3, 1099, [](auto& s) { s.SetMaxGraveVelocity(400000); },
         [](auto& s) { return s.GetMaxGraveVelocity() * 0.0001; }, "  40.0", " 15.75", 40.0},
        {"cut velocity", Kind::Options, 3, 1045, [](auto& s) { s.SetMaxCutVelocity(250000); },
         [](auto& s) { return s.GetMaxCutVelocity() * 0.0001; }, "  25.0", "  9.84", 25.0},
        {"rotary diameter", Kind::Options, 4, 1050, [](auto& s) { s.SetRotaryDiameter(20); },
         [](auto& s) { return s.GetRotaryDiameter(); }, "  20.0", " 0.787", 20.0},
        {"honeycomb thickness", Kind::Options, 5, 1245,
         [](auto& s) { s.SetHoneycombThickness(35); },
         [](auto& s) { return s.GetHoneycombThickness(); }, "  35.0", " 1.378", 35.0},
        {"z progress", Kind::Options, 6, 1133, [](auto& s) { s.SetZProgress(0.25f); },
         [](auto& s) { return s.GetZProgress(); }, "  0.25", " 0.010", 0.25},
        {"layer count", Kind::Options, 6, 1131, [](auto& s) { s.SetLayerCount(6); },
         [](auto& s) { return s.GetLayerCount(); }, "6", "6", 6},
        {"acceleration", Kind::Service, 0, 1134, [](auto& s) { s.SetCorrection(2.5f, 0, 0, 0); },
         [](auto& s) {
             // Of the four values that GetCorrection fills, this read compares only the
             // acceleration; the K1 and K3 rows below return their own value.
             float a;
             std::int32_t k1, k2, k3;
             s.GetCorrection(a, k1, k2, k3);
             return a;
         },
         "2.5", "2.5", 2.5},
        {"correction K3", Kind::Service, 0, 1133, [](auto& s) { s.SetCorrection(1, 0, 0, -42); },
         [](auto& s) {
             float a;
             std::int32_t k1, k2, k3;
             s.GetCorrection(a, k1, k2, k3);
             return k3;
         },
         "-42", "-42", -42},
        {"offset X", Kind::Service, 1, 1129, [](auto& s) { s.SetOffsets(12.5f, 3); }, OffsetX,
         " 12.50", " 0.492", 12.5},
        {"offset Z", Kind::Service, 1, 1131, [](auto& s) { s.SetOffsetZ(3); },
         [](auto& s) { return s.GetOffsetZ(); }, "  3.00", " 0.118", 3.0},
        {"cutting allowance", Kind::Advanced, 0, 1040, [](auto& s) { s.SetCuttingBorder(1.5f); },
         [](auto& s) { return s.GetCuttingBorder(); }, "   1.5", " 0.059", 1.5},
        {"disruption gap", Kind::Advanced, 0, 1041, [](auto& s) { s.SetCutlineDisruptionGap(20); },
         [](auto& s) { return s.GetCutlineDisruptionGap(); }, "  20.0", " 0.787", 20.0},
        {"disruption width", Kind::Advanced, 0, 1042,
         [](auto& s) { s.SetCutlineDisruptionWidth(1); },
         [](auto& s) { return s.GetCutlineDisruptionWidth(); }, "   1.0", " 0.039", 1.0},
        {"power reduction", Kind::Advanced, 0, 1043,
         [](auto& s) { s.SetCutlineDisruptionPowerReduction(12.5f); },
         [](auto& s) { return s.GetCutlineDisruptionPowerReduction(); }, "12.5", "12.5", 12.5},
        {"flank level T", Kind::Advanced, 0, 1052, [](auto& s) { s.SetRubberLevels(33, 60); },
         [](auto& s) {
             std::int32_t t, w;
             s.GetRubberLevels(t, w);
             return t;
         },
         "33", "33", 33},
        {"offset Y", Kind::Service, 1, 1130, [](auto& s) { s.SetOffsets(10, -2.5f); },
         [](auto& s) {
             float x, y;
             s.GetOffsets(x, y);
             return y;
         },
         " -2.50", "-0.098", -2.5},
        {"correction K1", Kind::Service, 0, 1131, [](auto& s) { s.SetCorrection(1, -17, 0, 0); },
         [](auto& s) {
             float a;
             std::int32_t k1, k2, k3;
             s.GetCorrection(a, k1, k2, k3);
             return k1;
         },
         "-17", "-17", -17},
        {"flank level W", Kind::Advanced, 0, 1037, [](auto& s) { s.SetRubberLevels(33, 61); },
         [](auto& s) {
             std::int32_t t, w;
             s.GetRubberLevels(t, w);
             return w;
         },
         "61", "61", 61},
        {"tickle power", Kind::Advanced, 1, 1054, [](auto& s) { s.SetTickle(640); },
         [](auto& s) { return s.GetTickle(); }, "640", "640", 640},
        {"diode current", Kind::Advanced, 1, 1056, [](auto& s) { s.SetDiodeCurrentYAG(45); },
         [](auto& s) { return s.GetDiodeCurrentYAG(); }, "45", "45", 45},
        {"tickle delay", Kind::Advanced, 1, 1055, [](auto& s) { s.SetTickleDelay(300); },
         [](auto& s) { return s.GetTickleDelay(); }, "300", "300", 300},
        {"test-pulse power", Kind::Advanced, 1, 1047, [](auto& s) { s.SetPowerTestpuls(7); },
         [](auto& s) { return s.GetPowerTestpuls(); }, "7", "7", 7},
    };
    return fields;
}

// Every field in both units: the value held is shown, and OK without a change writes it back as
// held, not as the field shows it rounded (or converted to inches and back).
void ExpectEveryFieldShowsAndWritesBackItsValue() {
    // Each field gets a fresh environment for each unit, so no value or message carries over from
    // the previous case.
    for (const Field& field : Fields()) {
        for (int unit : {KX_UNIT_MM, KX_UNIT_INCH}) {
            SCOPED_TRACE(std::string(field.name) + (unit ? " in inch" : " in mm"));
            SheetsEnv env;
            env.settings->SetCurrentUnit(unit);
            field.hold(*env.settings);
            env.Open(field.kind, field.page);
            EXPECT_EQ(env.Text(field.id), unit ? field.inchText : field.mmText);
            ASSERT_TRUE(env.Sheet().PressOk()) << env.LastMessage();
            // The tolerance of 1e-4 is what catches a write-back of the shown text. Z progress
            // 0.25, shown as 0.010 inch, would come back as 0.254, and rotary 20, shown as 0.787,
            // would come back as 19.99.
            EXPECT_NEAR(field.read(*env.settings), field.held, 1e-4);
            // The environment's handler records every message box, so OK must raise none.
            EXPECT_TRUE(env.messages.empty()) << env.LastMessage();
        }
    }
}

TEST(SheetExchange, EveryFieldShowsAndWritesBackItsValueInBothUnits) {
    ExpectEveryFieldShowsAndWritesBackItsValue();
}

// One entry typed into one field and the message it must bring; unit chooses the unit the field
// works in, so its bounds appear converted.
struct Refusal {
    const char* name;
    Kind kind;
    int page;
    int id;
    int unit;
    const char* typed;
    const char* message;
};

// Each entry is refused with its message, and the sheet stays on the field's page.
void ExpectEveryRefusal() {
    // Inch bounds are the millimetre bounds converted, for example 80 / 2.54 = 31.4961 for the
    // engrave velocity. Text that does not parse, "1,2,3" included, gets the plain number message,
    // and a fraction in an integer field gets the integer message.
    const Refusal refusals[] = {
        {"vent delay", Kind::Options, 1, 1041, KX_UNIT_MM, "10.5",
         "Please enter a number between 0 and 10."},
        {"vent delay text", Kind::Options, 1, 1041, KX_UNIT_MM, "abc", "Please enter a number."},
        {"vent delay commas", Kind::Options, 1, 1041, KX_UNIT_MM, "1,2,3",
         "Please enter a number."},
        {"engrave velocity", Kind::Options, 3, 1099, KX_UNIT_MM, "81",
         "Please enter a number between 0 and 80."},
        {"engrave velocity inch", Kind::Options, 3, 1099, KX_UNIT_INCH, "31.6",
         "Please enter a number between 0 and 31.4961."},
        {"rotary diameter", Kind::Options, 4, 1050, KX_UNIT_MM, "4",
         "Please enter a number between 5 and 150."},
        {"honeycomb", Kind::Options, 5, 1245, KX_UNIT_MM, "70",
         "Please enter a number between 32 and 68."},
        {"one layer", Kind::Options, 6, 1131, KX_UNIT_MM, "1",
         "Please enter an integer between 2 and 255."},
        {"z progress inch", Kind::Options, 6, 1133, KX_UNIT_INCH, "0.25",
         "Please enter a number between 0 and 0.2."},
        {"correction K1", Kind::Service, 0, 1131, KX_UNIT_MM, "51",
         "Please enter an integer between -50 and 50."},
        {"correction K3 fraction", Kind::Service, 0, 1133, KX_UNIT_MM, "1.5",
         "Please enter an integer."},
        {"offset X", Kind::Service, 1, 1129, KX_UNIT_MM, "41",
         "Please enter a number between -5 and 40."},
        {"overtook velocity", Kind::Service, 2, 1038, KX_UNIT_MM, "201",
         "Please enter a number between 0 and 200."},
        {"cutting allowance inch", Kind::Advanced, 0, 1040, KX_UNIT_INCH, "0.5",
         "Please enter a number between 0 and 0.4."},
        {"tickle delay", Kind::Advanced, 1, 1055, KX_UNIT_MM, "10001",
         "Please enter an integer between 0 and 10000."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        SheetsEnv env;
        env.settings->SetCurrentUnit(r.unit);
        env.Open(r.kind, r.page);
        // Put sets the text without key events, so the refusal can come only from the check that
        // OK runs.
        env.Put(r.id, r.typed);
        EXPECT_FALSE(env.Sheet().PressOk());
        EXPECT_EQ(env.LastMessage(), r.message);
        EXPECT_TRUE(env.Sheet().isVisible());
        // After the refusal, focus is back on the refused field.
        EXPECT_EQ(QApplication::focusWidget(), &env.Edit(r.id));
        // Nor can the page be left for another.
        EXPECT_FALSE(env.Sheet().SetActivePage(r.page == 0 ? 1 : 0));
        EXPECT_EQ(env.Sheet().GetActiveIndex(), r.page);
    }
}

TEST(SheetExchange, EntriesOutsideTheRangeAreRefusedWithTheStandardMessage) {
    ExpectEveryRefusal();
}

// A decimal-comma locale in the process (a library may set one) changes no field: each shows
// its value with a point, OK takes it back unchanged, and the messages name their bounds as
// the fields take them.
TEST(SheetExchange, FieldsShowAndTakeTheirValuesAlikeUnderAGermanLocale) {
    // The macro installs the decimal-comma locale described above. Both checks then run under it
    // and expect the same texts and messages as under the default locale.
    KXTEST_GERMAN_NUMBERS(german);
    ExpectEveryFieldShowsAndWritesBackItsValue();
    ExpectEveryRefusal();
}

// Clicking another tab while a field holds a refused value: the refusal shows over the page of
// that field, and that page stays.
TEST(SheetExchange, ARefusalOnLeavingAPageShowsOverThatPage) {
    SheetsEnv env;
    // Page 1 of Options holds field 1041, the vent delay, whose range is 0 to 10.
    KX_PropertySheet& sheet = env.Open(Kind::Options, 1);
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    std::vector<std::pair<std::string, int>> shown;
    // Replaces the environment's handler. Each message is recorded with the tab that is current
    // while it shows, and recorder keeps the handler that was in place so that it can be put back.
    const platform::MessageBoxHandler recorder = platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned style) {
            shown.emplace_back(text, tabs->currentIndex());
            return platform::DefaultAnswer(style);
        });
    env.Put(1041, "10.5");
    QTabBar* bar = tabs->tabBar();
    // A real mouse click on the centre of tab 3 takes the page-change path a user takes, rather
    // than SetActivePage.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    // The earlier handler is back before the asserts, so an assert that fails and returns leaves
    // no handler that refers to this test's locals.
    platform::SetMessageBoxHandler(recorder);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Please enter a number between 0 and 10.");
    EXPECT_EQ(shown[0].second, 1) << "the message showed over another page";
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), &env.Edit(1041));
    // A valid value lets the click through.
    env.Put(1041, "2.5");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
    EXPECT_EQ(tabs->currentIndex(), 3);
    EXPECT_EQ(sheet.GetActiveIndex(), 3);
}

TEST(SheetExchange, CancelStoresNothingAndOkOnlyThePagesThatWereShown) {
    SheetsEnv env;
    env.settings->SetRotaryDiameter(12);
    env.settings->SetVentDelay(1);
    // First round: 4 is typed on the vent delay page and the sheet is cancelled, so the stored 1
    // stays.
    env.Open(Kind::Options, 1);
    env.Put(1041, "4");
    env.Sheet().PressCancel();
    EXPECT_FLOAT_EQ(env.settings->GetVentDelay(), 1);

    // The Rotary page (diameter within 5..150 already) is never shown: its values stay, even
    // where showing it would have changed them.
    env.settings->SetRotaryDiameter(400);
    // Rotary diameter 400 is outside 5..150. Only page 1 is shown, so OK stores the vent delay 4
    // and leaves the 400 as it is.
    env.Open(Kind::Options, 1);
    env.Put(1041, "4");
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_FLOAT_EQ(env.settings->GetVentDelay(), 4);
    EXPECT_FLOAT_EQ(env.settings->GetRotaryDiameter(), 400);
}

TEST(SheetExchange, TheCommandSavesTheSettingsFileOnOkOnly) {
    SheetsEnv env;
    // Builds the answer to the modal sheet that the command opens: it types 44 into field 1052 on
    // page 0, then presses OK or Cancel. Each answer is used once, and Done() checks that it was.
    auto press = [](bool ok) {
        return kxtest::Take<KX_PropertySheet>([ok](KX_PropertySheet& sheet) {
            auto* edit = sheet.GetPageWindow(0)->findChild<QLineEdit*>("1052");
            edit->setText("44");
            if (ok)
                sheet.PressOk();
            else
                sheet.PressCancel();
        });
    };
    {
        kxtest::ModalAnswers answers({press(false)});
        // Cancel makes the command return false and leaves RubberLevel1(%) out of the settings
        // file, which File reports as "<missing>".
        EXPECT_FALSE(KX_RunAdvancedSheet(*env.context));
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(env.File("AdvancedSetup", "RubberLevel1(%)"), "<missing>");
    {
        kxtest::ModalAnswers answers({press(true)});
        // OK makes the command return true, and the file then holds 44.
        EXPECT_TRUE(KX_RunAdvancedSheet(*env.context));
        EXPECT_TRUE(answers.Done());
    }
    EXPECT_EQ(env.File("AdvancedSetup", "RubberLevel1(%)"), "44");
}

} // namespace

namespace {

// A view that records each OnUpdate it receives: the hint, the object, and the engraver type
// number the settings hold at that moment.
class HintView : public platform::CView {
public:
    explicit HintView(const KX_Settings& settings) : m_settings(settings) {}
    void OnUpdate(platform::CView*, long hint, platform::CObject* object) override {
        hints.push_back(hint);
        objects.push_back(object);
        types.push_back(m_settings.GetEngraverTypeNumber());
    }
    std::vector<long> hints;
    std::vector<platform::CObject*> objects;
    // The engraver type the settings held when the view was told.
    std::vector<int> types;

private:
    // Held by reference only, so the settings must outlive the view.
    const KX_Settings& m_settings;
};

TEST(SheetExchange, PagesThatChangeThePlateLayoutTellThePlates) {
    // chooseType picks a combo index on control 1111 before OK; hints is the number of updates the
    // view must receive; fromThePage means the last update's object must be the page itself.
    struct Case {
        const char* name;
        Kind kind;
        int page;
        int chooseType; // index in the engraver combo, -1 none
        std::size_t hints;
        bool fromThePage;
    };
    // The General page opens with the Options sheet, so its OK always tells the plates; the
    // plates are told once, by the first page that asked, after every page has stored its values.
    const Case cases[] = {
        {"general", Kind::Options, 0, -1, 1, true},
        {"exhaust", Kind::Options, 1, -1, 1, false},
        {"engraver untouched", Kind::Options, 3, -1, 1, false},
        {"engraver type chosen", Kind::Options, 3, 1, 1, false},
        {"offset", Kind::Service, 1, -1, 1, true},
        {"correction", Kind::Service, 0, -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetsEnv env;
        // A plate template with one document and one view, hooked into the context so that the
        // sheet can reach it.
        platform::CDocTemplate plates;
        platform::CDocument plate;
        HintView view(*env.settings);
        plate.AddView(&view);
        plates.AddDocument(&plate);
        env.context->plateTemplate = &plates;
        env.Open(c.kind, c.page);
        if (c.chooseType >= 0)
            env.Select(1111, c.chooseType);
        ASSERT_TRUE(env.Sheet().PressOk()) << env.LastMessage();
        // Every update must carry hint 1205, and the correction page sends none.
        EXPECT_EQ(view.hints, std::vector<long>(c.hints, 1205));
        // In the case where an engraver type is chosen, plates told before the engraver page
        // stored the new type would record the old number, which would differ from the final one.
        EXPECT_EQ(view.types, std::vector<int>(c.hints, env.settings->GetEngraverTypeNumber()))
            << "the plates are laid out with every page's values";
        if (c.fromThePage) {
            ASSERT_FALSE(view.objects.empty());
            EXPECT_EQ(view.objects.back(), &env.Sheet().GetPage(c.page));
        }
        // The plate is detached from the template before the locals of this iteration are
        // destroyed.
        plates.RemoveDocument(&plate);
    }
}

} // namespace
