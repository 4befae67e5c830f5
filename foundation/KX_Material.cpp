/*
 * Keeps the laser settings of materials and moves them between the archive and the ini file. A
 * KX_LaserSetting clamps each value in its setters, and a KX_Material holds a name, a thickness
 * and one setting each for grave and cut. KX_MaterialArray owns material pointers and archives
 * them as one object array. Archive loading reads the stored version first and fills in defaults
 * for the fields an older version lacks; the ini form keys each field by the material's number.
 */
#include "foundation/KX_Material.h"

#include "foundation/KX_SettingsFile.h"
#include "platform/ObjectArray.h"

#include <cmath>
#include <cstdio>

IMPLEMENT_SERIAL(KX_LaserSetting, platform::CObject, 0)
IMPLEMENT_SERIAL(KX_Material, platform::CObject, 0)
IMPLEMENT_SERIAL(KX_MaterialArray, platform::CObject, 0)

namespace {

template <class T> T Clamp(T value, T low, T high) {
    return value < low ? low : (value > high ? high : value);
}

// For n = 3 and field "LSGRAVE.Vel" the key is "Material[3]LSGRAVE.Vel"; only .Name and
// .Thickness[mm] bring their own dot.
std::string Key(long n, const char* field) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "Material[%.ld]%s", n, field);
    return buffer;
}

// A velocity cut to whole units and to tenths, as the ini form keeps it.
std::int16_t Whole(float v) {
    // Truncates toward zero: 12.37 gives 12, and ten times it, 123.7, gives 123. The setter's 0 to
    // 100 range keeps the tenths within 16 bits.
    return std::int16_t(std::int32_t(v));
}

} // namespace

void KX_LaserSetting::SetVelocity(float velocity) {
    // NaN would pass through both comparisons of Clamp unchanged, so it is turned into 0 first.
    m_velocity = std::isnan(velocity) ? 0.0f : Clamp(velocity, 0.0f, 100.0f);
}

void KX_LaserSetting::SetPower(std::int16_t power) {
    m_power = Clamp<std::int16_t>(power, 0, 100);
}

void KX_LaserSetting::SetPPI(std::int16_t ppi) {
    m_ppi = Clamp<std::int16_t>(ppi, 10, 1000);
}

void KX_LaserSetting::SetFrequency(std::int16_t frequency) {
    // 20000 is the range's top; a 16-bit value cannot be higher, a negative one is lifted.
    m_frequency = Clamp<std::int16_t>(frequency, 0, 20000);
}

void KX_LaserSetting::Serialize(platform::CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t(4) << m_velocity << m_power << m_ppi << m_frequency;
        return;
    }
    std::int32_t version;
    ar >> version;
    // A version below 1 reads nothing more and leaves every field as it was.
    if (version < 1)
        return;
    if (version < 4) {
        // Before version 4 the velocity is read as a 16-bit unsigned whole number and widened.
        // Version 2 or later also carries the frequency; otherwise the frequency defaults to 500.
        std::uint16_t velocity;
        ar >> velocity;
        m_velocity = float(velocity);
    } else {
        ar >> m_velocity;
    }
    ar >> m_power >> m_ppi;
    if (version >= 2)
        ar >> m_frequency;
    else
        m_frequency = 500;
}

void KX_Material::Serialize(platform::CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << std::int32_t(4) << m_name << m_thickness;
    } else {
        std::int32_t version;
        ar >> version;
        if (version >= 1)
            ar >> m_name;
        if (version >= 4)
            ar >> m_thickness;
    }
    m_grave.Serialize(ar);
    m_cut.Serialize(ar);
}

void KX_Material::WriteIni(const char* file, const char* section, long n) const {
    auto write = [&](const char* field, long value) {
        kx_settings_file::WriteInt(section, Key(n, field).c_str(), value, file);
    };
    kx_settings_file::WriteText(section, Key(n, ".Name").c_str(), m_name, file);
    write("LSGRAVE.Vel", Whole(m_grave.GetVelocity()));
    write("LSGRAVE.VelEx", Whole(m_grave.GetVelocity() * 10));
    write("LSGRAVE.Power", m_grave.GetPower());
    write("LSGRAVE.PPI", m_grave.GetPPI());
    write("LSCUT.Vel", Whole(m_cut.GetVelocity()));
    write("LSCUT.VelEx", Whole(m_cut.GetVelocity() * 10));
    write("LSCUT.Power", m_cut.GetPower());
    write("LSCUT.Frequency", m_cut.GetFrequency());
    kx_settings_file::WriteDouble(section, Key(n, ".Thickness[mm]").c_str(), "%.4f",
                                  double(m_thickness), file);
}

void KX_Material::ReadIni(const char* file, const char* section, long n) {
    auto readInt = [&](const char* field, int defaultValue) {
        return kx_settings_file::ReadInt(section, Key(n, field).c_str(), defaultValue, file);
    };
    // The tenths when present, else the whole units.
    auto readVelocity = [&](const char* whole, const char* tenths, int defaultValue) {
        // -1 marks a missing tenths key: VelEx 123 gives 12.3, and without it Vel is taken as
        // whole units.
        int ex = readInt(tenths, -1);
        return ex < 0 ? float(readInt(whole, defaultValue)) : float(ex) * 0.1f;
    };
    m_name = kx_settings_file::ReadText(section, Key(n, ".Name").c_str(), "Not Defined", file);
    m_grave.SetVelocity(readVelocity("LSGRAVE.Vel", "LSGRAVE.VelEx", 30));
    m_grave.SetPower(std::int16_t(readInt("LSGRAVE.Power", 10)));
    m_grave.SetPPI(std::int16_t(readInt("LSGRAVE.PPI", 500)));
    m_cut.SetVelocity(readVelocity("LSCUT.Vel", "LSCUT.VelEx", 10));
    m_cut.SetPower(std::int16_t(readInt("LSCUT.Power", 10)));
    m_cut.SetFrequency(std::int16_t(readInt("LSCUT.Frequency", 5000)));
    m_thickness =
        float(kx_settings_file::ReadNumber(section, Key(n, ".Thickness[mm]").c_str(), "1.0", file));
}

void KX_MaterialArray::SetSize(int size, int growBy) {
    // Growing fills the new slots with null pointers; a negative size empties the array.
    m_items.resize(std::size_t(size < 0 ? 0 : size), nullptr);
    if (growBy >= 0)
        m_growBy = growBy;
}

int KX_MaterialArray::Add(KX_Material* material) {
    m_items.push_back(material);
    return GetSize() - 1;
}

// The array owns its materials, so DeleteAll frees each one before emptying the list.
void KX_MaterialArray::DeleteAll() {
    for (KX_Material* material : m_items)
        delete material;
    m_items.clear();
}

void KX_MaterialArray::Serialize(platform::CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        platform::WriteObjectArray(ar, m_items);
        return;
    }
    // Loaded materials are appended after any already held, and the array takes over ownership of
    // each one.
    for (auto& material : platform::ReadObjectArray<KX_Material>(ar))
        m_items.push_back(material.release());
}
