#pragma once

#include "jobs/KX_JobEnvironment.h"

class KX_Catalogue;
class KX_Settings;

// What jobs read of the application: its settings holder and its catalogue.
class KX_AppJobEnvironment : public KX_JobEnvironment {
public:
    KX_AppJobEnvironment(const KX_Settings& settings, const KX_Catalogue& catalogue)
        : m_settings(settings), m_catalogue(catalogue) {}

    std::string GetArchivePath() const override;
    int32_t GetLayerCount() const override;
    int32_t GetUsableHeightUm() const override;
    int32_t GetCuttingBorderUm() const override;
    void GetLevelTable(int mode, uint8_t* table, int& count) const override;
    const ZD_Material* FindMaterial(const std::string& name) const override;
    const ZD_Material* GetDefaultMaterial() const override;
    int FindProcessByColor(uint8_t& red, uint8_t& green, uint8_t& blue) const override;

private:
    const KX_Settings& m_settings;
    const KX_Catalogue& m_catalogue;
};
