// The exchange rules of the pages without a window: the framework's number parsing, the range
// check, the unit conversion both ways and the first failure stopping the exchange.
#include "platform/MessageBox.h"
#include "sheets/KX_DataExchange.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Controls as a map of texts.
class FakeControls : public KX_Controls {
public:
    // The text of each control by id; an id never set reads as an empty string.
    std::map<int, std::string> texts;
    // The id last given the focus, so a test can see which field a failure selected.
    int focus = 0;

    std::string GetText(int id) const override {
        auto it = texts.find(id);
        return it == texts.end() ? "" : it->second;
    }
    void SetText(int id, const std::string& text) override { texts[id] = text; }
    // Checks, selections and lists are ignored, and every control reports itself enabled; these
    // tests use only texts and focus.
    bool GetCheck(int) const override { return false; }
    void SetCheck(int, bool) override {}
    int GetCurSel(int) const override { return -1; }
    void SetCurSel(int, int) override {}
    void ResetContent(int) override {}
    void AddString(int, const std::string&) override {}
    int GetCount(int) const override { return 0; }
    std::string GetItemText(int, int) const override { return ""; }
    void Enable(int, bool) override {}
    bool IsEnabled(int) const override { return true; }
    void SetFocus(int id, bool) override { focus = id; }
    void Translate(const std::string&) override {}
};

class DataExchange : public ::testing::Test {
protected:
    FakeControls controls;
    std::vector<std::string> messages;
    platform::MessageBoxHandler previous;

    // Every message box goes to the list instead of a window. Each must be an OK box with an
    // exclamation icon, and each is answered with IDOK. TearDown puts the earlier handler back.
    void SetUp() override {
        previous = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                EXPECT_EQ(style, platform::MB_OK | platform::MB_ICONEXCLAMATION);
                messages.push_back(text);
                return platform::IDOK;
            });
    }
    void TearDown() override { platform::SetMessageBoxHandler(previous); }
};

// ParseInteger takes an optional minus sign and digits, with blanks around them. ParseNumber also
// takes a point or a comma, with digits on at least one side of it. Neither takes a plus sign, an
// exponent, nan or inf. 99999999999 is a number but not an integer, as it lies beyond 32 bits.
TEST_F(DataExchange, NumbersAreReadAsTheFrameworkReadsThem) {
    struct Case {
        const char* text;
        bool integer;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"12", true, true, 12},
        {"  -7\t", true, true, -7},
        {"0", true, true, 0},
        {"2.5", false, true, 2.5},
        {"12.", false, true, 12},
        {".0", false, true, 0},
        {"-0", true, true, 0},
        {"2,5", false, true, 2.5},
        // Only the digits typed: no exponent, nothing between them.
        {"1e2", false, false, 0},
        {"2e5", false, false, 0},
        {"2a5", false, false, 0},
        {"2 5", false, false, 0},
        {"", false, false, 0},
        {".", false, false, 0},
        {"12a", false, false, 0},
        {"+1", false, false, 0},
        {"nan", false, false, 0},
        {"inf", false, false, 0},
        {"99999999999", false, true, 99999999999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t i = 0;
        double d = 0;
        EXPECT_EQ(kx_ddx::ParseInteger(c.text, i), c.integer);
        if (c.integer) {
            // Only the integer cases reach this check, which compares i with the double value.
            EXPECT_EQ(i, c.value);
        }
        EXPECT_EQ(kx_ddx::ParseNumber(c.text, d), c.number);
        if (c.number) {
            EXPECT_DOUBLE_EQ(d, c.value);
        }
    }
}

