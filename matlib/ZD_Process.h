#pragma once

#include "matlib/ZD_LaserLimits.h"
#include "matlib/ZD_RecordRules.h"
#include "matlib/ZD_String.h"
#include "platform/Object.h"

#include <cstdint>

// One laser process of a material: the settings for one process colour of the design. Every
// setter of a laser value clamps it into the limits of the settings file; the limit section
// follows the kind (1, 2 CO2; 4, 5 YAG; others "LaserLimits_XXX") once SetKind has run.
//
// A process follows the rules it was made with (ZD_RecordRules): the manager's by default, the
// library's where the material library makes it. Under the manager's, SetKind only stores the
// kind and the limits keep reading the general section.
class ZD_Process : public platform::CObject {
    DECLARE_SERIAL(ZD_Process)

public:
    enum Kind : int16_t {
        KindNone = 0,
        KindCO2Engrave = 1,
        KindCO2Cut = 2,
        KindOther = 3,
        KindYAGEngrave = 4,
        KindYAGCut = 5,
    };
    enum Unit : int16_t { UnitNone = 0, UnitPPI = 1, UnitFrequency = 2 };

    ZD_Process() = default;
    explicit ZD_Process(ZD_RecordRules rules) : m_rules(rules) {}
    // The copy follows the source's rules.
    ZD_Process(const ZD_Process& other);
    // The target keeps its rules, and they decide whether the limits are copied.
    ZD_Process& operator=(const ZD_Process& other);
    ~ZD_Process() override = default;

    // Schema 5; the limits are not archived, a loaded process keeps its own.
    void Serialize(platform::CArchive& ar) override;

    void SetColor(int red, int green, int blue);
    // Process number n and its colour from [ProcessColor] of the template file.
    void LoadColor(int32_t n);
    void SetKind(int16_t kind);
    void SetFrequencyUnit(int16_t unit);
    void SetPower(float power);
    void SetVelocity(float speed);
    void SetFrequency(int32_t frequency);
    void SetPasses(uint16_t passes);
    void SetAirAssist(uint8_t air) { m_airAssist = air; }
    void SetName(const ZD_String& name) { m_name = name; }
    void SetProcessNumber(int32_t number) { m_processNumber = number; }
    void SetCorrLimit(int32_t limit) { m_corrLimit = limit; }

    // The stored frequency clamped into the limits of its unit; nothing is written.
    int32_t GetFrequency() const;
    int32_t GetStoredFrequency() const { return m_frequency; }
    uint8_t GetRed() const { return m_red; }
    uint8_t GetGreen() const { return m_green; }
    uint8_t GetBlue() const { return m_blue; }
    float GetPower() const { return m_power; }
    float GetVelocity() const { return m_speed; }
    int32_t GetProcessNumber() const { return m_processNumber; }
    int16_t GetKind() const { return m_kind; }
    int16_t GetFrequencyUnit() const { return m_unit; }
    const ZD_String& GetName() const { return m_name; }
    uint8_t GetAirAssist() const { return m_airAssist; }
    uint16_t GetPasses() const { return m_passes; }
    int32_t GetCorrLimit() const { return m_corrLimit; }
    const ZD_LaserLimits& GetLimits() const { return m_limits; }
    // The manager points a process at the limit section of its kind itself.
    ZD_LaserLimits& GetLimits() { return m_limits; }
    ZD_RecordRules GetRules() const { return m_rules; }

private:
    bool ManagerRules() const { return m_rules == ZD_RecordRules::Manager; }
    float ClampByKind(const char* engraveKey, const char* cutKey, float value) const;

    uint8_t m_blue = 0;
    uint8_t m_green = 0;
    uint8_t m_red = 0;
    float m_power = 0;
    float m_speed = 0;
    int32_t m_frequency = 0;
    int32_t m_processNumber = 0;
    int16_t m_kind = 0;
    int16_t m_unit = 0;
    ZD_String m_name;
    uint8_t m_airAssist = 0;
    uint16_t m_passes = 0;
    int32_t m_corrLimit = 0;
    ZD_LaserLimits m_limits;
    ZD_RecordRules m_rules = ZD_RecordRules::Manager;
};
