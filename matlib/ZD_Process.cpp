#include "matlib/ZD_Process.h"

#include "matlib/KX_LaserType.h"
#include "matlib/KX_ProfileAccess.h"
#include "matlib/KX_TemplateIni.h"
#include "platform/Archive.h"

namespace {

// The value clamped into the limits of a key. A result of -1 means a limit of the pair is
// missing (a lone minimum of 0 clamps everything to the absent maximum's -1): the missing ones get
// the given defaults written, a limit that is set stays, and the value is clamped once more. A
// key without any limits leaves the value as it is when the defaults could not be written.
template <class T>
T ClampOrRepair(const ZD_LaserLimits& limits, const char* key, const ZD_String& section,
                const char* min, const char* max, T value) {
    std::optional<ZD_LaserLimits::Range> range = limits.ReadRange(key);
    if (range && ZD_LaserLimits::Clamp(range, value) != T(-1))
        return ZD_LaserLimits::Clamp(range, value);
    limits.WriteRange(section, key, !range || range->min == -1 ? min : nullptr,
                      !range || range->max == -1 ? max : nullptr);
    return ZD_LaserLimits::Clamp(limits.ReadRange(key), value);
}

} // namespace

IMPLEMENT_SERIAL(ZD_Process, platform::CObject, 5)

ZD_Process::ZD_Process(const ZD_Process& other) : m_rules(other.m_rules) {
    *this = other;
}

ZD_Process& ZD_Process::operator=(const ZD_Process& other) {
    if (this == &other)
        return *this;
    m_blue = other.m_blue;
    m_green = other.m_green;
    m_red = other.m_red;
    m_power = other.m_power;
    m_speed = other.m_speed;
    m_frequency = other.m_frequency;
    m_processNumber = other.m_processNumber;
    m_kind = other.m_kind;
    m_unit = other.m_unit;
    m_name = other.m_name;
    m_airAssist = other.m_airAssist;
    m_passes = other.m_passes;
    m_corrLimit = other.m_corrLimit;
    if (!ManagerRules())
        m_limits = other.m_limits;
    return *this;
}

void ZD_Process::SetColor(int red, int green, int blue) {
    m_red = static_cast<uint8_t>(red);
    m_green = static_cast<uint8_t>(green);
    m_blue = static_cast<uint8_t>(blue);
}

void ZD_Process::LoadColor(int32_t n) {
    m_processNumber = n;
    KX_TemplateIni templ;
    ZD_String prefix = ZD_String("ProcessColor[") + ZD_String(static_cast<long>(n)) + "].";
    auto read = [&](const char* colour) {
        return KX_TruncateTo<int32_t>(templ.ReadDouble("ProcessColor", prefix + colour, 0));
    };
    int red = read("Red");
    int green = read("Green");
    int blue = read("Blue");
    SetColor(red, green, blue);
}

void ZD_Process::SetKind(int16_t kind) {
    if (!ManagerRules()) {
        KX_LaserType laserType; // resets the current material file name to the configured one
        m_limits.SetSection(KX_LaserType::GetLimitsSection(kind));
    }
    m_kind = kind;
}

void ZD_Process::SetFrequencyUnit(int16_t unit) {
    m_unit = ManagerRules() || (unit >= 0 && unit <= 5) ? unit : 0;
}

// Power and speed by the kind's key; missing limits get 0 to 100 in the general section. Kinds
// without a key keep the value as given (under the manager's rules they store 0).
float ZD_Process::ClampByKind(const char* engraveKey, const char* cutKey, float value) const {
    const char* key = nullptr;
    switch (m_kind) {
    case KindCO2Engrave:
    case KindYAGEngrave:
        key = engraveKey;
        break;
    case KindCO2Cut:
    case KindYAGCut:
        key = cutKey;
        break;
    default:
        return ManagerRules() ? 0 : value;
    }
    return static_cast<float>(
        ClampOrRepair(m_limits, key, KX_GENERAL_LIMITS, "0", "100", double(value)));
}

void ZD_Process::SetPower(float power) {
    m_power = ClampByKind("PowerGrav", "PowerCut", power);
}

void ZD_Process::SetVelocity(float speed) {
    m_speed = ClampByKind("VelocityGrav", "VelocityCut", speed);
}

void ZD_Process::SetFrequency(int32_t frequency) {
    if (m_unit == UnitPPI) {
        m_frequency = ClampOrRepair(m_limits, "PPI", KX_GENERAL_LIMITS, "100", "1000", frequency);
    } else if (m_unit == UnitFrequency) {
        // Missing frequency limits go into the process's own section, with its laser's range.
        const char* min = "";
        const char* max = "";
        if (m_kind == KindCO2Engrave || m_kind == KindCO2Cut) {
            min = "100";
            max = "10000";
        } else if (m_kind == KindYAGEngrave || m_kind == KindYAGCut) {
            min = "10000";
            max = "100000";
        }
        m_frequency =
            ClampOrRepair(m_limits, "Frequency", m_limits.GetSection(), min, max, frequency);
    } else if (!ManagerRules()) {
        m_frequency = frequency;
    }
}

void ZD_Process::SetPasses(uint16_t passes) {
    m_passes = static_cast<uint16_t>(m_limits.ClampShort("Passes", static_cast<int16_t>(passes)));
}

int32_t ZD_Process::GetFrequency() const {
    if (ManagerRules())
        return m_frequency;
    const char* key = m_unit == UnitPPI ? "PPI" : m_unit == UnitFrequency ? "Frequency" : nullptr;
    return key ? m_limits.ClampInt(key, m_frequency) : m_frequency;
}

void ZD_Process::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_blue << m_green << m_red << m_power << m_speed << m_kind << m_unit << m_name.str()
           << m_airAssist << m_passes << m_frequency << m_corrLimit << m_processNumber;
    } else {
        // Read into a copy first: a damaged archive throws and leaves this process as it was.
        ZD_Process loaded(*this);
        std::string name;
        ar >> loaded.m_blue >> loaded.m_green >> loaded.m_red >> loaded.m_power >> loaded.m_speed >>
            loaded.m_kind >> loaded.m_unit >> name >> loaded.m_airAssist >> loaded.m_passes >>
            loaded.m_frequency >> loaded.m_corrLimit >> loaded.m_processNumber;
        loaded.m_name = name;
        *this = loaded;
    }
}