// The field holds the quantity, the formats for mm and for inches, and the range in mm. In inches
// a length is shown divided by 25.4 and read back multiplied by 25.4: 12.5 mm shows as 0.492, and
// a typed 1 is stored as 25.4. A typed 1.575 is 40.005 mm, yet 40 is stored.
TEST_F(DataExchange, LengthsAreShownInTheUnitAndConvertedBack) {
    const KX_FloatField field{KX_FieldUnit::Length, "%6.2f", "%6.3f", -5, 40};
    struct Case {
        int unit;
        float held;
        const char* shown;
        const char* typed;
        float stored;
    };
    const Case cases[] = {
        {KX_UNIT_MM, 12.5f, " 12.50", "30", 30.0f},
        {KX_UNIT_INCH, 12.5f, " 0.492", "1", 25.4f},
        {KX_UNIT_INCH, -5.0f, "-0.197", "-0.1", -2.54f},
        // The bounds as the field shows them are the bounds.
        {KX_UNIT_INCH, 40.0f, " 1.575", "1.575", 40.0f},
        {KX_UNIT_INCH, -5.0f, "-0.197", "-0.197", -5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        float value = c.held;
        // An exchange built with false writes the held value into the control; one built with true
        // reads the control back into the value.
        KX_DataExchange show(controls, false, c.unit);
        show.Float(1, value, field);
        EXPECT_EQ(controls.texts[1], c.shown);
        controls.texts[1] = c.typed;
        KX_DataExchange read(controls, true, c.unit);
        read.Float(1, value, field);
        EXPECT_FALSE(read.Failed());
        EXPECT_FLOAT_EQ(value, c.stored);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(DataExchange, VelocitiesUseTheirOwnFactor) {
    const KX_FloatField field{KX_FieldUnit::Velocity, "%6.1f", "%6.2f", 0, 80};
    float value = 40;
    KX_DataExchange show(controls, false, KX_UNIT_INCH);
    show.Float(1, value, field);
    EXPECT_EQ(controls.texts[1], " 15.75");
    controls.texts[1] = "15.75";
    KX_DataExchange read(controls, true, KX_UNIT_INCH);
    read.Float(1, value, field);
    EXPECT_FLOAT_EQ(value, 15.75f * 2.54f);
}

// OK without a change keeps every value as held, in either unit, though the field shows it
// rounded (or converted and rounded); a typed text is read as typed, also one that reads the
// same. A value held out of range is checked as before.
TEST_F(DataExchange, AFieldLeftAsShownKeepsItsValue) {
    const KX_FloatField length{KX_FieldUnit::Length, "%6.1f", "%6.3f", 10, 150};
    const KX_FloatField velocity{KX_FieldUnit::Velocity, "%6.1f", "%6.2f", 0, 80};
    struct Case {
        int unit;
        const KX_FloatField& field;
        float held;
        const char* shown;
        const char* typed; // nullptr: left as shown
        float stored;
    };
    // 50 mm shows as 1.969 inches. Left as shown it stays 50, while typed as 1.969 it becomes
    // 1.969 * 25.4 = 50.0126. Likewise 50.04 mm shows as 50.0 and keeps its value unless 50.0 is
    // typed.
    const Case cases[] = {
        {KX_UNIT_INCH, length, 50.0f, " 1.969", nullptr, 50.0f},
        {KX_UNIT_INCH, length, 80.0f, " 3.150", nullptr, 80.0f},
        {KX_UNIT_MM, length, 50.04f, "  50.0", nullptr, 50.04f},
        {KX_UNIT_INCH, velocity, 40.0f, " 15.75", nullptr, 40.0f},
        {KX_UNIT_INCH, length, 50.0f, " 1.969", "1.969", float(1.969 * 25.4)},
        {KX_UNIT_MM, length, 50.04f, "  50.0", "50.0", 50.0f},
        // Shown at the bound, held beyond it: the bound, as before.
        {KX_UNIT_MM, length, 150.04f, " 150.0", nullptr, 150.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shown) + " typed " + (c.typed ? c.typed : "nothing"));
        float value = c.held;
        KX_DataExchange show(controls, false, c.unit);
        show.Float(1, value, c.field);
        EXPECT_EQ(controls.texts[1], c.shown);
        if (c.typed != nullptr)
            controls.texts[1] = c.typed;
        KX_DataExchange read(controls, true, c.unit);
        read.Float(1, value, c.field);
        EXPECT_FALSE(read.Failed());
        // The floats are compared exactly, since an untouched value must come back unchanged.
        EXPECT_EQ(value, c.stored);
    }
    EXPECT_TRUE(messages.empty());
}

// Int takes the id, the value and an inclusive range. Field 2 fails its range, and the later
// calls, including a second check of field 1 that would fail, do nothing. So only one message
// appears, c keeps 0, b is left unchanged and field 2 takes the focus.
TEST_F(DataExchange, TheFirstFailureStopsTheExchangeAndTakesTheFocus) {
    controls.texts = {{1, "5"}, {2, "300"}, {3, "7"}};
    std::int32_t a = 0, b = 0, c = 0;
    KX_DataExchange dx(controls, true, KX_UNIT_MM);
    dx.Int(1, a, 0, 10);
    dx.Int(2, b, 0, 100);
    dx.Int(3, c, 0, 10);
    dx.Int(1, a, 0, 1);
    EXPECT_TRUE(dx.Failed());
    EXPECT_EQ(dx.FailedId(), 2);
    EXPECT_EQ(controls.focus, 2);
    EXPECT_EQ(messages, std::vector<std::string>{"Please enter an integer between 0 and 100."});
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 0);
}

// The message names the inch bound 0.4 as given, not a figure converted from millimetres.
TEST_F(DataExchange, LiteralInchBoundsAreNotRoundedAway) {
    // 0.4 inch is the field's own limit; 0.4004 shows as 0.400 but lies above it.
    const KX_FloatField field{KX_FieldUnit::Length, "%6.1f", "%6.3f", 0, 10, true, 0, 0.4};
    float value = 0;
    controls.texts[1] = "0.4004";
    KX_DataExchange dx(controls, true, KX_UNIT_INCH);
    dx.Float(1, value, field);
    EXPECT_TRUE(dx.Failed());
    EXPECT_EQ(messages, std::vector<std::string>{"Please enter a number between 0 and 0.4."});
}

// A text one character over its limit is refused with a message, and the held string is left as it
// was.
TEST_F(DataExchange, TextLongerThanItsLimitIsRefused) {
    controls.texts[1] = std::string(256, 'a');
    std::string value = "kept";
    KX_DataExchange dx(controls, true, KX_UNIT_MM);
    dx.Text(1, value, 255);
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(messages, std::vector<std::string>{"Please enter no more than 255 characters."});
}

} // namespace
