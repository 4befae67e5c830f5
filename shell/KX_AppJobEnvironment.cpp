#include "shell/KX_AppJobEnvironment.h"

#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"

std::string KX_AppJobEnvironment::GetArchivePath() const {
    std::string path;
    m_settings.GetArchivePath(path);
    return path;
}

int32_t KX_AppJobEnvironment::GetLayerCount() const {
    return m_settings.GetLayerCount();
}

int32_t KX_AppJobEnvironment::GetUsableHeightUm() const {
    return m_settings.GetUsableHeightUm();
}

int32_t KX_AppJobEnvironment::GetCuttingBorderUm() const {
    return m_settings.GetCuttingBorderUm();
}

void KX_AppJobEnvironment::GetLevelTable(int mode, uint8_t* table, int& count) const {
    KX_Settings::GetLevelTable(mode, table, count);
}

const ZD_Material* KX_AppJobEnvironment::FindMaterial(const std::string& name) const {
    return m_catalogue.FindMaterial(ZD_String(name));
}

const ZD_Material* KX_AppJobEnvironment::GetDefaultMaterial() const {
    return &m_catalogue.GetDefaultMaterial();
}

int KX_AppJobEnvironment::FindProcessByColor(uint8_t& red, uint8_t& green, uint8_t& blue) const {
    KX_RGB colour{red, green, blue};
    int process = m_catalogue.FindProcessByColor(colour);
    red = colour.red;
    green = colour.green;
    blue = colour.blue;
    return process;
}
