#pragma once

#include "platform/Archive.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>
#include <vector>

// One laser setting of the manager's small material record. The setters keep every value in its
// range: velocity 0..100, power 0..100, PPI 10..1000, frequency 0..20000.
class KX_LaserSetting : public platform::CObject {
    DECLARE_SERIAL(KX_LaserSetting)
public:
    KX_LaserSetting() = default;
    KX_LaserSetting(const KX_LaserSetting&) = default;
    KX_LaserSetting& operator=(const KX_LaserSetting&) = default;

    float GetVelocity() const { return m_velocity; }
    std::int16_t GetPower() const { return m_power; }
    std::int16_t GetPPI() const { return m_ppi; }
    std::int16_t GetFrequency() const { return m_frequency; }
    void SetVelocity(float velocity);
    void SetPower(std::int16_t power);
    void SetPPI(std::int16_t ppi);
    void SetFrequency(std::int16_t frequency);

    // Version 4 when storing; older versions load a 16-bit velocity (below 4) and no frequency
    // (below 2, which gives 500).
    void Serialize(platform::CArchive& ar) override;

private:
    std::int32_t m_version = 4;
    float m_velocity = 0;
    std::int16_t m_power = 0;
    std::int16_t m_ppi = 500;
    std::int16_t m_frequency = 100;
};

// A material of the manager's own: a name, a thickness, an engraving setting (velocity, power,
// PPI used) and a cutting setting (velocity, power, frequency used). Archived, and written to and
// read from ten numbered keys of any ini section.
class KX_Material : public platform::CObject {
    DECLARE_SERIAL(KX_Material)
public:
    KX_Material() = default;
    KX_Material(const KX_Material&) = default;
    virtual KX_Material& operator=(const KX_Material& other) = default;

    void GetName(std::string& name) const { name = m_name; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    float GetThickness() const { return m_thickness; }
    void SetThickness(float thickness) { m_thickness = thickness; }

    float GetGraveVelocity() const { return m_grave.GetVelocity(); }
    std::int16_t GetGravePower() const { return m_grave.GetPower(); }
    std::int16_t GetGravePPI() const { return m_grave.GetPPI(); }
    float GetCutVelocity() const { return m_cut.GetVelocity(); }
    std::int16_t GetCutPower() const { return m_cut.GetPower(); }
    std::int16_t GetCutFrequency() const { return m_cut.GetFrequency(); }
    void SetGraveVelocity(float v) { m_grave.SetVelocity(v); }
    void SetGravePower(std::int16_t p) { m_grave.SetPower(p); }
    void SetGravePPI(std::int16_t ppi) { m_grave.SetPPI(ppi); }
    void SetCutVelocity(float v) { m_cut.SetVelocity(v); }
    void SetCutPower(std::int16_t p) { m_cut.SetPower(p); }
    void SetCutFrequency(std::int16_t f) { m_cut.SetFrequency(f); }

    void Serialize(platform::CArchive& ar) override;
    // Keys "Material[n]..." of the section; index 0 leaves the brackets empty.
    virtual void WriteIni(const char* file, const char* section, long n) const;
    virtual void ReadIni(const char* file, const char* section, long n);

private:
    std::int32_t m_version = 4;
    std::string m_name;
    KX_LaserSetting m_grave;
    KX_LaserSetting m_cut;
    float m_thickness = 1.0f;
};

// An array of materials that does not own them: whoever fills it deletes the elements.
class KX_MaterialArray : public platform::CObject {
    DECLARE_SERIAL(KX_MaterialArray)
public:
    KX_MaterialArray() = default;
    KX_MaterialArray(const KX_MaterialArray&) = delete;
    KX_MaterialArray& operator=(const KX_MaterialArray&) = delete;

    void SetSize(int size, int growBy);
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetGrowBy() const { return m_growBy; }
    KX_Material* GetAt(int index) const { return m_items.at(index); }
    int Add(KX_Material* material);
    void RemoveAll() { m_items.clear(); }
    // Deletes every element, then empties the array.
    void DeleteAll();

    // Loading hands the new elements to the array's owner as well.
    void Serialize(platform::CArchive& ar) override;

private:
    std::vector<KX_Material*> m_items;
    int m_growBy = 0;
};
