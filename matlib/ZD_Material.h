#pragma once

#include "lists/KX_TypedList.h"
#include "matlib/ZD_LaserLimits.h"
#include "matlib/ZD_Process.h"
#include "matlib/ZD_RecordRules.h"
#include "matlib/ZD_String.h"
#include "platform/Object.h"

#include <cstdint>

using ZD_ProcessList = KX_TypedList<ZD_Process>;

// A material: name, comment, thickness, preview colours and its processes (exactly 16 in a
// stored or archived material). The thickness is clamped into [LaserLimits] Thickness.
//
// A material follows the rules it was made with (ZD_RecordRules), as its processes follow
// theirs: under the manager's, copies take the texts whatever their length.
class ZD_Material : public platform::CObject {
    DECLARE_SERIAL(ZD_Material)

public:
    static constexpr int kProcessCount = 16;

    ZD_Material() = default;
    explicit ZD_Material(ZD_RecordRules rules) : m_rules(rules) {}
    // The copy follows the source's rules.
    ZD_Material(const ZD_Material& other);
    // The target keeps its rules, and they decide how the texts are copied; the processes are
    // copies of the source's, with their rules.
    ZD_Material& operator=(const ZD_Material& other);
    ~ZD_Material() override = default;

    // Schema 5: the texts, colours, thickness, stored value and exactly 16 processes without a
    // count (a material short of 16 is completed with empty processes). The second name and the
    // limits are not archived; loaded processes follow the material's rules.
    void Serialize(platform::CArchive& ar) override;

    void SetName(const ZD_String& name) { m_name = name; }
    void SetSecondName(const ZD_String& name) { m_secondName = name; }
    void SetThickness(float thickness);
    const ZD_String& GetName() const { return m_name; }
    const ZD_String& GetSecondName() const { return m_secondName; }
    float GetThickness() const { return m_thickness; }

    // The comment and the colours are plain members.
    ZD_String m_text;
    uint32_t m_textColour = 0;
    uint32_t m_backColour = 0xFFFFFF;

    // The process at that 1-based index, null outside 1 to the count; no
    // range error is raised.
    ZD_Process* GetProcess(int i) {
        return i >= 1 && i <= GetProcessCount() ? &m_processes.GetAtIndex(i) : nullptr;
    }
    const ZD_Process* GetProcess(int i) const {
        return i >= 1 && i <= GetProcessCount() ? &m_processes.GetAtIndex(i) : nullptr;
    }
    int16_t GetProcessCount() const { return static_cast<int16_t>(m_processes.GetCount()); }
    // Appends a copy; false when the material holds 16 already.
    bool AddProcess(const ZD_Process& process);
    ZD_ProcessList& GetProcessList() { return m_processes; }

    int32_t GetStoredValue() const { return m_storedValue; }
    void SetStoredValue(int32_t value) { m_storedValue = value; }
    const ZD_LaserLimits& GetLimits() const { return m_limits; }
    ZD_LaserLimits& GetLimits() { return m_limits; }
    ZD_RecordRules GetRules() const { return m_rules; }

    // The material library's material "Standard" with the 16 processes of the configured laser
    // types, all under the library's rules.
    static ZD_Material CreateDefault();

private:
    ZD_String m_name;
    ZD_String m_secondName;
    float m_thickness = 0;
    ZD_ProcessList m_processes;
    int32_t m_storedValue = 5;
    ZD_LaserLimits m_limits;
    ZD_RecordRules m_rules = ZD_RecordRules::Manager;
};
