#pragma once

#include <QPointer>
#include <map>

#include "foundationui/QLLangIniFrame.h"
#include "sheets/KX_SheetServices.h"
#include "shell/KX_AppPlateViewEnvironment.h"
#include "shell/KX_FrameFirmware.h"
#include "shellcore/KX_CommandRouter.h"
#include "shellcore/KX_EngraverStatus.h"
#include "shellcore/KX_FrameCommands.h"
#include "shellcore/KX_JobLog.h"
#include "shellcore/KX_PollTimer.h"

#include <map>
#include <memory>
#include <string>

class CPlatteDoc;
class KX_EngraverCommands;
class KX_FrameTransHost;
class KX_Job;
class KX_Trans;
class KX_TransPort;
class KX_SheetTrans;
class KX_GraverFrame;
class KX_WindowList;
class KX_GraverControlBar;
class KX_JobPositionBar;
class KX_JobQueueBar;
class KX_ParamBar;
class KX_Trans;
class ZD_Material;
class KX_LaserPositionBar;
class KX_ZoomBar;
class KX_RecentFileList;
class KX_PlateFileCommands;
class QMdiSubWindow;
class KX_Job;
class KX_Settings;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
namespace platform {
class CDocTemplate;
}

// The manager's main window: the MDI frame with the menus of the frame (128) and of the plate
// windows (129), the six toolbars, the status bar, the floating job queue bar, poll timer 42
// and the open job log. Commands go through the router (view, document, child frame, this
// frame, the application); update handlers run before a menu shows and on every tick.
//
// Failure: Create returns false, with a sentence for the user, when a bar cannot be built or
// the job log cannot be opened; the frame must not be shown then.
class CMainFrame : public QLLangIniMDIFrameWnd,
                   public KX_FrameHost,
                   public KX_SheetFrame,
                   public KX_StatusFrame {
    Q_OBJECT
public:
    static constexpr const char* kBarStateSection = "TOOLBARSTATES";

    CMainFrame(KX_Settings& settings, platform::CDocTemplate& plateTemplate,
               KX_RecentFileList& recentFiles, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds bars, status bar, timer, queue bar, bar layout and job log, in that order.
    bool Create(int timerIntervalMs, const std::string& jobLogPath,
                const std::string& jobLogPassword, std::string& failure);
    // Builds the menus and gives the commands their texts; after Create.
    bool LoadFrame(int resourceId) override;

    // The application's own command target, the last of the route.
    void SetApplicationTarget(KX_CommandTarget* target) { m_appTarget = target; }
    const KX_CommandRouter& GetRouter() const { return m_router; }
    KX_FrameCommands& GetCommands() { return m_commands; }
    // Runs a command as its menu item would; false when nothing handles it or it is disabled.
    bool RunCommand(int id);
    // Runs every update handler and applies the results to the commands' actions.
    void UpdateCommandUI();
    QAction* GetCommandAction(int id) const;

    // A new empty plate window (File New).
    KX_GraverFrame* NewPlate();
    // A plate window for the plate file at `path`, which joins the recent files; null, after
    // telling the user why, when the file cannot be opened.
    KX_GraverFrame* OpenPlate(const std::string& path);
    // The plate window now shows the file at `path` (after a save): title and recent files.
    void PlateFileNamed(KX_GraverFrame& child, const std::string& path);
    KX_RecentFileList& GetRecentFiles() { return m_recentFiles; }
    // A job window for a job of the plate: one per plate, the plate's previous one closes. It
    // closes itself when its job leaves the plate or the plate window closes.
    QMdiSubWindow* OpenJobWindow(CPlatteDoc& doc, KX_Job& job);
    KX_PlateFileCommands& GetPlateFileCommands() { return *m_plateFileCommands; }
    QMdiArea* GetMdiArea() const { return m_mdi; }
    // The MDI child in front (a plate or a job window), also while the frame is inactive.
    QMdiSubWindow* GetActiveChild() const;
    KX_GraverFrame* GetActiveGraverFrame() const;
    int GetCurrentMenu() const { return m_currentMenu; }
    KX_JobQueueBar* GetQueueBar() const { return m_queueBar; }
    QDockWidget* GetQueueDock() const { return m_queueDock; }
    QToolBar* GetToolBar(int id) const;
    // The bars with embedded controls; null before Create.
    KX_JobPositionBar* GetJobPositionBar() const { return m_jobPositionBar.get(); }
    KX_LaserPositionBar* GetLaserPositionBar() const { return m_laserPositionBar.get(); }
    KX_ZoomBar* GetZoomBar() const { return m_zoomBar.get(); }
    KX_GraverControlBar* GetGraverControlBar() const { return m_graverControlBar.get(); }

    // What the firmware update command (21037) reaches of the connection: the controller, the
    // Connect command and the status timer's error reports. Set by their owner.
    void SetFirmwareHooks(KX_FrameFirmware::Hooks hooks) { m_firmwareHooks = std::move(hooks); }

    // Poll timer 42.
    int SetPollTimer(int ms);
    void SetPollInterval(int ms) override { SetPollTimer(ms); }
    KX_PollTimer& GetPollTimer() { return m_pollTimer; }
    virtual void OnTimer(int id);

    // The transmission controller, owned from construction to destruction, and the status
    // timer's engraver side that drives it.
    KX_Trans* GetTrans() const { return m_trans.get(); }
    KX_EngraverStatus& GetEngraverStatus() { return *m_status; }
    // A sent job waits for its job-log record until the engraver has finished the run.
    void AddPendingLogJob(const KX_Job& job) { m_status->AddPendingLogJob(job); }
    void DropPendingLogJobs() { m_status->DropPendingLogJobs(); }

    const KX_JobLog& GetJobLog() const { return m_jobLog; }
    void* GetLogDatabase() const { return m_jobLog.GetState(); }
    QardoTable* GetLogTable() const { return m_jobLog.GetTable(); }

    // Shows GetText("INFOS", text) in the information field of the engraver control bar; an
    // empty text empties it.
    void ShowMessage(const std::string& text);
    // Recent files in the File menus.
    void RefreshRecentFiles();
    // The parameter bar's material list and the zoom floor from the active plate; run once at
    // start-up.
    void RefreshParameterBars();
    // The parameter bar shows the active plate's values.
    void RefreshControlBars();
    KX_ParamBar* GetParamBar() const { return m_paramBar.get(); }
    // The material of the active plate, or null.
    ZD_Material* GetActivePlatteMaterial() const;

    // KX_FrameHost.
    CPlatteDoc* GetActivePlatteDoc() const override;
    bool IsConnected() const override;
    KX_TransState GetTransState() const override;
    bool IsRotaryFixtureInUse() const override;
    bool HasBar(int id) const override;
    bool IsBarVisible(int id) const override;
    void ShowBar(int id, bool show) override;
    bool QueueHasSelection() const override;
    bool HasZoomCombo() const override;
    void UpdateZoomCombo(int percent) override;
    void ArrangeWindows(int command) override;

    // KX_SheetFrame: the controller, the head position typed in or shown by the laser position
    // bar (a field that is no number counts as 0), the current lens shown in its combo.
    KX_SheetGraver* GetGraver() override;
    KX_HeadPosition GetLaserPosition() const override;
    void SelectCurrentLens() override;
    void RefreshZoomBar() override;
    bool ConfirmComPortSwitch(const std::string& port) override;
    // Lens combo 190 changed: the engraver gets the new focal length while it is idle.
    void OnLensChanged();
    void UpdateTitle() override;
    bool CanUseRotaryFixture() const override;
    bool CanUseHoneycombTable() const override;
    void RefreshMaterialBars() override;
    std::optional<KX_RotaryFixture> GetActivePlateFixture() const override;
    bool ApplyRotaryToActivePlate(const KX_RotaryFixture& fixture) override;
    // A plate may be turned for the fixture (by its first job): the engraver type offers the
    // fixture and the honeycomb table is not in use. What the engraver is doing does not count.
    bool CanTurnPlates() const;

    // KX_StatusFrame: the engraver control bar's lamps 174 to 177 and button 21081.
    void ShowFilterFull(bool full) override;
    void ShowExhaustReady(bool ready) override;
    void ShowExhaustRunning(bool running) override;
    void ShowLamps(bool lamp174, bool lamp175) override;
    void ShowStatusMessage(const std::string& section, const std::string& key) override;
    void EndStatusMessage(const std::string& section, const std::string& key) override;
    void RescanSpool() override;
    void ReArmTimer() override;
    void SetRotaryFixture(const KX_RotaryFixture& fixture) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Handlers of the frame that open dialogs; after the widget-free map in the route.
    class KX_WindowCommands : public KX_CommandTarget {
    public:
        void Add(int id, Handler handler) { OnCmd(id, std::move(handler)); }
        void AddUpdate(int id, UpdateHandler handler) { OnUpdate(id, std::move(handler)); }
    };

    void CreateActions();
    void MapFrameCommands();
    // Info (21022): the engraver's information, asked for and shown in the Info dialog.
    void OnInfo();
    bool CreateToolBars();
    void CreateStatusBar();
    void CreateControlBars();
    void CreateQueueBar();
    void BuildMenus();
    QMenu* BuildMenu(int resourceId);
    void SwitchMenu();
    void SaveBarState();
    void LoadBarState();
    void ChildActivated();
    // The job whose properties command 21061 shows, or null.
    KX_Job* PropertiesJob() const;
    KX_GraverFrame* AddPlateWindow(std::unique_ptr<CPlatteDoc> document, const QString& title);
    std::vector<KX_CommandTarget*> Route() const;
    // An active plate that is not being sent.
    bool IsPlateIdle() const;
    void ShowInformation(const std::string& text);

    KX_Settings& m_settings;
    platform::CDocTemplate& m_plateTemplate;
    KX_RecentFileList& m_recentFiles;
    std::unique_ptr<KX_PlateFileCommands> m_plateFileCommands;
    // The job window of each plate document that has one.
    std::map<const CPlatteDoc*, QPointer<QMdiSubWindow>> m_jobWindows;
    KX_FrameCommands m_commands;
    KX_CommandRouter m_router;
    KX_WindowCommands m_windowCommands;
    KX_CommandTarget* m_appTarget = nullptr;
    KX_PollTimer m_pollTimer;
    KX_JobLog m_jobLog;
    std::unique_ptr<KX_FrameTransHost> m_transHost;
    std::unique_ptr<KX_Trans> m_trans;
    std::unique_ptr<KX_TransPort> m_port;
    std::unique_ptr<KX_SheetTrans> m_sheetTrans;
    std::unique_ptr<KX_EngraverStatus> m_status;
    std::unique_ptr<KX_EngraverCommands> m_engraverCommands;
    KX_FrameFirmware::Hooks m_firmwareHooks;
    // What the plate views reach of the frame; installed while the frame lives.
    KX_AppPlateViewEnvironment m_plateViewEnvironment{m_settings, *this};
    std::unique_ptr<KX_JobPositionBar> m_jobPositionBar;
    std::unique_ptr<KX_LaserPositionBar> m_laserPositionBar;
    std::unique_ptr<KX_ZoomBar> m_zoomBar;
    std::unique_ptr<KX_ParamBar> m_paramBar;
    std::unique_ptr<KX_GraverControlBar> m_graverControlBar;
    int m_plateCount = 0;

    QMdiArea* m_mdi = nullptr;
    std::map<int, QAction*> m_actions;
    std::map<int, QMenu*> m_menus;       // the two menu resources, never shown themselves
    std::map<int, QMenu*> m_recentMenus; // the File popup of each resource
    std::map<int, QToolBar*> m_toolBars;
    int m_currentMenu = 0;
    KX_WindowList* m_windowList = nullptr; // the Window menu's list and keys; owned by the frame
    QLabel* m_messagePane = nullptr;
    QLabel* m_materialPane = nullptr;
    QDockWidget* m_queueDock = nullptr;
    KX_JobQueueBar* m_queueBar = nullptr;
};
