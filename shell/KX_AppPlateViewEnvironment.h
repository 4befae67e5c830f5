#pragma once

#include "jobsui/KX_PlateViewEnvironment.h"
#include "link/KX_ProtocolType.h"

#include <vector>

class CMainFrame;
class KX_Settings;

// What the plate views reach of the running manager: the settings they draw by, the zoom box
// and the job queue of the main frame, and the language's messages. The main frame owns it and
// installs it for its lifetime. The head is read from the packet transport's last status.
class KX_AppPlateViewEnvironment : public KX_PlateViewEnvironment {
public:
    KX_AppPlateViewEnvironment(KX_Settings& settings, CMainFrame& frame)
        : m_settings(settings), m_frame(frame) {}

    int32_t GetUsableWidthUm() const override;
    int32_t GetUsableHeightUm() const override;
    int32_t GetEngraverType() const override;
    bool UsesPlateOffsets() const override;
    KX_COORD GetWorkingAreaUm() const override;
    bool UseHoneycombTable() const override;
    bool IsInch() const override;
    int32_t GetPrintJobInfo() const override;
    std::string Text(const std::string& section, const std::string& key) const override;
    void ShowMessage(const std::string& section, const std::string& key) const override;
    void ApplyZoom(CPlatteDoc& doc, int32_t zoom) const override;
    void ShowZoom(const CPlatteDoc& doc) const override;
    bool IsOverJobQueue(const QPoint& global) const override;
    void DeselectQueue() const override;
    bool IsLogPending() const override;
    bool IsBusy() const override;
    bool IsWysiwyg() const override;
    bool IsZoomTool() const override;
    void SetZoomTool(bool on) const override;
    bool IsActiveDocument(const CPlatteDoc& doc) const override;
    void RefreshLaserPosition() const override;
    void EnableJobPosition(bool on) const override;
    void RemoveJobs(CPlatteDoc& doc) const override;
    void DeleteJobs(CPlatteDoc& doc) const override;
    void OpenJobWindow(CPlatteDoc& doc, KX_Job& job) const override;
    // The material dialog over the main frame; after OK the catalogue and the parameter bar
    // follow the material database, and the plate takes the chosen material.
    void OpenMaterialDialog(CPlatteDoc& doc) const override;
    void ShowQueueNumbers(bool numbers) const override;
    void ShowContextMenu(int menu, const QPoint& global) const override;
    bool IsTransportOpen() const override;
    bool ReadHead(KX_COORD& position, double& z) const override;
    // The engraver's head counters and what turns them into plate micrometres.
    struct HeadCounters {
        KX_ProtocolType protocol = KX_ProtocolType::Unknown;
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t z = 0;
        double step = 0;        // micrometres per counter step
        int32_t zTravel = 0;    // micrometres
        double zUnitFactor = 0; // micrometres per Z step
        int32_t offsetX = 0;
        int32_t offsetY = 0;
        int32_t offsetZ = 0;
        bool rotary = false;
        double rotaryFactor = 0;
        float rotaryDiameter = 0;
        int32_t areaWidthUm = 0; // the working area the counts lie on
        int32_t areaHeightUm = 0;
    };
    // Protocol 2 and 4 give x and y (4 also z); other types report the head at 0. False, with
    // `head` and `z` left as they were, for counts off the working area.
    static bool HeadFromCounters(const HeadCounters& counters, KX_COORD& head, double& z);
    // The commands of the job menu (225) and the plate menu (226); 0 is a separator.
    static const std::vector<int>& ContextMenuItems(int menu);

private:
    KX_Settings& m_settings;
    CMainFrame& m_frame;
};
