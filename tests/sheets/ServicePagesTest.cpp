// The pages of the Service sheet: offsets with the head-position take-over, the Overtook table
// and the acceleration lists.
#include "SheetsEnv.h"

#include "sheets/KX_PPOffset.h"
#include "sheets/KX_PPOvertook.h"

#include <gtest/gtest.h>

namespace {

using kxtest::SheetsEnv;
using Kind = KX_SheetKind;

// Page indexes within the Service sheet, in its tab order Correction, Offset, Overtook,
// Acceleration; index 0 is the Correction page, which the sheet opens on.
constexpr int kOffset = 1;
constexpr int kOvertook = 2;
constexpr int kAcceleration = 3;

// Collects the X and Y offsets that GetOffsets fills through its out parameters into a pair, so
// that both can be compared in one expectation.
std::pair<float, float> Offsets(KX_Settings& s) {
    float x, y;
    s.GetOffsets(x, y);
    return {x, y};
}

// A type without offsets shows 0 in its disabled fields, whatever its limits (Beta's, 5..40,
// 6..40, 1..20, exclude 0); OK stays possible and stores nothing of the page: the offsets kept
// for the other types stay.
TEST(OffsetPage, ATypeWithoutOffsetsShowsZeroAndKeepsTheStoredOffsets) {
    // Engraver type 2 is the one whose offset fields are disabled here; OffsetX 20 is stored
    // beforehand so the test can show that it survives OK.
    SheetsEnv env("EngraverType=2\nOffsetX(mm)=20\n");
    env.Open(Kind::Service, kOffset);
    for (int id : {KX_PPOffset::kOffsetX, KX_PPOffset::kOffsetY, KX_PPOffset::kOffsetZ}) {
        EXPECT_FALSE(env.Page().IsEnabled(id));
        EXPECT_EQ(env.Text(id), "  0.00");
    }
    // The take-over is refused with a message on this type, and the X offset read next is still
    // the stored 20.
    env.Click(KX_PPOffset::kTakeOver);
    EXPECT_NE(env.LastMessage().find("not available"), std::string::npos);
    const std::pair<float, float> kept = Offsets(*env.settings);
    const float keptZ = env.settings->GetOffsetZ();
    EXPECT_EQ(kept.first, 20.0f);
    // OK must succeed although the page's fields show 0, and the stored X, Y and Z must come back
    // unchanged rather than as those zeros.
    ASSERT_TRUE(env.Sheet().PressOk()) << env.LastMessage();
    EXPECT_EQ(Offsets(*env.settings), kept);
    EXPECT_EQ(env.settings->GetOffsetZ(), keptZ);
}

TEST(OffsetPage, FieldsAreReloadedAtEveryActivation) {
    SheetsEnv env("EngraverType=1\nOffsetX(mm)=20\n");
    env.Open(Kind::Service, kOffset);
    // The typed 30 is never confirmed: leaving for page 0 and coming back reloads the stored 20 in
    // its place.
    env.Put(KX_PPOffset::kOffsetX, "30");
    env.Sheet().SetActivePage(0);
    env.Sheet().SetActivePage(kOffset);
    EXPECT_EQ(env.Text(KX_PPOffset::kOffsetX), " 20.00");
}

TEST(OffsetPage, TakeOverAddsTheHeadPositionInTheFieldsUnit) {
    struct Case {
        int unit;
        std::uint16_t protocol;
        const char* x;
        const char* y;
        const char* z;
    };
    // Head 1250, 2500, 2500 adds 1.25, 2.5 and 2.5 to the stored 20, 7.5 and 3, giving 21.25,
    // 10.00 and 5.50. Taken-over texts carry no padding, while a field filled on loading keeps its
    // leading spaces, so "  3.00" shows that Z was left alone.
    const Case cases[] = {
        {KX_UNIT_MM, 4, "21.25", "10.00", "5.50"},
        // Protocol 2 reports no Z: the field keeps what it showed.
        {KX_UNIT_MM, 2, "21.25", "10.00", "  3.00"},
        // Inch with the field's three decimals.
        {KX_UNIT_INCH, 4, "0.837", "0.394", "0.217"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        SheetsEnv env("EngraverType=1\nOffsetX(mm)=20\nOffsetY(mm)=7.5\nOffsetZ(mm)=3\n");
        env.settings->SetCurrentUnit(c.unit);
        // The graver is made idle before the page opens; the test without a connection below shows
        // that the take-over then only warns.
        env.frame.graver.Idle();
        env.frame.graver.protocol = c.protocol;
        env.frame.head = {1250, 2500, 2500};
        env.Open(Kind::Service, kOffset);
        env.Click(KX_PPOffset::kTakeOver);
        // In inch mode the sums are divided by 25.4 and shown with three decimals: 21.25 gives
        // 0.8366, shown as 0.837; 10 gives 0.3937, shown as 0.394; 5.5 gives 0.2165, shown as
        // 0.217.
        EXPECT_EQ(env.Text(KX_PPOffset::kOffsetX), c.x);
        EXPECT_EQ(env.Text(KX_PPOffset::kOffsetY), c.y);
        EXPECT_EQ(env.Text(KX_PPOffset::kOffsetZ), c.z);
        EXPECT_TRUE(env.Sheet().GetPage(kOffset).IsModified());
        // The settings change only with OK.
        EXPECT_FLOAT_EQ(Offsets(*env.settings).first, 20);
    }
}

TEST(OffsetPage, TakeOverWithoutAConnectionOnlyWarns) {
    SheetsEnv env("EngraverType=1\nOffsetX(mm)=20\n");
    env.Open(Kind::Service, kOffset);
    env.Click(KX_PPOffset::kTakeOver);
    EXPECT_EQ(env.LastMessage(),
              "This is not available for this engraver, or the engraver is not connected.");
    // On the refused take-over the field keeps its loaded text, padding included.
    EXPECT_EQ(env.Text(KX_PPOffset::kOffsetX), " 20.00");
}

// Each test fills the Overtook table of a default environment through AddRow before Open, then
// checks the list, the fields or the table's velocities after OK.
class OvertookPage : public ::testing::Test {
protected:
    SheetsEnv env;
    void Open() { env.Open(Kind::Service, kOvertook); }
    // Rows go in through InsertSorted, so the table keeps them in velocity order whatever order
    // they are added in.
    void AddRow(float v, float o, float x, float y) {
        env.settings->GetOvertookTable().InsertSorted(
            std::make_unique<KX_OvertookEntry>(v, o, x, y));
    }
    // Velocities in table order; read after OK to see what the page stored.
    std::vector<float> Velocities() {
        std::vector<float> result;
        auto& table = env.settings->GetOvertookTable();
        for (int i = 0; i < table.GetSize(); ++i)
            result.push_back(table.GetAt(i).GetVelocity());
        return result;
    }
    int Selected() { return env.Page().GetCurSel(KX_PPOvertook::kList); }
};

TEST_F(OvertookPage, AnEmptyTableStartsWithOneRowOfZeros) {
    Open();
    // With no rows stored, the page shows a single all-zero row and marks itself modified, so OK
    // stores that row and the table then holds one velocity, 0.
    EXPECT_EQ(env.Page().GetCount(KX_PPOvertook::kList), 1);
    EXPECT_EQ(env.Text(KX_PPOvertook::kVelocity), "   0.0");
    EXPECT_TRUE(env.Sheet().GetPage(kOvertook).IsModified());
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_EQ(Velocities(), std::vector<float>{0});
}

TEST_F(OvertookPage, SavingAChangedVelocityMovesTheRowAndKeepsItSelected) {
    AddRow(10, 2.5f, 0.1f, -0.1f);
    AddRow(20, 2.5f, 0, 0);
    AddRow(30, 2.5f, 0, 0);
    Open();
    EXPECT_EQ(env.Page().GetItemText(KX_PPOvertook::kList, 0),
              KX_OvertookEntry(10, 2.5f, 0.1f, -0.1f).Format(false, false));
    EXPECT_EQ(env.Text(KX_PPOvertook::kUksY), " -0.10");
    // With rows 10, 20 and 30, the first row's velocity becomes 25 and Save re-sorts the table to
    // 20, 25, 30. The selection follows the row to index 1, and its other values 2.5, 0.1 and -0.1
    // stay with it.
    env.Put(KX_PPOvertook::kVelocity, "25");
    env.Click(KX_PPOvertook::kSave);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(env.Page().GetItemText(KX_PPOvertook::kList, 1),
              KX_OvertookEntry(25, 2.5f, 0.1f, -0.1f).Format(false, false));
    // Typed without Save or New: not stored.
    env.Put(KX_PPOvertook::kVelocity, "99");
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_EQ(Velocities(), (std::vector<float>{20, 25, 30}));
}

TEST_F(OvertookPage, NewInsertsSortedAndClearSelectsTheNeighbour) {
    AddRow(10, 2, 0, 0);
    AddRow(30, 3, 0, 0);
    Open();
    // With rows 10 and 30, New with velocity 20 inserts the row between them at index 1 and
    // selects it.
    env.Put(KX_PPOvertook::kVelocity, "20");
    env.Click(KX_PPOvertook::kNew);
    EXPECT_EQ(Selected(), 1);
    env.Select(KX_PPOvertook::kList, 2);
    EXPECT_EQ(env.Text(KX_PPOvertook::kVelocity), "  30.0");
    // Clearing the last row (30) selects the row before it, 20. Two more clears empty the list,
    // after which the fields show zeros in their own formats: one decimal for the velocity, two
    // for the overshoot.
    env.Click(KX_PPOvertook::kClear);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(env.Text(KX_PPOvertook::kVelocity), "  20.0");
    env.Click(KX_PPOvertook::kClear);
    env.Click(KX_PPOvertook::kClear);
    EXPECT_EQ(env.Page().GetCount(KX_PPOvertook::kList), 0);
    for (int id : {KX_PPOvertook::kVelocity, KX_PPOvertook::kOvershoot})
        EXPECT_EQ(env.Text(id), id == KX_PPOvertook::kVelocity ? "   0.0" : "  0.00");
    ASSERT_TRUE(env.Sheet().PressOk());
    EXPECT_TRUE(Velocities().empty());
}

TEST_F(OvertookPage, RowsAreListedInInchInInchMode) {
    env.settings->SetCurrentUnit(KX_UNIT_INCH);
    AddRow(10, 2.5f, 0.1f, -0.1f);
    Open();
    EXPECT_EQ(env.Page().GetItemText(KX_PPOvertook::kList, 0),
              KX_OvertookEntry(10, 2.5f, 0.1f, -0.1f).Format(false, true));
    // The stored velocity 10 is shown as 3.9, which is 10 / 2.54 ≈ 3.94 rounded to one decimal,
    // and the unit label switches to inch/s.
    EXPECT_EQ(env.Text(KX_PPOvertook::kVelocity), "   3.9");
    EXPECT_EQ(env.Text(KX_PPOvertook::kVelocityUnit), "inch/s");
}

TEST(AccelerationPage, ListsOfferOneToNineAndZeroShowsNoSelection) {
    SheetsEnv env("EngraverType=1\nAccelSettingX(1)=0\nAccelSettingY(1)=3\n"
                  "AccelSettingV(1)=9\nAccelSettingK(1)=1\n");
    env.Open(Kind::Service, kAcceleration);
    // Each list offers the nine values 1..9, so index i stands for value i + 1. Y's 3 is selected
    // at index 2, X's 0 selects nothing, and choosing index 4 on list 1098 stores 5 into K.
    EXPECT_EQ(env.Page().GetCount(1095), 9);
    EXPECT_EQ(env.Page().GetItemText(1095, 8), "9");
    EXPECT_EQ(env.Page().GetCurSel(1095), -1);
    EXPECT_EQ(env.Page().GetCurSel(1097), 2);
    env.Select(1098, 4);
    ASSERT_TRUE(env.Sheet().PressOk());
    // X keeps 0 although its list showed no selection, and the lists that were not touched keep
    // their values.
    EXPECT_EQ(env.settings->GetAccelSettingX(), 0);
    EXPECT_EQ(env.settings->GetAccelSettingY(), 3);
    EXPECT_EQ(env.settings->GetAccelSettingV(), 9);
    EXPECT_EQ(env.settings->GetAccelSettingK(), 5);
}

} // namespace
