#pragma once

#include "SettingsEnv.h"
#include "platform/MessageBox.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_DataExchange.h"
#include "sheets/KX_LangPropertyPage.h"
#include "sheets/KX_PageWindow.h"
#include "sheets/KX_PropertySheet.h"
#include "sheets/KX_SheetServices.h"
#include "sheets/KX_Sheets.h"

#include <QLineEdit>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kxtest {

// The engraver types of the sheet tests: Alpha (number 1) with offsets and a rotary fixture,
// Beta (2, no plate offsets; its offset limits exclude 0), the marker laser (3) without rotary.
extern const char* const kSheetTypes;

// A transmission controller that records what it was asked to send.
class FakeGraver : public KX_SheetGraver {
public:
    bool connected = false;
    KX_TransState state = KX_TransState::Closed;
    std::uint16_t protocol = 2;
    // Thrown by the sends when set.
    std::optional<std::int16_t> failWith;
    std::vector<std::string> sent;

    bool IsConnected() const override { return connected; }
    KX_TransState GetTransmissionState() const override { return state; }
    KX_ProtocolType GetProtocolType() const override { return KX_ProtocolType(protocol); }
    void SendCheckStatus(std::int32_t value) override;
    void SendSingleSetting(std::int32_t value) override;
    void SendLaserSettings(std::int32_t tickle, std::uint8_t power, std::uint8_t x, std::uint8_t y,
                           std::uint8_t v, std::uint8_t k, std::int32_t delay) override;
    // Connected and idle.
    void Idle() {
        connected = true;
        state = KX_TransState::Idle;
    }
};

// A main frame that records the calls of the pages.
class FakeFrame : public KX_SheetFrame {
public:
    FakeGraver graver;
    KX_HeadPosition head;
    bool rotaryAllowed = true;
    bool honeycombAllowed = true;
    bool agreeToPortSwitch = true;
    std::vector<std::string> calls;

    KX_SheetGraver* GetGraver() override { return &graver; }
    KX_HeadPosition GetLaserPosition() const override { return head; }
    void SelectCurrentLens() override { calls.push_back("SelectCurrentLens"); }
    void RefreshZoomBar() override { calls.push_back("RefreshZoomBar"); }
    bool ConfirmComPortSwitch(const std::string& port) override {
        calls.push_back("ConfirmComPortSwitch " + port);
        return agreeToPortSwitch;
    }
    void UpdateTitle() override { calls.push_back("UpdateTitle"); }
    bool CanUseRotaryFixture() const override { return rotaryAllowed; }
    bool CanUseHoneycombTable() const override { return honeycombAllowed; }
    void RefreshMaterialBars() override { calls.push_back("RefreshMaterialBars"); }
    // The active plate's own fixture; none: no plate is active.
    std::optional<KX_RotaryFixture> activePlate;
    std::optional<KX_RotaryFixture> GetActivePlateFixture() const override { return activePlate; }
    bool ApplyRotaryToActivePlate(const KX_RotaryFixture& fixture) override {
        calls.push_back("ApplyRotaryToActivePlate " + std::to_string(int(fixture.inUse)) + " " +
                        std::to_string(fixture.diameterMm));
        if (!activePlate)
            return false;
        activePlate = fixture;
        return true;
    }
    bool Called(const std::string& call) const;
};

// Settings, catalogue, english texts and a main frame for the sheets; message boxes are
// recorded (and answered with their default button).
class SheetsEnv {
public:
    // `advanced` goes into [AdvancedSetup], `user` into [UserSetup] of the settings file.
    explicit SheetsEnv(const std::string& advanced = "EngraverType=1\nMaxCutVelocity(cm/s)=25\n",
                       const std::string& user = "");
    ~SheetsEnv();

    SettingsEnv files;
    std::unique_ptr<KX_Catalogue> catalogue;
    std::unique_ptr<KX_Settings> settings;
    FakeFrame frame;
    std::unique_ptr<KX_SheetContext> context;
    std::vector<std::string> messages;

    // Builds the sheet, shows it and activates the page.
    KX_PropertySheet& Open(KX_SheetKind kind, int page = 0);
    KX_PropertySheet& Sheet() { return *m_sheet; }
    void CloseSheet() { m_sheet.reset(); }
    KX_PageWindow& Page();
    QLineEdit& Edit(int id);
    std::string Text(int id);
    // Types into an edit field as the user does (each key sends its change).
    void Type(int id, const std::string& text);
    // Replaces the field's text without notifications.
    void Put(int id, const std::string& text);
    void Click(int id);
    void Select(int id, int index);
    std::string LastMessage() const { return messages.empty() ? "" : messages.back(); }
    // A value of KORVEX5.INI as the profile functions read it.
    std::string File(const char* section, const char* key) const {
        return files.Setting(section, key);
    }

private:
    std::unique_ptr<KX_PropertySheet> m_sheet;
    platform::MessageBoxHandler m_previous;
};

} // namespace kxtest
