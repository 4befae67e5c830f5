/*
 * Carries out the material's copy rules, its thickness clamp, its schema-5 archive form and the
 * default material. Texts copied from another material pass through Limited under the target's
 * rules. Serialize writes exactly kProcessCount processes, adding empty ones after the material's
 * own. On loading, it reads everything into locals first and only then assigns. CreateDefault
 * builds a library-rules material whose first two processes depend on the configured primary laser
 * type.
 */
#include "matlib/ZD_Material.h"

#include "matlib/KX_LaserType.h"
#include "platform/Archive.h"

namespace {

// The longest texts a library copy takes over; longer ones leave the copy's text empty.
constexpr unsigned kMaxNameCopy = 33;
constexpr unsigned kMaxTextCopy = 257;

// Manager rules keep a text of any length. Otherwise a text of at most max characters passes, and
// a longer one becomes empty: a 40-character name with max 33 copies as "".
ZD_String Limited(ZD_RecordRules rules, const ZD_String& text, unsigned max) {
    if (rules == ZD_RecordRules::Manager)
        return text;
    return text.GetLength() <= max ? text : ZD_String();
}

} // namespace

IMPLEMENT_SERIAL(ZD_Material, platform::CObject, 5)

ZD_Material::ZD_Material(const ZD_Material& other) : m_rules(other.m_rules) {
    *this = other;
}

// The limits stay those of the target.
ZD_Material& ZD_Material::operator=(const ZD_Material& other) {
    if (this == &other)
        return *this;
    // The target's m_rules decide, not the source's, so one source can copy differently into a
    // manager material and a library material.
    m_name = Limited(m_rules, other.m_name, kMaxNameCopy);
    m_secondName = Limited(m_rules, other.m_secondName, kMaxNameCopy);
    m_text = Limited(m_rules, other.m_text, kMaxTextCopy);
    m_textColour = other.m_textColour;
    m_backColour = other.m_backColour;
    m_thickness = other.m_thickness;
    m_storedValue = other.m_storedValue;
    m_processes.Assign(other.m_processes);
    return *this;
}

void ZD_Material::SetThickness(float thickness) {
    // The float goes through the double clamp of the Thickness key and back to float; a key
    // without limits leaves the value as it is.
    m_thickness = static_cast<float>(m_limits.ClampDouble("Thickness", thickness));
}

bool ZD_Material::AddProcess(const ZD_Process& process) {
    // The check comes before the append, so the list never holds more than kProcessCount (16).
    if (m_processes.GetCount() >= kProcessCount)
        return false;
    m_processes.AddTail(process);
    return true;
}

void ZD_Material::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_name.str() << m_text.str() << m_textColour << m_backColour << m_thickness
           << m_storedValue;
        ZD_ProcessList::Position pos;
        int written = 0;
        // The written counter also stops a longer list at 16. A material with 3 processes writes
        // those 3 and then 13 default ones, so the archive never carries a count.
        for (m_processes.GetHeadPosition(pos); m_processes.IsValid(pos) && written < kProcessCount;
             m_processes.GetNext(pos), ++written)
            m_processes.GetAt(pos).Serialize(ar);
        for (; written < kProcessCount; ++written)
            ZD_Process().Serialize(ar);
    } else {
        // Everything is read before anything changes, so that a damaged archive (which throws)
        // leaves the material as it was.
        std::string name, text;
        uint32_t textColour, backColour;
        float thickness;
        int32_t storedValue;
        ar >> name >> text >> textColour >> backColour >> thickness >> storedValue;
        ZD_ProcessList processes;
        for (int i = 0; i < kProcessCount; ++i) {
            // Each loaded process takes the material's rules, so a manager material gets
            // manager-rule processes.
            ZD_Process process(m_rules);
            process.Serialize(ar);
            processes.AddTail(process);
        }
        m_name = name;
        m_text = text;
        m_textColour = textColour;
        m_backColour = backColour;
        m_thickness = thickness;
        m_storedValue = storedValue;
        // Assign replaces the whole list, so a loaded material always holds exactly 16 processes.
        m_processes.Assign(processes);
    }
}

ZD_Material ZD_Material::CreateDefault() {
    KX_LaserType laserType;
    ZD_Material material(ZD_RecordRules::Library);
    material.SetName("Standard");
    material.SetSecondName("Standard");
    material.m_text = "";
    // The 2.0 passes through the Thickness clamp, so a configured range can change it.
    material.SetThickness(2.0f);
    int16_t primary = laserType.GetPrimary();
    for (int i = 0; i < kProcessCount; ++i) {
        ZD_Process process(ZD_RecordRules::Library);
        // Primary 1 gives the CO2 kinds and primary 2 the YAG kinds: engrave with UnitPPI for
        // process 0, cut with UnitFrequency for process 1. With any other primary, processes 0 and
        // 1 keep the kind a new process starts with. Processes 2 to 15 are KindOther.
        if (i == 0 && (primary == 1 || primary == 2)) {
            process.SetKind(primary == 1 ? ZD_Process::KindCO2Engrave : ZD_Process::KindYAGEngrave);
            process.SetFrequencyUnit(ZD_Process::UnitPPI);
        } else if (i == 1 && (primary == 1 || primary == 2)) {
            process.SetKind(primary == 1 ? ZD_Process::KindCO2Cut : ZD_Process::KindYAGCut);
            process.SetFrequencyUnit(ZD_Process::UnitFrequency);
        } else if (i >= 2) {
            process.SetKind(ZD_Process::KindOther);
        }
        // LoadColor gets the 1-based numbers 1 to 16.
        process.LoadColor(i + 1);
        process.SetVelocity(10.0f);
        process.SetPower(20.0f);
        process.SetFrequency(0);
        process.SetPasses(0);
        process.SetAirAssist(0);
        // A CorrLimit of 0 is first clamped into the process's own CorrLimit range, so a
        // configured minimum above 0 wins.
        process.SetCorrLimit(process.GetLimits().ClampInt("CorrLimit", 0));
        material.AddProcess(process);
    }
    return material;
}
