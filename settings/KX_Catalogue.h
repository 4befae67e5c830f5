#pragma once

#include "foundation/KX_EngraverType.h"
#include "foundation/KX_LensType.h"
#include "foundation/KX_Material.h"
#include "jobs/KX_Werkstueck.h"
#include "lists/KX_TypedList.h"
#include "matlib/ZD_Material.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

using KX_MaterialList = KX_TypedList<ZD_Material>;
using KX_EngraverTypeList = KX_TypedList<KX_EngraverType>;
using KX_LensList = KX_TypedList<KX_LensType>;

// A colour of three bytes, as the process colours are kept.
struct KX_RGB {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The things a plate is made with: the materials of the material database (read and written
// through the material library's exports only), the default material "Standard", the engraver
// types and lenses of the settings file, and an array of materials in ini form. Built once with
// the application object: the constructor restores a lost settings file from its backup,
// records the program directory in it and makes sure "Standard" exists.
class KX_Catalogue : public platform::CObject {
public:
    // The program directory ends in '/'.
    explicit KX_Catalogue(const std::string& programDirectory);
    ~KX_Catalogue() override;
    KX_Catalogue(const KX_Catalogue&) = delete;
    KX_Catalogue& operator=(const KX_Catalogue&) = delete;

    // Materials, engraver types and lenses read anew; the file name is not used.
    void Reload(const char* settingsFile = nullptr);
    void LoadMaterials();
    void LoadEngraverTypes();
    void LoadLensTypes();

    // Appends a copy to the list and, with `write`, to the database; then reloads the list.
    void AddMaterial(const ZD_Material& material, bool write);
    // Writes the material over the database record of its name. False (and nothing written)
    // when the database holds no material of that name or cannot be opened.
    bool StoreMaterial(const ZD_Material& material);
    // The first material of exactly that name, or null.
    const ZD_Material* FindMaterial(const ZD_String& name) const;
    // "Standard" from the list; else the built-in default while the list holds at most one
    // material, else the first material.
    const ZD_Material& GetDefaultMaterial() const;
    KX_MaterialList& GetMaterialList() { return m_materials; }
    const KX_MaterialList& GetMaterialList() const { return m_materials; }
    // The 1-based number of the nearest process colour of the first material, which takes the
    // colour over; white gives the process count + 1 and stays; -1 without processes.
    int FindProcessByColor(KX_RGB& colour) const;

    KX_EngraverTypeList& GetEngraverTypeList() { return m_engraverTypes; }
    const KX_EngraverTypeList& GetEngraverTypeList() const { return m_engraverTypes; }
    // 1-based; the caller keeps to 1 to the count.
    KX_EngraverType GetEngraverType(int position) const;
    // An empty record outside 1 to the count.
    KX_EngraverType GetEngraverTypeOrEmpty(int position) const;
    KX_LensList& GetLensList() { return m_lenses; }
    const KX_LensList& GetLensList() const { return m_lenses; }
    // The first lens of that number, or an empty lens.
    KX_LensType GetLens(std::int32_t number) const;

    KX_MaterialArray& GetIniMaterials() { return *m_iniMaterials; }
    KX_WerkstueckArray& GetWorkpieces() { return *m_workpieces; }

private:
    void RestoreSettingsFromBackup();
    void RecordProgramDirectory(const std::string& programDirectory);
    void EnsureStandardMaterial();
    static void WriteCurrentRecord(const ZD_Material& material);

    std::unique_ptr<KX_WerkstueckArray> m_workpieces;
    std::unique_ptr<KX_MaterialArray> m_iniMaterials;
    KX_MaterialList m_materials;
    ZD_Material m_defaultMaterial;
    KX_EngraverTypeList m_engraverTypes;
    KX_LensList m_lenses;
};
