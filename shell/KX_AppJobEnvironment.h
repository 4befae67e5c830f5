/*
 * Declares the application's job environment: an implementation of KX_JobEnvironment that holds
 * references to one settings holder and one catalogue. It answers the jobs' reads, writes and user
 * dialogs through them, through the language file and through the running application.
 */
#pragma once

#include "jobs/KX_JobEnvironment.h"

class KX_Catalogue;
class KX_Settings;

// What jobs read of the application: its settings holder and its catalogue.
class KX_AppJobEnvironment : public KX_JobEnvironment {
public:
    // Stores references only: the settings holder and the catalogue are not owned and must outlive
    // this object.
    KX_AppJobEnvironment(KX_Settings& settings, KX_Catalogue& catalogue)
        : m_settings(settings), m_catalogue(catalogue) {}

    std::string GetArchivePath() const override;
    int32_t GetLayerCount() const override;
    int32_t GetUsableHeightUm() const override;
    int32_t GetCuttingBorderUm() const override;
    void GetLevelTable(int mode, uint8_t* table, int& count) const override;
    const ZD_Material* FindMaterial(const std::string& name) const override;
    const ZD_Material* GetDefaultMaterial() const override;
    // The colour is read and written: the caller's channels come back as the catalogue left them.
    int FindProcessByColor(uint8_t& red, uint8_t& green, uint8_t& blue) const override;
    std::string GetSpoolPath() const override;
    std::string GetWorkPath() const override;
    double GetUsableWidth() const override;
    double GetUsableHeight() const override;
    int32_t GetUsableWidthUm() const override;
    int32_t GetEngraverTypeNumber() const override;
    int32_t GetMaxGraveVelocity() const override;
    // The setters are const yet change the settings, because constness does not reach through the
    // reference members.
    void SetLayerCount(int32_t count) const override;
    void SetZProgress(float mm) const override;
    int32_t GetUseRotaryFixture() const override;
    void SetUseRotaryFixture(int32_t on) const override;
    float GetRotaryDiameter() const override;
    void SetRotaryDiameter(float mm) const override;
    double GetRotaryFactor() const override;
    void ReloadMaterials() const override;
    // Both ask the main frame; false and nothing without one.
    bool CanUseRotaryFixture() const override;
    void BringMainWindowToFront() const override;
    CPlatteDoc* GetActivePlatteDoc() const override;
    // The documents of the application's plate template.
    std::vector<CPlatteDoc*> GetOpenPlatteDocs() const override;
    // True for a Yes or OK answer, and always true for a plain message.
    bool ShowMessage(const std::string& section, const std::string& key,
                     MessageKind kind) const override;
    // The position dialog over the main window, in the settings' display unit.
    bool AskPosition(double& xMm, double& yMm) const override;
    void ShowText(const std::string& text) const override;
    void ReportUndefinedMaterial(const std::string& name) const override;
    // The error is an errno value, matched to texts for a taken name, a denied write and a full
    // disk.
    void ReportJobFileMoveFailure(const std::string& folder, int error) const override;
    void SetWaitCursor(bool on) const override;
    void ReportSpoolFailure(const std::string& fileName, const std::string& reason) const override;

private:
    KX_Settings& m_settings;
    KX_Catalogue& m_catalogue;
};
