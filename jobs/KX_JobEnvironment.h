#pragma once

#include <cstdint>
#include <string>

class ZD_Material;

// What jobs read of the settings holder and the catalogue: the archive folder, the layer count,
// the usable plate height, the cutting border, the stamp shoulder tables and the materials.
// The application installs the one that reads its settings and catalogue; until then (and in
// tests) a neutral one answers: no folder, no layers, no plate, no border, no shoulder and no
// materials.
class KX_JobEnvironment {
public:
    virtual ~KX_JobEnvironment() = default;

    // [UserSetup] ArchivePath, ending with the directory separator.
    virtual std::string GetArchivePath() const { return ""; }
    // [UserSetup] LayerCount.
    virtual int32_t GetLayerCount() const { return 0; }
    // The usable plate height in micrometres.
    virtual int32_t GetUsableHeightUm() const { return 0; }
    // [UserSetup] CuttingBorder(mm) in micrometres.
    virtual int32_t GetCuttingBorderUm() const { return 0; }
    // The shoulder level table of a Flanke mode: `count` levels (at most 24) into `table`.
    virtual void GetLevelTable(int mode, uint8_t* table, int& count) const {
        (void)mode;
        (void)table;
        count = 0;
    }
    // The catalogue's material of that name, or null.
    virtual const ZD_Material* FindMaterial(const std::string& name) const {
        (void)name;
        return nullptr;
    }
    // The catalogue's default material ("Standard"), or null.
    virtual const ZD_Material* GetDefaultMaterial() const { return nullptr; }
    // The 1-based number of the process of the catalogue's first material nearest to the
    // colour, whose bytes take that process's colour; white gives the process count + 1; -1
    // without materials.
    virtual int FindProcessByColor(uint8_t& red, uint8_t& green, uint8_t& blue) const {
        (void)red;
        (void)green;
        (void)blue;
        return -1;
    }

    // The installed environment, or the neutral one.
    static const KX_JobEnvironment& Current();
    // Installs an environment (not owned); null brings back the neutral one.
    static void Install(const KX_JobEnvironment* environment);
};
