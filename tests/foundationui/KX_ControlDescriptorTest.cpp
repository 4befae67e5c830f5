/*
 * Tests the number checks and a control descriptor that ties a value text to a line edit. The
 * fixture gives the edit the control id as its object name, then sets the descriptor's parent and
 * id so that it works on that edit. Validate checks the edit's entry against the descriptor's
 * type: an accepted entry becomes the value, and a refused one is put back to the value. Update
 * writes the value into the edit. Type groups, copying and checks made without any control are
 * tested without a fixture.
 */
#include "foundationui/KX_ControlDescriptor.h"

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

// The table shows that the empty text passes both checks and that a lone or trailing dot counts as
// decimal. A sign, a leading space or a second dot fails both checks.
TEST(NumberTexts, DigitsAndDecimalNumbers) {
    struct Case {
        const char* text;
        bool digits, decimal;
    } cases[] = {
        {"", true, true},     {"0123", true, true}, {"12a", false, false},   {"3.5", false, true},
        {".", false, true},   {"12.", false, true}, {"1.2.3", false, false}, {"-1", false, false},
        {"+1", false, false}, {" 1", false, false},
    };
    // Streaming the text names the failing case in the report.
    for (const Case& c : cases) {
        EXPECT_EQ(IsDigitsOnly(c.text), c.digits) << c.text;
        EXPECT_EQ(IsDecimalNumber(c.text), c.decimal) << c.text;
    }
}

class ControlFixture : public ::testing::Test {
protected:
    QWidget bar;
    // bar is declared before edit, so it already exists when this initializer runs. bar owns the
    // edit as its Qt parent and deletes it.
    QLineEdit* edit = new QLineEdit(&bar);
    KX_ControlDescriptor d;
    void SetUp() override {
        edit->setObjectName("4711");
        d.SetParent(&bar);
        // SetControlId returns the id it set.
        EXPECT_EQ(d.SetControlId(4711), 4711);
    }
};

// By the table, type 0 takes anything, type 1 takes digits only and type 2 takes decimal numbers.
// Other types, such as 3 and 7, refuse every entry, even an empty one.
TEST_F(ControlFixture, ChecksEntriesByType) {
    struct Case {
        int type;
        const char* entry;
        bool valid;
    } cases[] = {
        {0, "anything", true}, {1, "12", true}, {1, "", true},       {1, "12a", false},
        {2, "3.5", true},      {2, ".", true},  {2, "1.2.3", false}, {2, "-1", false},
        {3, "1", false},       {7, "", false},
    };
    for (const Case& c : cases) {
        d.SetType(std::int16_t(c.type));
        // The value is reset to "42" each round, so a refused entry can be seen falling back to
        // it.
        d.SetText("42");
        edit->setText(c.entry);
        EXPECT_EQ(d.Validate(), c.valid) << c.type << " " << c.entry;
        // A refused entry is undone in the control; an accepted one becomes the value.
        EXPECT_EQ(edit->text().toStdString(), c.valid ? c.entry : "42");
        EXPECT_EQ(d.GetValueText().str(), c.valid ? c.entry : "42");
        // After Validate, the control and the value show the same text whether the entry was
        // accepted or refused.
        EXPECT_EQ(d.GetControlText().str(), d.GetValueText().str());
    }
}

// Update returns true only when it changes the edit. Validate returns true only when the entry
// differs from the value.
TEST_F(ControlFixture, ValidateReportsChangesAndUpdateShowsTheValue) {
    d.SetType(2);
    // The value is rounded to the given decimals: 2.345 with 1 decimal becomes "2.3", and below,
    // 1.5 with 0 decimals becomes "2".
    d.SetDouble(2.345, 1);
    EXPECT_EQ(d.GetValueText().str(), "2.3");
    EXPECT_TRUE(d.IsModified());
    EXPECT_TRUE(d.Update());
    EXPECT_EQ(edit->text(), "2.3");
    EXPECT_FALSE(d.Update()); // shows it already

    edit->setText("2.3");
    // The entry equals the current value, so no change is reported.
    EXPECT_FALSE(d.Validate());
    edit->setText("7.25");
    EXPECT_TRUE(d.Validate());
    // The int reading of "7.25" gives 7.
    EXPECT_EQ(d.GetTextAsInt(), 7);
    EXPECT_DOUBLE_EQ(d.GetTextAsDouble(), 7.25);

    // SetLong changes only the value text, and the edit follows on the next Update.
    d.SetLong(-12);
    EXPECT_EQ(d.GetValueText().str(), "-12");
    EXPECT_TRUE(d.Update());
    EXPECT_EQ(edit->text(), "-12");
    d.SetDouble(1.5, 0);
    EXPECT_EQ(d.GetValueText().str(), "2");
}

TEST(KX_ControlDescriptor, TypeGroupsAndCopies) {
    // Indexed by type 0 to 8: types 1, 2 and 6 are in group 2, type 5 is in group 1, and the rest
    // are in group 0.
    const int groups[] = {0, 2, 2, 0, 0, 1, 2, 0, 0};
    KX_ControlDescriptor d;
    for (int type = 0; type < 9; ++type) {
        d.SetType(std::int16_t(type));
        EXPECT_EQ(d.GetTypeGroup(), groups[type]) << type;
    }
    d.SetCode(3);
    d.SetSize(80, 22);
    d.SetParameter(9);
    d.SetText("x");
    // The copy carries code, size, parameter and value text, while reserved reads 0.
    KX_ControlDescriptor copy(d);
    EXPECT_EQ(copy.GetCode(), 3);
    EXPECT_EQ(copy.GetWidth(), 80);
    EXPECT_EQ(copy.GetHeight(), 22);
    EXPECT_EQ(copy.GetParameter(), 9);
    EXPECT_EQ(copy.GetReserved(), 0);
    EXPECT_EQ(copy.GetValueText().str(), "x");
    // Without a control, an entry reads as empty and nothing breaks.
    copy.SetType(1);
    // Type 1 accepts it because an empty entry counts as digits.
    EXPECT_TRUE(copy.CheckByType());
    EXPECT_EQ(copy.GetControlText().str(), "");
}
