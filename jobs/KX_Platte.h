#pragma once

#include "jobs/KX_JobGeometry.h"
#include "matlib/ZD_Material.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>

// The plate model: the engraver's working area that jobs are placed on (size in millimetres as
// the settings give it, material, orientation and the layout switches). Lengths it derives are
// integer micrometres, origin at the top left corner. A value type owned by its plate document.
class KX_Platte : public platform::CObject {
    DECLARE_DYNAMIC(KX_Platte)

public:
    static constexpr int32_t kVersion = 2;

    // Which part of the plate GetAreaRect gives.
    enum Area : int { FirstPlate = 1, SecondPlate = 2, WholePlate = 3 };

    // Width and height from the usable plate size of the settings; GraveDirection 1.
    KX_Platte();

    // The material, then version 2: width, height, orientation, engraving direction, stamp
    // orientation, two plates and the plate rectangle (top, left, bottom, right). Reads versions
    // 0 to 2 (version 0 ends after its number; version 1 holds the rectangle in 16 bits). A
    // damaged archive throws platform::ArchiveException and leaves the model as it was; reading
    // writes nothing else (the material name does not reach the settings file).
    void Serialize(platform::CArchive& ar) override;

    // Derived sizes: Orientation exchanges width and height, Use2Plates doubles the width.
    int32_t GetWidthUm() const;
    int32_t GetHeightUm() const;
    bool IsUse2Plates() const { return m_use2Plates != 0; }
    // Area 1: the whole plate, or its left half with two plates; area 2: the right half (empty
    // with one plate); area 3: the whole plate.
    void GetAreaRect(KX_JobRect& rect, int area) const;

    const ZD_Material& GetMaterial() const { return m_material; }
    // The parameter bar changes the plate's material in place, without naming it anew.
    ZD_Material& GetMaterial() { return m_material; }
    bool HasMaterialName() const { return !m_material.GetName().str().empty(); }
    // Takes the material and writes its name as [CurrentMaterial] MaterialName into KORVEX5.INI;
    // a name with control characters is not written (it would break the file).
    void SetMaterial(const ZD_Material& material);
    // The catalogue's material of that name; an unknown name is told with that name
    // (E_JOBLOADER_MATERIAL_NOTDEFINED) and takes the catalogue's default material (none: the
    // material is left as it is).
    void SetMaterialByName(const std::string& name);

    // MaxGraveVelocity x percent / 100, truncated (1/10000 cm/s).
    int32_t VelocityFromPercent(float percent) const;
    // percent x 255 / 100, truncated.
    static int32_t PercentToByte(int32_t percent);

    int16_t GetCurrentProcess() const { return m_currentProcess; }
    void SetCurrentProcess(int16_t process) { m_currentProcess = process; }

    int32_t GetVersion() const { return m_version; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    int16_t GetOrientation() const { return m_orientation; }
    int16_t GetGraveDirection() const { return m_graveDirection; }
    int16_t GetStampOrientation() const { return m_stampOrientation; }
    // What the plate setup and the rotary page change in place.
    float* GetWidthPtr() { return &m_width; }
    float* GetHeightPtr() { return &m_height; }
    int16_t* GetOrientationPtr() { return &m_orientation; }
    int16_t* GetGraveDirectionPtr() { return &m_graveDirection; }
    int16_t* GetStampOrientationPtr() { return &m_stampOrientation; }
    int32_t* GetUse2PlatesPtr() { return &m_use2Plates; }
    KX_JobRect* GetPlateRectPtr() { return &m_plateRect; }
    const KX_JobRect& GetPlateRect() const { return m_plateRect; }

private:
    int32_t m_version = kVersion;
    ZD_Material m_material;
    float m_width = 0;
    float m_height = 0;
    int16_t m_orientation = 0;
    int16_t m_graveDirection = 1;
    int16_t m_stampOrientation = 0;
    int32_t m_use2Plates = 0;
    KX_JobRect m_plateRect;
    int16_t m_currentProcess = 0;
};
