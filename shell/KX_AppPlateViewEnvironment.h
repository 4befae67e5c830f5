#pragma once

#include "jobsui/KX_PlateViewEnvironment.h"

#include <vector>

class CMainFrame;
class KX_Settings;

// What the plate views reach of the running manager: the settings they draw by, the zoom box
// and the job queue of the main frame, and the language's messages. The main frame owns it and
// installs it for its lifetime; state the frame does not hold yet (the engraver's head) answers
// as with no engraver connected.
class KX_AppPlateViewEnvironment : public KX_PlateViewEnvironment {
public:
    KX_AppPlateViewEnvironment(KX_Settings& settings, CMainFrame& frame)
        : m_settings(settings), m_frame(frame) {}

    int32_t GetUsableWidthUm() const override;
    int32_t GetUsableHeightUm() const override;
    int32_t GetEngraverType() const override;
    bool UsesPlateOffsets() const override;
    KX_COORD GetWorkingAreaUm() const override;
    bool UseRotaryFixture() const override;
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
    void RefreshLaserPosition() const override;
    void EnableJobPosition(bool on) const override;
    void RemoveJobs(CPlatteDoc& doc) const override;
    void DeleteJobs(CPlatteDoc& doc) const override;
    void ShowQueueNumbers(bool numbers) const override;
    void ShowContextMenu(int menu, const QPoint& global) const override;
    // The commands of the job menu (225) and the plate menu (226); 0 is a separator.
    static const std::vector<int>& ContextMenuItems(int menu);

private:
    KX_Settings& m_settings;
    CMainFrame& m_frame;
};
