#pragma once

#include "laser/KX_TransState.h"
#include "shellcore/KX_CommandTarget.h"

#include <cstdint>

class CPlatteDoc;

// What the main frame's commands read and change of the window around them. The main frame
// implements it; tests give a fake.
class KX_FrameHost {
public:
    virtual ~KX_FrameHost() = default;

    // The document of the active plate window, or null.
    virtual CPlatteDoc* GetActivePlatteDoc() const = 0;
    // Transmission: connected to the engraver, and the controller's state.
    virtual bool IsConnected() const = 0;
    virtual KX_TransState GetTransState() const = 0;
    // The rotary fixture holds the workpiece ([UserSetup] UseRotaryFixture): no focus move.
    virtual bool IsRotaryFixtureInUse() const = 0;
    // Bars by id: whether the frame has it, whether it shows, show or hide it.
    virtual bool HasBar(int id) const = 0;
    virtual bool IsBarVisible(int id) const = 0;
    virtual void ShowBar(int id, bool show) = 0;
    // The job queue bar has a selected job.
    virtual bool QueueHasSelection() const = 0;
    // The zoom bar's percent combo exists; UpdateZoomCombo works on it.
    virtual bool HasZoomCombo() const = 0;
    virtual void UpdateZoomCombo(int percent) = 0;
    // MDI window arrangement.
    virtual void ArrangeWindows(int command) = 0;
};

// The main frame's message map: the view, zoom and bar commands it handles and the update
// handlers of the engraver and plate commands that other targets handle. Free of widgets.
class KX_FrameCommands : public KX_CommandTarget {
public:
    static constexpr float kZoomStep = 20.0f;
    static constexpr int16_t kZoomFloor = 20;
    static constexpr int16_t kZoomCeiling = 400;

    explicit KX_FrameCommands(KX_FrameHost& host);

    // Zoom in from z: z + 20 while that stays at or below the ceiling, else the ceiling; zoom out
    // likewise down to the floor.
    static int ZoomIn(int z, int ceiling, float step);
    static int ZoomOut(int z, int floor, float step);

    // State shared with the plate windows and the engraver commands.
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsLogPending() const { return m_logPending; }
    void SetLogPending(bool pending) { m_logPending = pending; }
    bool IsWysiwyg() const { return m_wysiwyg; }
    void SetWysiwyg(bool on) { m_wysiwyg = on; }
    bool IsZoomTool() const { return m_zoomTool; }
    void SetZoomTool(bool on) { m_zoomTool = on; }
    bool IsJobReferenceTopLeft() const { return m_jobTopLeft; }
    bool IsJobReferenceCentre() const { return m_jobCentre; }
    int16_t GetZoomFloor() const { return m_zoomFloor; }
    void SetZoomFloor(int16_t floor) { m_zoomFloor = floor; }
    int16_t GetZoomCeiling() const { return m_zoomCeiling; }

private:
    // An active plate document and no plate being sent.
    bool PlateIdle() const;
    // Leaves the decision to whoever handles the command when `on`, else disables it.
    static void EnableIf(KX_CmdUI& ui, bool on);
    void MapBars();
    void MapView();
    void MapEngraver();

    KX_FrameHost& m_host;
    bool m_busy = false;
    bool m_logPending = false;
    bool m_wysiwyg = false;
    bool m_zoomTool = false;
    bool m_jobTopLeft = true;
    bool m_jobCentre = false;
    float m_zoomStep = kZoomStep;
    int16_t m_zoomFloor = kZoomFloor;
    int16_t m_zoomCeiling = kZoomCeiling;
};
