// The pages of the Advanced sheet: validation while typing and leaving a field, the marker
// laser, the output modes and the Update button.
#include "SheetsEnv.h"

#include "sheets/KX_PPFlanke.h"
#include "sheets/KX_PPTestpulse.h"

#include <gtest/gtest.h>

namespace {

using kxtest::SheetsEnv;
using Kind = KX_SheetKind;

// Page indices of the Advanced sheet, as Open takes them.
constexpr int kFlanke = 0;
constexpr int kTestpulse = 1;

// A value over 100 is refused as soon as it is typed, with exactly one message; 12.5 shows no
// message and stays in the field.
TEST(FlankePage, PowerReductionIsCheckedWhileTyping) {
    SheetsEnv env;
    env.Open(Kind::Advanced, kFlanke);
    env.Type(KX_PPFlanke::kPowerReduction, "12.5");
    EXPECT_TRUE(env.messages.empty()) << env.LastMessage();
    EXPECT_EQ(env.Text(KX_PPFlanke::kPowerReduction), "12.5");
    env.Type(KX_PPFlanke::kPowerReduction, "120");
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.LastMessage(), "Please enter a number between 0 and 100.");
}

// The gap is checked only when the focus leaves it: typing 5 shows nothing, and moving to the
// width field brings the message.
TEST(FlankePage, AGapBelowTenIsRefusedWhenTheFieldIsLeft) {
    SheetsEnv env;
    env.Open(Kind::Advanced, kFlanke);
    env.Type(KX_PPFlanke::kGap, "5");
    EXPECT_TRUE(env.messages.empty());
    env.Edit(KX_PPFlanke::kWidth).setFocus();
    EXPECT_EQ(env.LastMessage(), "Please enter a number between 10 and 100.");
}

// Laser type 0 enables the power test, tickle power and tickle delay fields; type 1 enables only
// the diode current among these. Power correction is hidden for both types. Each laser type gets a
// fresh environment.
TEST(TestpulsePage, TheLaserTypeDecidesWhichFieldsCanBeChanged) {
    for (std::int32_t laser : {0, 1}) {
        SCOPED_TRACE(laser);
        SheetsEnv env;
        env.settings->SetLaserType(laser);
        env.Open(Kind::Advanced, kTestpulse);
        for (int id : {KX_PPTestpulse::kPowerTest, KX_PPTestpulse::kTicklePower,
                       KX_PPTestpulse::kTickleDelay})
            EXPECT_EQ(env.Page().IsEnabled(id), laser == 0) << id;
        EXPECT_EQ(env.Page().IsEnabled(KX_PPTestpulse::kDiodeCurrent), laser == 1);
        EXPECT_FALSE(env.Page().Control(KX_PPTestpulse::kPowerCorrection)->isVisible());
    }
}

// Sending happens only to a connected, idle engraver. Each case builds its own environment with
// type 1 and the four acceleration settings, so nothing sent and no message carries over between
// cases.
TEST(TestpulsePage, UpdateSendsTheStoredValuesToAnIdleEngraverOnly) {
    struct Case {
        bool connected;
        KX_TransState state;
        std::int32_t laser;
        const char* sent; // null: refused
    };
    const Case cases[] = {
        {false, KX_TransState::Closed, 0, nullptr},
        {true, KX_TransState::Sending, 0, nullptr},
        // Tickle and delay as stored, the page's power, the stored acceleration settings.
        {true, KX_TransState::Idle, 0, "LaserSettings 12 40 9 8 7 6 10"},
        {true, KX_TransState::Idle, 1, "SingleSetting 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent ? c.sent : "refused");
        SheetsEnv env("EngraverType=1\nAccelSettingX(1)=9\nAccelSettingY(1)=8\n"
                      "AccelSettingV(1)=7\nAccelSettingK(1)=6\n");
        env.settings->SetLaserType(c.laser);
        env.frame.graver.connected = c.connected;
        env.frame.graver.state = c.state;
        env.Open(Kind::Advanced, kTestpulse);
        env.Put(KX_PPTestpulse::kPowerTest, "40");
        env.Put(KX_PPTestpulse::kTicklePower, "99");
        env.Click(KX_PPTestpulse::kUpdate);
        if (!c.sent) {
            EXPECT_TRUE(env.frame.graver.sent.empty());
            EXPECT_EQ(env.LastMessage(),
                      "The values could not be sent: the engraver is not connected or is busy.");
        } else {
            ASSERT_EQ(env.frame.graver.sent.size(), 1u);
            EXPECT_EQ(env.frame.graver.sent[0], c.sent);
        }
    }
}

// The two mode boxes write to the settings on the click itself, so Cancel does not take them back.
TEST(TestpulsePage, ModesAreStoredAtOnceEvenWhenTheSheetIsCancelled) {
    SheetsEnv env;
    env.Open(Kind::Advanced, kTestpulse);
    env.Click(KX_PPTestpulse::kFotoOptimized);
    env.Click(KX_PPTestpulse::kHQMode);
    env.Sheet().PressCancel();
    EXPECT_EQ(env.settings->GetAdvancedSetup().GetFotoOptimized(), 1);
    EXPECT_EQ(env.settings->GetAdvancedSetup().GetHQMode(), 1);
}

// While a plate is being sent, both mode boxes are already disabled when the page opens.
TEST(TestpulsePage, ModesCannotChangeWhileAPlateIsSent) {
    SheetsEnv env;
    env.frame.graver.connected = true;
    env.frame.graver.state = KX_TransState::Sending;
    env.Open(Kind::Advanced, kTestpulse);
    EXPECT_FALSE(env.Page().IsEnabled(KX_PPTestpulse::kFotoOptimized));
    EXPECT_FALSE(env.Page().IsEnabled(KX_PPTestpulse::kHQMode));
}

} // namespace
