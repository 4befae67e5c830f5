#pragma once

#include "jobs/KX_RotaryFixture.h"
#include "laser/KX_TransState.h"
#include "link/KX_ProtocolType.h"

#include <cstdint>
#include <optional>
#include <string>

// What the settings pages need of the engraver connection and the main window. The application
// shell implements both when its main frame and transmission controller exist; until then the
// pages behave as without a main window (nothing connected, no frame to tell). Everything runs
// on the interface thread.

// The transmission controller, as the pages use it.
class KX_SheetGraver {
public:
    virtual ~KX_SheetGraver() = default;

    virtual bool IsConnected() const = 0;
    virtual KX_TransState GetTransmissionState() const = 0;
    // The protocol type read from the engraver's identification.
    virtual KX_ProtocolType GetProtocolType() const = 0;
    // The sends need the idle state and throw KX_Exception (-250,
    // "E_INVALID_TRANSMISSION_STATE") otherwise, or the link's failure.
    virtual void SendCheckStatus(std::int32_t value) = 0;
    virtual void SendSingleSetting(std::int32_t value) = 0;
    virtual void SendLaserSettings(std::int32_t tickle, std::uint8_t testPulsePower,
                                   std::uint8_t accelX, std::uint8_t accelY, std::uint8_t accelV,
                                   std::uint8_t accelK, std::int32_t tickleDelay) = 0;
};

// Head position in micrometres, as the laser position toolbar shows it.
struct KX_HeadPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
};

// The main frame, as the pages use it.
class KX_SheetFrame {
public:
    virtual ~KX_SheetFrame() = default;

    // The transmission controller; null when there is none.
    virtual KX_SheetGraver* GetGraver() = 0;
    virtual KX_HeadPosition GetLaserPosition() const = 0;
    virtual void SelectCurrentLens() = 0;
    virtual void RefreshZoomBar() = 0;
    // Refuses (false, with its message) while a plate is sent; otherwise closes the connection
    // after telling the user and agrees.
    virtual bool ConfirmComPortSwitch(const std::string& port) = 0;
    virtual void UpdateTitle() = 0;
    virtual bool CanUseRotaryFixture() const = 0;
    virtual bool CanUseHoneycombTable() const = 0;
    // Refills the material combo of the parameter bar and refreshes the control bars.
    virtual void RefreshMaterialBars() = 0;
    // The fixture of the active plate, its own (none when no plate is active).
    virtual std::optional<KX_RotaryFixture> GetActivePlateFixture() const = 0;
    // The operator's change of the fixture applied to the active plate: turned for the
    // workpiece (its jobs turned, its height the circumference, its views scaled), or flat.
    // False when no plate is active.
    virtual bool ApplyRotaryToActivePlate(const KX_RotaryFixture& fixture) = 0;
};
